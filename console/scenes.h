#pragma once
// Scene builders of the console: "ConsolePreview", the console on a chosen built-in song.
namespace console_scenes {
// Registers the builders with the scene manager.
void registerAll();
}  // namespace console_scenes

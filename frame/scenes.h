#pragma once
// Scene builders of the app frame: "SplashScreen" (the first scene), "StartScreen",
// "GameScene" and "Disconnection".
#include "platform/scene.h"

namespace frame_scenes {
// Registers the builders with the scene manager, once per world (Engine::reset forgets
// them).
void registerAll();
// Builds the first scene's kept objects: the guest-account manager (first), the backend
// gateway with the analytics façade, the orientation lock and the scene-fade overlay.
void buildSplashScreen(plat::Scene& scene);
}  // namespace frame_scenes

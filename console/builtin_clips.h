#pragma once
// Audio clips of the built-in resources, looked up by path without extension
// ("Audio/MainGameSongs/AuroraLadder/Bass_Rolling").
#include <memory>
#include <string_view>

namespace plat {
class AudioClip;
}

namespace BuiltInClips {
// The decoded clip, or null with an error logged when no file of a known kind is there or
// it cannot be decoded.
std::shared_ptr<plat::AudioClip> Load(std::string_view resourcePath);
}  // namespace BuiltInClips

/*
 * Finds a built-in audio resource by its extensionless path, trying a fixed list of audio
 * extensions, and hands the file found to the audio loader for decoding.
 */
#include "console/builtin_clips.h"

#include <string>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace BuiltInClips {

std::shared_ptr<plat::AudioClip> Load(std::string_view resourcePath) {
  static const std::vector<std::string> kinds = {".flac", ".wav", ".ogg", ".opus", ".mp3"};
  auto file = plat::Resources::find(resourcePath, kinds);
  if (!file) {
    plat::logError("No audio clip at \"" + std::string(resourcePath) + "\"");
    return nullptr;
  }
  return plat::AudioClip::load(file->string());
}

}  // namespace BuiltInClips

#pragma once
// Built-in resources, looked up by a path without extension ("Audio/MainGameSongs/songs")
// under the content roots: the authored content/ tree and the generated tree of the build.
// VELMORA_CONTENT_PATH (colon-separated) replaces the default roots.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class AudioClip;

namespace Resources {

std::vector<std::filesystem::path> roots();
void setRoots(std::vector<std::filesystem::path> roots);  // tests
void resetRoots();

// The file for a resource path with one of the given extensions (in that order).
// Paths with empty, "." or ".." components are refused.
std::optional<std::filesystem::path> find(std::string_view path, const std::vector<std::string>& extensions);
// A text asset: .txt, .xml, .json or .bytes.
std::optional<std::string> loadText(std::string_view path);
// The extensions an audio clip resource may have, in the order they are tried
// (the built-in songs are stored as FLAC).
const std::vector<std::string>& audioExtensions();
// The audio clip resource at a path ("Audio/MainGameSongs/X/Bass"); null, with an
// error logged, when there is none or it does not decode.
std::shared_ptr<AudioClip> loadAudioClip(std::string_view path);
// Files directly inside a resource folder whose extension is one of extensions, by name.
std::vector<std::filesystem::path> listFolder(std::string_view folder, const std::vector<std::string>& extensions);

}  // namespace Resources
}  // namespace plat

/*
 * Resolves extensionless resource paths to files on disk by trying a list of root folders in
 * order. The list is built on first use and kept under a mutex until it is replaced or reset. Text
 * and audio loading both go through the same lookup, while folder listing walks the roots itself
 * and merges what it finds.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/log.h"

namespace plat {
namespace Resources {

namespace fs = std::filesystem;

namespace {
std::mutex g_m;
// Empty means not yet computed, which differs from a set but empty list: that one holds no roots
// and finds nothing.
std::optional<std::vector<fs::path>> g_roots;

// Empty parts are skipped, so "a::b:" gives a and b, and ":" alone gives no roots at all.
std::vector<fs::path> defaults() {
  if (const char* env = std::getenv("VELMORA_CONTENT_PATH"); env && *env) {
    std::vector<fs::path> out;
    std::string s(env);
    std::size_t start = 0;
    while (start <= s.size()) {
      auto colon = s.find(':', start);
      std::string part = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!part.empty()) out.emplace_back(part);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return out;
  }
  return {fs::path(VELMORA_CONTENT_DIR), fs::path(VELMORA_GENERATED_CONTENT_DIR)};
}
}  // namespace

// Returns a copy, so callers touch the disk without holding the lock.
std::vector<fs::path> roots() {
  std::lock_guard<std::mutex> l(g_m);
  if (!g_roots) g_roots = defaults();
  return *g_roots;
}

void setRoots(std::vector<fs::path> r) {
  std::lock_guard<std::mutex> l(g_m);
  g_roots = std::move(r);
}

void resetRoots() {
  std::lock_guard<std::mutex> l(g_m);
  g_roots.reset();
}

// Root order outranks extension order: an .mp3 in the first root wins over a .flac in the second.
std::optional<fs::path> find(std::string_view path, const std::vector<std::string>& extensions) {
  for (const auto& root : roots()) {
    auto base = safeJoin(root, path);
    if (!base) return std::nullopt;
    for (const auto& ext : extensions) {
      fs::path p = *base;
      // Appends rather than replaces, so "a.b" becomes "a.b.txt".
      p += ext;
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) return p;
    }
  }
  return std::nullopt;
}

std::optional<std::string> loadText(std::string_view path) {
  auto f = find(path, {".txt", ".xml", ".json", ".bytes"});
  if (!f) return std::nullopt;
  return readFile(*f);
}

const std::vector<std::string>& audioExtensions() {
  static const std::vector<std::string> exts = {".flac", ".ogg", ".wav", ".mp3"};
  return exts;
}

std::shared_ptr<AudioClip> loadAudioClip(std::string_view path) {
  auto f = find(path, audioExtensions());
  if (!f) {
    logError("Resources: no audio clip \"" + std::string(path) + "\"");
    return nullptr;
  }
  return AudioClip::load(f->string());
}

std::vector<fs::path> listFolder(std::string_view folder, const std::vector<std::string>& extensions) {
  std::vector<fs::path> out;
  for (const auto& root : roots()) {
    auto dir = safeJoin(root, folder);
    if (!dir) return {};
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) continue;
    for (auto& e : fs::directory_iterator(*dir, ec)) {
      if (!e.is_regular_file()) continue;
      auto ext = e.path().extension().string();
      if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) out.push_back(e.path());
    }
  }
  // Files of the same name in different roots all stay, in no fixed order among themselves.
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.filename() < b.filename(); });
  return out;
}

}  // namespace Resources
}  // namespace plat

#pragma once
// Content bundles: one file holding named assets (audio clips, sprites and texts), written
// at build time by tools/bundler and loaded and unloaded explicitly by the code that uses
// them (engineer songs, song and skin packs, menu music).
//
// The file is a ZIP archive: an index entry "bundle.json" and one entry per asset, stored
// under the asset's name. The index reads
//   {"format": "velmora-bundle", "version": 1, "name": "torvek",
//    "assets": [{"name": "Bass.flac", "kind": "clip", "size": 123456},
//               {"name": "knob.png", "kind": "sprite", "size": 2048, "border": [4, 4, 4, 4]},
//               {"name": "torvek_songs_data.json", "kind": "text", "size": 512}]}
// with the kinds "clip" (any encoded audio the clip decoder reads), "sprite" (PNG; the
// optional border is the 9-slice left, bottom, right, top) and "text" (UTF-8).
//
// Loading checks everything before any asset is used: the archive's own consistency, the
// index, every name (one plain path component: no "..", no separators, no control
// characters, valid UTF-8, at most kMaxNameBytes), every size against its kind's bound and
// against the archive entry, every entry's checksum, and that the archive holds nothing the
// index does not list. A bundle that fails any check is refused whole.
//
// Assets are found by their full name ("Bass.flac") or by the name without its extension
// ("Bass"), among the assets of the kind asked for. A clip is named like its asset without
// the extension; a sprite too, and it is registered under that name, so it draws wherever
// a sprite of that name is asked for (overriding the built-in look).
//
// Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

class AudioClip;
struct Sprite;

namespace bundle {

inline constexpr const char* kIndexName = "bundle.json";
inline constexpr const char* kFormat = "velmora-bundle";
inline constexpr int kVersion = 1;

inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxAssets = 4096;
inline constexpr std::uint64_t kMaxIndexBytes = 1ull << 20;
inline constexpr std::uint64_t kMaxClipBytes = 128ull << 20;
inline constexpr std::uint64_t kMaxSpriteBytes = 32ull << 20;
inline constexpr std::uint64_t kMaxTextBytes = 8ull << 20;
inline constexpr std::uint64_t kMaxTotalBytes = 1ull << 30;  // all assets together
inline constexpr int kMaxBorder = 8192;

enum class Kind { Clip, Sprite, Text };

// "clip", "sprite", "text"; nothing for another word.
std::optional<Kind> kindFromString(std::string_view s);
const char* kindName(Kind kind);
std::uint64_t maxBytes(Kind kind);

// True for a name an asset (or a bundle) may have: see the header comment.
bool isAssetName(std::string_view name);

}  // namespace bundle

class AssetBundle {
 public:
  // Opens a bundle file; null (and a logged error) when missing, truncated, damaged, or when
  // an entry name is not one plain path component or a size is out of bounds.
  static std::shared_ptr<AssetBundle> loadFromFile(const std::filesystem::path& file);

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // The name the bundle was made with.
  const std::string& name() const;
  // True from the load until unload.
  bool isLoaded() const;
  bool contains(std::string_view assetName) const;
  // The assets' full names, in the bundle's order; empty once unloaded.
  std::vector<std::string> getAllAssetNames() const;

  // Each of these is null (nullopt) when the bundle has no such asset, is unloaded, or the
  // asset does not decode (logged). Loading the same clip or sprite again gives the same
  // object.
  std::shared_ptr<Sprite> loadSprite(std::string_view name);
  std::shared_ptr<AudioClip> loadAudioClip(std::string_view name);
  std::optional<std::string> loadText(std::string_view name);

  // Drops the index (and with true the cache of assets loaded from it, taking back the
  // sprites it registered); clips a source still holds stay alive through their
  // shared_ptr, and so do sprites an image still shows.
  void unload(bool unloadAllLoadedObjects);

 private:
  struct Archive;
  struct Entry {
    std::string name;
    bundle::Kind kind = bundle::Kind::Text;
    std::uint64_t size = 0;
    std::uint64_t zipIndex = 0;
    std::array<int, 4> border{0, 0, 0, 0};
  };

  AssetBundle() = default;
  static std::shared_ptr<AssetBundle> open(const std::filesystem::path& file);
  const Entry* find(std::string_view name, bundle::Kind kind) const;
  std::optional<std::string> read(const Entry& entry) const;

  std::filesystem::path file_;
  std::string name_;
  std::unique_ptr<Archive> archive_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::shared_ptr<AudioClip>> clips_;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites_;
};

}  // namespace plat

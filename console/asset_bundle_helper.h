#pragma once
// Loading and unloading of content bundles and of song clips from them, for the pro-mix
// engineer bundle, the store's packs, the free-mix pack and the menu music.
#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"

namespace plat {
class AssetBundle;
class AudioClip;
}  // namespace plat

// A store component that holds a pack's loaded bundle: the skin-pack card (kind 0), the
// song-pack card (kind 1) and the free-mix picker's pack entry (kind 2) derive from it, so
// the helper can release a pack's bundle by object and kind.
class PackBundleComponent : public plat::Component {
 public:
  static constexpr int kSkinPack = 0;
  static constexpr int kSongPack = 1;
  static constexpr int kFreeMixPack = 2;

  // The pack's loaded bundle, or null.
  std::shared_ptr<plat::AssetBundle> PackAssetBundle;

  virtual int packKind() const = 0;
};

class AssetBundleHelper {
 public:
  AssetBundleHelper() = delete;

  // The bundle of the free-mix pack the picker has chosen, or null; the store's picker sets
  // this when it exists.
  static inline std::function<std::shared_ptr<plat::AssetBundle>()> currentFreeMixPackBundle;

  // Logs "Loading Bundle" and loads the bundle file; null when it cannot be loaded (the
  // loader has logged why).
  static std::shared_ptr<plat::AssetBundle> LOAD_ASSET_BUNDLE(const std::string& bundlePath);
  // Nothing for null; otherwise unloads the bundle with every asset loaded from it (clips a
  // source still plays stay alive) and logs "Asset Bundle Unload Successfully".
  static void UNLOAD_ASSET_BUNDLE(const std::shared_ptr<plat::AssetBundle>& bundle);
  // Logs "Unloading Bundle"; unloads and clears the PackAssetBundle of the object's pack
  // component of that kind and logs "UnLoading Successful". Nothing more when the object
  // has no such component or it holds no bundle; any other kind only logs the success line.
  static void UNLOAD_ASSET_BUNDLE(plat::GameObject* pack, int kind);
  // A clip of the chosen free-mix pack, by its name without extension; null (logged) when
  // no pack is chosen or it has no such clip.
  static std::shared_ptr<plat::AudioClip> LoadSongFromBundle(const std::string& songName);
  // The clip of exactly that name (or that name without its extension) in the bundle; null
  // (logged) when the bundle is null or has no such clip.
  static std::shared_ptr<plat::AudioClip> LoadSongFromBundle(const std::string& clipName,
                                                             const std::shared_ptr<plat::AssetBundle>& bundle);
};

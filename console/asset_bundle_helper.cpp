/*
 * Loads content bundles from disk, releases them again and fetches song clips out of them. A
 * loaded bundle is shared: pack components keep it in PackAssetBundle, and the free-mix pack's
 * bundle is reached through the currentFreeMixPackBundle hook. The two clip loaders differ only in
 * where the bundle comes from, and both report failure as a logged error and a null clip.
 */
#include "console/asset_bundle_helper.h"

#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"

std::shared_ptr<plat::AssetBundle> AssetBundleHelper::LOAD_ASSET_BUNDLE(const std::string& bundlePath) {
  plat::logInfo("Loading Bundle");
  return plat::AssetBundle::loadFromFile(bundlePath);
}

void AssetBundleHelper::UNLOAD_ASSET_BUNDLE(const std::shared_ptr<plat::AssetBundle>& bundle) {
  if (!bundle) return;
  bundle->unload(true);
  plat::logInfo("Asset Bundle Unload Successfully");
}

void AssetBundleHelper::UNLOAD_ASSET_BUNDLE(plat::GameObject* pack, int kind) {
  plat::logInfo("Unloading Bundle");
  if (kind == PackBundleComponent::kSkinPack || kind == PackBundleComponent::kSongPack ||
      kind == PackBundleComponent::kFreeMixPack) {
    if (plat::isMissing(pack)) return;
    PackBundleComponent* holder = nullptr;
    // An object may carry several pack components, so the first one whose packKind() equals the
    // requested kind is used.
    for (PackBundleComponent* c : pack->getComponents<PackBundleComponent>()) {
      if (c->packKind() == kind) {
        holder = c;
        break;
      }
    }
    if (!holder || !holder->PackAssetBundle) return;
    holder->PackAssetBundle->unload(true);
    // Dropping the pointer makes a second call for the same pack stop at the null check above
    // instead of unloading twice.
    holder->PackAssetBundle.reset();
  }
  plat::logInfo("UnLoading Successful");
}

std::shared_ptr<plat::AudioClip> AssetBundleHelper::LoadSongFromBundle(const std::string& songName) {
  plat::logInfo("Loading Song " + songName);
  // The hook is tested before it is called because calling an empty std::function throws; an unset
  // hook thus counts as no pack chosen.
  std::shared_ptr<plat::AssetBundle> bundle = currentFreeMixPackBundle ? currentFreeMixPackBundle() : nullptr;
  if (!bundle) {
    plat::logError("No song pack is chosen to load " + plat::excerpt(songName) + " from");
    return nullptr;
  }
  auto clip = bundle->loadAudioClip(songName);
  if (!clip) {
    plat::logError("Song pack " + plat::excerpt(bundle->name()) + " has no song " + plat::excerpt(songName));
    return nullptr;
  }
  plat::logInfo("Loading Successful " + clip->name());
  return clip;
}

std::shared_ptr<plat::AudioClip> AssetBundleHelper::LoadSongFromBundle(const std::string& clipName,
                                                                       const std::shared_ptr<plat::AssetBundle>& bundle) {
  plat::logInfo("Loading Song " + clipName);
  if (!bundle) {
    plat::logError("No bundle to load the song " + plat::excerpt(clipName) + " from");
    return nullptr;
  }
  auto clip = bundle->loadAudioClip(clipName);
  if (!clip) {
    plat::logError("Bundle " + plat::excerpt(bundle->name()) + " has no song " + plat::excerpt(clipName));
    return nullptr;
  }
  plat::logInfo("Loading Successful " + clip->name());
  return clip;
}

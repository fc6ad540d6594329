// Loading and unloading bundles and clips through the helper: by bundle, by pack object and
// kind, and clips by name from a given bundle or from the chosen free-mix pack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/asset_bundle_helper.h"
#include "console/promix_fixture.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"

namespace {

using namespace promixtest;
using plat::LogCapture;

// The kind is fixed by the template argument, so one object can carry cards of several kinds side
// by side and an unload by kind has to tell them apart through packKind().
template <int Kind>
class PackCard : public PackBundleComponent {
 public:
  int packKind() const override { return Kind; }
};

class AssetBundleHelperTest : public ProMixBundleTest {
 protected:
  void SetUp() override {
    ProMixBundleTest::SetUp();
    writeBundle();
  }
  void TearDown() override {
    // The hook is static and outlives the fixture. A lambda left in it would hand its bundle to
    // the next test and, by holding a shared pointer, keep that bundle alive.
    AssetBundleHelper::currentFreeMixPackBundle = nullptr;
    ProMixBundleTest::TearDown();
  }
  std::shared_ptr<plat::AssetBundle> load() {
    auto b = AssetBundleHelper::LOAD_ASSET_BUNDLE(bundleFile().string());
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is only
    // recorded here and the null goes on to the caller.
    EXPECT_TRUE(b);
    return b;
  }
};

TEST_F(AssetBundleHelperTest, LoadAndUnloadABundle) {
  LogCapture log;
  auto b = load();
  EXPECT_TRUE(log.contains("Loading Bundle"));
  EXPECT_EQ(b->name(), "torvek");
  auto clip = AssetBundleHelper::LoadSongFromBundle("Song2_Stem1", b);
  ASSERT_TRUE(clip);
  EXPECT_TRUE(log.contains("Loading Song Song2_Stem1"));
  EXPECT_TRUE(log.contains("Loading Successful Song2_Stem1"));

  // The test still holds its own shared pointer, so the bundle object can be questioned after the
  // unload: it reports itself as not loaded and gives no more clips.
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(b);
  EXPECT_TRUE(log.contains("Asset Bundle Unload Successfully"));
  EXPECT_FALSE(b->isLoaded());
  EXPECT_FALSE(b->loadAudioClip("Song2_Stem1"));
  // The clip handed out before stays whole.
  EXPECT_GT(clip->samples(), 0);
  EXPECT_NE(clip->data(), nullptr);
}

TEST_F(AssetBundleHelperTest, NothingHappensForANullBundleOrAMissingFile) {
  LogCapture log;
  // A null bundle is ignored without a message. This is checked first because the later calls
  // write to the same capture.
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(std::shared_ptr<plat::AssetBundle>());
  EXPECT_TRUE(log.entries().empty());
  EXPECT_FALSE(AssetBundleHelper::LOAD_ASSET_BUNDLE((dir / "nothing_here").string()));
  EXPECT_FALSE(AssetBundleHelper::LoadSongFromBundle("Song0_Stem0", nullptr));
  EXPECT_TRUE(log.contains("No bundle to load the song", plat::LogLevel::Error));
}

TEST_F(AssetBundleHelperTest, AClipTheBundleDoesNotHoldIsNullAndLogged) {
  auto b = load();
  // Capture starts after the load, so the messages checked below come from the clip request alone.
  LogCapture log;
  EXPECT_FALSE(AssetBundleHelper::LoadSongFromBundle("Song9_Stem0", b));
  EXPECT_TRUE(log.contains("has no song", plat::LogLevel::Error));
  EXPECT_FALSE(log.contains("Loading Successful"));
}

TEST_F(AssetBundleHelperTest, UnloadByPackObjectTakesOnlyTheComponentOfThatKind) {
  auto* pack = plat::GameObject::create("Pack");
  auto& skin = pack->addComponent<PackCard<PackBundleComponent::kSkinPack>>();
  auto& song = pack->addComponent<PackCard<PackBundleComponent::kSongPack>>();
  // Each card gets its own load of the same file, so unloading one must leave the other loaded.
  skin.PackAssetBundle = load();
  song.PackAssetBundle = load();
  // This second reference keeps the bundle object alive once the helper has cleared the card's
  // field, so that its loaded state can still be read.
  auto songBundle = song.PackAssetBundle;

  LogCapture log;
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(pack, PackBundleComponent::kSongPack);
  EXPECT_TRUE(log.contains("Unloading Bundle"));
  EXPECT_TRUE(log.contains("UnLoading Successful"));
  EXPECT_FALSE(song.PackAssetBundle);
  EXPECT_FALSE(songBundle->isLoaded());
  ASSERT_TRUE(skin.PackAssetBundle);
  EXPECT_TRUE(skin.PackAssetBundle->isLoaded());
}

TEST_F(AssetBundleHelperTest, UnloadByPackObjectWithNoBundleOrAnUnknownKind) {
  auto* pack = plat::GameObject::create("Entry");
  pack->addComponent<PackCard<PackBundleComponent::kFreeMixPack>>();
  {
    // Each block opens a fresh capture, so a message from one case cannot satisfy or spoil the
    // next. With a matching card but no bundle, the opening message is the only entry.
    LogCapture log;
    AssetBundleHelper::UNLOAD_ASSET_BUNDLE(pack, PackBundleComponent::kFreeMixPack);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, "Unloading Bundle");
  }
  {
    LogCapture log;
    AssetBundleHelper::UNLOAD_ASSET_BUNDLE(pack, PackBundleComponent::kSkinPack);  // no such card
    EXPECT_FALSE(log.contains("UnLoading Successful"));
  }
  {
    LogCapture log;
    AssetBundleHelper::UNLOAD_ASSET_BUNDLE(pack, 7);
    EXPECT_TRUE(log.contains("Unloading Bundle"));
    EXPECT_TRUE(log.contains("UnLoading Successful"));
  }
  LogCapture log;
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(nullptr, PackBundleComponent::kSongPack);
  EXPECT_FALSE(log.contains("UnLoading Successful"));
}

TEST_F(AssetBundleHelperTest, SongsOfTheChosenFreeMixPack) {
  LogCapture log;
  EXPECT_FALSE(AssetBundleHelper::LoadSongFromBundle("Song1_Stem3"));
  EXPECT_TRUE(log.contains("No song pack is chosen", plat::LogLevel::Error));
  auto b = load();
  // The one-argument overload asks this callable for its bundle. The lambda captures the pointer
  // by value, so the bundle stays alive until TearDown clears the hook.
  AssetBundleHelper::currentFreeMixPackBundle = [b] { return b; };
  auto clip = AssetBundleHelper::LoadSongFromBundle("Song1_Stem3");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "Song1_Stem3");
  EXPECT_TRUE(log.contains("Loading Successful Song1_Stem3"));
}

}  // namespace

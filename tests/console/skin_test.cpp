// The console in an equipped skin pack: the panels and the strip template take the skin's
// sprites by name, strips and knobs made afterwards wear it, and a sprite the skin lacks
// keeps the default look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_rig.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/sdl/bitmap.h"
#include "support/bundler.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using plat::GameObject;

// Adds a temporary folder to the console fixture and builds real skin bundles in it. The equipped
// skin and the sprite overrides are shared state that outlives a test, so the teardown clears
// both.
class SkinTest : public rig::ConsoleTest {
 protected:
  void SetUp() override {
    rig::ConsoleTest::SetUp();
    dir = testsupport::uniqueTempFolder("skin");
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The skin is let go before the console is torn down, and the folder that holds its bundle
    // file is deleted last.
    AppUtility::SKIN_PACK_BUNDLE.reset();
    rig::ConsoleTest::TearDown();
    // The registry is a single shared instance; overrides left in it would dress the consoles of
    // later tests.
    plat::SpriteRegistry::instance().clearOverrides();
    fs::remove_all(dir);
  }
  // A skin pack with one plain-coloured sprite per name.
  std::shared_ptr<plat::AssetBundle> skin(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"--out", (dir / "skin").string(), "--name", "test_skin"};
    for (const auto& n : names) {
      plat::sdl::Bitmap b(8, 8);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) b.setPixel(x, y, {250, 40, 160, 255});
      auto png = plat::sdl::encodePng(b);
      // Only the path is passed to the bundler, so the file name without its extension becomes the
      // name the sprite is later loaded by. Spaces, as in "pan-eq panel", are kept.
      fs::path file = dir / (n + ".png");
      // The stream is a temporary that closes at the end of this statement, so the image is fully
      // on disk before the bundler reads it.
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                   static_cast<std::streamsize>(png.size()));
      args.insert(args.end(), {"--sprite", file.string()});
    }
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and the caller has to check the returned bundle.
    EXPECT_EQ(testsupport::runBundler(args, dir / "bundler.log"), 0);
    auto bundle = plat::AssetBundle::loadFromFile(dir / "skin");
    EXPECT_TRUE(bundle);
    return bundle;
  }
  // A wrong path is reported as a failure and yields null instead of a crash. An object that is
  // found must carry an `Image`, because the component is used unchecked.
  static std::shared_ptr<plat::Sprite> spriteAt(GameObject* root, const char* path) {
    GameObject* g = root->findChild(path);
    EXPECT_NE(g, nullptr) << path;
    return g ? g->getComponent<plat::Image>()->sprite : nullptr;
  }
  fs::path dir;
};

// Sprites are compared by identity, so even replacing one with an equal copy would fail the test.
TEST_F(SkinTest, WithoutASkinEverySpriteStaysAsBuilt) {
  auto& c = make();
  auto handle = spriteAt(c.view.templates.strip, StripSkinPaths::kFaderHandle);
  auto board = c.view.mixingBoardPanel->getComponent<plat::Image>()->sprite;
  ConsoleLayout::ApplySkin(c.view);
  EXPECT_EQ(spriteAt(c.view.templates.strip, StripSkinPaths::kFaderHandle), handle);
  EXPECT_EQ(c.view.mixingBoardPanel->getComponent<plat::Image>()->sprite, board);
}

TEST_F(SkinTest, TheConsoleAndEveryLaterStripWearTheSkinAndMissingSpritesKeepTheDefault) {
  // Reverb at tier 2 and delay at tier 3 need different notch sprites. The skin has "tier_2" but
  // no "tier_3", so one strip shows both the skinned and the default case.
  Upgrades::SetTiers(1, 3, 4, 2, 3);
  auto& c = make();
  // The default sprites are fetched before a skin is equipped; afterwards the same lookups could
  // return the skin's own.
  auto defaultTrack = spriteAt(c.view.templates.strip, StripSkinPaths::kFaderTrack);
  auto defaultNotches3 = plat::SpriteRegistry::instance().get("tier_3");
  ASSERT_NE(defaultTrack, nullptr);
  AppUtility::SKIN_PACK_BUNDLE =
      skin({"fader_handle", "volume_panel", "mixing_board_panel", "main_bg", "pan_bg", "tier_2", "pan-eq panel"});
  ASSERT_TRUE(AppUtility::SKIN_PACK_BUNDLE);
  // The capture has to start before the skin is applied, or the message about the missing fader
  // track would be missed.
  plat::LogCapture log;
  ConsoleLayout::ApplySkin(c.view);
  // The null check matters: a name the pack lacks could load as null and would then match an empty
  // image. The comparison relies on the bundle returning the same sprite object for the same name.
  auto skinned = [&](const std::shared_ptr<plat::Sprite>& s, const char* name) {
    return s && s == AppUtility::SKIN_PACK_BUNDLE->loadSprite(name);
  };
  EXPECT_TRUE(skinned(spriteAt(c.view.templates.strip, StripSkinPaths::kFaderHandle), "fader_handle"));
  EXPECT_TRUE(skinned(spriteAt(c.view.templates.strip, StripSkinPaths::kVolumePanel), "volume_panel"));
  EXPECT_TRUE(skinned(c.view.mixingBoardPanel->getComponent<plat::Image>()->sprite, "mixing_board_panel"));
  EXPECT_TRUE(skinned(c.view.background->getComponent<plat::Image>()->sprite, "main_bg"));
  // Not in the skin: the fader track keeps its own sprite rather than none.
  EXPECT_EQ(spriteAt(c.view.templates.strip, StripSkinPaths::kFaderTrack), defaultTrack);
  EXPECT_TRUE(log.contains("has no sprite \"fader_track\""));

  // These strips are made after `ApplySkin`, so they show that the skin reaches later strips as
  // well as what was on screen when it was applied.
  c.addStrips(2);
  c.ui.step();
  GameObject* strip = c.strips[1];
  EXPECT_TRUE(skinned(spriteAt(strip, StripSkinPaths::kFaderHandle), "fader_handle"));
  auto& s = *strip->getComponent<UpgradesSpawner>();
  EXPECT_TRUE(skinned(s.myReverbDelayPanel->getComponent<plat::Image>()->sprite, "pan-eq panel"));
  EXPECT_TRUE(skinned(s.pan->findChild("Background")->getComponent<plat::Image>()->sprite, "pan_bg"));
  EXPECT_TRUE(skinned(s.reverb->findChild("Notches")->getComponent<plat::Image>()->sprite, "tier_2"));
  EXPECT_EQ(s.delay->findChild("Notches")->getComponent<plat::Image>()->sprite, defaultNotches3);
  auto* eq = s.myPanEQPanel->getComponent<PanEQPanelMetaData>();
  EXPECT_EQ(eq->eqButtonImage->sprite, plat::SpriteRegistry::instance().get("eq_ON")) << "no eq_ON in the skin";
  // A missing sprite must fall back to the default and never to an empty image, so every image
  // under the three knobs is checked, whatever its name.
  for (GameObject* k : {s.pan.get(), s.reverb.get(), s.delay.get()})
    for (auto* im : k->getComponentsInChildren<plat::Image>(true)) EXPECT_NE(im->sprite, nullptr) << im->gameObject().path();
}

}  // namespace

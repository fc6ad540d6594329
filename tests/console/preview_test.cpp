// "ConsolePreview": the console on a built-in song with the tiers and strips asked for
// through the environment, playing the player's mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/console_preview.h"
#include "console/scenes.h"
#include "console_rig.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace {

class PreviewTest : public rig::ConsoleTest {
 protected:
  // Environment variables outlast a test within the same process, so they are removed here to keep
  // one test's choices out of the next.
  void TearDown() override {
    for (const char* v : {"VELMORA_CONSOLE_SONG", "VELMORA_CONSOLE_STRIPS", "VELMORA_CONSOLE_TIERS", "VELMORA_CONSOLE_SKIN"})
      unsetenv(v);
    rig::ConsoleTest::TearDown();
  }
  // The variables have to be set before this call, since loading the scene is what reads them. The
  // three frames let the preview load and lay itself out before it is looked up.
  ConsolePreview* open() {
    console_scenes::registerAll();
    EXPECT_TRUE(plat::SceneManager::loadScene(console_scenes::kPreviewScene));
    plat::Engine::instance().stepFrames(3);
    return plat::findObjectOfType<ConsolePreview>();
  }
  // Rendering moves the shared engine on, so each call measures the next stretch of sound.
  static float peak(int frames) {
    auto out = plat::AudioEngine::shared().render(frames);
    float p = 0;
    for (float x : out) p = std::max(p, std::fabs(x));
    return p;
  }
};

TEST_F(PreviewTest, OpensTheChosenSongWithTheChosenStripsAndTiersAndPlaysIt) {
  setenv("VELMORA_CONSOLE_SONG", "1", 1);
  setenv("VELMORA_CONSOLE_STRIPS", "3", 1);
  // In order after the first number: pan 2, EQ 0, reverb 1, delay 0. The two zeros are why the EQ
  // and delay buttons can't be pressed below.
  setenv("VELMORA_CONSOLE_TIERS", "1,2,0,1,0", 1);
  ConsolePreview* p = open();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->loaded());
  ASSERT_EQ(p->view.mixerRow->childCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto* meta = p->view.mixerRow->child(static_cast<std::size_t>(i))->getComponent<ChannelStripMetaData>();
    std::string name = p->song.GetDispName(i);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(meta->channelName, name);
    EXPECT_TRUE(p->source(i)->isPlaying());
  }
  EXPECT_FALSE(p->source(3)->isPlaying());
  EXPECT_EQ(Upgrades::panTier, 2);
  EXPECT_EQ(Upgrades::reverbTier, 1);
  EXPECT_FALSE(p->view.upgrades->EQButton->interactable);
  EXPECT_FALSE(p->view.upgrades->DelayButton->interactable);
  EXPECT_EQ(p->view.songTitle->text, p->song.songTitle);
  EXPECT_GT(peak(4800), 0.01f) << "the player's mix sounds";

  p->PlayPause();
  EXPECT_FALSE(p->playing());
  EXPECT_FALSE(p->source(0)->isPlaying());
  // This render is thrown away: it may still hold the end of the block that was sounding when the
  // pause came.
  peak(4800);
  EXPECT_EQ(peak(4800), 0.0f) << "paused: silence once the last block has gone";
  p->PlayPause();
  EXPECT_TRUE(p->source(2)->isPlaying());
  p->Restart();
  EXPECT_LT(p->source(0)->time(), 0.05);
}

// Each variable fails in its own way: an unknown song, a strip count out of range and a tier list
// that is too short and not numeric. The preview still loads, with five strips and the delay at
// tier 4.
TEST_F(PreviewTest, MalformedChoicesAreLoggedAndTheDefaultsKept) {
  setenv("VELMORA_CONSOLE_SONG", "NoSuchSong", 1);
  setenv("VELMORA_CONSOLE_STRIPS", "9", 1);
  setenv("VELMORA_CONSOLE_TIERS", "1,2,x", 1);
  plat::LogCapture log;
  ConsolePreview* p = open();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->loaded());
  EXPECT_TRUE(log.contains("VELMORA_CONSOLE_STRIPS must be 1..5"));
  EXPECT_TRUE(log.contains("VELMORA_CONSOLE_TIERS must be five tiers"));
  EXPECT_TRUE(log.contains("no song \"NoSuchSong\""));
  EXPECT_EQ(p->view.mixerRow->childCount(), 5u);
  EXPECT_EQ(Upgrades::delayTier, 4);
}

}  // namespace

// Whole games on the round engine, end to end on the stepped clock: scripted players go
// from the start screen through the menu into a game, set faders on the real console with
// real offline audio, submit, go on from the overlay, and land on the results screen, with
// the Quavels in the guest file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/answers.h"
#include "console/round_rig.h"
#include "console/upgrades.h"
#include "frame/local_account.h"
#include "modes/results_page.h"
#include "rounds_fixture.h"

namespace {

using modestest::RoundsTest;

// Plays scripted games on the stepped clock and compares what the overlay shows, what the guest
// file holds and what the static fields of CurrentGame record. A round has a fixed order: wait for
// the question, match or miss the faders, submit, read the saved coins, continue the overlay, then
// step two frames so that a scene change can take effect. The settings are static, so what a game
// leaves there can still be read once the results scene has replaced it. guestCoins reads the file
// again on each call, which tells a saved reward from one held only in memory.
class RoundsFlow : public RoundsTest {
 protected:
  int guestCoins() { return readGuestFile().numCoins; }
  std::vector<float> results() const { return CurrentGame::levelResults; }
};

TEST_F(RoundsFlow, AGuestAtTierOneWithTheFaderAloneWinsThreeRoundsOnTheBaseRules) {
  playAsGuest();
  // A training-like game played on the base verdict: paid 1x, 2x, 3x the reward.
  plat::SceneManager::replaceScene("RigGame", [](plat::Scene&) {
    plat::GameObject* host = plat::GameObject::create("RigGameManager");
    RoundScreen::Build(host->addComponent<roundrig::RigGame>(), {});
  });
  // These static fields are filled before loadScene, so they are in place when the scene builder
  // creates the game component.
  roundrig::RigGame::tiers = {1, 0, 0, 0, 0};
  CurrentGame::gameType = "training module";
  CurrentGame::targetAccuracy = 50;
  CurrentGame::numberOfFaders = 3;
  CurrentGame::reward = 100;
  AppUtility::CURRENT_TIER = 1;
  plat::SceneManager::loadScene("RigGame");
  std::vector<int> saved;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    nextQuestion();
    player.matchFaders();
    player.submit();
    EXPECT_TRUE(ui.isVisible("Answers Layer/Answers Overlay/First Answer Window"));
    EXPECT_EQ(ui.text("Answers Layer/Answers Overlay/First Answer Window/Accuracy Number"), "100%");
    // Read before the overlay is continued, so the reward must be in the file as soon as the
    // answer is submitted.
    saved.push_back(guestCoins());
    player.continueOverlay();
    ui.step(2);
    // The third win ends the game, so the scene is expected to stay only after rounds 1 and 2.
    if (round < 3) {
      EXPECT_EQ(scene(), "RigGame");
    }
  }
  // Running totals with a reward of 100: 1 x 100 = 100, plus 2 x 100 = 300, plus 3 x 100 = 600.
  EXPECT_EQ(saved, (std::vector<int>{100, 300, 600}));
  EXPECT_EQ(scene(), "ResultsPageLandscape");
}

TEST_F(RoundsFlow, ThreeWrongAnswersGreyTheHeartsAndEndTheHorizontalGame) {
  playAsGuest();
  launch("Horizontal Button", ModeScenes::Horizontal);
  EXPECT_EQ(CurrentGame::gameType, "Horizontal");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 1) nextQuestion();
    player.missFaders();
    player.submit();
    EXPECT_EQ(ui.text("Answers Layer/Answers Overlay/First Answer Window/Accuracy Number"), "0%");
    LivesManager* lives = game()->livesManager.get();
    // After round r the first r tokens have the lost colour and the others do not: after round 2,
    // tokens 0 and 1 are lost and token 2 is not. Comparing the two conditions for equality
    // catches a heart greyed too early as well as one greyed too late.
    for (int h = 0; h < 3; ++h)
      EXPECT_EQ(lives->tokens[static_cast<std::size_t>(h)]->getComponent<plat::Image>()->color == LivesManager::kLost,
                h < round);
    player.continueOverlay();
    ui.step(2);
  }
  EXPECT_EQ(scene(), "ResultsPageLandscape");
  EXPECT_EQ(CurrentGame::levelResults, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(guestCoins(), 0) << "a lost game pays nothing";
}

TEST_F(RoundsFlow, HorizontalRightWrongRightWrongRightMarksTokensAndPaysTheRewardEachTime) {
  playAsGuest();
  // Clicked here instead of through launch, so that the clock can be read one frame after the
  // scene opens, before the intro has run.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Horizontal Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == ModeScenes::Horizontal; }, 200, 1.0 / 60));
  ui.step(1);
  EXPECT_EQ(ui.text("Main Canvas/Left Panel/Mix Controls/Time Text/Text"), "00:00");
  player.waitForQuestionInPlay();
  EXPECT_NE(ui.text("Main Canvas/Left Panel/Mix Controls/Time Text/Text"), "00:00")
      << "the clock counts up through the first intro";
  const bool pattern[] = {true, false, true, false, true};
  std::vector<int> coins;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      nextQuestion();
      EXPECT_FALSE(game()->paused) << "the clock runs again with the next question";
      EXPECT_EQ(HorizontalTransitionManager::level, "LEVEL 1");
    }
    if (pattern[round])
      player.matchFaders();
    else
      player.missFaders();
    player.submit();
    EXPECT_TRUE(game()->paused);
    coins.push_back(guestCoins());
    player.continueOverlay();
    ui.step(2);
  }
  // A wrong round leaves the file as it was, so each total appears again after a miss. The
  // multiplier does not grow here: the third right round adds 100, not 300.
  EXPECT_EQ(coins, (std::vector<int>{100, 100, 200, 200, 300})) << "saved at once, 1 x the reward per right round";
  EXPECT_EQ(scene(), "ResultsPageLandscape");
  // The results screen lists them from the worst up.
  ASSERT_EQ(results().size(), 5u);
  EXPECT_EQ(results()[0], 0);
  EXPECT_NEAR(results()[4], 100, 1e-3);
  // The overall figure fits the mean of the three best results, 100, 100 and 100. A mean over all
  // five rounds would be 60.
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 100);
}

TEST_F(RoundsFlow, EndlessRightThreeTimesThenFarOffThreeTimes) {
  playAsGuest();
  launch("Endless Button", ModeScenes::Endless);
  EXPECT_EQ(CurrentGame::gameType, "Endless");
  EXPECT_EQ(HorizontalTransitionManager::mode, "EASY MODE");
  EXPECT_EQ(HorizontalTransitionManager::level, "LEVEL 1");
  EXPECT_EQ(game()->accuracyRequiredToPass, 50);
  std::vector<int> rewards, coins;
  std::vector<float> times;
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    if (round > 1) nextQuestion();
    // Taken while the question is in play, so this is the reward offered for the round, before its
    // answer can change it.
    rewards.push_back(CurrentGame::reward);
    if (round == 4) {
      EXPECT_EQ(HorizontalTransitionManager::level, "LEVEL 2");
      EXPECT_EQ(HorizontalTransitionManager::mix, "Mix 1");
      EXPECT_EQ(game()->accuracyRequiredToPass, 55);
      EXPECT_EQ(game()->numberOfChannelStrips, 3);
    }
    float before = game()->timeRemaining;
    // Declared inside the loop, so a warning found after round 3 was logged in that round and not
    // in an earlier one.
    plat::LogCapture log;
    if (round <= 3)
      player.matchFaders();
    else
      player.missFaders();
    float atSubmit = game()->timeRemaining;
    player.submit();
    // The press's own frame still counts down once.
    if (round <= 3) {
      // The expected gain is 5 s less at most one frame of countdown; the extra 1e-3 allows for
      // float rounding.
      EXPECT_NEAR(game()->timeRemaining, atSubmit + 5.0f, 1.0 / 60 + 1e-3) << "a right answer adds 5 s";
    }
    EXPECT_LE(atSubmit, before);
    if (round == 3) {
      EXPECT_TRUE(log.contains("Rounds increased", plat::LogLevel::Warning));
    }
    coins.push_back(guestCoins());
    player.continueOverlay();
    ui.step(2);
  }
  // The reward stays at 100 for three rounds and then grows by 50 a round. It reaches 200 and 250
  // after wrong answers too, so the growth does not depend on passing.
  EXPECT_EQ(rewards, (std::vector<int>{100, 100, 100, 150, 200, 250}));
  EXPECT_EQ(coins, (std::vector<int>{100, 200, 300, 300, 300, 300})) << "each right round saved at once";
  EXPECT_EQ(scene(), "ResultsPageLandscape");
  // The results screen lists them from the worst up.
  ASSERT_EQ(results().size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results()[static_cast<std::size_t>(i)], 0.0f);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(results()[static_cast<std::size_t>(i)], 100.0f, 1e-3);
  // The three best results are all 100, so the game counts as won against the target of 55
  // although its last three rounds were missed.
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 100);
  EXPECT_EQ(CurrentGame::targetAccuracy, 55);
  ui.step(30);
  EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Level Readout"), "Accuracy Target 55");
  // Won at 100 % with three faders: the last reward, doubled.
  EXPECT_EQ(PlayerData::numCoins, 300 + 2 * 250);
  // The bonus must reach the file as well as the balance in memory: the file held 300 after the
  // last submit and holds 800 once the results screen has paid.
  EXPECT_EQ(guestCoins(), 800);
}

TEST_F(RoundsFlow, EndlessClockStartsAtFiveMinutesTurnsRedAndEndsTheGameMidQuestion) {
  playAsGuest();
  launch("Endless Button", ModeScenes::Endless);
  auto* g = game();
  const std::string clock = "Main Canvas/Left Panel/Mix Controls/Time Text/Text";
  EXPECT_EQ(ui.text(clock), "05:00");
  EXPECT_TRUE(g->paused) << "held through the intro";
  ui.step(120);
  EXPECT_FALSE(g->paused);
  EXPECT_LT(g->timeRemaining, 300.0f);
  // One right answer, then the clock runs out in the middle of the next question.
  player.matchFaders();
  player.submit();
  player.continueOverlay();
  nextQuestion();
  // The clock is written only once it is running, because the steps below rely on it counting
  // down.
  ASSERT_TRUE(engine.stepUntil([&] { return !g->paused; }, 600, 1.0 / 60));
  g->timeRemaining = 15.5f;
  ui.step(1);
  // One frame takes 15.5 to about 15.48, shown with the fraction dropped. The text already reads
  // 00:15 while the colour is still white, so the colour follows the exact time and not the shown
  // seconds.
  EXPECT_EQ(ui.text(clock), "00:15");
  EXPECT_EQ(ui.color(clock), plat::Color::white()) << "white above 15 s";
  g->timeRemaining = 15.0f;
  ui.step(1);
  // White has a green part of 1, so a value below 0.5 is enough to tell that the colour has
  // changed.
  EXPECT_LT(ui.color(clock).g, 0.5f) << "red at 15 s or less";
  // About three frames of time are left; the other steps leave room for the results scene to load.
  g->timeRemaining = 0.05f;
  ui.step(10);
  EXPECT_EQ(scene(), "ResultsPageLandscape") << "time-out loads the results at once";
  // Fewer than three answered rounds: the missing ones count 0.
  ASSERT_EQ(results().size(), 1u);
  // (100 + 0 + 0) / 3 is 33.3, kept as 33.
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 33);
}

TEST_F(RoundsFlow, FreeMixVariantReadsItsOwnTiersKeepsUndrawnBandsFlatAndHasNoClock) {
  playAsGuest();
  launch("Endless Button", ModeScenes::Endless);
  // The endless game leaves the pan tier at 0, so the 4 expected below must be set by the free mix
  // game itself.
  EXPECT_EQ(Upgrades::panTier, 0) << "a guest's endless game has the fader alone";
  plat::SceneManager::loadScene("GameScene");
  ui.step(3);
  // The second run starts from the tiers the first one left behind and must come out the same.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    launch("Free Mix Button", ModeScenes::FreeMixEndless);
    EXPECT_EQ(CurrentGame::gameType, "FreeMixMode");
    EXPECT_EQ(Upgrades::volumeTier, 1);
    EXPECT_EQ(Upgrades::panTier, 4);
    EXPECT_EQ(Upgrades::eqTier, 4);
    EXPECT_EQ(Upgrades::reverbTier, 4);
    EXPECT_EQ(Upgrades::delayTier, 4);
    auto* g = game();
    for (int i = 0; i < g->numberOfChannelStrips; ++i) {
      const EQData& e = g->answers[static_cast<std::size_t>(i)].eq;
      // A gain of 0.7 gives 7 and passes, while 0.55 gives 5.5, half a unit from a whole number,
      // and fails.
      for (float gain : {e.lowGain, e.midGain, e.highGain})
        EXPECT_LT(std::fabs(gain * 10.0f - std::round(gain * 10.0f)), 1e-4f)
            << "undrawn bands are flat (0.5), a drawn band a tenth";
      // Counts the bands that are off 0.5. The count may be 0, since a drawn band can land on 0.5
      // as well.
      int moved = (e.lowGain != 0.5f) + (e.midGain != 0.5f) + (e.highGain != 0.5f);
      EXPECT_LE(moved, 1);
    }
    float t = g->timeRemaining;
    ui.step(600);
    // Exact equality is meant: over 600 frames not even one may be subtracted.
    EXPECT_EQ(g->timeRemaining, t) << "no clock";
    plat::SceneManager::loadScene("GameScene");
    ui.step(3);
  }
}

TEST_F(RoundsFlow, EndlessTakesSongsFromEquippedPacksWhoseNamesArePlainFolders) {
  namespace fs = std::filesystem;
  fs::path data = dir / "data";
  // One pack with a song list among the resources and its stems in the data folder; a
  // second line that would leave the pack folder, and one pack without a list.
  fs::path content = dir / "content";
  roundrig::writeAll(content / "PackInfo" / "TestPack.txt", "Groove");
  fs::path song = data / "PackInfo" / "TestPack" / "Groove";
  roundrig::writeAll(song / "song_data.xml", roundrig::songXml("Pack Groove", {"Drums", "Bass", "Keys"}));
  for (const char* t : {"Drums", "Bass", "Keys"}) roundrig::writeWav(song / (std::string(t) + ".mp3"), roundrig::tone(220, 1));
  // Of these three lines only the first may give a source; the other two must each be logged as an
  // error and skipped.
  roundrig::writeAll(data / "EquippedSongs.txt", "TestPack\n../Elsewhere\nNoList\n");
  auto roots = plat::Resources::roots();
  // Added to the present roots instead of replacing them, so the built-in songs can still be
  // found.
  roots.push_back(content);
  plat::Resources::setRoots(roots);
  plat::LogCapture log;
  auto sources = EndlessGameManager::BuildSongSources();
  ASSERT_EQ(sources.size(), 2u) << "the built-in list and the one pack";
  EXPECT_EQ(sources[1].pack, "TestPack");
  EXPECT_TRUE(log.contains("which is not a pack folder", plat::LogLevel::Error));
  EXPECT_TRUE(log.contains("has no song list", plat::LogLevel::Error));
  // Songs from both sources play.
  playAsGuest();
  bool packSong = false, builtIn = false;
  // The song of a game is not fixed, so up to eight games are started, stopping once both sources
  // have been seen. The counter hides the fixture's game(), which is why the call below goes
  // through this.
  for (int game = 0; game < 8 && !(packSong && builtIn); ++game) {
    launch("Endless Button", ModeScenes::Endless);
    (this->game()->currentSong.songTitle == "Pack Groove" ? packSong : builtIn) = true;
    plat::SceneManager::loadScene("GameScene");
    ui.step(3);
  }
  EXPECT_TRUE(packSong);
  EXPECT_TRUE(builtIn);
  // The resource roots are shared by the whole process, so they are put back for the tests that
  // follow.
  plat::Resources::resetRoots();
}

}  // namespace

// The round engine end to end on its own screen: questions built from songs decoded on the
// worker pool, the pass mark, the verdict with lives, tokens and Quavels, the end of a game,
// the clock's holds, clean-up between questions, and songs that cannot be played.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/eq_window.h"
#include "console/knobs.h"
#include "console/mixer_scheme.h"
#include "console/right_panel.h"
#include "round_rig.h"

namespace {

using namespace roundrig;

// Content is written in SetUp, before a test loads the scene, so a test that needs other songs
// must call content.song and content.list before it starts the game. SetUp runs once per test, so
// tests that loop over cases reset the engine and register the scenes again themselves.
class RoundEngineTest : public RoundTest {
 protected:
  Content content{"engine"};
  void SetUp() override {
    RoundTest::SetUp();
    for (const char* s : {"Alpha", "Beta", "Gamma"}) content.song(s);
    // The list mixes a CRLF and an LF ending and has no final newline, so tests that play from it
    // also take the list reader through both endings.
    content.list("Alpha\r\nBeta\nGamma");
  }
  float param(const std::string& name) {
    // A failed lookup is recorded but does not stop the test. If getFloat leaves v alone, the
    // caller gets -12345, which is far from the levels compared here, so its own check fails as
    // well.
    float v = -12345;
    EXPECT_TRUE(game()->mixer->getFloat(name, v)) << name;
    return v;
  }
};

TEST_F(RoundEngineTest, AQuestionPlaysBothMixesOfEveryStemInStep) {
  startGame();
  RigGame* g = game();
  // An ASSERT because the loops below index three strips and dereference their sources.
  ASSERT_EQ(g->numberOfChannelStrips, 3);
  EXPECT_TRUE(g->songLoaded);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    plat::AudioSource* u = g->userSource(i);
    plat::AudioSource* r = g->referenceSource(i);
    ASSERT_TRUE(u->clip());
    EXPECT_EQ(u->clip(), r->clip()) << "both sources play the same clip";
    EXPECT_TRUE(u->isPlaying());
    EXPECT_TRUE(r->isPlaying());
    // The two mixes of one stem must stand at the same sample, and the next check ties each stem
    // to stem 0, so together they show all six sources in step.
    EXPECT_EQ(u->timeSamples(), r->timeSamples());
    EXPECT_EQ(u->timeSamples(), g->referenceSource(0)->timeSamples());
    EXPECT_TRUE(g->userFaders[static_cast<std::size_t>(i)]);
  }
  EXPECT_FALSE(g->userFaders[3]) << "slot 4 stays empty";
  EXPECT_FALSE(g->userSource(3)->clip());
  // The question opens on the reference mix: the player's mix pulled down.
  for (int i = 0; i < 3; ++i) {
    // The muted level is a fixed constant and is compared exactly; the reference level is computed
    // from the answer's volume, so it gets a small tolerance.
    EXPECT_EQ(param(MixerScheme::Param("UserVol ", i)), MixerScheme::kMixMuteDb);
    EXPECT_NEAR(param(MixerScheme::Param("ReferenceVol ", i)), g->answers[static_cast<std::size_t>(i)].VolumeLog(),
                1e-5);
  }
  EXPECT_EQ(HorizontalTransitionManager::mode, "EASY MODE");
  EXPECT_EQ(HorizontalTransitionManager::level, "LEVEL 1");
  EXPECT_EQ(HorizontalTransitionManager::mix, "Mix 1");
}

TEST_F(RoundEngineTest, PassMarkAddsTheTierSurchargeAndStopsAtOneHundred) {
  struct P {
    int target, tier, mark;
  };
  // 70 at tier 2 must give 80, while 50 at tier 1 stays 50, so the first tier adds nothing. 90 at
  // tier 4 and 95 at tier 3 both end at 100 and check the cap, not the size of their surcharges.
  for (P p : {P{70, 2, 80}, P{50, 1, 50}, P{90, 4, 100}, P{95, 3, 100}}) {
    SCOPED_TRACE(p.target);
    CurrentGame::targetAccuracy = p.target;
    AppUtility::CURRENT_TIER = p.tier;
    // The target and tier are set before the reset and have to outlive it, because the expected
    // mark is worked out from them when the new game builds its question.
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    registerScenes();
    startGame();
    EXPECT_EQ(game()->accuracyRequiredToPass, p.mark);
    EXPECT_EQ(game()->accuracyReadOut->text, std::to_string(p.mark) + "%");
  }
}

TEST_F(RoundEngineTest, ModeLabelFollowsTheStripsWanted) {
  struct L {
    int faders;
    const char* label;
  };
  // One strip also reads EASY MODE, so the label is not tied to exactly three. The case with five
  // relies on content.song making at least five stems by default, since a song with fewer tracks
  // gives fewer strips.
  for (L l : {L{3, "EASY MODE"}, L{4, "NORMAL MODE"}, L{5, "HARD MODE"}, L{1, "EASY MODE"}}) {
    SCOPED_TRACE(l.faders);
    CurrentGame::numberOfFaders = l.faders;
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    registerScenes();
    startGame();
    EXPECT_EQ(HorizontalTransitionManager::mode, l.label);
    EXPECT_EQ(game()->numberOfChannelStrips, l.faders);
  }
}

TEST_F(RoundEngineTest, AGuestMatchingEveryFaderWinsThreeRoundsAndIsPaidEachTime) {
  PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  startGame();
  std::vector<int> balances;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    nextQuestionInPlay(round);
    matchFaders();
    submit();
    EXPECT_NEAR(game()->roundAccuracy, 100.0f, 1e-3);
    // The balance is noted while the answer overlay is still up, so payment must happen with the
    // verdict and not when the player goes on.
    balances.push_back(PlayerData::numCoins);
    EXPECT_EQ(game()->mixRoundsManager->round, round);
    EXPECT_EQ(AppUtility::SCORE_MULTIPLYER, round);
    continueOverlay();
    ui.step(2);
  }
  // Balances are running totals: the rounds pay 100, 200 and 300, in line with the multiplier of
  // 1, 2 and 3 checked above, which adds up to 100, 300 and 600.
  EXPECT_EQ(balances, (std::vector<int>{100, 300, 600}));
  EXPECT_EQ(scene(), "ResultsPageLandscape");
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 100);
  EXPECT_FALSE(CurrentGame::ranOutOfLives);
}

TEST_F(RoundEngineTest, ThreeWrongAnswersGreyTheHeartsInOrderAndEndTheGame) {
  startGame();
  std::vector<plat::Color> heartColours;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    nextQuestionInPlay(round);
    RigGame* g = game();
    // Far off: every fader at the end away from its reference.
    for (int i = 0; i < g->numberOfChannelStrips; ++i)
      setFader(i, g->answers[static_cast<std::size_t>(i)].volume >= 0.5f ? 0.0f : 1.0f);
    submit();
    EXPECT_LT(g->roundAccuracy, 50.0f);
    EXPECT_EQ(g->lives, 3 - round);
    LivesManager* lives = g->livesManager.get();
    for (int h = 0; h < 3; ++h) {
      auto* img = lives->tokens[static_cast<std::size_t>(h)]->getComponent<plat::Image>();
      // Comparing the two booleans checks both directions: after round 2, hearts 0 and 1 must be
      // grey and heart 2 must not be.
      EXPECT_EQ(img->color == LivesManager::kLost, h < round) << "heart " << h;
    }
    EXPECT_EQ(g->gameOver, round == 3);
    continueOverlay();
    ui.step(2);
  }
  EXPECT_EQ(scene(), "ResultsPageLandscape");
  EXPECT_TRUE(CurrentGame::ranOutOfLives);
}

TEST_F(RoundEngineTest, GameResultsAreTheBestThreeOfTheRoundsSorted) {
  startGame();
  RigGame* g = game();
  // Set after startGame, because building the question works out its own mark and would overwrite
  // this one.
  g->accuracyRequiredToPass = 80;
  // The verdict is called directly, without faders or overlay. Against a mark of 80 only the 90
  // passes; 40, 70 and 60 cost the three lives, so the game is over at the fourth call.
  for (float a : {90.0f, 40.0f, 70.0f, 60.0f}) {
    g->roundAccuracy = a;
    g->DetermineIfRightOrWrong();
  }
  EXPECT_TRUE(g->gameOver);
  EXPECT_EQ(CurrentGame::levelResults, (std::vector<float>{90, 70, 60, 40}));
  // The best three average (90 + 70 + 60) / 3 = 73.3, kept as 73. Counting the 40 too would give
  // 65.
  EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, 73);
}

TEST_F(RoundEngineTest, PaysBySaveRank) {
  struct R {
    int rank;
    const char* log;
  };
  for (R r : {R{GameConstants::NO_ACCOUNT_RANK, "No account! Couldn't save quavels"},
              R{GameConstants::MEMBER_ACCOUNT_RANK, "Firebase manager not started: "}}) {
    SCOPED_TRACE(r.rank);
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    registerScenes();
    PlayerData::accountTypeRank = r.rank;
    // The balance is static and would carry the first case's 100 coins into the second, so it is
    // cleared before each game.
    PlayerData::numCoins = 0;
    startGame();
    plat::LogCapture log;
    game()->roundAccuracy = 100;
    game()->DetermineIfRightOrWrong();
    // Both ranks must be credited in memory even though neither save goes through; the captured
    // log line tells which path the save took.
    EXPECT_EQ(PlayerData::numCoins, 100);
    EXPECT_TRUE(log.contains(r.log));
  }
}

TEST_F(RoundEngineTest, PressingReferenceTwiceSendsTheSameAndRestartsNoSource) {
  startGame();
  RigGame* g = game();
  waitForPlay();
  ASSERT_TRUE(ui.click("Main Canvas/Left Panel/Mix Controls/My Mix Button Holder/My Mix Button"));
  ui.step(10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(param(MixerScheme::Param("ReferenceVol ", i)), MixerScheme::kReferenceOffDb);
    // No fader has been moved, so the player's level is that of a slider at 0.5.
    EXPECT_NEAR(param(MixerScheme::Param("UserVol ", i)), MixerScheme::LevelDb(0.5f), 1e-4);
  }
  ASSERT_TRUE(ui.click("Main Canvas/Left Panel/Mix Controls/Reference Button Holder/Reference Button"));
  std::vector<float> first;
  for (int i = 0; i < 3; ++i) first.push_back(param(MixerScheme::Param("ReferenceVol ", i)));
  // Taken after the first press of Reference, so the comparison below covers the second press: a
  // source sent back to its start would read less than t0.
  auto t0 = g->referenceSource(0)->timeSamples();
  ui.step(5);
  ASSERT_TRUE(ui.click("Main Canvas/Left Panel/Mix Controls/Reference Button Holder/Reference Button"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(param(MixerScheme::Param("ReferenceVol ", i)), first[static_cast<std::size_t>(i)]);
  EXPECT_GE(g->referenceSource(0)->timeSamples(), t0) << "no source went back to its start";
  EXPECT_TRUE(g->referenceSource(0)->isPlaying());
}

TEST_F(RoundEngineTest, SubmitDuringTheIntroKeepsTheClockHeldUnderTheOverlay) {
  startGame();
  RigGame* g = game();
  EXPECT_TRUE(g->paused) << "the intro holds the clock";
  // The card lets go of the console before the intro's 6.5 s are over.
  waitForPlay();
  // Guards the test's premise: the answer has to be submitted while the intro still holds the
  // clock, otherwise the two holds would not overlap and the checks below would prove nothing.
  ASSERT_LT(engine.time(), 6.0);
  submit();
  EXPECT_TRUE(g->paused);
  // The intro's hold ends on its own timer; the answer still holds the clock.
  ui.step(3 * 60);
  EXPECT_TRUE(g->paused) << "the clock must not run under the answer overlay";
  continueOverlay();
  waitForQuestion(2);
  EXPECT_TRUE(g->paused) << "the next intro holds it";
  // This is 396 steps, or 6.6 s at 60 a second, just past the intro's 6.5 s. With the answer's
  // hold gone as well, nothing is left to keep the clock stopped.
  ui.step(static_cast<int>(6.6 * 60));
  EXPECT_FALSE(g->paused) << "the clock runs once neither the intro nor the answer holds it";
}

TEST_F(RoundEngineTest, CleanUpResetsThePlayersEffectsAndClosesWhatActedOnTheStrips) {
  RigGame::tiers = {1, 4, 4, 4, 4};
  startGame();
  RigGame* g = game();
  waitForPlay();
  // The player turns filters and bands, opens the EQ window and enlarges a strip.
  for (int i = 0; i < 3; ++i) {
    // These go straight to the mixer and the source, not through the knobs, and each differs from
    // the neutral value expected later, so a reset that was skipped shows up.
    g->mixer->setFloat(MixerScheme::Param("UserLP ", i), 3000.0f);
    g->mixer->setFloat(MixerScheme::Param("UserHP ", i), 150.0f);
    g->mixer->setFloat(MixerScheme::Param("UserLowGain ", i), 2.0f);
    g->mixer->setFloat(MixerScheme::Param("UserDelay ", i), 250.0f);
    g->mixer->setFloat(MixerScheme::Param("UserDelayWet ", i), 0.5f);
    g->userSource(i)->setReverbPreset(plat::ReverbPreset::Cave);
  }
  EQWindowManager::instance->OpenEQWindow(1);
  // Asserted open here so that finding it closed after the next question means clean-up closed it.
  ASSERT_TRUE(EQWindowManager::instance->isOpen());
  ExpandChannelStripManager::instance->ExpandChannelStrip(0);
  ASSERT_TRUE(ExpandChannelStripManager::instance->isExpanded());
  ui.step(5);
  // The EQ window covers the submit button; the tutorials' entry submits all the same.
  g->PublicCheckAnswer();
  continueOverlay();
  waitForQuestion(2);
  EXPECT_FALSE(EQWindowManager::instance->isOpen());
  EXPECT_FALSE(ExpandChannelStripManager::instance->isExpanded());
  EXPECT_FALSE(plat::GameObject::find("Expand Layer")) << "no expand layer over the console";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Neutral means filters opened to the ends of their range, a band gain of 1, which leaves the
    // level unchanged, and no delay or wet signal.
    EXPECT_EQ(param(MixerScheme::Param("UserLP ", i)), 22000.0f);
    EXPECT_EQ(param(MixerScheme::Param("UserHP ", i)), 0.0f);
    EXPECT_EQ(param(MixerScheme::Param("UserLowGain ", i)), 1.0f);
    EXPECT_EQ(param(MixerScheme::Param("UserDelay ", i)), 0.0f);
    EXPECT_EQ(param(MixerScheme::Param("UserDelayWet ", i)), 0.0f);
    EXPECT_EQ(g->userSource(i)->reverbPreset(), plat::ReverbPreset::Off);
  }
  // Exactly this question's strips stand in the row.
  int strips = 0;
  // Destroyed or inactive children may still be listed in the container, so strips left from
  // question 1 count only if they are live and shown.
  for (std::size_t i = 0; i < g->mixerContainer->childCount(); ++i)
    if (!g->mixerContainer->child(i)->destroyed() && g->mixerContainer->child(i)->activeSelf()) ++strips;
  EXPECT_EQ(strips, 3);
}

TEST_F(RoundEngineTest, ASongWithFewerTracksThanWantedGivesTheStripsItHas) {
  content.song("Duo", 2);
  content.list("Duo");
  CurrentGame::numberOfFaders = 4;
  startGame();
  // Four strips are wanted but the song has two tracks, so the smaller number wins and index 2 is
  // the first slot left empty.
  EXPECT_EQ(game()->numberOfChannelStrips, 2);
  EXPECT_FALSE(game()->userFaders[2]);
}

TEST_F(RoundEngineTest, UnplayableSongsAreSkippedAndTheGameGivesUpAfterAFewTries) {
  struct C {
    const char* name;
    std::function<void(Content&)> setUp;
    bool plays;
  };
  const std::vector<C> cases = {
      {"an empty line of the list", [](Content& c) { c.list("\n\nAlpha"); }, true},
      {"a song whose metadata is missing", [](Content& c) { c.list("Nowhere\nAlpha"); }, true},
      {"a stem that does not decode",
       [](Content& c) {
         c.song("Broken");
         // Written after content.song so that the bad stem is what remains on disk: the song is
         // found and listed, and the failure comes only when Bass.wav is decoded.
         writeAll(c.songs() / "Broken" / "Bass.wav", "not audio");
         c.list("Broken\nAlpha");
       },
       true},
      {"a line that leaves the song folder", [](Content& c) { c.list("../Alpha\nAlpha"); }, true},
      {"nothing playable at all", [](Content& c) { c.list("Nowhere\n\n../x"); }, false},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    registerScenes();
    // The list has to be in place before the scene loads, because the game picks its song from it
    // while starting.
    c.setUp(content);
    plat::LogCapture log;
    plat::SceneManager::loadScene(kRigScene);
    // The wait ends on either outcome, a built question or the return to GameScene, since the last
    // case never builds one. The limit is 600 frames, 10 s of game time.
    bool built = engine.stepUntil([&] { return (game() && game()->questionsBuilt >= 1) || scene() == "GameScene"; },
                                  600, 1.0 / 60.0);
    ASSERT_TRUE(built);
    if (c.plays) {
      // Alpha is the one playable entry in each of these lists, so the title is certain whatever
      // order the entries are tried in.
      EXPECT_EQ(game()->currentSong.songTitle, "Alpha");
      EXPECT_EQ(game()->numberOfChannelStrips, 3);
      EXPECT_TRUE(game()->submitAnswer->interactable);
    } else {
      ui.step(2);
      EXPECT_EQ(scene(), "GameScene") << "back to the menu";
      EXPECT_TRUE(log.contains("No song could be loaded", plat::LogLevel::Error));
      EXPECT_TRUE(plat::GameObject::find("Game Message")) << "with a message to the player";
    }
  }
}

TEST_F(RoundEngineTest, StemsDecodeWhileTheFrameLoopGoesOn) {
  // Long stems: decoding takes a while, and frames keep coming meanwhile.
  content.song("Long", 5, 20.0f);
  content.list("Long");
  CurrentGame::numberOfFaders = 5;
  plat::SceneManager::loadScene(kRigScene);
  engine.step(1.0 / 60);
  int frames = 0;
  ASSERT_TRUE(engine.stepUntil(
      [&] {
        // Counts checks of the condition. Had decoding blocked the step above, the question would
        // already stand at the first check and frames would stay at 1.
        ++frames;
        return game() && game()->questionsBuilt >= 1;
      },
      3000, 1.0 / 60));
  ASSERT_EQ(game()->numberOfChannelStrips, 5);
  EXPECT_GT(frames, 1) << "the question waited for the workers over several frames";
}

}  // namespace

// The results screen: verdict, pay and its doubling, balance saves by rank, level line,
// mix list, accuracy count, tips, Continue and Try Again, and the share line.
#include "modes/results_page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/account_prompt.h"
#include "modes_fixture.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/share.h"

using plat::GameObject;

namespace {

// Every load builds the page anew, so the tests look it up by this path instead of keeping a
// pointer to it.
constexpr const char* kPage = "Main Canvas/ResultsPageManager";

class Results : public modestest::ModesTest {
 protected:
  // Kept as shared pointers so that a test can compare the audio source's clip with these very
  // objects and see which verdict the page played.
  std::shared_ptr<plat::AudioClip> win = tone("win"), lose = tone("lose");

  void SetUp() override {
    ModesTest::SetUp();
    // The scene is the real builder's work with just the two clips swapped. The lambda runs at
    // load time and captures the fixture, and the swap must happen there, before the page picks a
    // clip to play.
    plat::SceneManager::registerScene("Results With Sounds", [this](plat::Scene& s) {
      modes_scenes::buildResultsPage(s);
      auto* page = s.findRoot("Main Canvas")->findChild("ResultsPageManager")->getComponent<ResultsPageManager>();
      page->winClip = win;
      page->loseClip = lose;
    });
  }

  // Builds 4800 frames of two channels at a constant level. The clip has to outlast the frames
  // stepped by openResults, because a test checks that it is still playing afterwards.
  static std::shared_ptr<plat::AudioClip> tone(const std::string& name) {
    std::vector<float> s(4800 * 2, 0.1f);
    return plat::AudioClip::fromSamples(name, 2, plat::kAudioSampleRate, std::move(s));
  }

  // Puts a finished game into the CurrentGame statics, from which the page works out its verdict
  // and pay. Call it before openResults. The statics outlive a scene load, so all seven are
  // written each time; leaving out the last two arguments clears the rounds and the out-of-lives
  // flag of the game before.
  static void game(const std::string& type, int accuracy, int target, int faders, int reward,
                   std::vector<float> rounds = {}, bool outOfLives = false) {
    CurrentGame::gameType = type;
    CurrentGame::lastPlayedGameAccuracy = accuracy;
    CurrentGame::targetAccuracy = target;
    CurrentGame::numberOfFaders = faders;
    CurrentGame::reward = reward;
    CurrentGame::levelResults = std::move(rounds);
    CurrentGame::ranOutOfLives = outOfLives;
  }

  // The reference holds only until the next scene load, so take it again after each openResults.
  ResultsPageManager& page() { return *ui.require(kPage).getComponent<ResultsPageManager>(); }

  // Loading the scene is what judges and pays the game, so each call pays once more for whatever
  // CurrentGame holds. The two steps let the page start and fill its texts.
  void openResults() {
    plat::SceneManager::loadScene("Results With Sounds");
    ui.step(2);
  }
};

}  // namespace

TEST_F(Results, PayDoublesAtTheMarkForTheFaderCountAndTheGuestFileHoldsIt) {
  struct Case {
    int faders, accuracy, target, pay;
  };
  // The cases sit on both sides of each mark: 90 for four faders, 80 for three and 100 for five.
  // Accuracy equal to the target wins, so 55 against 55 pays 100, while 54 against 55 pays
  // nothing.
  const Case cases[] = {
      {4, 89, 50, 100}, {4, 90, 50, 200}, {3, 80, 50, 200}, {3, 79, 50, 100}, {2, 80, 50, 200},
      {5, 99, 50, 100}, {5, 100, 50, 200}, {6, 100, 50, 200}, {3, 55, 55, 100}, {3, 54, 55, 0},
  };
  playAsGuest();
  // A running sum, because coins and guest file carry over from case to case: 100, 300, 500, 600
  // and so on up to 1400 after the last win. The lost case at the end must leave it unchanged.
  int balance = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.faders) + " faders at " + std::to_string(c.accuracy));
    game("Horizontal", c.accuracy, c.target, c.faders, 100);
    openResults();
    balance += c.pay;
    EXPECT_EQ(PlayerData::numCoins, balance);
    // Written at once, whole, for the guest.
    EXPECT_EQ(readGuestFile().numCoins, balance);
    // A lost game still shows a reward text, "+0", and its header is a single space, not an empty
    // string.
    EXPECT_EQ(ui.text("Main Canvas/Bottom Bar/Reward"), "+" + std::to_string(c.pay));
    bool won = c.pay > 0;
    EXPECT_EQ(page().m_AudioSource->clip(), won ? win : lose);
    EXPECT_TRUE(page().m_AudioSource->isPlaying());
    EXPECT_FALSE(page().m_AudioSource->loop());
    EXPECT_EQ(ui.text("Main Canvas/Message Panel/Message Header"), won ? "Great job!" : " ");
    EXPECT_EQ(ui.text("Main Canvas/Message Panel/Message Text"), "Take on the next challenge to step up your game!");
    EXPECT_EQ(ui.text("Main Canvas/Message Panel/Feedback Text"), " ");
    EXPECT_FALSE(ui.isVisible("Main Canvas/Message Panel/Tip Icon"));
  }
}

TEST_F(Results, AGameOutOfLivesIsLostUnlessItIsAnEndlessGame) {
  struct Case {
    const char* type;
    int accuracy, target;
    bool outOfLives, won;
  };
  // A game played for three right rounds that lost its three hearts is lost even when
  // its best three rounds average above the target; the endless games always end on
  // their hearts or their clock and are judged by accuracy alone.
  const Case cases[] = {
      {"training module", 74, 60, true, false}, {"training test", 82, 80, true, false},
      {"Horizontal", 66, 50, true, false},      {"training module", 74, 60, false, true},
      {"Endless", 70, 55, true, true},          {"FreeMixMode", 70, 65, true, true},
      {"Endless", 54, 55, false, false},
  };
  playAsGuest();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.outOfLives ? " out of lives" : ""));
    // Starting from zero makes any coins found after the load this case's own pay.
    PlayerData::numCoins = 0;
    game(c.type, c.accuracy, c.target, 3, 100, {}, c.outOfLives);
    // The capture has to be open before the load, since the progress line is logged while the page
    // starts.
    plat::LogCapture cap;
    openResults();
    EXPECT_EQ(ResultsPageManager::gameWon(), c.won);
    EXPECT_EQ(page().m_AudioSource->clip(), c.won ? win : lose);
    EXPECT_EQ(PlayerData::numCoins > 0, c.won);
    // A lost game records no progress.
    EXPECT_EQ(cap.contains("Game type is "), c.won);
  }
}

TEST_F(Results, NoAccountNoGuestFile) {
  playAsGuest();
  // The guest file is removed first, so that finding it after the page has opened would prove a
  // write. The rank is lowered only after playAsGuest has set up its own.
  std::filesystem::remove(guestFile());
  PlayerData::accountTypeRank = GameConstants::NO_ACCOUNT_RANK;
  PlayerData::numCoins = 30;
  game("Horizontal", 90, 50, 3, 100);
  plat::LogCapture cap;
  openResults();
  // 90 with three faders is past the mark of 80, so the pay is 2 x 100 on top of 30. The balance
  // in memory grows even though nothing can be saved.
  EXPECT_EQ(PlayerData::numCoins, 230);
  EXPECT_TRUE(cap.contains("No account! Couldn't save quavels"));
  EXPECT_FALSE(std::filesystem::exists(guestFile()));
}

TEST_F(Results, AMembersPayIsWrittenAsTheNewBalance) {
  bootAsMember("Ada", 420);
  std::string uid = plat::services::Services::auth().currentUser()->userId;
  // 85 with three faders doubles 250 to 500, which takes the member from 420 to 920.
  game("Endless", 85, 60, 3, 250);
  openResults();
  EXPECT_EQ(PlayerData::numCoins, 920);
  // Reads the stored value from the database on each call and waits for the answer, so it shows
  // what was written and not what PlayerData holds.
  auto read = [&] {
    auto t = plat::services::Services::database().rootReference().child("users/" + uid + "/quavels").getValueAsync();
    t.wait();
    return t.result().value();
  };
  // The write may land some frames after the page has paid, so the engine is stepped while the
  // value is read again. A single read straight after openResults could still find 420.
  EXPECT_TRUE(engine.stepUntil([&] { return read() == 920; }, 100, 0.01));
  EXPECT_FALSE(std::filesystem::exists(guestFile()));
}

TEST_F(Results, LevelLineAndTarget) {
  struct Case {
    const char* type;
    int faders, target;
    const char* line;
  };
  // The type is compared with its case: "Endless" shows its target, while "endless" falls through
  // to the difficulty word. That word follows the fader count: EASY for 1 and 3, MEDIUM for 4,
  // HARD for 5 and 6. The percent target below it is shown for every type here.
  const Case cases[] = {
      {"Endless", 5, 90, "Accuracy Target 90"}, {"Endless", 3, 65, "Accuracy Target 65"},
      {"endless", 3, 50, "EASY"},               {"training test", 4, 80, "MEDIUM"},
      {"Horizontal", 1, 50, "EASY"},            {"FreeMixMode", 5, 85, "HARD"},
      {"training module", 6, 70, "HARD"},
  };
  playAsGuest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    game(c.type, 0, c.target, c.faders, 0);
    openResults();
    EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Level Readout"), c.line);
    EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Target Accuracy"), std::to_string(c.target) + "%");
  }
}

TEST_F(Results, TheMixListRunsFromTheWorstMixUp) {
  playAsGuest();
  // The rounds go in from best to worst, the reverse of the order expected on screen, so a list
  // that was not sorted would fail.
  game("Horizontal", 75, 50, 3, 100, {91.06f, 80.0f, 55.24f});
  openResults();
  GameObject& container = ui.require("Main Canvas/Mixes Panel/Mix List/Viewport/Results Container");
  // Stops the test here on a wrong count, since the loop below uses each row without a null check.
  ASSERT_EQ(container.childCount(), 3u);
  const char* names[] = {"Mix 1", "Mix 2", "Mix 3"};
  const char* values[] = {"55.2%", "80.0%", "91.1%"};
  for (std::size_t i = 0; i < 3; ++i) {
    GameObject* row = container.child(i);
    // The name and value texts are found by position, as the row's third and fourth children, so
    // reordering the row prefab breaks this. Numbers are given after sorting: Mix 1 is the worst
    // round, not the first one played.
    EXPECT_EQ(row->child(2)->getComponent<plat::Text>()->text, names[i]);
    EXPECT_EQ(row->child(3)->getComponent<plat::Text>()->text, values[i]);
    EXPECT_EQ(plat::rectTransformOf(*row).localScale.x, 1.0f);
    EXPECT_TRUE(row->activeInHierarchy());
  }
  // The page sorts CurrentGame's own list in place, so whoever reads it after this screen gets it
  // in rising order.
  EXPECT_EQ(CurrentGame::levelResults, (std::vector<float>{55.24f, 80.0f, 91.06f}));
}

TEST_F(Results, PercentTextRoundsHalvesAwayFromZero) {
  struct Case {
    float value;
    const char* text;
  };
  // 55.25 is exact in binary, so rounding halves to even would give 55.2. The floats for 1.15 and
  // 99.95 lie slightly below those decimals and must still round up, and a value that is not a
  // number reads as zero.
  const Case cases[] = {{55.24f, "55.2%"}, {91.06f, "91.1%"}, {80, "80.0%"}, {0, "0.0%"}, {100, "100.0%"},
                        {55.25f, "55.3%"}, {1.15f, "1.2%"},   {99.95f, "100.0%"}, {NAN, "0.0%"}};
  for (const auto& c : cases) EXPECT_EQ(ResultsPageManager::percentText(c.value), c.text) << c.value;
}

TEST_F(Results, TheAccuracyCountsUpAfterASecondAndStopsOnTheAccuracy) {
  playAsGuest();
  // Run at a fine and a very coarse frame time, because the delay and the count must follow
  // elapsed time and not the number of frames.
  for (double dt : {1.0 / 60.0, 0.25}) {
    SCOPED_TRACE(dt);
    game("Horizontal", 72, 50, 3, 100);
    openResults();
    auto& p = page();
    // The cast rounds down, so the count is checked before its second is over: at 0.25 this is 3
    // frames, or 0.75 s. The next 4 frames bring it to 1.75 s, where the ring must be partly
    // filled.
    engine.stepFrames(static_cast<int>(0.9 / dt), dt);
    EXPECT_FALSE(p.startFill);
    EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Ring/Accuracy Readout"), "0");
    engine.stepFrames(static_cast<int>(1.0 / dt), dt);
    EXPECT_TRUE(p.startFill);
    float mid = ui.fillAmount("Main Canvas/Accuracy Panel/Ring/Fill Circle");
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 0.72f);
    // Long enough to finish at both frame times. A coarse frame can step past the goal, so the
    // readout and the ring must be held at exactly 72 and 0.72.
    engine.stepFrames(static_cast<int>(3.0 / dt), dt);
    EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Ring/Accuracy Readout"), "72");
    EXPECT_FLOAT_EQ(ui.fillAmount("Main Canvas/Accuracy Panel/Ring/Fill Circle"), 0.72f);
  }
  // An accuracy of 0 leaves the count at rest.
  game("Horizontal", 0, 50, 3, 100);
  openResults();
  ui.step(200);
  EXPECT_EQ(ui.text("Main Canvas/Accuracy Panel/Ring/Accuracy Readout"), "0");
  EXPECT_FLOAT_EQ(ui.fillAmount("Main Canvas/Accuracy Panel/Ring/Fill Circle"), 0.0f);
}

TEST_F(Results, TheBalanceRollsUpFromWhatItWasBeforeThePay) {
  playAsGuest();
  PlayerData::numCoins = 1000;
  game("Horizontal", 85, 50, 3, 100);
  openResults();
  EXPECT_EQ(PlayerData::numCoins, 1200);
  std::string first = ui.text("Main Canvas/Bottom Bar/Balance");
  // Two frames in, the text already starts from the old 1,000 and not from zero, but has not yet
  // reached the 1,200 that PlayerData holds. The roll is display only; the balance itself is paid
  // at once.
  EXPECT_EQ(first.substr(0, 2), "1,");
  EXPECT_NE(first, "1,200");
  ui.step(90);
  EXPECT_EQ(ui.text("Main Canvas/Bottom Bar/Balance"), "1,200");
}

TEST_F(Results, ContinueAndTryAgainLeadWhereTheGameBelongs) {
  struct Case {
    int rank;
    const char* type;
    const char* next;
  };
  // The game type alone picks the destination: both training types lead to TrainingMenu, the
  // others to GameScene. The rank decides whether the account prompt comes first.
  const Case cases[] = {
      {2, "training test", "TrainingMenu"}, {1, "training test", "TrainingMenu"},
      {2, "training module", "TrainingMenu"}, {2, "Endless", "GameScene"},
      {1, "Endless", "GameScene"},           {0, "Horizontal", "GameScene"},
  };
  playAsGuest();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at rank " + std::to_string(c.rank));
    PlayerData::accountTypeRank = c.rank;
    // Cleared for each case, so the return scenes checked below can only come from this click.
    PreviousSceneTracker::resetForTests();
    game(c.type, 40, 50, 3, 100);
    openResults();
    ASSERT_TRUE(ui.click("Main Canvas/Bottom Bar/Continue Button"));
    ui.step();
    if (c.rank < 2) {
      EXPECT_EQ(scene(), "Results With Sounds");
      auto* prompt =
          ui.require("Main Canvas/Prompt Area/CreateAccountPrompt(Clone)").getComponent<CreateAccountPrompt>();
      // The prompt carries the destination with it, and Not Now goes on to it. Signing up or
      // logging in returns to GameScene instead, even after a training game.
      EXPECT_EQ(prompt->nextScene, c.next);
      EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromSignUp, "GameScene");
      EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromLogin, "GameScene");
      ASSERT_TRUE(ui.click("Main Canvas/Prompt Area/CreateAccountPrompt(Clone)/Box/Not Now Button"));
      ui.step();
    }
    EXPECT_EQ(scene(), c.next);
  }
  // The rank is still 0 from the last case, yet Try Again goes straight to the game without the
  // account prompt.
  game("Endless", 40, 50, 3, 100);
  openResults();
  ASSERT_TRUE(ui.click("Main Canvas/Bottom Bar/Try Again Button"));
  ui.step();
  EXPECT_EQ(scene(), "GameScene");
}

TEST_F(Results, AMemberGetsATipAfterAFlaggedTrainingGameAndAGuestNever) {
  ResultsPageManager::readPlayTip = [] { return true; };
  playAsGuest();
  game("training module", 40, 60, 3, 100);
  openResults();
  EXPECT_FALSE(ui.isVisible("Main Canvas/Message Panel/Tip Icon"));
  EXPECT_EQ(ui.text("Main Canvas/Message Panel/Message Text"), "Take on the next challenge to step up your game!");
  // Tears the guest's world down and builds a new one by hand, so that the member half starts
  // clean within one test. The tip hook is then set again before the member boots.
  TearDown();
  SetUp();
  ResultsPageManager::readPlayTip = [] { return true; };
  bootAsMember();
  struct Case {
    const char* effect;
    const char* header;
    // A pointer to member names the tip list without needing a page, since each load makes a new
    // one. It is applied to the current page further down.
    std::vector<std::string> ResultsPageManager::*tips;
    bool won;
  };
  const Case cases[] = {
      {"Pan", "Trouble with panning?", &ResultsPageManager::panTips, false},
      {"Reverb", "Trouble with reverb?", &ResultsPageManager::reverbTips, true},
      {"Delay", "Trouble with delay?", &ResultsPageManager::delayTips, false},
      {"EQ", "Trouble with EQ?", &ResultsPageManager::eqTips, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    FirebaseManager::instance->lowestAccuracyEffect = c.effect;
    game("training module", c.won ? 80 : 40, 60, 3, 100);
    plat::LogCapture cap;
    openResults();
    EXPECT_TRUE(cap.contains("[RESULTS PAGE] The current playTip condition True"));
    EXPECT_TRUE(ui.isVisible("Main Canvas/Message Panel/Tip Icon"));
    EXPECT_EQ(ui.text("Main Canvas/Message Panel/Message Header"), c.header);
    const auto& tips = page().*c.tips;
    std::string shown = ui.text("Main Canvas/Message Panel/Message Text");
    // Which tip is shown is not fixed, so the test only asks that it comes from the list of the
    // weakest effect.
    EXPECT_NE(std::find(tips.begin(), tips.end(), shown), tips.end()) << shown;
  }
  // Before any statistics are read there is no effect to name: the closing message.
  FirebaseManager::instance->lowestAccuracyEffect.clear();
  game("training module", 80, 60, 3, 100);
  openResults();
  EXPECT_FALSE(ui.isVisible("Main Canvas/Message Panel/Tip Icon"));
  EXPECT_EQ(ui.text("Main Canvas/Message Panel/Message Text"), "Take on the next challenge to step up your game!");
  // Other game types show no tip even when flagged.
  game("Endless", 40, 60, 3, 100);
  openResults();
  EXPECT_FALSE(ui.isVisible("Main Canvas/Message Panel/Tip Icon"));
  // The hook is static and would otherwise stay set for the tests that follow.
  ResultsPageManager::readPlayTip = nullptr;
}

TEST_F(Results, TipsAreContentWithTheirCountPerEffect) {
  struct Case {
    const char* effect;
    std::size_t count;
  };
  // The counts are exact, so adding or removing a tip means changing the number here too.
  for (const auto& c : {Case{"Pan", 17}, Case{"Reverb", 9}, Case{"Delay", 10}, Case{"EQ", 33}}) {
    auto tips = loadResultsTips(c.effect);
    EXPECT_EQ(tips.size(), c.count) << c.effect;
    for (const auto& t : tips) {
      EXPECT_GT(t.size(), 20u) << t;
      EXPECT_LT(t.size(), 200u) << t;  // one or two sentences
      EXPECT_EQ(t.find('<'), std::string::npos) << t;
    }
  }
  plat::LogCapture cap;
  // An unknown effect gives an empty list and an error naming the resource, with the effect in
  // lower case.
  EXPECT_TRUE(loadResultsTips("Compression").empty());
  EXPECT_TRUE(cap.contains("Tips/compression", plat::LogLevel::Error));
}

TEST_F(Results, TheShareLineAndTheSharedScreenshot) {
  // The level is the target's distance above 50 in steps of 5: 65 gives 3, 57 gives 7 / 5 = 1.4,
  // and 50 gives 0. Whole levels are written without a decimal.
  EXPECT_EQ(ShareButton::buildMessage(72, 65), "Wow, I got 72% Accuracy on level 3 of Velmora!");
  EXPECT_EQ(ShareButton::buildMessage(60, 57), "Wow, I got 60% Accuracy on level 1.4 of Velmora!");
  EXPECT_EQ(ShareButton::buildMessage(88, 50), "Wow, I got 88% Accuracy on level 0 of Velmora!");

  plat::DisplayOptions o;
  o.headless = true;
  ASSERT_TRUE(plat::installDisplay(o));
  plat::ShareRequest seen;
  // The handler keeps a reference to the local request, so it must be cleared before the test
  // returns. It answers at once, which lets the page log the result within the few steps below.
  plat::setShareHandler([&](const plat::ShareRequest& r, std::function<void(plat::ShareResult)> done) {
    seen = r;
    done({"Shared", "Mail"});
  });
  playAsGuest();
  game("Endless", 72, 65, 3, 100);
  openResults();
  plat::LogCapture cap;
  ASSERT_TRUE(ui.click("Main Canvas/Bottom Bar/Share Button"));
  ui.step(3);
  EXPECT_EQ(seen.subject, "Velmora");
  EXPECT_EQ(seen.text, "Wow, I got 72% Accuracy on level 3 of Velmora!");
  EXPECT_EQ(seen.file, dir / "cache" / "shared img.png");
  EXPECT_TRUE(std::filesystem::exists(seen.file));
  EXPECT_TRUE(cap.contains("Share result: Shared, selected app: Mail"));
  plat::setShareHandler(nullptr);
  plat::shutdownDisplay();
}

TEST(GameResults, BestThreeWithMissingRoundsCountingZero) {
  struct Case {
    std::vector<float> rounds;
    std::vector<float> sorted;
    int accuracy;
  };
  // The three best are summed and divided by 3 whatever the count, then cut down to a whole
  // number: 254.5 / 3 = 84.8 gives 84, and a lone 55 gives 18. A round that is not a number
  // becomes 0 and sorts last. Missing rounds are not added to the stored list.
  const Case cases[] = {
      {{100, 100, 100, 0, 0, 0}, {100, 100, 100, 0, 0, 0}, 100},
      {{40, 95, 71.5f, 88}, {95, 88, 71.5f, 40}, 84},
      {{55}, {55}, 18},
      {{80, 91}, {91, 80}, 57},
      {{}, {}, 0},
      {{NAN, 90, 90}, {90, 90, 0}, 60},
  };
  for (const auto& c : cases) {
    CurrentGame::recordGameResults(c.rounds);
    EXPECT_EQ(CurrentGame::levelResults, c.sorted);
    EXPECT_EQ(CurrentGame::lastPlayedGameAccuracy, c.accuracy);
  }
  CurrentGame::resetForTests();
}

TEST_F(Results, TheBuiltInWinAndLoseSoundsPlay) {
  playAsGuest();
  for (bool won : {true, false}) {
    game("Horizontal", won ? 80 : 20, 50, 3, 100);
    plat::LogCapture cap;
    // Loads the game's own scene and not the fixture's, whose swapped clips would hide a missing
    // sound.
    plat::SceneManager::loadScene("ResultsPageLandscape");
    ui.step(2);
    ASSERT_TRUE(page().m_AudioSource->clip());
    EXPECT_EQ(page().m_AudioSource->clip()->name(), won ? "win" : "lose");
    EXPECT_GT(page().m_AudioSource->clip()->length(), 0.2);
    EXPECT_TRUE(page().m_AudioSource->isPlaying());
    EXPECT_FALSE(cap.contains("is not among the resources"));
  }
}

TEST_F(Results, AWonTrainingGameRecordsItsLevelOrTestInTheGuestFileAndALostOneNothing) {
  playAsGuest();
  // A won level counts towards the module's current rank (and, by the progress rules,
  // completes it): the ranks done count the won games.
  auto levels = [&] { return readGuestFile().trainingProgress.tiers.at(0).modules.at(1).ranksCompleted(); };
  ASSERT_EQ(levels(), 0);
  // Names the level being played, and stays in place for the lost game and both won ones below.
  CurrentGame::currTrainingLevel = {{"tier", 0}, {"module", 1}, {"rank", 0}, {"level", 0}};
  game("training module", 59, 60, 1, 100);
  openResults();
  EXPECT_EQ(levels(), 0);
  for (int won = 1; won <= 2; ++won) {
    game("training module", 85, 60, 1, 100);
    plat::LogCapture cap;
    openResults();
    EXPECT_TRUE(cap.contains("Incrementing Levels for tier 0 and module 1"));
    EXPECT_EQ(levels(), won);
  }
  EXPECT_FALSE(readGuestFile().trainingProgress.tiers.at(2).testCompleted);
  CurrentGame::currTierTest = 2;
  // Four faders at 90 reach the doubling mark, so 500 pays 1000. With 200 from each of the two won
  // levels the file ends at 1400.
  game("training test", 90, 80, 4, 500);
  openResults();
  EXPECT_TRUE(readGuestFile().trainingProgress.tiers.at(2).testCompleted);
  // Paid like every won game: 100 twice, and the test's 500 below its doubling mark.
  EXPECT_EQ(readGuestFile().numCoins, 2 * 200 + 1000);
}

TEST_F(Results, TheUpgradeWalkthroughIsOfferedOnceToAMemberWithEnoughQuavels) {
  bootAsMember("Ada", 1500);
  std::string uid = plat::services::Services::auth().currentUser()->userId;
  // A static flag, reset so that an earlier test cannot suppress the offer. The 5000 case relies
  // on the 1000 case having set it, so the order of the cases matters.
  FirebaseManager::upgradePurchaseTutorialCompleted = false;
  struct Case {
    int coins;
    bool offered;
  };
  // Below the threshold nothing; at it the offer, once; then never again.
  for (const Case& c : {Case{999, false}, Case{1000, true}, Case{5000, false}}) {
    SCOPED_TRACE(c.coins);
    game("Endless", 20, 50, 3, 100);
    openResults();
    // Set after the load and just before the routine is started by hand, so that the routine
    // judges exactly this number. The game itself is lost, 20 against 50, and pays nothing.
    PlayerData::numCoins = c.coins;
    plat::LogCapture cap;
    auto h = page().startRoutine(page().DelayTutPopup());
    ASSERT_TRUE(engine.stepUntil([&] { return !h.running(); }, 200, 0.01));
    // The flag may be set only after the routine has ended. Cases without an offer pass at once,
    // as there is nothing to wait for.
    engine.stepUntil([&] { return FirebaseManager::upgradePurchaseTutorialCompleted || !c.offered; }, 200, 0.01);
    EXPECT_EQ(ui.isVisible("Main Canvas/Upgrade Purchase Tutorial Overlay"), c.offered);
    EXPECT_TRUE(cap.contains(c.offered ? "has not been completed yet" : "has been completed"));
  }
  auto t = plat::services::Services::database().rootReference().child("users/" + uid + "/UpgradePurchaseTutorial").getValueAsync();
  t.wait();
  EXPECT_EQ(t.result().value(), true);
  // The offer's buttons: later closes it, show me leads to the walkthrough.
  page().upgradePurchaseTutorialOverlay->setActive(true);
  ASSERT_TRUE(ui.click("Main Canvas/Upgrade Purchase Tutorial Overlay/Box/Later Button"));
  EXPECT_FALSE(ui.isVisible("Main Canvas/Upgrade Purchase Tutorial Overlay"));
  modestest::ModesTest::registerStandIns({"UpgradePurchaseTutorial"});
  page().upgradePurchaseTutorialOverlay->setActive(true);
  ASSERT_TRUE(ui.click("Main Canvas/Upgrade Purchase Tutorial Overlay/Box/Show Me Button"));
  ui.step();
  EXPECT_EQ(scene(), "UpgradePurchaseTutorial");
}

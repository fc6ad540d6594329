// The pro-mix mode on the real scenes: the stage selection and the game, played through the
// UI driver as a guest on the engineer bundle the build writes (copied at start-up).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "console/answers.h"
#include "console/knob_status.h"
#include "console/mixer_scheme.h"
#include "console/promix_stems.h"
#include "console/strip_audio.h"
#include "frame/promix_progression.h"
#include "modes/launch_game.h"
#include "modes/promix_game.h"
#include "modes/promix_menu.h"
#include "modes/promix_scenes.h"
#include "modes_fixture.h"
#include "platform/audio.h"

namespace {

namespace fs = std::filesystem;
using plat::LogCapture;
using plat::LogLevel;

// The build passes the folder in as a macro. This is the source file; tests work on copies of it.
const fs::path kBuiltBundle = fs::path(VELMORA_GENERATED_CONTENT_DIR) / "StreamingAssets" / "Android" / "torvek";

// Adds the real pro-mix scenes and the engineer bundle to ModesTest. The helpers follow the
// player's path: openProMixMenu(), a photo click that opens a sub-menu, playStage(), then
// leaveThroughTheOverlay() back to the menu.
class ProMix : public modestest::ModesTest {
 protected:
  void SetUp() override {
    ModesTest::SetUp();
    // The real pro-mix scenes, in place of the fixture's stand-ins.
    plat::SceneManager::replaceScene(ModeScenes::ProMixMenu, modes_scenes::buildProMixMenu);
    plat::SceneManager::replaceScene(ModeScenes::ProMixModuleGame, modes_scenes::buildProMixModuleGame);
    // What the start-up copies from the built-in streaming assets.
    fs::create_directories(dir / "assets" / "Android");
    // Checked before the copy, which would throw on a missing file. A fatal failure in SetUp()
    // makes GoogleTest skip the test body.
    ASSERT_TRUE(fs::is_regular_file(kBuiltBundle)) << "build the 'content_bundles' target";
    // Has to be in place before boot(), since the start-up copies it on into the data folder.
    fs::copy_file(kBuiltBundle, dir / "assets" / "Android" / "torvek");
    // The instance is static, so one left by an earlier test must be cleared or this test's game
    // would be taken for a second one.
    ProMixModuleGameManager::_instance.reset();
  }

  // Main menu -> Mix Training -> Pro Mix.
  void openProMixMenu() {
    // Expects to start on the main menu. A failed ASSERT leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
    ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Pro Mix Button"));
    ui.step(3);
    ASSERT_EQ(scene(), "ProMixMenu");
  }

  std::string engineer(int i) const { return "Main Canvas/Engineers/Engineer " + std::to_string(i); }
  std::string subMenu(int i) const { return "Main Canvas/Stage Sub Menu " + std::to_string(i); }

  // Plays the open sub-menu's stage and waits for the game to be set up.
  ProMixModuleGameManager* playStage(int engineerIndex = 0) {
    // EXPECT is used because ASSERT cannot return a value from a function like this one. The
    // engineer's sub-menu must already be open, or there is no Play button to press.
    EXPECT_TRUE(ui.click(subMenu(engineerIndex) + "/Play Button"));
    EXPECT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixModuleGame"; }, 200));
    ui.step(5);
    // Null when no game came up, which callers assert on. The object belongs to its scene, so the
    // pointer must not be used after the return to the menu.
    return ProMixModuleGameManager::_instance.get();
  }
  // A guest with the coins starts engineer 0's next stage from the main menu; null (with
  // the failure reported) when that does not go through.
  ProMixModuleGameManager* playFirstEngineersStage(int coins) {
    // Written before boot() so that the game starts from this record.
    writeGuestFile(coins);
    boot();
    openProMixMenu();
    if (!ui.click(engineer(0) + "/Photo")) {
      ADD_FAILURE() << "engineer 0's photo could not be clicked";
      return nullptr;
    }
    return playStage();
  }

  // Sets a fader as a player would: drags its handle, then corrects by what it moved.
  void setFader(plat::Slider& s, float target) {
    plat::GameObject& handle = s.handleRect->gameObject();
    float perUnit = 0;
    {
      const float before = s.value();
      ui.dragBy(plat::UiDriver::pathOf(handle), {0, 60});
      perUnit = (s.value() - before) / 60.0f;
    }
    // Zero here would make the correction below divide by zero.
    ASSERT_NE(perUnit, 0.0f) << "the fader does not follow a drag";
    // Up to four corrections, stopping within 0.004. That is tighter than the 0.01 checked
    // afterwards, so a fader that stops early also passes the check.
    for (int k = 0; k < 4 && std::fabs(s.value() - target) > 0.004f; ++k)
      ui.dragBy(plat::UiDriver::pathOf(handle), {0, (target - s.value()) / perUnit});
    EXPECT_NEAR(s.value(), target, 0.01f);
  }

  plat::Slider& fader(ProMixModuleGameManager& g, int i) {
    plat::GameObject* strip = g.userFaders[static_cast<std::size_t>(i)].get();
    EXPECT_TRUE(strip);
    // The search goes down from the strip to its SetVolume and from there up to the slider, so it
    // does not depend on the names or depth of the objects between.
    return *strip->getComponentInChildren<SetVolume>(true)->gameObject().getComponentInParent<plat::Slider>();
  }

  void setFadersToTheEngineersLevels(ProMixModuleGameManager& g) {
    SongStemDataProMix& data = *g.songStemData;
    // Stem volumes are in decibels and faders are linear, so a level is 10^(dB/20): 0 dB gives 1
    // and -6 dB gives about 0.5.
    for (int i = 0; i < 5; ++i) setFader(fader(g, i), std::pow(10.0f, data.GetStemVolume(i) / 20.0f));
    ui.step(2);
  }

  // Overlay: the first window's Continue, then the rows' Next.
  void leaveThroughTheOverlay() {
    ASSERT_TRUE(ui.click("Answers Layer/Answers Overlay/First Answer Window/Continue Button"));
    ui.step(2);
    plat::GameObject* next = nullptr;
    // Found by name among all buttons, so the helper needs no path to the rows; with several
    // matches the last one is used.
    for (auto* b : plat::findObjectsOfType<plat::Button>())
      if (b->gameObject().name() == "Next Button") next = &b->gameObject();
    ASSERT_TRUE(next);
    ASSERT_TRUE(ui.click(*next));
    // The scene change takes some frames, and the next click must not run before the menu is
    // active.
    ASSERT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixMenu"; }, 200));
    ui.step(3);
  }

  float referenceParam(ProMixModuleGameManager& g, const char* prefix, int i) {
    // An unlikely start value, so a parameter the mixer does not know fails the caller's
    // comparison as well as this check. The prefixes end in a space, as in "ReferenceVol ".
    float v = -12345;
    EXPECT_TRUE(g.mixer->getFloat(MixerScheme::Param(prefix, i), v));
    return v;
  }
};

TEST_F(ProMix, StageZeroAtTheEngineersLevelsIsWonAndTheMenuShowsTheNextStage) {
  writeGuestFile(100);
  boot();
  ASSERT_EQ(scene(), "GameScene");
  // A leftover value that differs from the game's own shows below that the launch overwrites it.
  CurrentGame::reward = 7;  // what an earlier mode left
  openProMixMenu();
  EXPECT_FALSE(ui.isVisible(subMenu(0)));
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  EXPECT_TRUE(ui.isVisible(subMenu(0)));
  EXPECT_EQ(ui.text(subMenu(0) + "/Stage Text"), "FADERS");

  ProMixModuleGameManager* game = playStage();
  ASSERT_TRUE(game);
  EXPECT_EQ(CurrentGame::gameType, "ProMixMode");
  EXPECT_EQ(CurrentGame::reward, ProMixModuleGameManager::kReward) << "the launch sets the game's own reward";
  EXPECT_EQ(game->accuracyRequiredToPass, ProMixModuleGameManager::kPassMark);
  EXPECT_EQ(ui.text("Main Canvas/Left Panel/Mix Controls/Pass Mark"), "75%");
  EXPECT_EQ(game->numberOfChannelStrips, 5);
  EXPECT_EQ(game->songStemData->songSelectionIndex, 0);
  EXPECT_EQ(ui.text("Main Canvas/Left Panel/Engineer Name"), "TORVEK");
  ui.step(6 * 60);  // the intro card

  setFadersToTheEngineersLevels(*game);
  // Read after the launch and just before the submit, so the difference is what this round paid.
  const int before = PlayerData::numCoins;
  // Captures from here on, so it has to exist before the click that writes the message.
  LogCapture log;
  ASSERT_TRUE(ui.click("Submit Button"));
  ui.step(3);
  // Not 100, because setFader() is allowed to miss each level by up to 0.01.
  EXPECT_GE(game->roundAccuracy, 95.0f);
  EXPECT_TRUE(log.contains("increasing torvek stages by one"));
  EXPECT_GE(PlayerData::numCoins, before + ProMixModuleGameManager::kReward);
  // Read back from the file on disk, so the passed stage is stored and not just held in memory.
  EXPECT_EQ(readGuestFile().proMixProgress.torvekStagesComplete, 1);
  EXPECT_EQ(game->lives, 3);

  leaveThroughTheOverlay();
  // The handle turns false once the object is destroyed. From here the local game pointer is stale
  // until playStage() assigns it again.
  EXPECT_FALSE(ProMixModuleGameManager::_instance) << "the game is gone with its scene";
  // The song holder outlives the game scene, so the menu has to release the bundle and clips
  // itself.
  SongStemDataProMix* holder = SongStemDataProMix::instance.get();
  ASSERT_TRUE(holder);
  EXPECT_FALSE(holder->currentAssetBundleSelected) << "the menu released the engineer's bundle";
  EXPECT_TRUE(holder->audioClips.empty());
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  // The label follows the number of passed stages: one passed gives index 1, "PAN".
  EXPECT_EQ(ui.text(subMenu(0) + "/Stage Text"), "PAN");
  EXPECT_TRUE(ui.isVisible(subMenu(0) + "/Progress Bar/Hex 0"));
  // For a passed stage the hex replaces the segment, so just one of the two is visible at each
  // position.
  EXPECT_FALSE(ui.isVisible(subMenu(0) + "/Progress Bar/Segment 0"));
  EXPECT_FALSE(ui.isVisible(subMenu(0) + "/Progress Bar/Hex 1"));

  // The next visit plays the next stage, on a fresh game.
  game = playStage();
  ASSERT_TRUE(game);
  // The song index equals the number of stages passed, here 1 after the win above.
  EXPECT_EQ(game->songStemData->songSelectionIndex, 1);
  EXPECT_EQ(game->songStemData->songTitle, "Cold Brick");
}

TEST_F(ProMix, AMembersPassedStageIsStoredForTheMember) {
  bootAsMember("Ada", 300);
  openProMixMenu();
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  ProMixModuleGameManager* game = playStage();
  ASSERT_TRUE(game);
  ui.step(6 * 60);
  setFadersToTheEngineersLevels(*game);
  LogCapture log;
  ASSERT_TRUE(ui.click("Submit Button"));
  // More frames than in the guest test, because a member's progress goes to the database
  // asynchronously instead of to the local file.
  ui.step(30);
  EXPECT_TRUE(log.contains("setting progress to the DB"));
  ASSERT_TRUE(PlayerProMixProgression::instance);
  EXPECT_EQ(PlayerProMixProgression::instance->proMixProgress.torvekStagesComplete, 1);
  // The member started with 300. At least the reward must have been added, and a larger payment
  // passes too.
  EXPECT_GE(PlayerData::numCoins, 300 + ProMixModuleGameManager::kReward);
}

TEST_F(ProMix, AnUntouchedConsoleIsWrongAndCostsNothing) {
  ProMixModuleGameManager* game = playFirstEngineersStage(100);
  ASSERT_TRUE(game);
  ui.step(6 * 60);
  const int before = PlayerData::numCoins;
  ASSERT_TRUE(ui.click("Submit Button"));
  ui.step(3);
  // The console is submitted as the scene left it, so the accuracy must fall short of the pass
  // mark for the rest of the test to mean anything.
  EXPECT_LT(game->roundAccuracy, static_cast<float>(ProMixModuleGameManager::kPassMark));
  EXPECT_EQ(PlayerData::numCoins, before);
  EXPECT_EQ(game->lives, 3);
  // A failed round leaves both the stored count and, below, the menu's stage label where they
  // were.
  EXPECT_EQ(readGuestFile().proMixProgress.torvekStagesComplete, 0);
  leaveThroughTheOverlay();
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  EXPECT_EQ(ui.text(subMenu(0) + "/Stage Text"), "FADERS");
}

TEST_F(ProMix, TheReferenceIsTheEngineersMixAndStaysSoAfterScoring) {
  ProMixModuleGameManager* game = playFirstEngineersStage(0);
  ASSERT_TRUE(game);
  SongStemDataProMix& data = *game->songStemData;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The answer keeps the level as a linear factor while the mixer parameter keeps decibels, so
    // the same stem volume is checked in both forms.
    EXPECT_NEAR(game->answers[static_cast<std::size_t>(i)].volume, std::pow(10.0f, data.GetStemVolume(i) / 20.0f), 1e-6);
    EXPECT_NEAR(referenceParam(*game, "ReferenceVol ", i), data.GetStemVolume(i), 1e-4);
  }
  ui.step(6 * 60);
  // Scoring reads the stored answers. If it converted them in place, the reference played next or
  // the second accuracy would differ, which the checks below would catch.
  ASSERT_TRUE(ui.click("Submit Button"));
  ui.step(2);
  // Reference again after the answer: the same level, and a second scoring agrees.
  const float first = AnswersManager::instance->accuracy;
  game->PlayReference();
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(referenceParam(*game, "ReferenceVol ", i), data.GetStemVolume(i), 1e-4);
  AnswersManager::instance->CalculateAccuracy();
  // Compared exactly: the same answers and the same console must give the same number, with no
  // drift between two scorings.
  EXPECT_EQ(AnswersManager::instance->accuracy, first);
}

// The reference of the EQ stage and of the full stage, as the mixer and the answer hold it.
TEST_F(ProMix, EQMovesReachTheMixerAsTheConsoleMapsThem) {
  writeGuestFile(0);
  boot();
  openProMixMenu();
  // The holder lives on across the game and menu scenes, so one pointer serves both rounds of the
  // loop.
  SongStemDataProMix* holder = SongStemDataProMix::instance.get();
  ASSERT_TRUE(holder);
  // Indexes 4 and 6 are the stages labelled "EQ" and "FULL". The guest has passed no stage, so the
  // Play button would start stage 0; the songs are therefore selected directly.
  for (int song : {4, 6}) {
    SCOPED_TRACE(song);
    ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
    // A control that plays a given song directly.
    plat::findObjectOfType<EngineerSelection>()->SongSelectTorvek(song);
    ASSERT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixModuleGame"; }, 200));
    ui.step(5);
    ProMixModuleGameManager* game = ProMixModuleGameManager::_instance.get();
    ASSERT_TRUE(game);
    for (int i = 0; i < 5; ++i) {
      // The type decides which mixer parameter carries the move. A strip with another type has no
      // EQ check here, but its delay is still checked below.
      const std::string type = holder->GetEQType(i);
      const ChannelData& a = game->answers[static_cast<std::size_t>(i)];
      if (type == "lp") {
        EXPECT_NEAR(referenceParam(*game, "ReferenceLP ", i), holder->GetEQFrequency(i), 0.01f);
        // The mixer holds the frequency itself and the answer a share of the range from 200 to
        // 22000: 200 gives 0, 11100 gives 0.5 and 22000 gives 1.
        EXPECT_NEAR(a.eq.LPFreq, (holder->GetEQFrequency(i) - 200) / 21800, 1e-6);
      } else if (type == "hp") {
        EXPECT_NEAR(referenceParam(*game, "ReferenceHP ", i), holder->GetEQFrequency(i), 0.01f);
      } else if (type == "midBell") {
        // The gain is given in decibels, but both the mixer and the answer hold it as a linear
        // factor: 0 dB is 1 and 6 dB is about 2.
        EXPECT_NEAR(referenceParam(*game, "ReferenceMidGain ", i), std::pow(10.0f, holder->GetEQGain(i) / 20), 1e-5);
        EXPECT_NEAR(a.eq.midGain, std::pow(10.0f, holder->GetEQGain(i) / 20), 1e-6);
      }
      // A delay plays at the pro-mix wet level.
      EXPECT_FLOAT_EQ(referenceParam(*game, "ReferenceDelayWet ", i), a.delay != 0 ? 0.25f : 0.0f);
      // The delay in the answer is an index into the presets, and index 0 means no delay. The time
      // is set even then, from preset 0, and the wet level of 0 keeps it silent.
      EXPECT_NEAR(referenceParam(*game, "ReferenceDelay ", i),
                  holder->GetNoteLengthInMs(GameConstants::DELAY_PRESETS[static_cast<std::size_t>(a.delay)]), 0.01f);
    }
    // Leaves without submitting, because the next round needs the menu to be active again.
    game->returnToProMixMenu();
    ASSERT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixMenu"; }, 200));
    ui.step(3);
  }
}

TEST_F(ProMix, TheStageSubMenusOpenOneAtATime) {
  writeGuestFile(0);
  boot();
  openProMixMenu();
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  ASSERT_TRUE(ui.click(engineer(1) + "/Photo"));
  EXPECT_FALSE(ui.isVisible(subMenu(0)));
  EXPECT_TRUE(ui.isVisible(subMenu(1)));
  // A second press on the same photo closes its sub-menu, so afterwards none of the five is open.
  ASSERT_TRUE(ui.click(engineer(1) + "/Photo"));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(ui.isVisible(subMenu(i))) << i;

  // The highlight control closes the sub-menus and shows one highlight.
  ASSERT_TRUE(ui.click(engineer(2) + "/Photo"));
  auto* selection = plat::findObjectOfType<EngineerSelection>();
  selection->ActiveSelection(3);
  EXPECT_FALSE(ui.isVisible(subMenu(2)));
  EXPECT_TRUE(ui.isVisible(engineer(3) + "/HexHighlight"));
  // Selecting another engineer has to switch the former highlight off as well as the new one on.
  selection->ActiveSelection(4);
  EXPECT_FALSE(ui.isVisible(engineer(3) + "/HexHighlight"));
  EXPECT_TRUE(ui.isVisible(engineer(4) + "/HexHighlight"));
}

TEST_F(ProMix, StageCountsShowOnTheBarAndEngineersWithoutARecordShowNone) {
  // Built by hand because writeGuestFile() sets nothing but the coins. Engineer 1's count is there
  // to show up if it leaked to an engineer without a record.
  LocalAccountData guest;
  guest.proMixProgress.torvekStagesComplete = 3;
  guest.proMixProgress.pellacioStagesComplete = 6;
  ASSERT_TRUE(plat::writeFileAtomic(guestFile(), plat::record::toXml(guest, "LocalAccountData")));
  boot();
  openProMixMenu();
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  // Three stages passed gives label index 3, "REVERB"; engineer 1's six gives index 6, "FULL".
  EXPECT_EQ(ui.text(subMenu(0) + "/Stage Text"), "REVERB");
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(s);
    // With three passed, positions 0 to 2 show the hex and positions 3 to 6 the segment, so 2 and
    // 3 are the edge.
    EXPECT_EQ(ui.isVisible(subMenu(0) + "/Progress Bar/Hex " + std::to_string(s)), s < 3);
    EXPECT_EQ(ui.isVisible(subMenu(0) + "/Progress Bar/Segment " + std::to_string(s)), s >= 3);
  }
  ASSERT_TRUE(ui.click(engineer(1) + "/Photo"));
  EXPECT_EQ(ui.text(subMenu(1) + "/Stage Text"), "FULL");
  // Engineer 3 has no record: none passed, not engineer 1's six.
  ASSERT_TRUE(ui.click(engineer(3) + "/Photo"));
  EXPECT_EQ(ui.text(subMenu(3) + "/Stage Text"), "FADERS");
  EXPECT_FALSE(ui.isVisible(subMenu(3) + "/Progress Bar/Hex 0"));
}

TEST_F(ProMix, EngineersWithoutSongsCannotStartAGame) {
  writeGuestFile(0);
  boot();
  openProMixMenu();
  for (int e : {1, 2, 3, 4}) {
    SCOPED_TRACE(e);
    ASSERT_TRUE(ui.click(engineer(e) + "/Photo"));
    // find() is used so that a missing button is reported by the assert below before it is
    // dereferenced.
    auto* play = ui.find(subMenu(e) + "/Play Button");
    ASSERT_TRUE(play);
    EXPECT_FALSE(play->getComponent<plat::Button>()->interactable);
    EXPECT_FALSE(ui.text(subMenu(e) + "/Message").empty());
    // Even when asked directly, no game starts.
    for (auto* p : plat::findObjectsOfType<EngineerPhotoButtons>())
      if (p->isSelected) p->PlayNextEngineerStage();
    // A load that had been started would need some frames to show, so the scene is checked after a
    // long wait.
    ui.step(120);
    EXPECT_EQ(scene(), "ProMixMenu");
  }
}

TEST_F(ProMix, ADamagedBundleKeepsThePlayerOnTheMenuWithAMessage) {
  writeGuestFile(0);
  boot();
  // The copy in the data folder goes bad after start-up.
  const fs::path copy = SongStemDataProMix::TorvekBundlePath();
  auto bytes = plat::readFile(copy);
  ASSERT_TRUE(bytes);
  // Half the bytes leave a file that exists but cannot be loaded, so a check for its existence
  // would not be enough to catch it.
  ASSERT_TRUE(plat::writeFileAtomic(copy, bytes->substr(0, bytes->size() / 2)));
  openProMixMenu();
  ASSERT_TRUE(ui.click(engineer(0) + "/Photo"));
  ASSERT_TRUE(ui.click(subMenu(0) + "/Play Button"));
  ui.step(120);
  EXPECT_EQ(scene(), "ProMixMenu");
  EXPECT_EQ(ui.text(subMenu(0) + "/Message"), "This stage's song could not be loaded. Please try again.");
}

TEST_F(ProMix, AGameSceneWithNoSongReturnsToTheMenu) {
  writeGuestFile(0);
  boot();
  LogCapture log;
  // Skips the menu, so no song has been selected when the game scene starts. It must go back by
  // itself instead of waiting for stems.
  plat::SceneManager::loadScene(ModeScenes::ProMixModuleGame);
  ASSERT_TRUE(engine.stepUntil([] { return plat::SceneManager::activeSceneName() == "ProMixMenu"; }, 200));
  EXPECT_TRUE(log.contains("No complete song is selected", LogLevel::Error));
}

TEST_F(ProMix, ASecondGameInTheSceneStaysIdleAndAMissingPassMarkIsSetDeliberately) {
  ProMixModuleGameManager* game = playFirstEngineersStage(0);
  ASSERT_TRUE(game);
  LogCapture log;
  // Created while the first game is running. Its pass mark is 0 from the start, but it must stop
  // before any set-up.
  auto& second = plat::GameObject::create("Second")->addComponentWith<ProMixModuleGameManager>(
      [](ProMixModuleGameManager& m) { m.accuracyRequiredToPass = 0; });
  ui.step(2);
  EXPECT_TRUE(log.contains("More than one ProMixModuleGameManager in scene"));
  EXPECT_EQ(ProMixModuleGameManager::_instance.get(), game);
  // A game that had set itself up would have five strips, so 0 shows that this one did nothing.
  EXPECT_EQ(second.numberOfChannelStrips, 0);
  // A game whose scene set no pass mark uses the game's own.
  game->accuracyRequiredToPass = 0;
  game->LoadLevelDifficulty();
  EXPECT_EQ(game->accuracyRequiredToPass, ProMixModuleGameManager::kPassMark);
}

// A plain TEST without the fixture, so it resets the engine itself, before creating its object and
// again at the end to leave nothing for the next test.
TEST(ProMixMenuRules, StageLabelsAndTheKeptSongIndex) {
  const char* labels[] = {"FADERS", "PAN", "DELAY", "REVERB", "EQ", "COMPRESSION", "FULL", "COMPLETE"};
  // The index is the number of stages passed: 0 names the first stage, 7 means all are done, and a
  // value outside 0 to 7 gives an empty label.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(EngineerPhotoButtons::StageLabel(i), labels[i]);
  EXPECT_EQ(EngineerPhotoButtons::StageLabel(8), "");
  EXPECT_EQ(EngineerPhotoButtons::StageLabel(-1), "");
  plat::Engine::reset();
  auto& pick = plat::GameObject::create("Pick")->addComponent<ProMixModeSongSelection>();
  pick.SongIndexSelectionTorvek(4);
  // Started after the valid choice, so the message found below comes from the refused call: index
  // 9 is dropped and the kept 4 is reported.
  LogCapture log;
  pick.SongIndexSelectionTorvek(9);
  EXPECT_EQ(pick.GetSongChoice(), 4);
  EXPECT_TRUE(log.contains("user chose: 4"));
  plat::Engine::reset();
}

}  // namespace

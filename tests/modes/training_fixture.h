#pragma once
// The game-flow world with the real training scenes: the menu in place of its stand-in,
// the module and test games on the real console, built-in songs of short tones, and a
// scripted player who can set every control of a strip to the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/right_panel.h"
#include "console/upgrades.h"
#include "frame/progress_data.h"
#include "frame/records.h"
#include "modes/training_games.h"
#include "modes/training_menu.h"
#include "modes/training_scenes.h"
#include "platform/task.h"
#include "rounds_fixture.h"

namespace trainingtest {

using modestest::RoundsTest;

inline const std::string kModuleNames[6] = {"Volume Module", "Pan Module", "Reverb Module",
                                            "Delay Module",  "EQ Module",  "Full Module"};

inline std::string modulePath(int t, int m) {
  return "Main Canvas/Curriculum/Tier " + std::to_string(t + 1) + "/" + kModuleNames[m];
}
inline std::string testPath(int t) { return "Main Canvas/Curriculum/Tier " + std::to_string(t + 1) + "/Tier Test"; }

// Progress records for the cases: levels won in order, ranks completed, modules done.
inline void winLevels(TrainingProgressData& p, int t, int m, int rank, int levels) {
  auto& r = p.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)].ranks[static_cast<std::size_t>(rank)];
  for (int i = 0; i < levels; ++i) r.levels[static_cast<std::size_t>(i)] = true;
}
inline void completeRanks(TrainingProgressData& p, int t, int m, int ranks) {
  auto& mod = p.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)];
  for (int r = 0; r < ranks; ++r) {
    mod.ranks[static_cast<std::size_t>(r)].completed = true;
    for (auto&& l : mod.ranks[static_cast<std::size_t>(r)].levels) l = true;
  }
}
inline void completeModule(TrainingProgressData& p, int t, int m, bool mastered = false) {
  auto& mod = p.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)];
  const int ranks = static_cast<int>(mod.ranks.size());
  completeRanks(p, t, m, mastered ? ranks : std::min(3, ranks));
  mod.completed = true;
  mod.mastered = mastered;
}

class TrainingTest : public RoundsTest {
 protected:
  void SetUp() override {
    RoundsTest::SetUp();
    plat::SceneManager::replaceScene(TrainingScenes::Menu, modes_scenes::buildTrainingMenu);
  }

  TrainingMenuManager* menu() const {
    plat::GameObject* g = plat::GameObject::find("TrainingMenuManager");
    return g ? g->getComponent<TrainingMenuManager>() : nullptr;
  }
  TrainingModuleButton* moduleButton(int t, int m) const { return menu() ? menu()->moduleButton(t, m) : nullptr; }
  TrainingTestButton* testButton(int t) const { return menu() ? menu()->testButton(t) : nullptr; }

  // A guest file with a balance and a training progress, before the game boots.
  void writeGuest(const TrainingProgressData& progress, int coins = 0, int panTier = 0) {
    LocalAccountData guest;
    guest.numCoins = coins;
    guest.trainingProgress = progress;
    guest.panTierUnlocked = panTier;
    ASSERT_TRUE(plat::writeFileAtomic(guestFile(), plat::record::toXml(guest, "LocalAccountData")));
  }
  // A member with a balance and a training progress in the database, before the game
  // boots; returns the id.
  std::string writeMember(const TrainingProgressData& progress, const std::string& name = "Ada",
                          int quavels = 420) {
    std::string uid = signUpMember(name, quavels);
    auto w = plat::services::Services::database()
                 .rootReference()
                 .child("users")
                 .child(uid)
                 .child("trainingProgress")
                 .setRawJsonValueAsync(plat::record::toJson(progress).dump());
    EXPECT_TRUE(w.wait());
    return uid;
  }
  // Boots as the guest of the file written before.
  void bootAsGuest() {
    boot();
    ASSERT_EQ(scene(), "GameScene");
    ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::GUEST_ACCOUNT_RANK);
  }

  // From the main menu through the training sub-menu to the training menu, its intro over
  // and (for a member) its progress read.
  void openTrainingMenu() {
    ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
    ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Basic Training Button"));
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::Menu && menu(); }, 120, 1.0 / 60));
    waitForMenu();
  }
  // Steps frames until pred holds, each frame after every request issued so far (database,
  // decoding) has been answered: the stepped clock never outruns the workers, and game-time
  // limits cannot expire on a loaded machine.
  bool settle(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      plat::Workers::waitIdle();
      if (pred()) return true;
      engine.step(1.0 / 60);
    }
    plat::Workers::waitIdle();
    return pred();
  }
  void waitForMenu() {
    // A member's progress comes from the database's workers: each frame waits for every
    // request issued so far, so the stepped clock never runs ahead of them on a loaded
    // machine (the reads time out in game time).
    ASSERT_TRUE(settle([&] { return menu() && menu()->progressApplied; }, 600))
        << "the menu did not apply the progress";
    // The intro cover lets go after about a second.
    ui.step(70);
  }
  // From the results screen on to the training menu (a guest declines the account offer).
  void continueFromResults() {
    ASSERT_EQ(scene(), "ResultsPageLandscape");
    ui.step(90);
    ASSERT_TRUE(ui.click("Continue Button"));
    ui.step(1);
    if (PlayerData::accountTypeRank < GameConstants::MEMBER_ACCOUNT_RANK) {
      ASSERT_TRUE(ui.click("CreateAccountPrompt(Clone)/Box/Not Now Button"));
    }
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::Menu && menu(); }, 120, 1.0 / 60));
    waitForMenu();
  }

  // Presses a module and steps until its first question can be played.
  void startModule(int t, int m) {
    ASSERT_TRUE(ui.click(modulePath(t, m)));
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::ModuleGame; }, 200, 1.0 / 60));
    player.waitForQuestionInPlay();
  }
  void startTest(int t) {
    ASSERT_TRUE(ui.click(testPath(t)));
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == TrainingScenes::TestGame; }, 200, 1.0 / 60));
    player.waitForQuestionInPlay();
  }

  // Every control of every strip at the reference: faders dragged as a player would,
  // the strips' pan, reverb and delay knobs turned to the reference notch, and the EQ
  // positions in the control store as the EQ window keeps them.
  void matchEverything() {
    VelmoraGameManager* g = game();
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < g->numberOfChannelStrips; ++i) {
      const ChannelData& a = g->answers[static_cast<std::size_t>(i)];
      player.setFader(i, a.volume);
      plat::GameObject* strip = g->userFaders[static_cast<std::size_t>(i)].get();
      if (Upgrades::panTier > 0) {
        Knob* k = ConsoleLookup::StripKnob(strip, "pan");
        ASSERT_NE(k, nullptr) << "strip " << i << " has no pan knob";
        k->SetRoundedPos((a.pan + 1) / 2);
      }
      if (Upgrades::reverbTier > 0) {
        Knob* k = ConsoleLookup::StripKnob(strip, "reverb");
        ASSERT_NE(k, nullptr) << "strip " << i << " has no reverb knob";
        k->SetRoundedPos(static_cast<float>(a.vrb) / static_cast<float>(Upgrades::reverbTier));
      }
      if (Upgrades::delayTier > 0) {
        Knob* k = ConsoleLookup::StripKnob(strip, "delay");
        ASSERT_NE(k, nullptr) << "strip " << i << " has no delay knob";
        k->SetRoundedPos(static_cast<float>(a.delay) / static_cast<float>(Upgrades::delayTier));
      }
      if (Upgrades::eqTier > 0) {
        KnobStatus* s = KnobStatus::instance.get();
        s->SetKnobVal(i, "lp", a.eq.LPFreq);
        s->SetKnobVal(i, "hp", a.eq.HPFreq);
        s->SetKnobVal(i, "low", a.eq.lowGain);
        s->SetKnobVal(i, "mid", a.eq.midGain);
        s->SetKnobVal(i, "high", a.eq.highGain);
      }
    }
    ui.step(2);
  }

  // Plays the question in play: exact or far off, submits and goes on from the overlay.
  void playRound(bool exact) {
    if (exact)
      matchEverything();
    else
      player.missFaders();
    player.submit();
    ui.step(2);
    player.continueOverlay();
    ui.step(2);
  }


 public:
  // The modules whose buttons take presses now.
  std::set<std::pair<int, int>> openModules() const {
    std::set<std::pair<int, int>> open;
    for (int t = 0; t < 4; ++t)
      for (int m = 0; m < 6; ++m)
        if (plat::GameObject* g = ui.find(modulePath(t, m)); g && plat::UiDriver::takesInput(*g)) open.insert({t, m});
    return open;
  }
};

}  // namespace trainingtest

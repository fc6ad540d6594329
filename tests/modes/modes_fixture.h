#pragma once
// The game-flow tests' world: a fresh engine on the stepped clock, the embedded services
// and the guest file in a temporary data folder, the app frame's and the game flow's
// scenes, and stand-in scenes for the places the menus lead to that record how they
// were reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame/analytics.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/progress_data.h"
#include "frame/scenes.h"
#include "frame/state.h"
#include "frame/user_information.h"
#include "modes/button_manager.h"
#include "modes/scenes.h"
#include "platform/device.h"
#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/scene.h"
#include "platform/services/services.h"
#include "platform/ui_driver.h"
#include "support/device_folder.h"
#include "support/support.h"

namespace modestest {

// What a stand-in scene saw of the hand-over when it was built.
struct Arrival {
  std::string scene;
  std::string gameType;
  int targetAccuracy = 0;
  int numberOfFaders = 0;
  int reward = 0;
  double time = 0;
};

inline std::vector<Arrival>& arrivals() {
  static std::vector<Arrival> a;
  return a;
}

class ModesTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  plat::embedded::EmbeddedServices services;
  plat::UiDriver ui;
  plat::Engine& engine = plat::Engine::instance();

  // Scenes the menus lead to, replaced by stand-ins whoever builds them.
  static inline const std::vector<std::string> kStandIns = {
      "EndlessGame", "HorizontalLevelingGameScreen", "FreeMixEndlessGame", "TrainingMenu", "ZidIZereruMenu",
      "FindMatchScene", "ProMixMenu", "ProMixModuleGame", "LoadoutTutorial", "Loadout", "StoreInfo",
      "AccountInfo", "StatsInfo", "TutorialInfo", "NotificationInfo", "CreateAccount", "SignUpScreen",
      "LogInScreen", "HorizontalTutorial"};

  void SetUp() override {
    plat::Engine::reset();
    dir = testsupport::uniqueTempFolder("modes");
    services = testsupport::openDeviceFolder(dir);
    PlayerData::resetForTests();
    CurrentGame::resetForTests();
    AppUtility::resetForTests();
    PreviousSceneTracker::resetForTests();
    EventsName::resetForTests();
    UserSharedInformation::resetForTests();
    ButtonManager::resetForTests();
    ProgressData::resetForTests();
    arrivals().clear();
    plat::UiDriver::installSystems();
    frame_scenes::registerAll();
    modes_scenes::registerAll();
    registerStandIns(kStandIns);
  }

  void TearDown() override {
    plat::Engine::reset();
    testsupport::closeDeviceFolder(dir, services);
  }

  static void registerStandIns(const std::vector<std::string>& names) {
    for (const auto& name : names)
      plat::SceneManager::replaceScene(name, [name](plat::Scene& s) {
        arrivals().push_back({name, CurrentGame::gameType, CurrentGame::targetAccuracy, CurrentGame::numberOfFaders,
                              CurrentGame::reward, plat::Engine::instance().time()});
        s.create(name + " Root");
      });
  }

  std::filesystem::path guestFile() const { return dir / "data" / "local_account_data.xml"; }

  void writeGuestFile(int coins) {
    LocalAccountData guest;
    guest.numCoins = coins;
    ASSERT_TRUE(plat::writeFileAtomic(guestFile(), plat::record::toXml(guest, "LocalAccountData")));
  }

  LocalAccountData readGuestFile() const {
    LocalAccountData back;
    auto text = plat::readFile(guestFile());
    EXPECT_TRUE(text.has_value());
    if (text) {
      EXPECT_TRUE(plat::record::fromXml(*text, "LocalAccountData", back));
    }
    return back;
  }

  // A member in the auth stand-in with a balance in the database; returns the id.
  std::string signUpMember(const std::string& name, int quavels) {
    std::string local;
    for (char ch : name)
      if (ch != ' ') local += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto t = plat::services::Services::auth().createUserWithEmailAndPasswordAsync(local + "@example.com",
                                                                                  "correct horse battery");
    EXPECT_TRUE(t.wait());
    EXPECT_TRUE(t.isCompletedSuccessfully()) << t.exception();
    auto prof = plat::services::Services::auth().updateUserProfileAsync({name});
    EXPECT_TRUE(prof.wait());
    std::string uid = t.result().userId;
    auto w = plat::services::Services::database()
                 .rootReference()
                 .child("users")
                 .child(uid)
                 .child("quavels")
                 .setValueAsync(quavels);
    EXPECT_TRUE(w.wait());
    return uid;
  }

  // Starts the game from its first scene and steps until it has routed.
  void boot() {
    plat::SceneManager::loadScene("SplashScreen");
    engine.step(0.01);
    ASSERT_TRUE(engine.stepUntil(
        [] {
          auto n = plat::SceneManager::activeSceneName();
          return n == "StartScreen" || n == "GameScene";
        },
        600, 0.01));
    // Let the overlay fade and the member's reads land.
    ui.step(60);
  }

  // Boots a fresh device to the start screen and plays as a guest to the main menu.
  void playAsGuest() {
    boot();
    ASSERT_EQ(plat::SceneManager::activeSceneName(), "StartScreen");
    ASSERT_TRUE(ui.click("Main Canvas/Play Button"));
    ASSERT_TRUE(ui.click("Main Canvas/CreateAccountPrompt(Clone)/Box/Not Now Button"));
    ui.step(2);
    ASSERT_EQ(plat::SceneManager::activeSceneName(), "GameScene");
    ui.step(2);
  }

  // Boots with a member signed in to the main menu.
  void bootAsMember(const std::string& name = "Ada", int quavels = 420) {
    signUpMember(name, quavels);
    boot();
    ASSERT_EQ(plat::SceneManager::activeSceneName(), "GameScene");
    ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  }

  std::string scene() const { return plat::SceneManager::activeSceneName(); }

  // Steps until the named product-analytics event has been recorded, and counts it.
  std::size_t productEvents(const std::string& name) {
    auto count = [&] {
      auto events = services.analytics->events();
      return static_cast<std::size_t>(
          std::count_if(events.begin(), events.end(), [&](auto& e) { return e.name == name; }));
    };
    // Events are logged on the service's queue on the worker pool: each look waits for
    // it, so a loaded machine cannot make an event that was sent look missing.
    for (int i = 0; i < 60; ++i) {
      plat::Workers::waitIdle();
      if (count() > 0) break;
      engine.step(0.01);
    }
    return count();
  }
};

}  // namespace modestest

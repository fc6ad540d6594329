#pragma once
// The account flows' world: the whole game from its first scene on the stepped clock,
// the embedded services and the guest file in a temporary data folder, a scripted Google
// account chooser, and the UI driver to work the screens as a player would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "frame/account_screens.h"
#include "frame/analytics.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/scene_loader.h"
#include "frame/scenes.h"
#include "frame/state.h"
#include "frame/user_information.h"
#include "platform/device.h"
#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/scene.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "platform/ui_driver.h"
#include "support/device_folder.h"
#include "support/support.h"

namespace accountstest {

namespace fs = std::filesystem;
using nlohmann::json;
using plat::services::Services;

inline constexpr const char* kLoginForm = "Main Canvas/Menu Area/Login Menu/Login Form/";
inline constexpr const char* kRegisterForm = "Main Canvas/Menu Area/Login Menu/Register Form/";
inline constexpr const char* kPassword = "Tr0mbone-Slide";

// Answers the Google account chooser with whatever the test queued (a cancel when none).
class ScriptedPicker : public plat::embedded::GoogleAccountPicker {
 public:
  std::vector<plat::embedded::GoogleAccountChoice> answers;
  int asked = 0;
  plat::Task<plat::embedded::GoogleAccountChoice> choose(std::vector<plat::embedded::GoogleAccount>) override {
    ++asked;
    plat::embedded::GoogleAccountChoice c;
    if (!answers.empty()) {
      c = answers.front();
      answers.erase(answers.begin());
    }
    return plat::Task<plat::embedded::GoogleAccountChoice>::fromResult(c);
  }
};

class AccountsTest : public ::testing::Test {
 protected:
  fs::path dir;
  plat::embedded::EmbeddedServices services;
  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
  plat::UiDriver ui;
  plat::Engine& engine = plat::Engine::instance();

  void SetUp() override {
    plat::Engine::reset();
    dir = testsupport::uniqueTempFolder("accounts");
    services = testsupport::openDeviceFolder(dir);
    services.googleSignIn->setPicker(picker);
    PlayerData::resetForTests();
    AppUtility::resetForTests();
    CurrentGame::resetForTests();
    PreviousSceneTracker::resetForTests();
    EventsName::resetForTests();
    UserSharedInformation::resetForTests();
    plat::UiDriver::installSystems();
    frame_scenes::registerAll();
  }

  void TearDown() override {
    plat::Engine::reset();
    testsupport::closeDeviceFolder(dir, services);
    PlayerData::resetForTests();
  }

  FirebaseManager* gw() const { return FirebaseManager::instance.get(); }
  std::string scene() const { return plat::SceneManager::activeSceneName(); }

  // Steps frames until pred holds. The stand-ins answer on worker threads, far behind the
  // stepped clock on a loaded machine: each frame waits for the work already handed to
  // them, so no game-time limit runs out before an answer that is on its way.
  bool settle(const std::function<bool()>& pred, double realSeconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      plat::Workers::waitIdle();
      ui.step();
    }
    return true;
  }
  // Steps until the scene is active and has had a frame.
  bool reach(const std::string& name) {
    bool ok = settle([&] { return scene() == name; });
    ui.step(2);
    return ok;
  }

  // Starts the game from its first scene and waits for the route and the fade.
  void boot() {
    plat::SceneManager::loadScene("SplashScreen");
    ASSERT_TRUE(settle([&] { return scene() == "StartScreen" || scene() == "GameScene"; }));
    ui.step(60);
  }

  // The overlay's cover is up (or still fading): it takes every tap.
  bool coverShown() const {
    SceneLoader* loader = plat::findObjectOfType<SceneLoader>();
    return loader && loader->content() && loader->content()->activeSelf();
  }

  fs::path guestFile() const { return dir / "data" / "local_account_data.xml"; }
  void writeGuestFile(const LocalAccountData& guest) {
    ASSERT_TRUE(plat::writeFileAtomic(guestFile(), plat::record::toXml(guest, "LocalAccountData")));
  }

  // An account in the stand-in, verified, with a display name, signed out again.
  std::string makeAccount(const std::string& email, const std::string& name) {
    auto made = testsupport::waitResult(Services::auth().createUserWithEmailAndPasswordAsync(email, kPassword));
    testsupport::waitResult(Services::auth().updateUserProfileAsync({name}));
    verifyByMail();
    Services::auth().signOut();
    plat::Workers::waitIdle();
    return made.userId;
  }
  // Sends the signed-in account a verification mail and follows its link.
  void verifyByMail() {
    testsupport::waitResult(Services::auth().sendEmailVerificationAsync());
    std::string newest;
    fs::file_time_type when{};
    for (const auto& e : fs::directory_iterator(services.auth->outboxFolder()))
      if (newest.empty() || e.last_write_time() >= when) {
        newest = e.path().string();
        when = e.last_write_time();
      }
    const std::string mail = plat::readFile(newest).value_or("");
    const auto at = mail.find("velmora://");
    ASSERT_NE(at, std::string::npos);
    auto code = plat::embedded::EmbeddedAuth::verificationCodeFromLink(mail.substr(at, mail.find('\r', at) - at));
    ASSERT_TRUE(code);
    testsupport::waitResult(services.auth->applyVerificationCodeAsync(*code));
  }

  // The member record's node at path ("" for the whole record); null when absent.
  json record(const std::string& uid, const std::string& path = "") {
    auto ref = Services::database().rootReference().child("users").child(uid);
    if (!path.empty()) ref = ref.child(path);
    plat::Workers::waitIdle();
    auto snap = testsupport::waitResult(ref.getValueAsync());
    return snap.exists() ? snap.value() : json();
  }
  // Waits until the record's node at path holds a value.
  json awaitRecord(const std::string& uid, const std::string& path) {
    json v;
    settle([&] {
      v = record(uid, path);
      return !v.is_null();
    });
    return v;
  }

  std::size_t tracked(const std::string& name) const {
    plat::Workers::waitIdle();
    std::size_t n = 0;
    for (const auto& e : services.trackedAnalytics->events()) n += e.name == name;
    return n;
  }
  std::size_t product(const std::string& name) const {
    plat::Workers::waitIdle();
    std::size_t n = 0;
    for (const auto& e : services.analytics->events()) n += e.name == name;
    return n;
  }

  // Opens an account screen from the start screen's Sign In button (or straight away).
  void openLogIn() {
    plat::SceneManager::loadScene("LogInScreen");
    ASSERT_TRUE(reach("LogInScreen"));
  }
  void openSignUp() {
    plat::SceneManager::loadScene("SignUpScreen");
    ASSERT_TRUE(reach("SignUpScreen"));
  }
  void fillLogIn(const std::string& email, const std::string& password) {
    ui.type(std::string(kLoginForm) + "Email Field", email);
    ui.type(std::string(kLoginForm) + "Password Field", password);
  }
  void fillRegister(const std::string& name, const std::string& email, const std::string& password,
                    const std::string& again) {
    ui.type(std::string(kRegisterForm) + "Username Field", name);
    ui.type(std::string(kRegisterForm) + "Email Field", email);
    ui.type(std::string(kRegisterForm) + "Password Field", password);
    ui.type(std::string(kRegisterForm) + "Verify Password Field", again);
  }
  void clearField(const std::string& path) {
    if (auto* g = ui.find(path))
      if (auto* f = g->getComponent<plat::InputField>()) f->setText("");
  }
  std::string loginMessage() const { return ui.text(std::string(kLoginForm) + "Message"); }
  std::string registerMessage() const { return ui.text(std::string(kRegisterForm) + "Message"); }
  // Steps until the sign-in in flight has ended (success or failure).
  bool signInSettled() {
    return settle([&] { return gw() && !gw()->signInInProgress() && !coverShown(); });
  }
};

}  // namespace accountstest

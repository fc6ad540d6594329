#pragma once
// A gateway and a guest-account manager in a scene of their own, the embedded services
// in a temporary data folder, and helpers to sign members in, seed and read their
// records and run routines on the stepped clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frame/account_state.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/state.h"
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
#include "support/device_folder.h"
#include "support/support.h"

namespace recordstest {

namespace fs = std::filesystem;
using nlohmann::json;
using plat::services::Services;

inline constexpr double kDt = 1.0 / 60.0;

class RecordsFixture : public ::testing::Test {
 protected:
  fs::path dir;
  plat::embedded::EmbeddedServices services;
  plat::Engine& engine = plat::Engine::instance();

  void SetUp() override {
    plat::Engine::reset();
    dir = testsupport::uniqueTempFolder("records");
    services = testsupport::openDeviceFolder(dir);
    PlayerData::resetForTests();
    AppUtility::resetForTests();
    CurrentGame::resetForTests();
    FirebaseManager::upgradePurchaseTutorialCompleted = false;
    plat::SceneManager::replaceScene("RecordsHost", [](plat::Scene& s) {
      plat::GameObject* g = s.create("Backend");
      g->addComponent<LocalAccountManager>();
      g->addComponentWith<FirebaseManager>([](FirebaseManager& f) { f.firebaseActive = false; });
    });
    ASSERT_TRUE(plat::SceneManager::loadScene("RecordsHost"));
    engine.step(kDt);
    ASSERT_TRUE(gw());
    gw()->InitFirebase();
    gw()->auth = &Services::auth();
  }

  void TearDown() override {
    plat::Engine::reset();
    testsupport::closeDeviceFolder(dir, services);
    PlayerData::resetForTests();
  }

  FirebaseManager* gw() const { return FirebaseManager::instance.get(); }
  LocalAccountManager* lam() const { return LocalAccountManager::instance.get(); }

  // Creates an account (which signs it in) and makes it the gateway's user, as a member.
  std::string signUp(const std::string& email) {
    auto t = Services::auth().createUserWithEmailAndPasswordAsync(email, "correct horse battery");
    auto u = testsupport::waitResult(t);
    gw()->user = Services::auth().currentUser();
    PlayerData::accountTypeRank = GameConstants::MEMBER_ACCOUNT_RANK;
    return u.userId;
  }
  std::string uid() const { return gw()->user ? gw()->user->userId : std::string(); }

  // The signed-in member's node (users/<uid>/path).
  plat::services::DatabaseReference userRef(const std::string& path) const {
    return Services::database().rootReference().child("users").child(uid()).child(path);
  }
  void seed(const std::string& path, const json& value) {
    testsupport::waitResult(userRef(path).setValueAsync(value));
  }
  // The stored value, null when absent.
  json stored(const std::string& path) const {
    auto snap = testsupport::waitResult(userRef(path).getValueAsync());
    return snap.value();
  }
  json storedUser() const {
    auto snap = testsupport::waitResult(
        Services::database().rootReference().child("users").child(uid()).getValueAsync());
    return snap.value();
  }

  // One frame, after every request issued so far has been answered: the stand-ins run
  // on the worker pool, so results never depend on how fast the machine is.
  void frame() {
    plat::Workers::waitIdle();
    engine.step(kDt);
  }
  // Steps frames until pred holds (false if it does not within maxFrames).
  bool until(const std::function<bool()>& pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      frame();
    }
    return pred();
  }
  // Starts the routine on the gateway and steps until it has ended.
  bool run(plat::Routine r, int maxFrames = 600) {
    auto h = gw()->startRoutine(std::move(r));
    return until([&] { return !h.running(); }, maxFrames);
  }
  void settle(int frames = 30) {
    for (int i = 0; i < frames; ++i) frame();
  }

  void writeGuestFile(const LocalAccountData& d) {
    ASSERT_TRUE(plat::writeFileAtomic(LocalAccountManager::localAccountFilePath(),
                                      plat::record::toXml(d, "LocalAccountData")));
  }
  std::optional<LocalAccountData> readGuestFile() const {
    auto text = plat::readFile(LocalAccountManager::localAccountFilePath());
    if (!text) return std::nullopt;
    LocalAccountData d;
    if (!plat::record::fromXml(*text, "LocalAccountData", d)) return std::nullopt;
    return d;
  }
};

}  // namespace recordstest

// Start-up routing, the scene-fade overlay and the gateway's singleton rule, on the
// stepped clock with the embedded services in a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/scene_loader.h"
#include "frame/scenes.h"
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
#include "support/device_folder.h"

namespace fs = std::filesystem;
using plat::Engine;
using plat::LogLevel;
using plat::services::Services;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  fs::path dir;
  plat::embedded::EmbeddedServices services;
  void SetUp() override {
    Engine::reset();
    // The process id and test name keep runs side by side apart. freshDevice sets up again under
    // the same name, so an earlier folder is removed first.
    dir = fs::temp_directory_path() / ("velmora-startup-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    services = testsupport::openDeviceFolder(dir);
    PlayerData::resetForTests();
    frame_scenes::registerAll();
  }
  void TearDown() override {
    Engine::reset();
    testsupport::closeDeviceFolder(dir, services);
  }

  // The 75 coins differ from a member's 420 and from 0, so the balance tells which account was
  // loaded.
  void writeGuestFile() {
    LocalAccountData guest;
    guest.numCoins = 75;
    ASSERT_TRUE(plat::writeFileAtomic(dir / "data" / "local_account_data.xml",
                                      plat::record::toXml(guest, "LocalAccountData")));
  }

  // Each call waits for its answer, as the later ones need the signed-in user and its id. EXPECT
  // is used because ASSERT returns without a value and cannot stand in a function returning a
  // string. The account stays signed in, so the next boot finds a remembered member.
  std::string signUpMember(int quavels) {
    auto t = Services::auth().createUserWithEmailAndPasswordAsync("ada@example.com", "correct horse");
    EXPECT_TRUE(t.wait());
    EXPECT_TRUE(t.isCompletedSuccessfully()) << t.exception();
    auto prof = Services::auth().updateUserProfileAsync({std::string("Ada")});
    EXPECT_TRUE(prof.wait());
    std::string uid = t.result().userId;
    auto w = Services::database().rootReference().child("users").child(uid).child("quavels").setValueAsync(quavels);
    EXPECT_TRUE(w.wait());
    return uid;
  }

  // A case of a table starts on a fresh device: with a guest file, a remembered member
  // with 420 quavels, or neither.
  void freshDevice(bool guestFile, bool member) {
    // gtest has already run SetUp once, so that set-up is undone before the next. One set-up is
    // left open at the end for gtest's own TearDown.
    TearDown();
    SetUp();
    if (guestFile) writeGuestFile();
    if (member) signUpMember(420);
  }

  // Loads the first scene and steps until the routing has loaded its scene.
  void boot(const std::function<void(FirebaseManager&)>& configure = {}) {
    if (configure) {
      // The replacement builds the usual scene and then lets configure change the gateway right
      // away. configure is captured by value, as the builder stays registered after boot returns
      // and its argument is gone.
      plat::SceneManager::replaceScene("SplashScreen", [configure](plat::Scene& s) {
        frame_scenes::buildSplashScreen(s);
        configure(*s.findRoot("FirebaseManager")->getComponent<FirebaseManager>());
      });
    }
    plat::SceneManager::loadScene("SplashScreen");
    Engine::instance().step(0.1);
    // At most 400 steps of 0.01 s, about 4 s of game time, so a routing that needs the 10 s
    // time-out fails here.
    ASSERT_TRUE(Engine::instance().stepUntil(
        [] {
          auto n = plat::SceneManager::activeSceneName();
          return n == "StartScreen" || n == "GameScene";
        },
        400, 0.01));
  }

  // Bound once and used again after the Engine::reset calls in freshDevice, so a reset has to
  // leave the same instance in place.
  Engine& engine = Engine::instance();
};

}  // namespace

TEST_F(StartupTest, RoutesByAccountRank) {
  struct Case {
    const char* name;
    bool guestFile;
    bool member;
    bool debugMode;
    bool failCheck;
    int rank;
    const char* scene;
    const char* line;
  };
  // In debug mode the guest file wins although a member is remembered: rank 1 with 75 coins, not
  // 420. After a failed check the remembered member is not used, and with no guest file the rank
  // is 0.
  const Case cases[] = {
      {"fresh device", false, false, false, false, 0, "StartScreen",
       "There's currently no guest account... going to start screen"},
      {"guest file", true, false, false, false, 1, "GameScene", "Managed to read guest account"},
      {"signed in", false, true, false, false, 2, "GameScene", "[FIREBASE MANAGER] Initializing quavel balance of 420"},
      {"debug mode", true, true, true, false, 1, "GameScene", "Managed to read guest account"},
      {"failed check", false, true, false, true, 0, "StartScreen", "Could not resolve all Firebase dependencies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDevice(c.guestFile, c.member);
    // Armed after freshDevice, which closes and reopens the services, and before boot, which makes
    // the check.
    if (c.failCheck) plat::embedded::faults().failNext("auth.checkDependencies", "offline");
    plat::LogCapture cap;
    boot([&](FirebaseManager& f) { f.debugMode = c.debugMode; });
    EXPECT_EQ(plat::SceneManager::activeSceneName(), c.scene);
    // Let the member's reads land.
    engine.stepUntil([&] { return cap.contains(c.line); }, 200, 0.01);
    EXPECT_TRUE(cap.contains(c.line));
    EXPECT_EQ(PlayerData::accountTypeRank, c.rank);
    if (c.rank == 0) {
      EXPECT_TRUE(cap.contains("Account Rank = 0"));
    } else if (c.rank == 1) {
      EXPECT_EQ(PlayerData::numCoins, 75);
    } else {
      EXPECT_EQ(PlayerData::numCoins, 420);
      EXPECT_EQ(PlayerData::username, "Ada");
    }
  }
}

TEST_F(StartupTest, AnUnansweredCheckRoutesLikeAFailedOneAfterTenSeconds) {
  struct Case {
    const char* name;
    bool guestFile;
    bool member;
    int rank;
    const char* scene;
  };
  const Case cases[] = {
      {"fresh device", false, false, 0, "StartScreen"},
      {"guest file", true, false, 1, "GameScene"},
      {"remembered member", false, true, 0, "StartScreen"},  // the backend never opened
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDevice(c.guestFile, c.member);
    plat::embedded::faults().hangNext("auth.checkDependencies");
    plat::LogCapture cap;
    // boot is not used, since it gives up after about 4 s, well before the time-out.
    plat::SceneManager::loadScene("SplashScreen");
    // These frames stop short of the 10 s limit, and the 6 after them reach 10.3 s, so the
    // time-out has to fall in between.
    engine.stepFrames(97, 0.1);  // 9.7 s of game time
    EXPECT_EQ(plat::SceneManager::activeSceneName(), "SplashScreen");
    EXPECT_FALSE(cap.contains("did not answer", LogLevel::Warning));
    engine.stepFrames(6, 0.1);
    EXPECT_TRUE(cap.contains("The backend dependency check did not answer within 10 s", LogLevel::Warning));
    EXPECT_EQ(plat::SceneManager::activeSceneName(), c.scene);
    EXPECT_EQ(PlayerData::accountTypeRank, c.rank);
    EXPECT_EQ(FirebaseManager::instance->auth, nullptr);
    // The cover fades out as after any routing.
    engine.stepFrames(10, 0.1);
    auto* loader = plat::findObjectOfType<SceneLoader>(true);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->content()->activeSelf());
    EXPECT_EQ(cap.count("Account Rank = "), c.rank == 0 ? 1u : 0u);  // routed once
  }
}

TEST_F(StartupTest, AnAnsweredCheckIsNotFollowedByATimeOut) {
  plat::LogCapture cap;
  boot();
  // 150 frames of 0.1 s are 15 s, well past the 10 s limit, so a time-out still pending after the
  // answer would have fired.
  engine.stepFrames(150, 0.1);
  EXPECT_FALSE(cap.contains("did not answer"));
  EXPECT_EQ(cap.count("going to start screen"), 1u);
}

TEST_F(StartupTest, OverlayFadesOutAfterTheSceneLoadsAndHidesItsContent) {
  boot();
  auto* loader = plat::findObjectOfType<SceneLoader>();
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(loader->content()->activeSelf());
  // boot may run a few frames of the fade before it returns, so the start value is only required
  // to be above 0.9.
  float start = loader->splashScreenCanvasGroup->alpha;
  EXPECT_GT(start, 0.9f);
  engine.stepFrames(25, 0.01);  // 0.25 s into the fade
  float mid = loader->splashScreenCanvasGroup->alpha;
  EXPECT_LT(mid, start);
  EXPECT_GT(mid, 0.0f);
  EXPECT_TRUE(loader->content()->activeSelf());
  // 25 and 27 frames make 0.52 s, by which the fade has to be complete; at 0.25 s the content was
  // still shown.
  engine.stepFrames(27, 0.01);
  EXPECT_FLOAT_EQ(loader->splashScreenCanvasGroup->alpha, 0.0f);
  EXPECT_FALSE(loader->content()->activeSelf());
}

TEST_F(StartupTest, ExitToWhiteLoadsTheSceneWithTheCoverOpaque) {
  boot();
  plat::SceneManager::registerScene("ChallengeWinScreen", [](plat::Scene& s) { s.create("Win"); });
  auto* loader = plat::findObjectOfType<SceneLoader>();
  // 0.6 s lets the opening fade end, so that only ExitToWhite can turn the content on again.
  engine.stepFrames(60, 0.01);
  loader->ExitToWhite("ChallengeWinScreen");
  EXPECT_TRUE(loader->content()->activeSelf());
  EXPECT_FLOAT_EQ(loader->whiteScreenCanvasGroup->alpha, 0.0f);
  // After 0.49 s the old scene is still active, and 0.51 s must be enough for the new one, so the
  // load comes about half a second in, with the white cover full.
  engine.stepFrames(49, 0.01);
  EXPECT_NE(plat::SceneManager::activeSceneName(), "ChallengeWinScreen");
  engine.stepFrames(2, 0.01);
  EXPECT_EQ(plat::SceneManager::activeSceneName(), "ChallengeWinScreen");
  EXPECT_FLOAT_EQ(loader->whiteScreenCanvasGroup->alpha, 1.0f);
}

TEST_F(StartupTest, ReloadedFirstSceneKeepsTheFirstGatewayAndReturnsToTheRoutedScene) {
  boot();
  FirebaseManager* first = FirebaseManager::instance.get();
  ASSERT_NE(first, nullptr);
  plat::LogCapture cap;
  plat::SceneManager::loadScene("SplashScreen");
  engine.stepFrames(60, 0.01);
  EXPECT_TRUE(cap.contains("FirebaseManager instance already exists, destroying object "));
  EXPECT_TRUE(cap.contains("LocalAccountManager instance already exists, destroying object "));
  EXPECT_EQ(FirebaseManager::instance.get(), first);
  EXPECT_EQ(plat::findObjectsOfType<FirebaseManager>().size(), 1u);
  EXPECT_FALSE(cap.contains("going to start screen"));  // the backend is not asked again
  // The player leaves the reloaded first scene for the scene their rank already chose,
  // under the one overlay, which fades out again.
  EXPECT_EQ(plat::SceneManager::activeSceneName(), "StartScreen");
  ASSERT_EQ(plat::findObjectsOfType<SceneLoader>(true).size(), 1u);
  EXPECT_FALSE(plat::findObjectOfType<SceneLoader>(true)->content()->activeSelf());
  // "Game Opened" went out once per creation, the copy's included.
  auto opened = [&] {
    auto events = services.trackedAnalytics->events();
    return std::count_if(events.begin(), events.end(), [](auto& e) { return e.name == "Game Opened"; });
  };
  // The wait ends at two events or more and the check after it asks for exactly two, so a third
  // one that has arrived fails the test.
  engine.stepUntil([&] { return opened() >= 2; }, 200, 0.01);
  EXPECT_EQ(opened(), 2);
}

TEST_F(StartupTest, BuiltInContentIsCopiedOverAndAMissingSourceIsLogged) {
  fs::create_directories(dir / "assets" / "Android");
  plat::writeFileAtomic(dir / "assets" / "Android" / "torvek", "bundle-v2");
  // An older copy is already in the data folder, so finding bundle-v2 after boot shows that it was
  // overwritten. No source is written for ostrel, which gives the error; its target folder is made
  // all the same.
  plat::writeFileAtomic(dir / "data" / "ProMixMode" / "Torvek" / "torvek", "bundle-v1");
  plat::LogCapture cap;
  boot();
  EXPECT_EQ(plat::readFile(dir / "data" / "ProMixMode" / "Torvek" / "torvek"), "bundle-v2");
  EXPECT_TRUE(cap.contains("ostrel", LogLevel::Error));
  EXPECT_TRUE(fs::is_directory(dir / "data" / "SongPacks" / "Ostrel" / "Android"));
}

TEST_F(StartupTest, FirstSceneLocksLandscapeAndOfflineTestReadsReachability) {
  boot();
  const auto& o = plat::Device::orientation();
  EXPECT_FALSE(o.autorotateToPortrait);
  EXPECT_FALSE(o.autorotateToPortraitUpsideDown);
  EXPECT_TRUE(o.autorotateToLandscapeLeft);
  EXPECT_TRUE(o.autorotateToLandscapeRight);
  EXPECT_EQ(o.orientation, plat::ScreenOrientation::AutoRotation);
  EXPECT_EQ(plat::Engine::instance().targetFrameRate(), 120);
  plat::Device::overrideReachability(plat::NetworkReachability::NotReachable);
  // true means offline here: the function reports the lack of a connection, and a carrier network
  // counts as connected.
  EXPECT_TRUE(NetworkConnection::checkNetworkConnection());
  plat::Device::overrideReachability(plat::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_FALSE(NetworkConnection::checkNetworkConnection());
}

// The start screen's Play button and the create-account prompt, through the UI driver on
// the stepped clock with the guest file in a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/account_prompt.h"
#include "frame/local_account.h"
#include "frame/scenes.h"
#include "frame/state.h"
#include "frame/ui_build.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/scene.h"
#include "platform/ui_driver.h"
#include "support/support.h"

namespace fs = std::filesystem;
using plat::Engine;
using plat::GameObject;

namespace {

class StartScreenTest : public ::testing::Test {
 protected:
  fs::path dir;
  // The device paths are set before the first scene loads, so the guest file lands in this test's
  // own folder. The static player and scene state is reset too, as it outlives a test.
  void SetUp() override {
    Engine::reset();
    dir = testsupport::uniqueTempFolder("startscreen");
    fs::create_directories(dir);
    plat::Device::resetForTests();
    plat::Device::configure({dir / "data", dir / "assets", dir / "cache"});
    PlayerData::resetForTests();
    PreviousSceneTracker::resetForTests();
    frame_scenes::registerAll();
    // The guest-account manager lives in the first scene; here it stands alone.
    plat::SceneManager::registerScene("Keeper", [](plat::Scene& s) {
      s.create("LocalAccountManager")->addComponent<LocalAccountManager>();
    });
    plat::SceneManager::loadScene("Keeper");
    Engine::instance().step(0.01);
  }
  // The engine goes first, so no scene object is left when the folder holding its files is
  // removed.
  void TearDown() override {
    Engine::reset();
    plat::Device::resetForTests();
    fs::remove_all(dir);
  }
  fs::path guestFile() const { return dir / "data" / "local_account_data.xml"; }
  void open(const std::string& scene) {
    plat::SceneManager::loadScene(scene);
    driver.step(2);
  }
  plat::UiDriver driver;
};

}  // namespace

TEST_F(StartScreenTest, PlayMakesAFreshGuestAndNotNowGoesToTheMainMenu) {
  // An earlier player's balance and rank in memory must not survive Play.
  PlayerData::numCoins = 999;
  open("StartScreen");
  // The file must be absent now, or finding it after the click would not show that Play wrote it.
  ASSERT_FALSE(fs::exists(guestFile()));
  plat::LogCapture cap;
  ASSERT_TRUE(driver.click("Main Canvas/Play Button"));
  EXPECT_TRUE(cap.contains("Creating a new local account"));
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::GUEST_ACCOUNT_RANK);
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromLogin, "StartScreen");
  EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromSignUp, "StartScreen");
  ASSERT_TRUE(fs::exists(guestFile()));
  // Reading the file from disk checks what was saved, not just what memory holds: the balance
  // there is 0 as well, not the 999 set above.
  LocalAccountData back;
  ASSERT_TRUE(plat::record::fromXml(*plat::readFile(guestFile()), "LocalAccountData", back));
  EXPECT_EQ(back.numCoins, 0);
  EXPECT_FALSE(back.tutorial);

  ASSERT_TRUE(driver.isVisible("Main Canvas/CreateAccountPrompt(Clone)"));
  auto* prompt = driver.require("Main Canvas/CreateAccountPrompt(Clone)").getComponent<CreateAccountPrompt>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->nextScene, "GameScene");
  // The template itself stays hidden.
  EXPECT_FALSE(driver.isVisible("Main Canvas/CreateAccountPrompt"));

  ASSERT_TRUE(driver.click("Main Canvas/CreateAccountPrompt(Clone)/Box/Not Now Button"));
  driver.step();
  EXPECT_TRUE(cap.contains("Pressed Don't Sign Up"));
  EXPECT_EQ(plat::SceneManager::activeSceneName(), "GameScene");
}

TEST_F(StartScreenTest, PromptButtonsLoadTheirScreensAndAPromptWithoutNextSceneCloses) {
  // next is the scene a prompt leads on to, and it is set even for the two buttons that go
  // elsewhere. With no next scene, Not Now has nowhere to go and only closes the prompt.
  struct Case {
    const char* button;
    std::optional<std::string> next;
    const char* scene;  // nullptr: the prompt closes and the scene stays
  };
  const Case cases[] = {
      {"Sign Up Button", "GameScene", "SignUpScreen"},
      {"Log In Button", "GameScene", "LogInScreen"},
      {"Not Now Button", std::nullopt, nullptr},
  };
  // Bare scenes will do, because the test looks only at the active scene's name.
  for (const char* s : {"SignUpScreen", "LogInScreen"})
    plat::SceneManager::registerScene(s, [](plat::Scene& sc) { sc.create("Screen"); });
  plat::SceneManager::registerScene("Host", [](plat::Scene&) {
    GameObject* root = uibuild::canvas("Host Canvas");
    buildCreateAccountPromptTemplate(root);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Loading Host again in each pass drops the copy made in the pass before, so the "(Clone)"
    // path names one object.
    open("Host");
    GameObject& tmpl = driver.require("Host Canvas/CreateAccountPrompt");
    GameObject* copy = GameObject::instantiate(tmpl, &driver.require("Host Canvas"));
    // The template is kept hidden, so its copy has to be switched on before the driver can click a
    // button in it.
    copy->setActive(true);
    auto* prompt = copy->getComponent<CreateAccountPrompt>();
    ASSERT_FALSE(prompt->nextScene.has_value());  // none when created
    prompt->nextScene = c.next;
    driver.step();
    ASSERT_TRUE(driver.click(std::string("Host Canvas/CreateAccountPrompt(Clone)/Box/") + c.button));
    driver.step();
    if (c.scene) {
      EXPECT_EQ(plat::SceneManager::activeSceneName(), c.scene);
    } else {
      EXPECT_EQ(plat::SceneManager::activeSceneName(), "Host");
      // The prompt must be gone from the scene, not just hidden: find returns nullptr for it.
      EXPECT_EQ(driver.find("Host Canvas/CreateAccountPrompt(Clone)"), nullptr);
    }
  }
}

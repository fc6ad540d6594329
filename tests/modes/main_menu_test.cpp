// The main menu's panels, icons and small helpers, through the UI driver.
#include "modes/main_menu.h"

#include <gtest/gtest.h>

#include "frame/account_prompt.h"
#include "frame/stats_refresh.h"
#include "frame/ui_build.h"
#include "modes_fixture.h"

using plat::GameObject;

namespace {

// The path helpers look objects up again at each call, so they work once GameScene is loaded,
// which playAsGuest() and bootAsMember() see to. The engine, services and static state are fresh
// from ModesTest::SetUp.
class MainMenu : public modestest::ModesTest {
 protected:
  UIManager& manager() { return *UIManager::instance; }
  std::string icon(const char* name) { return std::string("Main Canvas/Top Banner/") + name; }
  bool panelShown(const char* name) { return ui.isVisible(std::string("Main Canvas/Settings Container/Box/") + name); }
  GameObject& container() { return ui.require("Main Canvas/Settings Container"); }
  // The y is compared with two places: settingsPos.y when a panel is in view, and settingsPos.y
  // plus kReferenceHeight when the container is parked.
  float containerY() { return plat::rectTransformOf(container()).localPosition().y; }
  std::size_t prompts() {
    GameObject& overlay = ui.require("Main Canvas/Popup Overlay");
    std::size_t n = 0;
    // A prompt that has been closed can still be in the child list, so destroyed children are left
    // out of the count.
    for (std::size_t i = 0; i < overlay.childCount(); ++i)
      if (!overlay.child(i)->destroyed()) ++n;
    return n;
  }
  void settle() { ui.step(45); }  // longer than every move and delayed close
};

}  // namespace

TEST_F(MainMenu, AGuestGetsOnePromptAndTheReturnIcon) {
  playAsGuest();
  EXPECT_FALSE(ui.isVisible(icon("Return Icon")));
  ASSERT_TRUE(ui.click(icon("Account Icon")));
  EXPECT_EQ(prompts(), 1u);
  EXPECT_TRUE(ui.isVisible(icon("Return Icon")));
  // The prompt covers the icons; the other toggles reached from code add nothing either.
  EXPECT_FALSE(ui.click(icon("Store Icon")));
  // Called directly because the click above was refused: this reaches the toggles past the
  // covering prompt, and they must still not add a second prompt or open the container for a
  // guest.
  manager().EnableStoreMenu();
  manager().EnableStatMenu();
  ui.step();
  EXPECT_EQ(prompts(), 1u);
  EXPECT_FALSE(container().activeSelf());
  EXPECT_FALSE(manager().storeMenuActive);
  auto* prompt = ui.require("Main Canvas/Popup Overlay/CreateAccountPrompt(Clone)").getComponent<CreateAccountPrompt>();
  EXPECT_FALSE(prompt->nextScene.has_value());
  // These statics are reset in SetUp, so the values come from this run. They bring a guest who
  // goes on to sign up or log in back to this menu.
  EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromSignUp, "GameScene");
  EXPECT_EQ(PreviousSceneTracker::sceneToReturnToFromLogin, "GameScene");
  // "Not now" closes it and leaves the player on the menu.
  ASSERT_TRUE(ui.click("Main Canvas/Popup Overlay/CreateAccountPrompt(Clone)/Box/Not Now Button"));
  ui.step();
  EXPECT_EQ(prompts(), 0u);
  EXPECT_EQ(scene(), "GameScene");
}

TEST_F(MainMenu, AMemberSeesTheirNameAndOnePanelAtATime) {
  // The balance goes into the database before the boot, so the 420 in the banner has made the
  // whole trip from the stored record to the text.
  bootAsMember("Ada", 420);
  EXPECT_EQ(ui.text("Main Canvas/Top Banner/Quavels/Amount"), "420");
  // Taken before any panel opens, as the resting place that later positions are measured from.
  // Closed, the container waits one reference height further along y.
  const float home = manager().settingsPos.y;
  EXPECT_NEAR(containerY(), home + plat::kReferenceHeight, 0.01);

  ASSERT_TRUE(ui.click(icon("Account Icon")));
  settle();
  EXPECT_TRUE(panelShown("Account Menu"));
  EXPECT_NEAR(containerY(), home, 0.01);
  EXPECT_EQ(ui.text("Main Canvas/Settings Container/Box/Account Menu/User Name"), "Ada");
  EXPECT_EQ(ui.text("Main Canvas/Settings Container/Box/Account Menu/Email Address"), "ada@example.com");
  EXPECT_EQ(UserSharedInformation::load()->Name, "Ada");
  EXPECT_EQ(ui.color(icon("Account Icon")), manager().activeIconColor);
  EXPECT_TRUE(ui.isVisible(icon("Return Icon")));

  // The store over the account panel, then the info panel over the store.
  ASSERT_TRUE(ui.click(icon("Store Icon")));
  // Checked without settling: with the container already in view, the panels, flags and icon
  // colours change within the click itself.
  EXPECT_TRUE(panelShown("Store Menu"));
  EXPECT_FALSE(panelShown("Account Menu"));
  EXPECT_FALSE(manager().accountMenuActive);
  EXPECT_EQ(ui.color(icon("Account Icon")), manager().inactiveIconColor);
  settle();
  ASSERT_TRUE(ui.click(icon("Info Icon")));
  EXPECT_TRUE(panelShown("Info Menu"));
  EXPECT_FALSE(panelShown("Store Menu"));
  EXPECT_EQ(ui.color(icon("Store Icon")), manager().inactiveIconColor);
  // The banner takes its closed-store colour at once, although the store's own leave is still
  // pending for half a second.
  EXPECT_EQ(manager().topBanner->color, UIManager::kClosedStoreBannerColor);
  settle();
  // The store's delayed leave found the info flag set: the container stays in view.
  EXPECT_TRUE(container().activeSelf());
  EXPECT_NEAR(containerY(), home, 0.01);
  EXPECT_TRUE(manager().infoMenuActive);

  // Pressing the open panel's icon again closes it and slides the container away.
  ASSERT_TRUE(ui.click(icon("Info Icon")));
  // The flag and the return icon change on the press, but the container stays active until its
  // slide has ended, hence the settle before the next checks.
  EXPECT_FALSE(manager().infoMenuActive);
  EXPECT_FALSE(ui.isVisible(icon("Return Icon")));
  settle();
  EXPECT_FALSE(container().activeSelf());
  // The container is back at its parked place although inactive, so the next opening slides in
  // from there again.
  EXPECT_NEAR(containerY(), home + plat::kReferenceHeight, 0.01);
}

namespace {
// Stands where the statistics reader would be and counts how often the menu asks for fresh numbers
// through the StatsRefresh interface.
class FakeStats : public plat::Component, public StatsRefresh {
 public:
  int reads = 0;
  void UpdateAll() override { ++reads; }
};
}  // namespace

TEST_F(MainMenu, ClosingStatsBringsTheBannerBackAndHidesTheContainer) {
  bootAsMember();
  // Added after the boot, when the panel exists, and before the first opening, which is the one
  // that must be counted. The game object owns the component, so the reference holds while the
  // scene lives.
  auto& stats = ui.require("Main Canvas/Settings Container/Box/Stats Menu/StatsGetter").addComponent<FakeStats>();
  ASSERT_TRUE(ui.click(icon("Stats Icon")));
  // One opening asks for one refresh; a second read would mean the toggle ran twice.
  EXPECT_EQ(stats.reads, 1);
  EXPECT_FALSE(ui.isVisible("Main Canvas/Top Banner"));
  EXPECT_TRUE(panelShown("Stats Menu"));
  settle();
  // The banner with the icons is hidden; close from the code path a button of the panel uses.
  manager().EnableStatMenu();
  settle();
  EXPECT_TRUE(ui.isVisible("Main Canvas/Top Banner"));
  EXPECT_FALSE(container().activeSelf());
  // The menu under it takes presses again.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  EXPECT_TRUE(ui.isVisible("Main Canvas/Modes/Ear Training Sub Menu"));
}

TEST_F(MainMenu, TheStatsPanelsOwnButtonClosesItWhileTheBannerIsHidden) {
  bootAsMember();
  ASSERT_TRUE(ui.click(icon("Stats Icon")));
  settle();
  // These two are preconditions: if either icon could still be pressed, the panel's own button
  // would not be the sole way out and the test would prove little.
  ASSERT_FALSE(ui.isVisible(icon("Stats Icon")));
  ASSERT_FALSE(ui.isVisible(icon("Return Icon")));
  // Nothing else on the screen leads out: the container takes every press on the menu.
  EXPECT_FALSE(ui.click("Main Canvas/Modes/Training Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Settings Container/Box/Stats Menu/Close Button"));
  settle();
  EXPECT_FALSE(manager().statMenuActive);
  EXPECT_TRUE(ui.isVisible(icon("Stats Icon")));
  EXPECT_FALSE(container().activeSelf());
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  EXPECT_TRUE(ui.isVisible("Main Canvas/Modes/Ear Training Sub Menu"));
}

TEST_F(MainMenu, TheVersusCardsAreGreyBelowMemberRank) {
  playAsGuest();
  auto* grey = plat::findObjectOfType<GreyButtons>();
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(ui.color("Main Canvas/Modes/Diziz Oded Button"), grey->grey);
  EXPECT_EQ(ui.color("Main Canvas/Modes/Multiplayer Button"), grey->grey);
  // The endless card is the control case: it keeps plain white for a guest, so the greying is
  // limited to the versus cards.
  EXPECT_EQ(ui.color("Main Canvas/Modes/Endless Button"), plat::Color::white());
  // Running the pair by hand gives a second fresh device inside one test. GoogleTest still calls
  // TearDown() once at the end, for this second setup.
  TearDown();
  SetUp();
  bootAsMember();
  // The earlier pointer went with the old engine, so the component has to be looked up again
  // before its colours are read.
  grey = plat::findObjectOfType<GreyButtons>();
  EXPECT_EQ(ui.color("Main Canvas/Modes/Diziz Oded Button"), grey->white);
  EXPECT_EQ(ui.color("Main Canvas/Modes/Multiplayer Button"), grey->white);
}

TEST_F(MainMenu, TheReturnIconShowsOutsideTheMainMenuAndLeadsHome) {
  plat::SceneManager::registerScene("Elsewhere", [](plat::Scene& s) {
    // This local hides the fixture's icon() helper inside the lambda. The pointer is handed to
    // GoHome while the component is being added, so the field is set from the start.
    GameObject* icon = s.create("Return");
    s.create("Holder")->addComponentWith<GoHome>([&](GoHome& g) { g.returnIcon = icon; });
  });
  plat::SceneManager::loadScene("Elsewhere");
  ui.step();
  EXPECT_TRUE(ui.require("Return").activeSelf());
  ui.require("Holder").getComponent<GoHome>()->GoHomeNow();
  // The scene change takes effect while stepping, not inside GoHomeNow().
  ui.step(2);
  EXPECT_EQ(scene(), "GameScene");
  // On the main menu the same kind of icon starts inactive, since there is nowhere further back to
  // go.
  EXPECT_FALSE(ui.require("Main Canvas/Top Banner/Return Icon").activeSelf());
}

TEST_F(MainMenu, SignOutTracksTheEventAndReturnsToTheStartScreen) {
  bootAsMember();
  ASSERT_TRUE(ui.click(icon("Account Icon")));
  settle();
  plat::LogCapture cap;
  ASSERT_TRUE(ui.click("Main Canvas/Settings Container/Box/Account Menu/Sign Out Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "StartScreen"; }, 60, ui.frameTime));
  EXPECT_FALSE(plat::services::Services::auth().currentUser().has_value());
  // Reads the event list anew at every call, so that it can serve as the condition of a wait.
  auto logged = [&] {
    for (auto& e : services.trackedAnalytics->events())
      if (e.name == "Log Out") return true;
    return false;
  };
  // The event can land some frames after the scene has changed, so it is waited for instead of
  // checked once.
  EXPECT_TRUE(engine.stepUntil(logged, 60, 0.01));
}

TEST_F(MainMenu, DropdownArrowTurnsWithTheListAndSmallHelpers) {
  plat::SceneManager::registerScene("Helpers", [](plat::Scene&) {
    GameObject* root = uibuild::canvas("Canvas");
    GameObject* dd = uibuild::placed(root, "Dropdown", {0.5f, 0.5f}, {0, 0}, {400, 60});
    uibuild::image(dd, "input_field");
    GameObject* arrow = uibuild::placed(dd, "Arrow", {1, 0.5f}, {-20, 0}, {32, 32});
    // The reference is kept because the template below needs the address of this component; the
    // dropdown object owns it, so the address stays good while the scene lives.
    auto& menu = dd->addComponentWith<DropdownMenu>([&](DropdownMenu& m) { m.arrow = arrow; });
    GameObject* tmpl = uibuild::placed(dd, "Template", {0.5f, 0}, {0, 0}, {400, 200});
    GameObject* item = uibuild::placed(tmpl, "Item", {0.5f, 1}, {0, 0}, {400, 60});
    auto& itemImg = uibuild::image(item, "button");
    item->addComponentWith<plat::Button>([&](plat::Button& b) { b.targetGraphic = &itemImg; });
    uibuild::text(uibuild::stretched(item, "Label"), "", 24);
    // This link lets the list report its opening and closing to the DropdownMenu, which turns the
    // arrow.
    tmpl->addComponentWith<DropdownTemplate>([&](DropdownTemplate& t) {
      t.self = tmpl;
      t.dropdownMenu = &menu;
    });
    // Switched off once its children and links are in place, so the list counts as closed until
    // show() is called.
    tmpl->setActive(false);
    auto& img = *dd->getComponent<plat::Image>();
    dd->addComponentWith<plat::Dropdown>([&](plat::Dropdown& d) {
      d.targetGraphic = &img;
      d.templateObject = tmpl;
      d.options = {{"Easy", nullptr}, {"Hard", nullptr}};
    });
    GameObject* popup = uibuild::placed(root, "Popup", {0.5f, 0.5f}, {0, 300}, {100, 100});
    // Starts inactive, so the popup being active at the end can come from OpenPopup() alone.
    popup->setActive(false);
    root->addComponentWith<SimplePopup>([&](SimplePopup& p) { p.popup = popup; });
  });
  plat::SceneManager::loadScene("Helpers");
  ui.step(2);
  auto& menu = *ui.require("Canvas/Dropdown").getComponent<DropdownMenu>();
  auto& arrow = plat::rectTransformOf(ui.require("Canvas/Dropdown/Arrow"));
  auto& dd = *ui.require("Canvas/Dropdown").getComponent<plat::Dropdown>();
  dd.show();
  ui.step();
  // The flag and the arrow must agree: 180 degrees while the list is open, 0 once it has closed.
  EXPECT_TRUE(menu.dropdownSelected);
  EXPECT_FLOAT_EQ(arrow.localRotation, 180);
  dd.hide();
  ui.step(2);
  EXPECT_FALSE(menu.dropdownSelected);
  EXPECT_FLOAT_EQ(arrow.localRotation, 0);

  ui.require("Canvas").getComponent<SimplePopup>()->OpenPopup();
  EXPECT_TRUE(ui.require("Canvas/Popup").activeSelf());
}

namespace {
// Counts the two calls the menu makes on the upgrade store: a layout pass after a move in, and a
// hide when the store is closed.
class FakeUpgradeStore : public plat::Component, public UpgradeStorePanel {
 public:
  int layouts = 0, hides = 0;
  void ForceLayoutUpdate() override { ++layouts; }
  void HideStore() override { ++hides; }
};
}  // namespace

TEST_F(MainMenu, TheStoreLeavesHalfASecondLaterAndItsUpgradeStoreIsToldAboutTheMoves) {
  bootAsMember();
  GameObject* storePanel = &ui.require("Main Canvas/Settings Container/Box/Store Menu");
  // Created after the boot, so the manager cannot have kept a reference to it at start; the counts
  // show that it is found under the store panel when needed.
  auto& upgrades = GameObject::create("Upgrade Store", storePanel)->addComponent<FakeUpgradeStore>();
  const float home = manager().settingsPos.y;

  ASSERT_TRUE(ui.click(icon("Store Icon")));
  settle();
  EXPECT_EQ(upgrades.layouts, 1);  // the move in has ended
  ASSERT_TRUE(ui.click(icon("Store Icon")));
  // The hide arrives with the press, before the delay, while the container is still standing in
  // view.
  EXPECT_EQ(upgrades.hides, 1);
  EXPECT_EQ(manager().topBanner->color, UIManager::kClosedStoreBannerColor);
  // For half a second nothing moves; then the container leaves like the others.
  ui.step(25);
  // These 25 frames fall inside the half second, so the container is still at home, and the return
  // icon stays too, unlike with the info panel, where it goes at once.
  EXPECT_NEAR(containerY(), home, 0.01);
  EXPECT_TRUE(ui.isVisible(icon("Return Icon")));
  settle();
  EXPECT_FALSE(container().activeSelf());
  EXPECT_FALSE(ui.isVisible(icon("Return Icon")));

  // The account panel's open finds the store hidden: no layout pass for it.
  ASSERT_TRUE(ui.click(icon("Account Icon")));
  settle();
  // The count stays at 1 although the container has moved in again, since the end of a move asks
  // for a layout when the store is the panel shown.
  EXPECT_EQ(upgrades.layouts, 1);
}

TEST_F(MainMenu, TheAccountPanelOpensTheAccountScreenOverTheMenu) {
  bootAsMember();
  ASSERT_TRUE(ui.click(icon("Account Icon")));
  settle();
  modestest::ModesTest::registerStandIns({"AccountInfo"});
  ASSERT_TRUE(ui.click("Main Canvas/Settings Container/Box/Account Menu/Manage Account Button"));
  ui.step(35);
  // The scene is loaded while GameScene stays the active one, so it lies over the menu instead of
  // replacing it.
  EXPECT_NE(plat::SceneManager::getSceneByName("AccountInfo"), nullptr);
  EXPECT_EQ(scene(), "GameScene");
}

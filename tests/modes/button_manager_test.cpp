// The menus' shared button handlers: scene changes, info-scene switches, panel fades,
// drawers, text colours and analytics taps.
#include "modes/button_manager.h"

#include <gtest/gtest.h>

#include "console/promix_stems.h"
#include "frame/ui_build.h"
#include "platform/bundle.h"
#include "platform/resources.h"
#include "modes_fixture.h"

using modestest::arrivals;
using plat::GameObject;

namespace {

// Tests boot to the real menu as a guest or a member, then call the handlers directly. Delayed
// loads are checked by stepping frames on both sides of the half-second mark, at about 60 frames a
// second.
class Buttons : public modestest::ModesTest {
 protected:
  // Looked up afresh on each call because a manager is destroyed with its scene, so a kept
  // reference would dangle after a scene change. A scene with a manager must be loaded first.
  ButtonManager& bm() { return *ButtonManager::Instance; }
  // True for a scene loaded over another as well as for the active one. scene() in contrast stays
  // at "GameScene" while info scenes lie over the menu.
  bool open(const std::string& s) { return plat::SceneManager::getSceneByName(s) != nullptr; }
  // Counts loads over the whole record, including scenes that have since been unloaded, so a scene
  // loaded twice shows even if just one copy is left.
  std::size_t arrivalsOf(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(arrivals().begin(), arrivals().end(), [&](auto& a) { return a.scene == s; }));
  }
};

}  // namespace

TEST_F(Buttons, TheFirstLiveManagerIsTheInstanceAndEachRecordsItsScene) {
  playAsGuest();
  ButtonManager* first = ButtonManager::Instance.get();
  ASSERT_NE(first, nullptr);
  // A Ref turns false once its object is destroyed, which a raw pointer cannot tell.
  const plat::Ref<ButtonManager> firstRef = first;
  EXPECT_EQ(PreviousSceneTracker::PreviousScene, "GameScene");
  plat::SceneManager::registerScene("Info", [](plat::Scene& s) { s.create("M")->addComponent<ButtonManager>(); });
  // Loaded over the menu, the second manager finds a live instance and leaves it in place.
  plat::SceneManager::loadScene("Info", plat::LoadSceneMode::Additive);
  ui.step();
  EXPECT_EQ(ButtonManager::Instance.get(), first);
  EXPECT_EQ(plat::findObjectsOfType<ButtonManager>().size(), 2u);
  // Created over the menu: the active scene is still the menu.
  EXPECT_EQ(PreviousSceneTracker::PreviousScene, "GameScene");
  // Without the additive mode this replaces both loaded scenes and destroys both managers. The new
  // scene's manager then becomes the instance because none is alive.
  plat::SceneManager::loadScene("Info");
  ui.step();
  EXPECT_NE(ButtonManager::Instance.get(), nullptr);
  // The first went with its scene (a new manager may well reuse its address).
  EXPECT_FALSE(firstRef);
  EXPECT_EQ(PreviousSceneTracker::PreviousScene, "Info");
}

TEST_F(Buttons, AccountScreensSendPlayersWithoutAnAccountToCreateAccount) {
  struct Case {
    const char* name;
    std::function<void(ButtonManager&)> press;
    // As the case names show, 0 is no account, 1 a guest and 2 a member. Only the member gets
    // through to the account screens.
    int rank;
    const char* expected;
    // True when the scene has changed by the next frame. False when the menu stays active and the
    // info scene opens over it after the usual wait.
    bool atOnce;
  };
  const Case cases[] = {
      {"additive account, guest", [](ButtonManager& m) { m.LOAD_ADDITIVE_SCENE("AccountInfo"); }, 1, "CreateAccount",
       true},
      {"additive account, no account", [](ButtonManager& m) { m.LOAD_ADDITIVE_SCENE("AccountInfo"); }, 0,
       "CreateAccount", true},
      {"load account, guest", [](ButtonManager& m) { m.LOAD_ACCOUNT("StatsInfo"); }, 1, "CreateAccount", true},
      {"additive account, member", [](ButtonManager& m) { m.LOAD_ADDITIVE_SCENE("AccountInfo"); }, 2, "GameScene",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already set the fixture up once, so it is taken down before being built
    // again for each case.
    TearDown();
    SetUp();
    playAsGuest();
    // Set after booting, because booting as a guest sets the rank itself. The handlers go by this
    // rank, so a guest session can play the part of a member.
    PlayerData::accountTypeRank = c.rank;
    c.press(bm());
    ui.step();
    EXPECT_EQ(scene(), c.expected);
    if (!c.atOnce) {
      EXPECT_FALSE(open("AccountInfo"));
      ui.step(35);
      EXPECT_TRUE(open("AccountInfo"));
      EXPECT_EQ(scene(), "GameScene");
    }
  }
}

TEST_F(Buttons, InfoScenesOpenOverTheMenuAfterHalfASecondAndOnlyOnce) {
  playAsGuest();
  bm().LOAD_ADDITIVE_SCENE("StoreInfo");
  ui.step(29);  // 0.48 s
  EXPECT_FALSE(open("StoreInfo"));
  // A second press while it is on its way, and one more once it is open: one scene.
  bm().LOAD_ADDITIVE_SCENE("StoreInfo");
  // The scene is not loaded yet, so a plain check for an open scene would miss the pending load
  // and let the second press start another.
  EXPECT_TRUE(ButtonManager::isOpenOrOpening("StoreInfo"));
  // That makes 32 frames, or 0.53 s, since the first press. Had the second press restarted the
  // wait, the scene would not be open until about frame 59.
  ui.step(3);
  EXPECT_TRUE(open("StoreInfo"));
  EXPECT_EQ(scene(), "GameScene");
  bm().LOAD_ADDITIVE_SCENE("StoreInfo");
  // Forty frames outlast the half-second wait, so an unwanted second load would have arrived by
  // now.
  ui.step(40);
  EXPECT_EQ(arrivalsOf("StoreInfo"), 1u);
  std::size_t storeScenes = 0;
  // The arrivals count loads and this counts copies still open. Both have to be one.
  for (auto* s : plat::SceneManager::loadedScenes()) storeScenes += s->name() == "StoreInfo";
  EXPECT_EQ(storeScenes, 1u);
  // The menu itself is open, so opening it over itself is ignored as well.
  bm().LOAD_ADDITIVE_SCENE("GameScene");
  ui.step(40);
  // The two are the menu and the store.
  EXPECT_EQ(plat::SceneManager::loadedScenes().size(), 2u);

  bm().UNLOAD_ADDITIVE_SCENE("StoreInfo");
  ui.step();
  EXPECT_FALSE(open("StoreInfo"));
}

TEST_F(Buttons, SwitchingInfoScenesLoadsTheTargetAndUnloadsTheOneLeft) {
  // A member is needed because LOAD_ACCOUNT would send a guest to "CreateAccount" instead.
  bootAsMember();
  bm().LOAD_ADDITIVE_SCENE("AccountInfo");
  ui.step(40);
  ASSERT_TRUE(open("AccountInfo"));
  struct Case {
    // The argument names the scene to leave, while the target is fixed by the method. The cases
    // form a chain in which each starts from the scene the one before opened, so their order
    // matters.
    std::function<void(ButtonManager&)> press;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {[](ButtonManager& m) { m.LOAD_STORE("AccountInfo"); }, "AccountInfo", "StoreInfo"},
      {[](ButtonManager& m) { m.LOAD_STATS("StoreInfo"); }, "StoreInfo", "StatsInfo"},
      {[](ButtonManager& m) { m.LOAD_TUTORIAL("StatsInfo"); }, "StatsInfo", "TutorialInfo"},
      {[](ButtonManager& m) { m.LOAD_NOTIFICATION("TutorialInfo"); }, "TutorialInfo", "NotificationInfo"},
      {[](ButtonManager& m) { m.LOAD_ACCOUNT("NotificationInfo"); }, "NotificationInfo", "AccountInfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    c.press(bm());
    ui.step(29);
    // The old scene stays up through the wait, so the player is not left looking at the bare menu.
    // Both changes then fall within the next three frames.
    EXPECT_TRUE(open(c.from));
    EXPECT_FALSE(open(c.to));
    ui.step(3);
    EXPECT_FALSE(open(c.from));
    EXPECT_TRUE(open(c.to));
    EXPECT_EQ(scene(), "GameScene");
  }
  EXPECT_EQ(productEvents("STORE_OPENED"), 1u);
  // A switch to the scene being left keeps it open.
  bm().LOAD_ACCOUNT("AccountInfo");
  ui.step(40);
  EXPECT_TRUE(open("AccountInfo"));
  // One arrival is from opening the account screen at the start and one from the last case. The
  // switch to itself added none.
  EXPECT_EQ(arrivalsOf("AccountInfo"), 2u);
}

TEST_F(Buttons, PanelsFadeShowAndHide) {
  playAsGuest();
  GameObject* panel = plat::SceneManager::activeScene()->create("Panel");
  plat::rectTransformOf(*panel);
  panel->setActive(false);
  // The panel becomes active first and then fades in, since an inactive panel would not show the
  // fade.
  bm().ACTIVATE_PANEL_BUTTON(panel);
  EXPECT_TRUE(panel->activeSelf());
  ui.step(15);
  // The test adds no CanvasGroup, so this access relies on the handler having supplied one.
  // Fifteen frames are 0.25 s, about halfway through the fade, hence the wide band around 0.5.
  float mid = panel->getComponent<plat::CanvasGroup>()->alpha;
  EXPECT_GT(mid, 0.3f);
  EXPECT_LT(mid, 0.7f);
  ui.step(20);
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 1.0f);
  bm().DISABLE_PANEL_BUTTON(panel);
  // Hiding works the other way round: the panel fades first and is switched off once the fade is
  // over.
  ui.step(35);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 0.0f);

  // Unlike the fading buttons, this sets the alpha with no frames in between. It also switches the
  // hidden panel on, so the panel is active but invisible.
  bm().TWEAK_OFF(panel);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 0.0f);
  bm().TWEAK_ON(panel);
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 1.0f);
  bm().HIDE_PANEL(panel);
  EXPECT_FALSE(panel->activeSelf());
  bm().SHOW_PANEL(panel);
  EXPECT_TRUE(panel->activeSelf());

  // The side panel pair changes the alpha and the canvas's sorting order together: 0 and 1 at the
  // back, 1 and 2 in front.
  bm().SIDE_PANEL_BACK(panel);
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 0.0f);
  EXPECT_EQ(panel->getComponent<plat::Canvas>()->sortingOrder, 1);
  bm().SIDE_PANEL_FRONT(panel);
  EXPECT_FLOAT_EQ(panel->getComponent<plat::CanvasGroup>()->alpha, 1.0f);
  EXPECT_EQ(panel->getComponent<plat::Canvas>()->sortingOrder, 2);

  // The panel is already active here, yet the first press leaves it shown. The toggle follows the
  // manager's IsActiveSubMenu flag and not the panel's own state.
  bm().EAR_TRAINING_SUB_MENU(panel);
  EXPECT_TRUE(panel->activeSelf());
  bm().EAR_TRAINING_SUB_MENU(panel);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(bm().IsActiveSubMenu);

  plat::LogCapture cap;
  // A button with no panel attached gets a logged message and nothing more, once for each call.
  bm().ACTIVATE_PANEL_BUTTON(nullptr);
  bm().DISABLE_PANEL_BUTTON(nullptr);
  EXPECT_EQ(cap.count("A gameobject is not attached to the button"), 2u);

  auto& text = panel->addComponent<plat::Text>();
  bm().ACTIVE_BUTTON(&text);
  EXPECT_EQ(text.color, plat::Color(1, 235 / 255.0f, 4 / 255.0f, 1));
  bm().UNACTIVE_BUTTON(&text);
  EXPECT_EQ(text.color, plat::Color::white());
}

namespace {
// A minimal download list whose answer the test controls. It is placed in the scene and never
// handed to the manager, which has to find it there.
class Downloads : public plat::Component, public DownloadActivity {
 public:
  bool started = false;
  bool IsSomethingDownloading() const override { return started; }
};
}  // namespace

TEST_F(Buttons, DrawersSetTheirParametersAndTheDownloaderWaitsForADownload) {
  playAsGuest();
  auto controller = plat::AnimatorController::Builder()
                        .parameterBool("IsActive")
                        .parameterBool("move_away")
                        .parameterBool("move_front")
                        .state("Idle")
                        .entry("Idle")
                        .build();
  GameObject* d = plat::SceneManager::activeScene()->create("Drawer");
  auto& drawer = d->addComponentWith<plat::Animator>([&](plat::Animator& a) { a.controller = controller; });
  // Each press flips the drawer's current value, so two presses bring it back to closed.
  bm().DROP_DOWN_CLICK(&drawer);
  EXPECT_TRUE(drawer.getBool("IsActive"));
  bm().DROP_DOWN_CLICK(&drawer);
  EXPECT_FALSE(drawer.getBool("IsActive"));

  // Without a list, or with an idle one, the press is ignored: neither the manager's flag nor the
  // drawer's parameter moves.
  bm().DROP_DOWN_CLICK_DOWNLOADER(&drawer);  // no download list in the scenes
  EXPECT_FALSE(bm().IsActiveDownload);
  auto& list = plat::SceneManager::activeScene()->create("Downloads")->addComponent<Downloads>();
  bm().DROP_DOWN_CLICK_DOWNLOADER(&drawer);  // nothing downloading yet
  EXPECT_FALSE(bm().IsActiveDownload);
  EXPECT_FALSE(drawer.getBool("IsActive"));
  list.started = true;
  bm().DROP_DOWN_CLICK_DOWNLOADER(&drawer);
  EXPECT_TRUE(bm().IsActiveDownload);
  EXPECT_TRUE(drawer.getBool("IsActive"));

  struct Case {
    void (ButtonManager::*op)(plat::Animator*);
    const char* parameter;
    bool value;
  };
  // Order matters: each call that sets a parameter to true comes before the one that sets it back,
  // so the false checks see a real change and not just the starting value.
  const Case cases[] = {
      {&ButtonManager::SONG_PACK_STORE_AWAY, "move_away", true},
      {&ButtonManager::SONG_PACK_STORE_FRONT, "move_away", false},
      {&ButtonManager::SKIN_PACK_STORE_FRONT, "move_front", true},
      {&ButtonManager::SKIN_PACK_STORE_AWAY, "move_front", false},
      {&ButtonManager::NFT_PACK_STORE_FRONT, "move_front", true},
      {&ButtonManager::NFT_PACK_STORE_AWAY, "move_front", false},
      {&ButtonManager::PANEL_TRUE, "move_front", true},
      {&ButtonManager::PANEL_FALSE, "move_front", false},
  };
  for (const auto& c : cases) {
    (bm().*c.op)(&drawer);
    EXPECT_EQ(drawer.getBool(c.parameter), c.value) << c.parameter;
  }
}

TEST_F(Buttons, TapsSendTheirEventsAndTrainingTapsNameTheModule) {
  playAsGuest();
  struct Case {
    void (ButtonManager::*op)();
    // Not always the method's own name: PRO_MIXMODE sends "PRO_MIX_MODE".
    const char* event;
    bool training;
  };
  const Case cases[] = {
      {&ButtonManager::BASIC_TRAINING_MODE, "BASIC_TRAINING_MODE", false},
      {&ButtonManager::MIX_MAKER_MODE, "MIX_MAKER_MODE", false},
      {&ButtonManager::PRO_MIXMODE, "PRO_MIX_MODE", false},
      {&ButtonManager::MIX_TRAINING_SUB_MENU_OPENED, "MIX_TRAINING_SUB_MENU_OPENED", false},
      {&ButtonManager::GUEST_USER, "GUEST_USER", false},
      {&ButtonManager::NFT_PACK_TAB, "NFT_PACK_TAB", false},
      {&ButtonManager::FADER_TRAINING, "FADER_TRAINING", true},
      {&ButtonManager::PAN_TRAINING, "PAN_TRAINING", true},
      {&ButtonManager::REVERB_TRAINING, "REVERB_TRAINING", true},
      {&ButtonManager::DELAY_TRAINING, "DELAY_TRAINING", true},
      {&ButtonManager::EQ_TRAINING, "EQ_TRAINING", true},
      {&ButtonManager::FULL_TRAINING, "FULL_TRAINING", true},
      {&ButtonManager::TEST_TRAINING, "TEST_TRAINING", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    (bm().*c.op)();
    EXPECT_EQ(productEvents(c.event), 1u);
    // Training taps also store their event name as the current module. The stored name is
    // overwritten by the next training tap, so it is checked within the loop.
    if (c.training) {
      EXPECT_EQ(EventsName::CURRENT_TRAINING_MODULE, c.event);
    }
  }
  // The song-pack and skin-pack tabs send the same name.
  bm().SONG_PACK_TAB();
  bm().SKIN_PACK_TAB();
  // Gives the second event up to 60 frames to be counted. Running out of frames is not itself a
  // failure here; the check that follows decides.
  engine.stepUntil([&] { return productEvents("SKIN_PACK_TAB") == 2; }, 60, 0.01);
  EXPECT_EQ(productEvents("SKIN_PACK_TAB"), 2u);
}

TEST_F(Buttons, LoadSceneReplacesTheMenu) {
  playAsGuest();
  bm().LOAD_SCENE("Loadout");
  ui.step(2);
  EXPECT_EQ(scene(), "Loadout");
  // One scene left shows that the menu was replaced, not covered as with the info scenes.
  ASSERT_EQ(plat::SceneManager::loadedScenes().size(), 1u);
}

TEST_F(Buttons, TheEngineerBundleLoadsIntoTheHolderAndTheProMixMenuCleansItUp) {
  // The built bundle, where the start-up copy finds it.
  auto built = plat::Resources::find("StreamingAssets/Android/torvek", {""});
  ASSERT_TRUE(built) << "the build writes the first engineer's bundle";
  std::filesystem::create_directories(dir / "assets" / "Android");
  // The bundle has to be in place before the game boots, because it is the start-up copy that
  // brings it into the data folder checked below.
  std::filesystem::copy_file(*built, dir / "assets" / "Android" / "torvek");
  playAsGuest();
  ASSERT_TRUE(std::filesystem::exists(dir / "data" / "ProMixMode" / "Torvek" / "torvek"));

  plat::LogCapture cap;
  bm().LOAD_BUNDLE();  // no holder yet
  EXPECT_TRUE(cap.contains("No pro-mix stem-data holder is loaded", plat::LogLevel::Error));

  GameObject* kept = plat::SceneManager::activeScene()->create("StageSelection");
  auto& holder = kept->addComponent<SongStemDataProMix>();
  // The holder must survive the change to the pro-mix menu. Otherwise the references used at the
  // end of the test would point into a destroyed object.
  plat::GameObject::dontDestroyOnLoad(kept);
  bm().LOAD_BUNDLE();
  ASSERT_TRUE(holder.currentAssetBundleSelected);
  EXPECT_TRUE(holder.currentAssetBundleSelected->isLoaded());
  // Choosing a song is what fills the clips, so there is something to clear when the menu changes.
  ASSERT_TRUE(holder.TorvekSongSelection(0));
  EXPECT_FALSE(holder.audioClips.empty());

  // Leaving for the pro-mix menu drops the engineer's bundle and its clips.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Pro Mix Button"));
  ui.step();
  EXPECT_EQ(scene(), "ProMixMenu");
  EXPECT_FALSE(holder.currentAssetBundleSelected);
  EXPECT_TRUE(holder.audioClips.empty());
}

TEST_F(Buttons, DeleteAccountRemovesTheRecordAndTheAccountAndLeavesForTheStartScreen) {
  bootAsMember("Ada", 420);
  // Read now, since there is no current user left to ask once the account is gone.
  std::string uid = plat::services::Services::auth().currentUser()->userId;
  bm().DELETE_ACCOUNT();
  // The menu goes with the sign-out; the deletion runs on the gateway to its end.
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == "StartScreen"; }, 300, 0.01));
  EXPECT_FALSE(plat::services::Services::auth().currentUser().has_value());
  auto t = plat::services::Services::database().rootReference().child("users/" + uid).getValueAsync();
  t.wait();
  EXPECT_FALSE(t.result().exists());
  // An empty current user could also mean a mere sign-out. A refused sign-in shows that the
  // account itself no longer exists.
  auto again = plat::services::Services::auth().signInWithEmailAndPasswordAsync("ada@example.com", "correct horse battery");
  again.wait();
  EXPECT_TRUE(again.isFaulted());
}

// The main menu, "GameScene": the top banner with the five panel icons and the balance,
// the mode cards, the training sub-menu, the sliding settings container with its five
// panels, the create-account prompt and the outro that plays before a mode loads.
#include "console/app_audio.h"
#include "frame/account_prompt.h"
#include "frame/ui_build.h"
#include "modes/button_manager.h"
#include "modes/launch_game.h"
#include "modes/main_menu.h"
#include "modes/scenes.h"
#include "modes/ui_layout.h"
#include <vector>

#include "platform/animator.h"

namespace modes_scenes {

using plat::GameObject;
using plat::TextAnchor;
using namespace modes_ui;
using uibuild::kMuted;
using uibuild::kTeal;

namespace {


// Plain pointers to a finished card's parts, so that the scene builder can attach handlers and
// pass images on to the managers. A Card owns and frees nothing.
struct Card {
  GameObject* obj;
  plat::Button* button;
  plat::Image* image;
};

// The chips choose between two layouts. With chips the card is big: a 72 wide icon sits at the top
// right and the pills line the bottom. Without them the icon is 56 wide and moves to the lower
// right corner, which frees the title's line up to the margins.
Card modeCard(GameObject* parent, const std::string& name, const std::string& title, const std::string& blurb,
              const std::string& icon, float x, float y, float w, float h, float titleSize,
              const std::vector<std::string>& chips = {}) {
  // The card draws its own texts; the button's centred label stays empty.
  plat::Button& b = buttonAt(parent, name, "", x, y, w, h, "button", 30);
  GameObject* go = &b.gameObject();
  const bool big = !chips.empty();
  // A big card's title gives up 150 for the icon beside it. At a width of 586 the title ends at 36
  // + 436 = 472 and the icon starts at 586 - 36 - 72 = 478.
  label(go, "Title", "<b>" + title + "</b>", 36, 28, w - (big ? 150 : 72), titleSize + 16, titleSize);
  // 44 + titleSize is the lower edge of the title box, which starts at 28 and is titleSize + 16
  // high. For size 48 both give 92, so a change to the title's box has to be repeated here.
  label(go, "Description", blurb, 36, 44 + titleSize, w - 72, big ? 110 : h - 150, 26, TextAnchor::UpperLeft, kMuted);
  float iconSize = big ? 72 : 56;
  GameObject* ic = big ? node(go, "Icon", w - 36 - iconSize, 30, iconSize, iconSize)
                       : node(go, "Icon", w - 28 - iconSize, h - 28 - iconSize, iconSize, iconSize);
  // Not a raycast target, so that the icon does not catch clicks meant for the button under it.
  uibuild::image(ic, icon, icon == "play" ? kTeal : plat::Color::white()).raycastTarget = false;
  // Facts about the mode in small pills along the bottom.
  float cx = 36;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // The 36 leaves 18 on either side of the centred words. The size measured here must stay the
    // same as the text size used below, or the pill no longer fits.
    float tw = plat::Text::measure(chips[i], 24, true, false).x + 36;
    GameObject* chip = panelAt(go, "Fact " + std::to_string(i + 1), cx, h - 36 - 56, tw, 56, "panel_dark");
    chip->getComponent<plat::Image>()->raycastTarget = false;
    GameObject* t = uibuild::stretched(chip, "Text");
    uibuild::text(t, chips[i], 24, TextAnchor::MiddleCenter, uibuild::kText).fontStyle = plat::FontStyle::Bold;
    // Nothing wraps or shrinks the row, so pills and gaps together have to fit between the
    // margins: 514 on a 586 wide card.
    cx += tw + 14;
  }
  // The cast gives null if the button's target graphic is not an Image, so users of the image
  // field have to allow for that.
  return {go, &b, dynamic_cast<plat::Image*>(b.targetGraphic.get())};
}

GameObject* panelHeader(GameObject* panel, const std::string& title, const std::string& caption) {
  label(panel, "Header", "<b>" + title + "</b>", 48, 40, 760, 64, 44);
  GameObject* c = node(panel, "Caption", 48, 108, 760, 34);
  uibuild::caption(c, caption, 22);
  return c;
}

}  // namespace

// Builds a state machine that rests in Idle until a trigger arrives. Both transitions leave from
// any state, so Reset can also cut a running FadeOut short. Triggers are matched by name, so
// whoever fires them must use these exact strings.
std::shared_ptr<const plat::AnimatorController> outroController() {
  using plat::AnimKey;
  using plat::AnimProperty;
  // The clip makes the cover appear, not vanish: alpha climbs from 0 to 1 in 0.45 s while the logo
  // grows from 0.7 to full size over the whole 0.6 s. The Logo path has to match the child's name
  // in buildOutro.
  plat::AnimationClip fadeOut{"FadeOut", 0.6f, false,
                              {{"", AnimProperty::Alpha, {{0, 0}, {0.45f, 1, plat::Ease::OutCubic}}},
                               {"Logo", AnimProperty::ScaleXY, {{0, 0.7f}, {0.6f, 1, plat::Ease::OutBack}}}}};
  // Both keys hold alpha at 0, so Reset clears the cover almost at once. The logo's scale needs no
  // key here, as FadeOut starts it from 0.7 again.
  plat::AnimationClip reset{"Reset", 0.01f, false, {{"", AnimProperty::Alpha, {{0, 0}, {0.01f, 0}}}}};
  return plat::AnimatorController::Builder()
      .parameterTrigger("FadeOut")
      .parameterTrigger("Reset")
      .state("Idle", {})
      .state("FadeOut", fadeOut)
      .state("Reset", reset)
      .entry("Idle")
      .anyState("FadeOut")
      .whenTrigger("FadeOut")
      .anyState("Reset")
      .whenTrigger("Reset")
      .build();
}

// Makes two full-size sheets in the background colour and the component that drives them. The
// backdrop starts switched off, while the outro stays active but transparent, ready for its
// animator to be triggered.
void buildOutro(GameObject* root, GameObject* managers, const std::string& wordmark) {
  GameObject* backdrop = uibuild::stretched(root, "Backdrop");
  uibuild::image(backdrop, "white", uibuild::kBackground).raycastTarget = false;
  backdrop->setActive(false);
  GameObject* outro = uibuild::stretched(root, "Outro");
  outro->addComponent<plat::CanvasGroup>().alpha = 0;
  // The outro lies over the menu the whole time, though unseen. As a raycast target it would
  // swallow the clicks meant for the buttons.
  uibuild::image(outro, "white", uibuild::kBackground).raycastTarget = false;
  GameObject* logo = uibuild::placed(outro, "Logo", {0.5f, 0.5f}, {0, 0}, {1200, 200});
  uibuild::text(logo, wordmark, 120);
  auto& outroAnim = outro->addComponent<plat::Animator>();
  outroAnim.controller = outroController();
  auto& outroCtl = GameObject::create("GameOutroTransition", managers)->addComponent<GameOutroTransition>();
  outroCtl.transition = &outroAnim;
  outroCtl.backdrop = backdrop;
  outroCtl.animationObject = outro;
}

void buildGameScene(plat::Scene&) {
  GameObject* root = uibuild::canvas("Main Canvas");
  GameObject* bg = uibuild::stretched(root, "Background");
  uibuild::image(bg, "main_bg");

  // ------------------------------------------------------------------ managers
  GameObject* managers = GameObject::create("Managers", root);
  // The managers are made first because the click handlers below are bound to these references.
  // UIManager's fields are then filled step by step as the widgets are created.
  auto& buttons = GameObject::create("ButtonManager", managers)->addComponent<ButtonManager>();
  auto& launcher = GameObject::create("LaunchGame", managers)->addComponent<LaunchGame>();
  auto& ui = GameObject::create("UIManager", managers)->addComponent<UIManager>();
  auto& grey = GameObject::create("GreyButtons", managers)->addComponent<GreyButtons>();
  // The menu music: the full-mix loops of the preinstalled pack.
  GameObject::create("GameSceneAudioLoop", managers)->addComponentWith<GameSceneAudioLoop>([](GameSceneAudioLoop& l) {
    l.TrackNames = {"ConcreteLullaby", "CopperSwitchback", "MidnightTransit", "PaperSatellites"};
  });

  // ------------------------------------------------------------------ banner
  auto& bannerImg = topBanner(root, UIManager::kClosedStoreBannerColor);
  GameObject* banner = &bannerImg.gameObject();
  ui.topBanner = &bannerImg;

  plat::Button& back = returnIcon(banner);
  auto& home = back.gameObject().addComponent<GoHome>();
  home.returnIcon = &back.gameObject();
  onClick<GoHome>(back, &home, [](GoHome& h) { h.GoHomeNow(); });
  ui.returnIcon = &back.gameObject();

  label(banner, "Title", "<b>VELMORA</b>", 130, 25, 360, 80, 56);

  quavelBalance(banner, 520);

  // One row per banner icon, with pointers to two UIManager members: the field that receives the
  // icon's image and the method that its click runs. One loop can then build and wire them all.
  struct Icon {
    const char* name;
    const char* label;
    plat::Ref<plat::Image> UIManager::*image;
    void (UIManager::*toggle)();
  };
  const Icon icons[] = {
      {"Account Icon", "Account", &UIManager::myAccountIcon, &UIManager::EnableAccountMenu},
      {"Info Icon", "Info", &UIManager::infoIcon, &UIManager::EnableInfoMenu},
      {"Store Icon", "Store", &UIManager::storeIcon, &UIManager::EnableStoreMenu},
      {"Notification Icon", "Inbox", &UIManager::notifIcon, &UIManager::EnableNotifMenu},
      {"Stats Icon", "Stats", &UIManager::statIcon, &UIManager::EnableStatMenu},
  };
  // Lets the row end 40 from the right edge. Five icons of 170 and four gaps of 16 give a start of
  // 966, and the last icon runs from 966 + 4 * 186 = 1710 to 1880. Another icon changes both
  // counts.
  float ix = 1920 - 40 - 5 * 170 - 4 * 16;
  for (const Icon& ic : icons) {
    plat::Button& b = buttonAt(banner, ic.name, ic.label, ix, 25, 170, 80, "button_accent", 28);
    ui.*ic.image = dynamic_cast<plat::Image*>(b.targetGraphic.get());
    // Copied so that the handler can capture the method pointer by value. It runs after this
    // function has returned, when a reference into the local icons table would dangle.
    auto fn = ic.toggle;
    onClick<UIManager>(b, &ui, [fn](UIManager& m) { (m.*fn)(); });
    ix += 186;
  }
  ui.activeIconColor = plat::Color::white();
  ui.inactiveIconColor = {0.42f, 0.46f, 0.50f, 1};
  // All icons start in the inactive colour because every panel is switched off further down. The
  // null check covers a button whose graphic was not an Image.
  for (auto img : {ui.myAccountIcon, ui.infoIcon, ui.storeIcon, ui.notifIcon, ui.statIcon})
    if (img) img->color = ui.inactiveIconColor;

  // ------------------------------------------------------------------ mode cards
  GameObject* modes = node(root, "Modes", 40, kBannerHeight + 40, 1840, 870);
  // The upper row has three cards of 586 at steps of 627, the lower one four of 430 at steps of
  // 470. Both end at 1840, the width of the modes node.
  Card training = modeCard(modes, "Training Button", "Mix Training",
                           "Learn one effect at a time, from the faders to the full console, tier by tier.",
                           "star", 0, 0, 586, 430, 48, {"4 tiers", "6 modules", "Unlocks"});
  Card endless = modeCard(modes, "Endless Button", "Endless",
                          "Match mix after mix against a five-minute clock. Every right answer buys time.",
                          "play", 627, 0, 586, 430, 48, {"5:00", "3 lives", "Harder every 3"});
  Card horizontal = modeCard(modes, "Horizontal Button", "Fader Game",
                             "Set the levels right three times before three misses. Faders only.", "play",
                             1254, 0, 586, 430, 48, {"Best of 5", "3 lives", "Faders"});
  Card freeMix = modeCard(modes, "Free Mix Button", "Free Mix", "Every effect, no clock, three lives.", "play", 0,
                          470, 430, 250, 40);
  Card zid = modeCard(modes, "Multiplayer Button", "Zid I' Zereru", "Mix against another player.", "arrow", 470,
                      470, 430, 250, 40);
  Card diziz = modeCard(modes, "Diziz Oded Button", "Diziz Oded", "Match your opponent's mix.", "chevron", 940, 470,
                        430, 250, 40);
  Card loadout = modeCard(modes, "Loadout Button", "Loadout", "Pick a tier for each effect.", "gear", 1410, 470,
                          430, 250, 40);
  label(modes, "Hint", "The two versus modes are played with an account.", 0, 760, 1840, 60, 26,
        TextAnchor::MiddleCenter, kMuted);

  onClick<LaunchGame>(*endless.button, &launcher, [](LaunchGame& l) { l.Endless(); });
  onClick<LaunchGame>(*horizontal.button, &launcher, [](LaunchGame& l) { l.Horizontal(); });
  onClick<LaunchGame>(*freeMix.button, &launcher, [](LaunchGame& l) { l.FreeMixEndless(); });
  onClick<LaunchGame>(*zid.button, &launcher, [](LaunchGame& l) { l.Multiplayer(); });
  onClick<LaunchGame>(*diziz.button, &launcher, [](LaunchGame& l) { l.DizizOded(); });
  onClick<ButtonManager>(*loadout.button, &buttons, [](ButtonManager& m) { m.LOAD_SCENE(ModeScenes::Loadout); });
  // GreyButtons receives the images of the two versus cards. Despite its name, endlessButtonImage
  // holds the Diziz Oded card and not the Endless one.
  grey.multiplayerButton = zid.image;
  grey.endlessButtonImage = diziz.image;

  // The training sub-menu opens over the training card.
  GameObject* sub = panelAt(modes, "Ear Training Sub Menu", 0, 0, 586, 430, "panel_dark");
  label(sub, "Title", "<b>Mix Training</b>", 36, 24, 500, 60, 40);
  plat::Button& basic = buttonAt(sub, "Basic Training Button", "Basic Training", 36, 104, 514, 96, "button_accent", 34);
  plat::Button& proMix = buttonAt(sub, "Pro Mix Button", "Pro Mix", 36, 216, 514, 96, "button", 34);
  plat::Button& subBack = buttonAt(sub, "Back Button", "Back", 36, 328, 514, 72, "button", 28);
  sub->setActive(false);
  // The toggle sits on the training card, so it stays on an active object while the sub-menu is
  // switched off.
  auto& subToggle = training.obj->addComponent<OpenEarTrainingSubMenu>();
  subToggle.earTrainingSubMenu = sub;
  // The card and the Back button are bound to the same method, so it has to work in both
  // directions.
  onClick<OpenEarTrainingSubMenu>(*training.button, &subToggle, [](OpenEarTrainingSubMenu& s) { s.OpenCloseSubMenu(); });
  onClick<ButtonManager>(*training.button, &buttons, [](ButtonManager& m) { m.MIX_TRAINING_SUB_MENU_OPENED(); });
  onClick<OpenEarTrainingSubMenu>(subBack, &subToggle, [](OpenEarTrainingSubMenu& s) { s.OpenCloseSubMenu(); });
  // Each choice gets two handlers, first one on ButtonManager and then one on the launcher. Keep
  // the pairs together when adding a choice.
  onClick<ButtonManager>(basic, &buttons, [](ButtonManager& m) { m.BASIC_TRAINING_MODE(); });
  onClick<LaunchGame>(basic, &launcher, [](LaunchGame& l) { l.Training(); });
  onClick<ButtonManager>(proMix, &buttons, [](ButtonManager& m) { m.PRO_MIXMODE(); });
  onClick<LaunchGame>(proMix, &launcher, [](LaunchGame& l) { l.ProMixMenu(); });

  // ------------------------------------------------------------------ settings container
  // The container dims the menu below the banner and holds the panels' box on the right.
  GameObject* container = node(root, "Settings Container", 0, kBannerHeight, 1920, 1080 - kBannerHeight);
  uibuild::image(container, "white", plat::Color(0.03f, 0.04f, 0.05f, 0.62f));
  container->addComponent<plat::CanvasGroup>();
  ui.settingsContainer = container;
  // The box ends at 1880, in line with the last banner icon. The five panels are each stretched
  // over all of it, so two active at once would overlap.
  GameObject* box = panelAt(container, "Box", 1000, 20, 880, 900);

  GameObject* account = uibuild::stretched(box, "Account Menu");
  panelHeader(account, "Account", "SIGNED IN AS");
  label(account, "Name Caption", "Name", 48, 170, 200, 50, 28, TextAnchor::MiddleLeft, kMuted);
  ui.userName = &label(account, "User Name", "", 250, 170, 580, 50, 30);
  label(account, "Email Caption", "E-mail", 48, 240, 200, 50, 28, TextAnchor::MiddleLeft, kMuted);
  ui.emailAddress = &label(account, "Email Address", "", 250, 240, 580, 50, 30);
  plat::Button& manage = buttonAt(account, "Manage Account Button", "Manage account", 48, 650, 360, 90, "button", 32);
  // Account and pack store use the additive loader, the tutorials LOAD_SCENE. The scene names
  // written out as strings are not checked by the compiler, so a renamed scene has to be changed
  // here by hand.
  onClick<ButtonManager>(manage, &buttons, [](ButtonManager& m) { m.LOAD_ADDITIVE_SCENE("AccountInfo"); });
  plat::Button& signOut = buttonAt(account, "Sign Out Button", "Sign Out", 48, 760, 360, 90, "button", 32);
  onClick<UIManager>(signOut, &ui, [](UIManager& m) { m.SignOutUser(); });
  ui.accountMenu = account;

  GameObject* info = uibuild::stretched(box, "Info Menu");
  panelHeader(info, "How to play", "MATCH THE MIX");
  label(info, "Body",
        "Every round plays a hidden reference mix of a song. Set the faders and the effects of your console "
        "until your mix sounds the same, switching between My Mix and Reference to compare, then submit. "
        "The closer you get, the more Quavels you earn.",
        48, 170, 784, 300, 28, TextAnchor::UpperLeft);
  plat::Button& firstTut = buttonAt(info, "First Tutorial Button", "Replay the first mix", 48, 660, 380, 90);
  onClick<ButtonManager>(firstTut, &buttons, [](ButtonManager& m) { m.LOAD_SCENE("HorizontalTutorial"); });
  plat::Button& reverbTut = buttonAt(info, "Reverb Tutorial Button", "Reverb walkthrough", 452, 660, 380, 90);
  onClick<ButtonManager>(reverbTut, &buttons, [](ButtonManager& m) { m.LOAD_SCENE("ReverbTier1Tutorial"); });
  ui.infoMenu = info;

  GameObject* store = uibuild::stretched(box, "Store Menu");
  panelHeader(store, "Upgrades", "SPEND YOUR QUAVELS");
  label(store, "Body", "Higher effect tiers add finer steps to your knobs and bigger bonuses to every right answer.",
        48, 170, 784, 120, 28, TextAnchor::UpperLeft);
  plat::Button& packs = buttonAt(store, "Pack Store Button", "Song and skin packs", 48, 760, 420, 90, "button_accent");
  onClick<ButtonManager>(packs, &buttons, [](ButtonManager& m) { m.LOAD_ADDITIVE_SCENE("StoreInfo"); });
  ui.storeMenu = store;

  GameObject* notif = uibuild::stretched(box, "Notification Menu");
  panelHeader(notif, "Inbox", "MESSAGES");
  GameObject* list = node(notif, "Notifications", 48, 170, 784, 560);
  label(list, "Empty", "No messages yet.", 0, 0, 784, 60, 28, TextAnchor::MiddleLeft, kMuted);
  ui.notifMenu = notif;

  GameObject* stats = uibuild::stretched(box, "Stats Menu");
  panelHeader(stats, "Your stats", "ACCURACY BY EFFECT");
  GameObject* getter = node(stats, "StatsGetter", 48, 170, 784, 560);
  label(getter, "Empty", "Play a few games to see your stats here.", 0, 0, 784, 60, 28, TextAnchor::MiddleLeft,
        kMuted);
  // Open, the stats hide the banner with its icons: the panel closes itself.
  plat::Button& closeStats = buttonAt(stats, "Close Button", "Close", 48, 760, 360, 90, "button", 32);
  // This is the method the Stats icon runs too, so it has to close the panel when it is already
  // open.
  onClick<UIManager>(closeStats, &ui, [](UIManager& m) { m.EnableStatMenu(); });
  ui.statMenu = stats;
  ui.StatsGetter = getter;
  // The panels are children of the container, so showing one takes two steps: the panel and the
  // container must both be active.
  for (GameObject* p : {account, info, store, notif, stats}) p->setActive(false);
  container->setActive(false);

  // ------------------------------------------------------------------ outro and prompt
  // The backdrop keeps the screen covered should the next scene take longer than the
  // outro to appear; the outro shows it.
  buildOutro(root, managers, "<b>VELMORA</b>");

  // A full-size layer left empty here and handed to UIManager for popups. The prompt template is
  // built under the root, not under this layer.
  GameObject* overlay = uibuild::stretched(root, "Popup Overlay");
  ui.popupOverlayTransform = overlay;
  ui.createAccountPromptPrefab = buildCreateAccountPromptTemplate(root);
}

}  // namespace modes_scenes

// The scenes of the training curriculum: the menu "TrainingMenu" (four tier rows of six
// hexagonal module buttons and a tier-test record, the unlock pop-ups, the store overlay,
// the intro that uncovers the menu and the outro before a game), and the two game scenes
// "TrainingModuleGame" and "TrainingTestGame", each the console screen around its manager.
#include <array>
#include <string>

#include "console/round_screen.h"
#include "console/upgrades.h"
#include "frame/analytics.h"
#include "frame/records.h"
#include "frame/state.h"
#include "frame/tween_kit.h"
#include "frame/ui_build.h"
#include "modes/button_manager.h"
#include "modes/launch_game.h"
#include "modes/main_menu.h"
#include "modes/scenes.h"
#include "modes/training_games.h"
#include "modes/training_menu.h"
#include "modes/training_scenes.h"
#include "modes/training_sprites.h"
#include "modes/ui_layout.h"
#include "platform/animator.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace modes_scenes {

using plat::GameObject;
using plat::TextAnchor;
using namespace modes_ui;
using uibuild::kMuted;
using uibuild::kTeal;

namespace {

// Layout in canvas units. A row is 204 high and starts every 218, which leaves a gap of 14, so
// four rows take 218 * 3 + 204 = 858 and end at 160 + 858 = 1018, just above the status line at
// 1030. Across a row, six columns of 216 from 270 end at 1566, and the divider and the tier test
// are placed from that edge. Changing a size or a step here means checking those sums against the
// row width of 1840.
constexpr float kRowTop = 160;
constexpr float kRowHeight = 204;
constexpr float kRowStep = 218;
constexpr float kHexSize = 184;
constexpr float kColumn = 216;
constexpr float kFirstColumn = 270;

struct ModuleLook {
  const char* name;   // the object's name
  const char* label;  // shown in the hexagon
  const char* icon;
};
// The position in this table is the module index used throughout: the column in a row, the case in
// tapModule and the "module" value that moduleTitle looks up. Reordering the entries without the
// others would put a wrong icon, title or analytics event on a module.
constexpr std::array<ModuleLook, 6> kModuleLooks = {{{"Volume Module", "VOLUME", "training_icon_volume"},
                                                     {"Pan Module", "PAN", "training_icon_pan"},
                                                     {"Reverb Module", "REVERB", "training_icon_reverb"},
                                                     {"Delay Module", "DELAY", "training_icon_delay"},
                                                     {"EQ Module", "EQ", "training_icon_eq"},
                                                     {"Full Module", "FULL MIX", "training_icon_full"}}};

// The analytics tap of each module's button, as the menu's buttons send it.
void tapModule(int m) {
  _FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get();
  if (!a) return;
  // The cases follow the order of kModuleLooks, with index 5, the full mix, falling to the
  // default. When there is no analytics instance the tap is dropped and the launch goes on
  // regardless.
  switch (m) {
    case 0: a->FADER_TRAINING(); break;
    case 1: a->PAN_TRAINING(); break;
    case 2: a->REVERB_TRAINING(); break;
    case 3: a->DELAY_TRAINING(); break;
    case 4: a->EQ_TRAINING(); break;
    default: a->FULL_TRAINING(); break;
  }
}

plat::Text& bold(plat::Text& t) {
  t.fontStyle = plat::FontStyle::Bold;
  return t;
}

// Shows the dimming behind the unlock pop-ups while any is open.
class PopupShade : public plat::Component {
 public:
  plat::Ref<GameObject> area, shade;

 protected:
  void update() override {
    GameObject* a = area.get();
    GameObject* s = shade.get();
    if (!a || !s) return;
    // The state is worked out afresh from the children on each update, so nothing has to report a
    // pop-up opening or closing. A child already marked destroyed may still be listed under the
    // area, and it must not hold the shade up.
    bool any = false;
    for (std::size_t i = 0; i < a->childCount(); ++i)
      if (GameObject* c = a->child(i); c && c->activeSelf() && !c->destroyed()) any = true;
    // The shade is switched just when the answer changes, not on every update.
    if (s->activeSelf() != any) s->setActive(any);
  }
};

// The intro cover: it stands until "Start", then fades while its title grows away.
std::shared_ptr<const plat::AnimatorController> introController() {
  using plat::AnimProperty;
  // The empty path animates the object that carries the animator, here the alpha of the cover's
  // CanvasGroup, and "Title" finds the child of that name, so renaming that child would stop its
  // growth. The clip lasts 0.5 s, which fits inside the 0.55 s that TrainingTransition waits
  // before it hides the cover.
  plat::AnimationClip open{"Open", 0.5f, false,
                           {{"", AnimProperty::Alpha, {{0, 1}, {0.5f, 0, plat::Ease::InQuad}}},
                            {"Title", AnimProperty::ScaleXY, {{0, 1}, {0.5f, 1.15f, plat::Ease::OutCubic}}}}};
  // "Covered" is the entry state and has an empty clip, so the cover keeps full opacity until the
  // "Start" trigger moves it to "Open".
  return plat::AnimatorController::Builder()
      .parameterTrigger("Start")
      .state("Covered", {})
      .state("Open", open)
      .entry("Covered")
      .anyState("Open")
      .whenTrigger("Start")
      .build();
}

// Builds one hexagon from back to front: outer hex, inner hex, levels outline, icon, name and rank
// badge. It then gives TrainingModuleButton the parts whose look changes later, so the menu can
// restyle the button without searching for children by name.
TrainingModuleButton& moduleButton(GameObject* row, int t, int m) {
  const ModuleLook& look = kModuleLooks[static_cast<std::size_t>(m)];
  // The hexagon is centred in its column, with (216 - 184) / 2 = 16 on either side. Module 2, for
  // example, starts at 270 + 432 + 16 = 718.
  const float x = kFirstColumn + kColumn * static_cast<float>(m) + (kColumn - kHexSize) / 2;
  // The top offset is (204 - 184) / 2 - 4 = 6. The lift of 4 makes room for the rank badge, which
  // hangs 8 below the hexagon: it ends at 6 + 148 + 44 = 198, still inside the row's 204.
  GameObject* go = node(row, look.name, x, (kRowHeight - kHexSize) / 2 - 4, kHexSize, kHexSize);
  auto& reg = plat::SpriteRegistry::instance();

  GameObject* outer = uibuild::stretched(go, "Outer Hex");
  plat::Image& outerImg = uibuild::image(outer, "training_hex_outer");
  GameObject* inner = uibuild::stretched(go, "Inner Hex");
  plat::Image& innerImg = uibuild::image(inner, "training_hex_inner");
  // The inner hex, outline, icon and badge images give up raycasts, which leaves the outer hex,
  // the button's target graphic, as the image that receives the press.
  innerImg.raycastTarget = false;
  GameObject* outline = uibuild::stretched(go, "Levels Outline");
  plat::Image& outlineImg = uibuild::image(outline, "training_hex_outline");
  // A radial fill shows the outline as a fraction of the full turn, so progress within a rank is a
  // single number, fillAmount. It starts at 0, an empty outline.
  outlineImg.type = plat::Image::Type::Filled;
  outlineImg.fillMethod = plat::Image::FillMethod::Radial360;
  outlineImg.fillOrigin = 2;
  outlineImg.fillClockwise = true;
  outlineImg.fillAmount = 0;
  outlineImg.raycastTarget = false;

  GameObject* iconObj = node(go, "Icon", (kHexSize - 62) / 2, 34, 62, 62);
  plat::Image& iconImg = uibuild::image(iconObj, "training_lock");
  iconImg.preserveAspect = true;
  iconImg.raycastTarget = false;
  plat::Text& name = label(go, "Name", look.label, 20, 100, kHexSize - 40, 30, 20, TextAnchor::MiddleCenter);
  bold(name);

  GameObject* badge = node(go, "Rank Indicator", (kHexSize - 44) / 2, kHexSize - 36, 44, 44);
  uibuild::image(badge, "training_badge").raycastTarget = false;
  plat::Text& rank = label(badge, "Text", "1", 0, 0, 44, 44, 22, TextAnchor::MiddleCenter, uibuild::kBackground);
  bold(rank);

  auto& button = go->addComponent<plat::Button>();
  button.targetGraphic = &outerImg;
  auto& b = go->addComponent<TrainingModuleButton>();
  b.icon = &iconImg;
  b.lockSprite = reg.get("training_lock");
  b.unlockSprite = reg.get(look.icon);
  b.levelsOutlineMask = &outlineImg;
  b.outerHexImage = &outerImg;
  b.innerHexImage = &innerImg;
  b.outerHexMasteredSprite = reg.get("training_hex_outer_mastered");
  b.innerHexMasteredSprite = reg.get("training_hex_inner_mastered");
  b.rankIndicator = badge;
  b.rankIndicatorText = &rank;
  b.button = &button;
  // StartLevel may refuse the press, so the tap is reported only when this very press turned
  // pending from false to true. A second press during the outro finds before already true and
  // sends nothing, and a refused press leaves pending false. The index m is captured by value, so
  // each button reports its own module after the building loop has moved on.
  onClick<TrainingModuleButton>(button, &b, [m](TrainingModuleButton& self) {
    const bool before = TrainingLaunch::pending();
    self.StartLevel();
    if (!before && TrainingLaunch::pending()) tapModule(m);
  });
  (void)t;
  return b;
}

TrainingTestButton& testButton(GameObject* row, int t) {
  // The test starts 40 past the last module column, at 1566 + 40 = 1606, and its 204 width ends at
  // 1810 in a row of 1840. The divider stands between the two at 1584.
  const float x = kFirstColumn + kColumn * 6 + 40;
  GameObject* go = node(row, "Tier Test", x, 0, kRowHeight, kRowHeight);
  auto& reg = plat::SpriteRegistry::instance();
  GameObject* iconObj = node(go, "Icon", (kRowHeight - 140) / 2, 10, 140, 140);
  plat::Image& iconImg = uibuild::image(iconObj, "training_record_locked");
  label(go, "Name", "<b>TIER " + std::to_string(t + 1) + " TEST</b>", 0, 156, kRowHeight, 36, 21,
        TextAnchor::MiddleCenter);
  auto& button = go->addComponent<plat::Button>();
  button.targetGraphic = &iconImg;
  auto& b = go->addComponent<TrainingTestButton>();
  b.icon = &iconImg;
  b.recordLockedSprite = reg.get("training_record_locked");
  b.recordUnlockedSprite = reg.get("training_record_unlocked");
  b.recordCompleteSprite = reg.get("training_record_complete");
  b.button = &button;
  // Same check as on the module buttons: TEST_TRAINING is sent only when this press claimed the
  // launch, not when it was refused or came during another outro.
  onClick<TrainingTestButton>(button, &b, [](TrainingTestButton& self) {
    const bool before = TrainingLaunch::pending();
    self.StartTest();
    if (!before && TrainingLaunch::pending())
      if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) a->TEST_TRAINING();
  });
  return b;
}

// Builds the pattern for the unlock pop-ups and hands it to the manager. It stays inactive and
// sits under the managers object, outside the pop-up area, so it takes no slot in the layout there
// and PopupShade does not count it as an open pop-up.
void unlockPopupTemplate(GameObject* parent, TrainingMenuManager& manager) {
  GameObject* tmpl = panelAt(parent, "Unlocked Effect Popup", 0, 0, 820, 176, "panel");
  // The teal panel fills the whole template and the face covers all but a margin of 3 on each side
  // (820 - 814 = 6, 176 - 170 = 6), which leaves a thin teal border.
  GameObject* rim = uibuild::stretched(tmpl, "Accent");
  uibuild::slicedImage(rim, "panel", kTeal).raycastTarget = false;
  plat::rectTransformOf(*rim).sizeDelta = {0, 0};
  GameObject* face = panelAt(tmpl, "Face", 3, 3, 814, 170, "panel");
  face->getComponent<plat::Image>()->raycastTarget = false;
  uibuild::image(node(tmpl, "Icon", 34, 48, 80, 80), "star").raycastTarget = false;
  GameObject* cap = node(tmpl, "Caption", 140, 28, 440, 30);
  uibuild::caption(cap, "NEW EFFECT TIER", 20).color = kTeal;
  plat::Text& text = label(tmpl, "Description", "", 140, 62, 440, 86, 30, TextAnchor::UpperLeft);
  bold(text);
  // Wrapping keeps a long description within its 440 width, which ends at 580, short of the
  // Continue button at 600.
  text.horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
  plat::Button& cont = buttonAt(tmpl, "Continue Button", "Continue", 600, 46, 190, 84, "button_accent", 28);
  auto& popup = tmpl->addComponent<UnlockedEffectPopup>();
  popup.effectDescriptionText = &text;
  onClick<UnlockedEffectPopup>(cont, &popup, [](UnlockedEffectPopup& p) { p.ContinuePressed(); });
  tmpl->setActive(false);
  manager.unlockedEffectPopupPrefab = tmpl;
}

}  // namespace

void buildTrainingMenu(plat::Scene&) {
  // Runs ahead of the button builders, which look up their training sprites by name while the
  // scene is being built.
  TrainingSprites::Install();
  // Objects under this canvas draw in the order they are created, so the order of the blocks below
  // is also the stacking: curriculum, pop-up shade and pop-ups, store overlay, outro, and the
  // intro cover on top.
  GameObject* root = uibuild::canvas("Main Canvas");
  uibuild::image(uibuild::stretched(root, "Background"), "main_bg");

  GameObject* managers = GameObject::create("Managers", root);
  // Created before the widgets because the code below fills its button lists and references as it
  // goes.
  auto& manager = GameObject::create("TrainingMenuManager", managers)->addComponent<TrainingMenuManager>();
  GameObject::create("LeanTweenTransitions", managers)->addComponent<LeanTweenTransitions>();

  // ------------------------------------------------------------------ banner
  GameObject* banner = &topBanner(root, UIManager::kClosedStoreBannerColor).gameObject();
  plat::Button& back = returnIcon(banner);
  auto& home = back.gameObject().addComponent<BackToDifficultySelect>();
  onClick<BackToDifficultySelect>(back, &home, [](BackToDifficultySelect& h) {
    // Leaving while a game is on its way would race its load.
    if (!TrainingLaunch::pending()) h.GoToDifficultySelect();
  });
  label(banner, "Title", "<b>Mix Training</b>", 130, 25, 460, 80, 52);

  quavelBalance(banner, 620);

  plat::Button& store = buttonAt(banner, "Store Button", "Store", 1920 - 40 - 220, 25, 220, 80, "button_accent", 30);
  auto& buttons = GameObject::create("ButtonManager", managers)->addComponent<ButtonManager>();
  // Follows the same rule as the return icon: while a launch is pending the store does not open
  // over the outro.
  onClick<ButtonManager>(store, &buttons, [](ButtonManager& b) {
    if (!TrainingLaunch::pending()) b.LOAD_ADDITIVE_SCENE("StoreInfo");
  });

  // ------------------------------------------------------------------ curriculum
  GameObject* curriculum = node(root, "Curriculum", 40, kRowTop, 1840, kRowStep * 3 + kRowHeight);
  for (int t = 0; t < TrainingMenuManager::kTiers; ++t) {
    GameObject* row = panelAt(curriculum, "Tier " + std::to_string(t + 1), 0, kRowStep * static_cast<float>(t), 1840,
                              kRowHeight, "panel");
    row->getComponent<plat::Image>()->raycastTarget = false;
    label(row, "Tier Label", "<b>TIER " + std::to_string(t + 1) + "</b>", 36, 54, 220, 56, 40);
    GameObject* cap = node(row, "Tier Caption", 36, 112, 220, 30);
    // The rank count is read from the progress table, so the caption follows that table. The table
    // needs an entry for each of the kTiers rows.
    uibuild::caption(cap, std::to_string(TrainingProgressData::kRanksPerTier[t]) + " RANKS A MODULE", 19);
    // Rows outside and modules inside give the index t * 6 + m that the manager expects: tier
    // index 2, module index 3 lands at 15. Swapping the loops or skipping a button would shift the
    // modules that follow.
    for (int m = 0; m < TrainingMenuManager::kModules; ++m)
      manager.trainingModuleButtons.push_back(&moduleButton(row, t, m).gameObject());
    GameObject* divider = node(row, "Divider", kFirstColumn + kColumn * 6 + 18, 24, 2, kRowHeight - 48);
    uibuild::image(divider, "white", uibuild::kPanel).raycastTarget = false;
    manager.testButtons.push_back(&testButton(row, t).gameObject());
  }
  GameObject* status = node(root, "Status Text", 40, 1030, 1840, 40);
  manager.statusText = &uibuild::text(status, "", 24, TextAnchor::MiddleCenter, kMuted);

  // ------------------------------------------------------------------ unlock pop-ups
  GameObject* shade = uibuild::stretched(root, "Popup Shade");
  uibuild::image(shade, "white", plat::Color(0.03f, 0.04f, 0.05f, 0.72f));
  shade->setActive(false);
  // The area is as wide as a pop-up and centred on the 1920 canvas. Its height of 860 holds four
  // pop-ups, 4 * 176 + 3 * 18 = 758; a fifth would need 952 and run past both ends of the centred
  // column.
  GameObject* area = node(root, "Unlocked Popups", (1920 - 820) / 2, 120, 820, 860);
  area->addComponentWith<plat::VerticalLayoutGroup>([](plat::VerticalLayoutGroup& l) {
    l.spacing = 18;
    l.childAlignment = TextAnchor::MiddleCenter;
    // With control and expansion off, the layout group places the pop-ups but leaves each at its
    // own 820 by 176.
    l.childControlWidth = false;
    l.childControlHeight = false;
    l.childForceExpandWidth = false;
    l.childForceExpandHeight = false;
  });
  manager.unlockedEffectPopupArea = area;
  unlockPopupTemplate(managers, manager);
  // PopupShade lives on the managers object rather than on the shade, which it switches off
  // itself.
  managers->addComponentWith<PopupShade>([&](PopupShade& s) {
    s.area = area;
    s.shade = shade;
  });

  // ------------------------------------------------------------------ store overlay
  GameObject* tutorial = uibuild::stretched(root, "Training Tutorial");
  auto& overlay = tutorial->addComponent<TrainingMenu>();
  // The dimming starts below the banner, so the store button that the overlay points at stays
  // uncovered.
  GameObject* dim = node(tutorial, "Background", 0, kBannerHeight, 1920, 1080 - kBannerHeight);
  uibuild::image(dim, "white", plat::Color(0.03f, 0.04f, 0.05f, 0.78f));
  // The right edge is 1880, in line with that of the store button above. The box is 300 high and
  // ends 20 above the skip button.
  GameObject* box = panelAt(tutorial, "Message Box", 1920 - 40 - 760, kBannerHeight + 30, 760, 300, "panel");
  box->setTag("MessageBox");
  label(box, "Title", "<b>Time for an upgrade</b>", 40, 30, 680, 50, 34);
  plat::Text& msg = label(box, "Text",
                          "You have enough Quavels to unlock higher effect tiers. The store sells upgrades for "
                          "every effect you train here.",
                          40, 90, 680, 110, 26, TextAnchor::UpperLeft, kMuted);
  msg.horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
  plat::Button& showMe = buttonAt(box, "Show Me Button", "Show me", 40, 200, 300, 76, "button_accent", 28);
  onClick<TrainingMenu>(showMe, &overlay, [](TrainingMenu& o) { o.GESTURE_SPAWN(); });
  plat::Button& skip = buttonAt(tutorial, "Skip Button", "Got it", 1920 - 40 - 300, kBannerHeight + 350, 300, 76,
                                "button", 28);
  onClick<TrainingMenu>(skip, &overlay, [](TrainingMenu& o) { o.SKIP_BUTTON(); });
  // The pointer ring is kept inactive under the managers object until the overlay uses it.
  GameObject* gesture = node(managers, "Hold Gesture", 0, 0, 150, 150);
  uibuild::image(gesture, "training_pointer_ring").raycastTarget = false;
  gesture->setActive(false);
  {
    auto& r = plat::rectTransformOf(*gesture);
    // With anchors and pivot all at the middle, a position given to the ring is that of its
    // centre, measured from the centre of its parent.
    r.anchorMin = r.anchorMax = r.pivot = {0.5f, 0.5f};
  }
  overlay.background = dim;
  overlay.skipButton = &skip.gameObject();
  overlay.hold_gesture = gesture;
  overlay.storeButton = &store.gameObject();

  // ------------------------------------------------------------------ outro
  buildOutro(root, managers, "<b>VELMORA</b>");

  // ------------------------------------------------------------------ intro
  GameObject* introBackdrop = uibuild::stretched(root, "Intro Backdrop");
  uibuild::image(introBackdrop, "white", uibuild::kBackground);
  GameObject* cover = uibuild::stretched(root, "Intro Cover");
  // The group's alpha is what the "Open" clip animates, so the cover and its title fade as one.
  cover->addComponent<plat::CanvasGroup>();
  uibuild::image(cover, "white", uibuild::kBackground).raycastTarget = false;
  GameObject* coverTitle = uibuild::placed(cover, "Title", {0.5f, 0.5f}, {0, 0}, {1200, 160});
  uibuild::text(coverTitle, "<b>MIX TRAINING</b>", 96);
  auto& coverAnim = cover->addComponent<plat::Animator>();
  coverAnim.controller = introController();
  auto& intro = GameObject::create("TrainingTransition", managers)->addComponent<TrainingTransition>();
  intro.transition = &coverAnim;
  intro.backdrop = introBackdrop;
  intro.animationObject = cover;
}

namespace {

// Heading of the module game, taken from the level chosen in the menu. Tier index 1 with module
// index 2 gives "TIER 2 · REVERB". If either key is missing or the module is outside 0..5, it
// falls back to "TRAINING", which also keeps the index into kModuleLooks in range. Using find
// leaves the shared map as it was, where operator[] would insert a zero.
std::string moduleTitle() {
  const auto& level = CurrentGame::currTrainingLevel;
  auto t = level.find("tier"), m = level.find("module");
  if (t == level.end() || m == level.end() || m->second < 0 || m->second >= 6) return "TRAINING";
  return "TIER " + std::to_string(t->second + 1) + " \u00B7 " + kModuleLooks[static_cast<std::size_t>(m->second)].label;
}

// The pass mark's caption and number on one dark bubble, drawn over the controls around
// it, so the readout can pop as a whole without its parts running into each other or
// into the texts beside it.
GameObject* passMarkBubble(GameObject* controls) {
  GameObject* cap = controls->findChild("Pass Mark Caption");
  GameObject* pass = controls->findChild("Pass Mark");
  // Without both parts there is nothing to group, and the caller stores the null as its bubble.
  if (!cap || !pass) return nullptr;
  const float w = plat::rectTransformOf(*controls).sizeDelta.x;
  // Positions run downwards as negative y, so the sign is turned to get a distance from the top,
  // less 8 for padding. A caption at y = -100 gives top = 92.
  const float top = -plat::rectTransformOf(*cap).anchoredPosition.y - 8;
  constexpr float kHeight = 44, kPad = 10;
  GameObject* bubble = node(controls, "Pass Mark Bubble", -kPad, top, w + 2 * kPad, kHeight);
  plat::RectTransform& rt = plat::rectTransformOf(*bubble);
  // The pivot moves to the middle so that scaling grows the bubble evenly around its centre. The
  // position is then restated for that pivot: the centre lies at w / 2 across, since the padding
  // is equal on both sides, and half the height below top. With top = 92 that is y = -92 - 22 =
  // -114.
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {w / 2, -top - kHeight / 2};
  uibuild::slicedImage(bubble, "panel_dark").raycastTarget = false;
  for (GameObject* part : {cap, pass}) {
    plat::RectTransform& r = plat::rectTransformOf(*part);
    part->setParent(bubble);
    // The offsets were measured from the corner of the controls and now count from the bubble's
    // corner, which lies at (-kPad, -top). Adding (kPad, top) keeps each part where it was on
    // screen: the caption at y = -100 becomes -100 + 92 = -8.
    r.anchoredPosition += plat::Vec2(kPad, top);
  }
  return bubble;
}

// Shared start of both game scenes: it creates the manager on its own root object first, because
// the round screen is built around an existing manager. The built view goes back through out so
// that the caller can add its own heading and extras.
template <class Manager>
Manager& trainingRound(const std::string& objectName, const std::string& clockCaption, RoundScreenView* out) {
  GameObject* host = GameObject::create(objectName);
  auto& manager = host->addComponent<Manager>();
  RoundScreen::Options o;
  o.clockCaption = clockCaption;
  *out = RoundScreen::Build(manager, o);
  return manager;
}

}  // namespace

void buildTrainingModuleGame(plat::Scene&) {
  RoundScreenView view;
  auto& m = trainingRound<TrainingModuleGameManager>("TrainingModuleGameManager", "TIME", &view);
  if (view.modeText) view.modeText->text = moduleTitle();
  // The bubble is made after the screen is built, since it regroups controls that the build has
  // created. If the view has no mix controls, accuracyBubble keeps its default.
  if (GameObject* controls = view.console.mixControls) m.accuracyBubble = passMarkBubble(controls);
}

void buildTrainingTestGame(plat::Scene&) {
  RoundScreenView view;
  trainingRound<TrainingTestGameManager>("TrainingTestGameManager", "TIME LEFT", &view);
  // currTierTest counts from 0, so index 0 reads "TIER 1 TEST". It has to be set before this scene
  // loads, because the heading is written once, here.
  if (view.modeText) view.modeText->text = "TIER " + std::to_string(CurrentGame::currTierTest + 1) + " TEST";
}

// Has to run before anything loads one of these scenes by name. The names come from
// TrainingScenes, which keeps the registration and the code that launches the games on the same
// strings.
void registerTrainingScenes() {
  plat::SceneManager::registerScene(TrainingScenes::Menu, buildTrainingMenu);
  plat::SceneManager::registerScene(TrainingScenes::ModuleGame, buildTrainingModuleGame);
  plat::SceneManager::registerScene(TrainingScenes::TestGame, buildTrainingTestGame);
}

}  // namespace modes_scenes

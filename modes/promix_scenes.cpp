// The pro-mix scenes: the stage selection "ProMixMenu" (the engineers' photos, each with
// its stage sub-menu) and the game "ProMixModuleGame" (the console screen around the
// pro-mix game).
#include "modes/promix_scenes.h"

#include <array>
#include <string>

#include "console/promix_stems.h"
#include "console/round_screen.h"
#include "frame/promix_progression.h"
#include "frame/ui_build.h"
#include "modes/launch_game.h"
#include "modes/promix_game.h"
#include "modes/promix_menu.h"
#include "modes/promix_sprites.h"
#include "modes/scenes.h"
#include "modes/ui_layout.h"
#include "platform/animator.h"
#include "platform/scene.h"

namespace modes_scenes {

using plat::GameObject;
using plat::TextAnchor;
using namespace modes_ui;
using uibuild::kMuted;
using uibuild::kTeal;

namespace {

// One card's captions; a card's place in the array is the engineer index that the handlers, the
// selection lists and the progression use.
struct EngineerCard {
  const char* name;
  const char* status;
};
// The featured engineers, by index; the last two are still to come.
const std::array<EngineerCard, 5> kEngineers = {{{"TORVEK", "7 STAGES"},
                                                 {"PELLACIO", "SONGS SOON"},
                                                 {"DOVRANE", "SONGS SOON"},
                                                 {"COMING SOON", ""},
                                                 {"COMING SOON", ""}}};

// The five cards and four gaps fill 5 x 320 + 4 x 40 = 1760, the sub-menu's width, and the row
// ends at 170 + 400 = 570, 40 above the sub-menu. A change to one size needs the others adjusted.
constexpr float kCardW = 320, kCardH = 400, kCardGap = 40, kRowX = 80, kRowY = 170;
constexpr float kSubX = 80, kSubY = 610, kSubW = 1760, kSubH = 420;

// The objects kept across scenes that the menu and the game work with: made by the first
// visit, found again by later ones.
void keptCompanions() {
  // EngineerSelection looks this holder up in its awake, so it has to be made before the managers.
  if (!SongStemDataProMix::instance) GameObject::create("StageSelection")->addComponent<SongStemDataProMix>();
  PlayerProMixProgression::ensureInstance();
  if (!ProMixModeSongSelection::instance)
    GameObject::create("ProMixModeSongSelection")->addComponent<ProMixModeSongSelection>();
}

// One engineer's stage sub-menu: the next stage, the hexes and the bar of passed stages,
// and the play control.
void subMenu(GameObject* root, EngineerPhotoButtons& e, int index, EngineerPhotoButtons* self) {
  // The five sub-menus take the same rectangle, which works because EngineerSelection closes one
  // card when another opens. e is filled with the parts, and self, the same component, receives
  // the play clicks.
  GameObject* menu = panelAt(root, "Stage Sub Menu " + std::to_string(index), kSubX, kSubY, kSubW, kSubH);
  e.stageSubMenu = menu;
  const std::string who = index < 3 ? std::string(kEngineers[static_cast<std::size_t>(index)].name) + "  ·  STAGES"
                                    : "ENGINEER COMING SOON";
  label(menu, "Engineer", who, 40, 24, 900,
        34, 24, TextAnchor::MiddleLeft, kMuted)
      .fontStyle = plat::FontStyle::Bold;
  label(menu, "Next Stage Caption", "NEXT STAGE", 40, 76, 600, 30, 22, TextAnchor::MiddleLeft, kMuted).fontStyle =
      plat::FontStyle::Bold;
  plat::Text& stage = label(menu, "Stage Text", "FADERS", 40, 108, 900, 84, 68, TextAnchor::MiddleLeft, kTeal);
  stage.fontStyle = plat::FontStyle::Bold;
  e.stageText = &stage;
  e.percentageText = &label(menu, "Percentage Text", "", 980, 24, 300, 34, 22, TextAnchor::MiddleLeft, kMuted);

  // The button and the message below it share a right edge: 1320 + 400 and 820 + 900 both give
  // 1720, 40 inside the panel.
  plat::Button& play = buttonAt(menu, "Play Button", "PLAY STAGE", kSubW - 40 - 400, 72, 400, 112, "button_accent", 36);
  onClick<EngineerPhotoButtons>(play, self, [](EngineerPhotoButtons& p) { p.PlayNextEngineerStage(); });
  e.playButton = &play;
  e.messageText = &label(menu, "Message", "", kSubW - 40 - 900, 192, 900, 34, 22, TextAnchor::MiddleRight, kMuted);

  GameObject* bar = node(menu, "Progress Bar", 40, 236, kSubW - 80, 160);
  e.progressBar = bar;
  // Each stage gets 1680 / 7 = 240 of width. For stage 2 the column starts at 480, its 64-wide hex
  // at 480 + 120 - 32 = 568 and its segment at 486, leaving 12 between neighbouring segments.
  const float col = (kSubW - 80) / EngineerPhotoButtons::kStages;
  for (int s = 0; s < EngineerPhotoButtons::kStages; ++s) {
    const float x = col * static_cast<float>(s);
    GameObject* dim = node(bar, "Hex Slot " + std::to_string(s), x + col / 2 - 32, 0, 64, 64);
    uibuild::image(dim, "stage_hex_dim").raycastTarget = false;
    // The lit hex lies exactly over the dim one and starts hidden. Hexes and segments are pushed
    // in stage order because ShowSubMenuAndProgress takes the first ones as passed.
    GameObject* lit = node(bar, "Hex " + std::to_string(s), x + col / 2 - 32, 0, 64, 64);
    uibuild::image(lit, "stage_hex_lit").raycastTarget = false;
    lit->setActive(false);
    e.progressHexes.push_back(lit);
    // Columns 0 to 6 are named FADERS to FULL; COMPLETE, the label for 7, has no column.
    label(bar, "Stage Name " + std::to_string(s), EngineerPhotoButtons::StageLabel(s), x, 72, col, 30, 19,
          TextAnchor::MiddleCenter, kMuted)
        .fontStyle = plat::FontStyle::Bold;
    GameObject* fill = node(bar, "Segment Fill " + std::to_string(s), x + 6, 120, col - 12, 20);
    uibuild::slicedImage(fill, "slider_fill").raycastTarget = false;
    // The cover has the fill's exact rectangle and is created after it, so it hides the fill until
    // the stage is passed and the cover is switched off.
    GameObject* segment = node(bar, "Segment " + std::to_string(s), x + 6, 120, col - 12, 20);
    uibuild::slicedImage(segment, "slider_background").raycastTarget = false;
    e.progressBarSegments.push_back(segment);
  }
  // Menu and bar are both switched off, so opening has to switch on both, as
  // ShowSubMenuAndProgress does.
  menu->setActive(false);
  bar->setActive(false);
}

}  // namespace

void buildProMixMenu(plat::Scene&) {
  // The painter must be registered before the portraits, rings and hexes below are asked for by
  // name.
  ProMixSprites::Install();
  keptCompanions();
  GameObject* root = uibuild::canvas("Main Canvas");
  GameObject* bg = uibuild::stretched(root, "Background");
  uibuild::image(bg, "main_bg");

  GameObject* managers = GameObject::create("Managers", root);
  // The cards find this launcher by type in their start, so its reference is not passed on.
  auto& launcher = GameObject::create("LaunchGame", managers)->addComponent<LaunchGame>();
  (void)launcher;
  auto& selection = GameObject::create("EngineerSelection", managers)->addComponent<EngineerSelection>();
  auto& movement = GameObject::create("EngineerContainerMovement", managers)->addComponent<EngineerContainerMovement>();

  // ------------------------------------------------------------------ banner
  GameObject* banner = &topBanner(root, plat::Color(4 / 255.0f, 31 / 255.0f, 26 / 255.0f, 175 / 255.0f)).gameObject();
  plat::Button& back = returnIcon(banner);
  auto& home = back.gameObject().addComponent<BackToDifficultySelect>();
  onClick<BackToDifficultySelect>(back, &home, [](BackToDifficultySelect& b) { b.GoToDifficultySelect(); });
  label(banner, "Title", "<b>PRO MIX</b>", 130, 25, 400, 80, 56);
  label(banner, "Subtitle", "Match the mix a featured engineer made of their own song.", 560, 25, 1320, 80, 28,
        TextAnchor::MiddleRight, kMuted);

  // ------------------------------------------------------------------ engineers
  GameObject* row = node(root, "Engineers", kRowX, kRowY, 5 * kCardW + 4 * kCardGap, kCardH);
  movement.engineerContainer = row;
  // The hint is centred in the sub-menu's area, at 610 + 210 - 30 = 790, and made before the
  // sub-menus so that an open one lies over it.
  label(root, "Hint", "Choose an engineer to see their stages.", kSubX, kSubY + kSubH / 2 - 30, kSubW, 60, 30,
        TextAnchor::MiddleCenter, kMuted);
  for (int i = 0; i < static_cast<int>(kEngineers.size()); ++i) {
    const EngineerCard& card = kEngineers[static_cast<std::size_t>(i)];
    GameObject* c = panelAt(row, "Engineer " + std::to_string(i), static_cast<float>(i) * (kCardW + kCardGap), 0, kCardW,
                            kCardH);
    auto& photos = c->addComponent<EngineerPhotoButtons>();
    // ActiveSelection finds this child by its name, so the name must stay. Glow, photo and ring
    // share the centre (160, 150): across, 26 + 134, 40 + 120 and 32 + 128.
    GameObject* glow = node(c, "HexHighlight", 26, 16, 268, 268);
    uibuild::image(glow, "engineer_selection_ring", plat::Color(1, 1, 1, 0.5f)).raycastTarget = false;
    glow->setActive(false);
    plat::Button& photo = buttonAt(c, "Photo", "", 40, 30, 240, 240, i < 3 ? ProMixSprites::PortraitOf(card.name) : "engineer_unknown");
    photo.transition = plat::Selectable::Transition::ColorTint;
    // The handler runs after the loop has moved on, so it captures its own copy of the index.
    const int index = i;
    onClick<EngineerPhotoButtons>(photo, &photos, [index](EngineerPhotoButtons& p) { p.OpenCloseSubMenu(index); });
    GameObject* ring = node(c, "Highlight Ring", 32, 22, 256, 256);
    // The ring is drawn over the photo and must not take the pointer, or clicks would miss the
    // button.
    uibuild::image(ring, "engineer_selection_ring").raycastTarget = false;
    ring->setActive(false);
    photos.highlightRing = ring;
    label(c, "Name", card.name, 0, 286, kCardW, 50, 34, TextAnchor::MiddleCenter).fontStyle = plat::FontStyle::Bold;
    label(c, "Status", card.status, 0, 336, kCardW, 36, 20, TextAnchor::MiddleCenter, i == 0 ? kTeal : kMuted)
        .fontStyle = plat::FontStyle::Bold;
    // Pushed in index order, since ActiveSelection uses the engineer index directly on this list.
    selection.engineerPhotoButtons.push_back(c);
    selection.engineerNamesButtons.push_back(c->findChild("Name"));
    movement.engineers.push_back(c);
    subMenu(root, photos, i, &photos);
  }
  buildOutro(root, managers, "<b>PRO MIX</b>");
}

void buildProMixModuleGame(plat::Scene&) {
  ProMixSprites::Install();
  GameObject* host = GameObject::create("ProMixModuleGameManager");
  auto& manager = host->addComponentWith<ProMixModuleGameManager>(
      [](ProMixModuleGameManager& m) { m.accuracyRequiredToPass = ProMixModuleGameManager::kPassMark; });
  RoundScreen::Options o;
  o.clockCaption = "";
  RoundScreenView view = RoundScreen::Build(manager, o);
  GameObject::create("LaunchGame")->addComponent<LaunchGame>();

  // One round and no lives: the engineer stands where the tokens and hearts would.
  GameObject* left = view.console.leftPanel;
  // The names must match those of the objects in the console's left panel; one that is not found
  // is skipped.
  for (const char* name : {"Caption ROUNDS", "Rounds", "Caption LIVES", "Lives"})
    if (GameObject* g = left ? left->findChild(name) : nullptr) g->setActive(false);
  if (left) {
    label(left, "Engineer Caption", "ENGINEER", 22, 24, 200, 26, 17, TextAnchor::MiddleLeft, kMuted).fontStyle =
        plat::FontStyle::Bold;
    GameObject* portrait = node(left, "Engineer Portrait", 22, 58, 92, 92);
    // The portrait is fixed because engineer 0 is the one with songs. PortraitOf lowers the case,
    // so Torvek and the card's TORVEK give the same sprite.
    uibuild::image(portrait, ProMixSprites::PortraitOf("Torvek")).raycastTarget = false;
    plat::Text& name = label(left, "Engineer Name", "", 22, 160, 196, 36, 26, TextAnchor::MiddleLeft);
    name.fontStyle = plat::FontStyle::Bold;
    manager.engineerText = &name;
    plat::Text& stage = label(left, "Stage Line", "", 22, 198, 196, 30, 17, TextAnchor::MiddleLeft, kTeal);
    stage.fontStyle = plat::FontStyle::Bold;
    manager.stageText = &stage;
    manager.engineerPortrait = portrait;
  }
  if (plat::Text* pass = view.passMark) {
    GameObject* text = &pass->gameObject();
    manager.accuracyText = text;
    if (GameObject* controls = text->parent()) {
      manager.accuracyTitle = controls->findChild("Pass Mark Caption");
      // A bubble behind the pass mark, pulsed with it after the intro.
      const plat::RectTransform& at = plat::rectTransformOf(*text);
      GameObject* bubble = GameObject::create("Pass Mark Bubble", controls);
      plat::RectTransform& rt = plat::rectTransformOf(*bubble);
      // Bubble and text share a parent, so with the text's anchors copied, the position can be
      // computed straight from the text's own.
      rt.anchorMin = at.anchorMin;
      rt.anchorMax = at.anchorMax;
      // With the pivot on the middle of the right edge, the width of 80 grows to the left. For a
      // text at x 100, 60 wide with pivot 0.5, the edge is 100 + 30 + 4 = 134.
      rt.pivot = {1.0f, 0.5f};
      rt.sizeDelta = {80, at.sizeDelta.y + 10};
      // Its right edge a little past the right-aligned text's, centred on the text's height.
      rt.anchoredPosition = {at.anchoredPosition.x + at.sizeDelta.x * (1.0f - at.pivot.x) + 4,
                             at.anchoredPosition.y + at.sizeDelta.y * (0.5f - at.pivot.y)};
      uibuild::slicedImage(bubble, "value_bubble").raycastTarget = false;
      // A new child comes last and would cover the number; taking the text's index puts the bubble
      // just behind it.
      bubble->setSiblingIndex(text->siblingIndex());
      manager.accuracyBubble = bubble;
    }
  }
  if (view.modeText) view.modeText->text = "HARD MODE";
  // The overlay's last step leads back to the stages, not to another mix.
  if (GameObject* next = view.answersLayer ? view.answersLayer->findChild("Answers Overlay/Answers Feedback Overlay/Next Button/Text") : nullptr)
    if (auto* t = next->getComponent<plat::Text>()) t->text = "STAGES";
}

void registerProMixScenes() {
  // Must run before either scene is loaded by its name.
  plat::SceneManager::registerScene(ModeScenes::ProMixMenu, buildProMixMenu);
  plat::SceneManager::registerScene(ModeScenes::ProMixModuleGame, buildProMixModuleGame);
}

}  // namespace modes_scenes

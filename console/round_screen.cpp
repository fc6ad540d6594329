/*
 * Builds the screen of a round in code and leaves the references in the VelmoraGameManager and the
 * returned RoundScreenView. Build lays out the console first, because the mode's controls go into
 * its panel and the detail panels use its effect tier templates; the controls, scorer, intro card,
 * answer overlay and Quavel pop-up follow. The manager's mixer has to exist before Build, since
 * the console and the EQ panel both take its pointer. Card, overlay and pop-up each have their own
 * canvas, whose sorting order decides what covers what. The kept message stands apart: its canvas
 * survives a scene change and removes itself after five seconds.
 */
#include "console/round_screen.h"

#include <cmath>

#include "console/answer_overlay.h"
#include "console/answers.h"
#include "console/console_sprites.h"
#include "console/console_ui.h"
#include "console/detail_panels.h"
#include "console/knobs.h"
#include "console/round_engine.h"
#include "console/tokens.h"
#include "console/upgrades.h"
#include "frame/round_intro.h"
#include "platform/animator.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace RoundScreen {
namespace {

using cui::image;
using cui::label;
using cui::node;
using cui::stretched;
using plat::Color;
using plat::GameObject;
using plat::Image;
using plat::TextAnchor;

// Colours a right answer: the overlay's rightColor, the positive exclamations and the accuracy
// number before a result is in. kBad does the same for the wrong side.
constexpr Color kGood{0.30f, 0.85f, 0.55f, 1};
constexpr Color kBad{0.93f, 0.33f, 0.36f, 1};
// The shade over the card's cover takes red, green and blue from here and sets its own alpha of
// 0.55, so the 1 has no effect there.
constexpr Color kCover{0.05f, 0.06f, 0.08f, 1};

// Anchors and pivot share one corner and the size is the reference resolution, so children can be
// placed in reference units, with 960, 540 as the centre the windows use. A higher order draws in
// front: answers 20, intro card 25, Quavel pop-up 30. A new layer has to fit between these
// numbers.
GameObject* layerCanvas(const std::string& name, int order) {
  GameObject* c = GameObject::create(name);
  plat::RectTransform& rt = plat::rectTransformOf(*c);
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {plat::kReferenceWidth, plat::kReferenceHeight};
  c->addComponentWith<plat::Canvas>([&](plat::Canvas& cv) { cv.sortingOrder = order; });
  return c;
}

GameObject* caption(GameObject* parent, const std::string& name, const std::string& text, float x, float y, float w,
                    TextAnchor align = TextAnchor::MiddleLeft) {
  GameObject* g = node(name, parent, x, y, w, 26);
  label(g, text, 17, align, cui::kMuted, true);
  return g;
}

plat::Text& wrapLabel(GameObject* g, const std::string& text, float size, TextAnchor align, Color color, bool bold) {
  plat::Text& t = label(g, text, size, align, color, bold);
  t.horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
  return t;
}

// Looks the resource up before loading it, so a missing sound costs one warning and gives null.
// The overlay's right and wrong sounds and the pop-up's coin sound can therefore be empty.
std::shared_ptr<plat::AudioClip> sound(const std::string& name) {
  // The game's short sounds are optional content: without them the game is only quiet.
  if (!plat::Resources::find("Audio/Sounds/" + name, plat::Resources::audioExtensions())) {
    plat::logWarning("The sound \"Audio/Sounds/" + name + "\" is missing; it is not played");
    return nullptr;
  }
  return plat::Resources::loadAudioClip("Audio/Sounds/" + name);
}

// ---- The mode's controls in the left panel.

struct Controls {
  // Stays null when the options have no clock caption. Build copies that null to the manager's
  // timeText and to the view, so code for a mode without a clock has to check before writing the
  // time.
  plat::Text* time = nullptr;
  plat::Text* mode = nullptr;
  plat::Text* pass = nullptr;
};

// Puts a glow and a button side by side in a holder. The glow is created first, so it lies behind,
// and its inset of -6 lets it stick out 6 units on each side. It starts at alpha 0 and takes no
// touches, so the rim does not count as the button. objOut receives the button's object, not the
// holder.
plat::Button& glowingButton(GameObject* parent, const std::string& name, const std::string& text, float y, float w,
                            plat::Ref<Image>& glowOut, GameObject*& objOut) {
  GameObject* holder = node(name + " Holder", parent, 0, y, w, 84);
  GameObject* glow = stretched(name + " Glow", holder, -6);
  Image& gi = image(glow, "button_accent", Image::Type::Sliced, Color(1, 1, 1, 0));
  gi.raycastTarget = false;
  glowOut = &gi;
  GameObject* b = stretched(name, holder, 0);
  objOut = b;
  return cui::button(b, text, 24);
}

// Stacks the controls from the top down with a running y. With a clock, the pass mark starts at
// 112, the mode at 152, the listen caption at 200, My Mix at 232, Reference at 328, submit at 438
// and the Quavels at 554, ending at 598. Without a clock everything moves up by 112 and ends at
// 486. A change in one step shifts all that follows, so check the end against the panel's height.
Controls mixControls(VelmoraGameManager& m, const ConsoleView& v, const Options& o) {
  Controls c;
  GameObject* p = v.mixControls;
  const float w = plat::rectTransformOf(*p).sizeDelta.x;
  float y = 0;
  if (!o.clockCaption.empty()) {
    caption(p, "Clock Caption", o.clockCaption, 0, y, w);
    GameObject* clock = node("Time Text", p, 0, y + 28, w, 64);
    image(clock, "panel_dark", Image::Type::Sliced);
    GameObject* t = stretched("Text", clock, 6);
    c.time = &label(t, "00:00", 40, TextAnchor::MiddleCenter, cui::kInk, true);
    y += 112;
  }
  caption(p, "Pass Mark Caption", "PASS MARK", 0, y, w * 0.6f);
  // Starts 4 units above the caption because it is 34 high against 26; both then share the middle
  // line y + 13.
  GameObject* pass = node("Pass Mark", p, w * 0.6f, y - 4, w * 0.4f, 34);
  c.pass = &label(pass, "0%", 26, TextAnchor::MiddleRight, cui::kAccent, true);
  y += 40;
  GameObject* modeObj = node("Mode Text", p, 0, y, w, 30);
  c.mode = &label(modeObj, "", 19, TextAnchor::MiddleLeft, cui::kInk, true);
  y += 48;

  caption(p, "Listen Caption", "LISTEN", 0, y, w);
  y += 32;
  GameObject* myMixObj = nullptr;
  GameObject* refObj = nullptr;
  plat::Button& myMix = glowingButton(p, "My Mix Button", "MY MIX", y, w, m.myMixGlow, myMixObj);
  y += 96;
  plat::Button& ref = glowingButton(p, "Reference Button", "REFERENCE", y, w, m.referenceGlow, refObj);
  y += 110;
  m.myMix = &myMix;
  m.reference = &ref;
  m.myMixButton = myMixObj;
  m.referenceButton = refObj;
  auto& reg = plat::SpriteRegistry::instance();
  // Both buttons use the same pair of sprites, so the look of "on" cannot drift apart between My
  // Mix and Reference. The manager keeps four fields, which lets each button be given its own art.
  m.myMixOnSprite = m.referenceOnSprite = reg.get("button_accent");
  m.myMixOffSprite = m.referenceOffSprite = reg.get("button");

  GameObject* submit = node("Submit Button", p, 0, y, w, 96);
  plat::Button& sb = cui::button(submit, "SUBMIT", 28, "button_accent");
  // Starts disabled, so nothing can be submitted before a question is ready;
  // SwapSubmitButtonFunctionality(true) is the step of a question that comes before its strips are
  // built.
  sb.interactable = false;
  m.submitAnswer = &sb;
  m.submitButtonObject = submit;
  y += 116;

  // The Quavels a right answer paid, shown until the next question.
  GameObject* coins = node("Quavels", p, 0, y, w, 44);
  GameObject* icon = node("Coin", coins, 0, 4, 36, 36);
  image(icon, "coin");
  GameObject* ct = node("Text", coins, 46, 0, w - 46, 44);
  // The label's reference is not kept: the manager gets the row object only. Code that writes the
  // amount has to reach the label through the row's children, so keep the child name "Text" when
  // changing this.
  label(ct, "", 24, TextAnchor::MiddleLeft, cui::kWarn, true);
  coins->setActive(false);
  m.coins = coins;
  return c;
}

// ---- The round-intro card.

// Every animator of the card knows the five triggers its manager fires.
plat::AnimatorController::Builder cardAnimator() {
  plat::AnimatorController::Builder b;
  b.parameterTrigger("Start").parameterTrigger("Return").parameterTrigger("FadeIn").parameterTrigger("FadeOut")
      .parameterTrigger("Reset");
  return b;
}

// A part of the card that is hidden until Start plays in, goes at Return with out, and is
// hidden again at Reset.
std::shared_ptr<const plat::AnimatorController> hiddenInOut(plat::AnimationClip in, plat::AnimationClip out) {
  // Hidden writes alpha only and leaves the height alone; In has its own first y key, so a second
  // showing starts from fromY again and not from where the last one ended. Starting from any state
  // lets Reset hide the part even in the middle of a fade. FadeIn and FadeOut have no transition
  // here, so these parts ignore them and leave them to the cover.
  return cardAnimator()
      .state("Hidden", plat::AnimationClip{"Hidden", 0.01f, false, {{"", plat::AnimProperty::Alpha, {{0, 0}}}}})
      .state("In", std::move(in))
      .state("Out", std::move(out))
      .entry("Hidden")
      .anyState("In").whenTrigger("Start")
      .anyState("Out").whenTrigger("Return")
      .anyState("Hidden").whenTrigger("Reset")
      .build();
}

// The card fades and glides rather than scales: a scaled text is drawn anew at every size.
// In: fades in over fade seconds while gliding from fromY to toY over seconds.
plat::AnimationClip glideIn(float seconds, float fade, float fromY, float toY, plat::Ease glide) {
  using plat::AnimProperty;
  // The fade may end before the glide. The hexagon's values, 0.5 and 0.35, make it opaque at 0.35
  // s while it still moves for another 0.15 s. The y values are negative because they count down
  // from an anchor at the top edge: -460 to -420 is a rise of 40 units.
  return {"In", seconds, false,
          {{"", AnimProperty::Alpha, {{0, 0}, {fade, 1, plat::Ease::OutQuad}}},
           {"", AnimProperty::AnchoredY, {{0, fromY}, {seconds, toY, glide}}}}};
}

plat::AnimationClip fadeOut(float seconds, plat::Ease ease) {
  return {"Out", seconds, false, {{"", plat::AnimProperty::Alpha, {{0, 1}, {seconds, 0, ease}}}}};
}

// The end value -420 is also the resting position that introCard gives the hexagon, as -760 is for
// the song details; change each pair together. OutBack runs a little past the target and settles
// back.
std::shared_ptr<const plat::AnimatorController> hexController() {
  return hiddenInOut(glideIn(0.5f, 0.35f, -460, -420, plat::Ease::OutBack), fadeOut(0.35f, plat::Ease::InQuad));
}

std::shared_ptr<const plat::AnimatorController> detailsController() {
  return hiddenInOut(glideIn(0.45f, 0.3f, -800, -760, plat::Ease::OutCubic), fadeOut(0.3f, plat::Ease::Linear));
}

std::shared_ptr<const plat::AnimatorController> coverController() {
  using plat::AnimProperty;
  using plat::Ease;
  // Alpha stays at 1 through Covered and Hold, and Hold fills the progress bar evenly over 4.4 s.
  // FadeIn then clears the cover in 0.4 s, and FadeOut brings it back in 0.6 s. The track path
  // "Progress/Fill" is relative to the cover, so it breaks if introCard renames or moves either
  // child. Return has no transition here: the cover does not leave with the hexagon and the
  // details.
  return cardAnimator()
      .state("Covered", plat::AnimationClip{"Covered", 0.01f, false, {{"", AnimProperty::Alpha, {{0, 1}}}}})
      .state("Hold", plat::AnimationClip{"Hold", 4.4f, false,
                                         {{"", AnimProperty::Alpha, {{0, 1}}},
                                          {"Progress/Fill", AnimProperty::ScaleX, {{0, 0}, {4.4f, 1}}}}})
      .state("Reveal", plat::AnimationClip{"Reveal", 0.4f, false, {{"", AnimProperty::Alpha, {{0, 1}, {0.4f, 0, Ease::InQuad}}}}})
      .state("Cover", plat::AnimationClip{"Cover", 0.6f, false, {{"", AnimProperty::Alpha, {{0, 0}, {0.6f, 1, Ease::OutQuad}}}}})
      .entry("Covered")
      .anyState("Hold").whenTrigger("Start")
      .anyState("Reveal").whenTrigger("FadeIn")
      .anyState("Cover").whenTrigger("FadeOut")
      .anyState("Covered").whenTrigger("Reset")
      .build();
}

// Sibling order is drawing order: backdrop, cover, hexagon, details. The texts therefore stay
// readable while the cover is opaque. The three animators are separate, so the cover can hold
// while the other two glide. Texts start empty and their objects are handed to the
// HorizontalTransitionManager, which is returned as the handle of the whole card.
HorizontalTransitionManager* introCard() {
  GameObject* canvas = layerCanvas("Intro Card", 25);
  GameObject* stage = stretched("Stage", canvas);
  // Takes the touches while the card is up.
  GameObject* backdrop = stretched("Backdrop", stage);
  image(backdrop, "white", Image::Type::Simple, Color(0, 0, 0, 0.01f));

  GameObject* cover = stretched("Cover", stage);
  cover->addComponent<plat::CanvasGroup>();
  image(cover, "main_bg").raycastTarget = false;
  GameObject* shade = stretched("Shade", cover);
  image(shade, "white", Image::Type::Simple, Color(kCover.r, kCover.g, kCover.b, 0.55f)).raycastTarget = false;
  GameObject* progress = cui::centred("Progress", cover, 960, 900, 520, 6);
  image(progress, "white", Image::Type::Simple, Color(1, 1, 1, 0.10f)).raycastTarget = false;
  // The fill spans the whole bar and is scaled instead of resized. With the pivot on the left edge
  // and a starting x scale of 0, the animated scale makes it grow from left to right; a centred
  // pivot would make it spread both ways.
  GameObject* fill = GameObject::create("Fill", progress);
  plat::RectTransform& frt = plat::rectTransformOf(*fill);
  frt.anchorMin = {0, 0};
  frt.anchorMax = {1, 1};
  frt.pivot = {0, 0.5f};
  frt.sizeDelta = {0, 0};
  frt.localScale = {0, 1, 1};
  image(fill, "white", Image::Type::Simple, cui::kAccent).raycastTarget = false;
  auto& coverAnim = cover->addComponentWith<plat::Animator>([](plat::Animator& a) { a.controller = coverController(); });

  GameObject* hex = cui::centred("Hex", stage, 960, 0, 420, 420);
  plat::RectTransform& hrt = plat::rectTransformOf(*hex);
  hrt.anchorMin = hrt.anchorMax = {0.5f, 1.0f};
  hrt.anchoredPosition = {0, -420};
  // Invisible from the moment it exists, so the hexagon cannot flash up before its animator has
  // applied the Hidden state. The song details do the same.
  hex->addComponentWith<plat::CanvasGroup>([](plat::CanvasGroup& g) { g.alpha = 0; });
  image(hex, "hexagon").raycastTarget = false;
  GameObject* modeObj = cui::centred("Mode", hex, 210, 150, 380, 40);
  label(modeObj, "", 28, TextAnchor::MiddleCenter, cui::kAccent, true);
  GameObject* levelObj = cui::centred("Level", hex, 210, 214, 380, 70);
  label(levelObj, "", 56, TextAnchor::MiddleCenter, cui::kInk, true);
  GameObject* mixObj = cui::centred("Mix", hex, 210, 280, 380, 44);
  label(mixObj, "", 32, TextAnchor::MiddleCenter, cui::kMuted, true);
  mixObj->setActive(false);
  auto& hexAnim = hex->addComponentWith<plat::Animator>([](plat::Animator& a) { a.controller = hexController(); });

  GameObject* details = cui::centred("Song Details", stage, 960, 0, 1100, 150);
  plat::RectTransform& drt = plat::rectTransformOf(*details);
  drt.anchorMin = drt.anchorMax = {0.5f, 1.0f};
  drt.anchoredPosition = {0, -760};
  details->addComponentWith<plat::CanvasGroup>([](plat::CanvasGroup& g) { g.alpha = 0; });
  GameObject* title = node("Title", details, 0, 0, 1100, 80);
  label(title, "", 54, TextAnchor::MiddleCenter, cui::kInk, true);
  GameObject* genre = node("Genre", details, 0, 84, 1100, 44);
  label(genre, "", 28, TextAnchor::MiddleCenter, cui::kAccent, true);
  auto& detailsAnim =
      details->addComponentWith<plat::Animator>([](plat::Animator& a) { a.controller = detailsController(); });
  // The card's details slide relative to their anchor; keep the animated y in range.
  drt.anchoredPosition = {0, -760};

  return &canvas->addComponentWith<HorizontalTransitionManager>([&](HorizontalTransitionManager& c) {
    c.transition = &coverAnim;
    c.Hex = &hexAnim;
    c.SongDetails = &detailsAnim;
    c.backdrop = backdrop;
    c.animationObject = stage;
    c.objectMode = modeObj;
    c.objectLevel = levelObj;
    c.objectMix = mixObj;
    c.objectTitle = title;
    c.objectGenre = genre;
  });
}

// ---- The answer overlay.

GameObject* exclamation(GameObject* holder, const std::string& text, Color color, int i) {
  // Built inactive, as a template with its text and colour already set. The index only keeps the
  // object names apart: positives take 0 to 3 and negatives 4 to 7.
  GameObject* e = stretched("Exclamation " + std::to_string(i), holder);
  label(e, text, 64, TextAnchor::MiddleCenter, color, true);
  e->setActive(false);
  return e;
}

// Makes one half of a row, the player's or the reference's. Both halves use the same child names,
// EffectText and AnswerText, and only the name of the returned background tells them apart. The
// labels are not returned, so these names are how other code can find them.
GameObject* answerSide(GameObject* row, const std::string& name, float x, float w, bool reference) {
  GameObject* bg = node(name, row, x, 4, w, 88);
  image(bg, reference ? "panel_dark" : "panel", Image::Type::Sliced).raycastTarget = false;
  GameObject* e = node("EffectText", bg, 16, 4, w - 32, 22);
  label(e, "", 15, TextAnchor::MiddleLeft, reference ? cui::kAccent : cui::kMuted, true);
  GameObject* a = node("AnswerText", bg, 16, 26, w - 32, 58);
  label(a, "", 23, TextAnchor::MiddleLeft, cui::kInk, true);
  return bg;
}

GameObject* answerRow(GameObject* container, const std::string& name, float width, plat::Ref<plat::Text>* nameOut) {
  GameObject* row = node(name, container, 0, 0, width, 96);
  row->addComponentWith<plat::LayoutElement>([](plat::LayoutElement& l) {
    l.preferredHeight = 96;
    l.minHeight = 96;
  });
  Image& bg = image(row, "white", Image::Type::Simple, Color(1, 1, 1, 0.03f));
  // Splits the row into name, player, mark and reference. At the overlay's width of 1032, each
  // side gets (1032 - 190 - 110) / 2 = 366: the player's side runs from 190 to 556, the mark
  // column to 666 and the reference to 1032. The 80 wide mark leaves 15 units free on either side
  // of it in its column.
  const float nameW = 190, sideW = (width - nameW - 110) / 2;
  answerSide(row, "AnswerBackground", nameW, sideW, false);
  GameObject* mark = node("Mark", row, nameW + sideW + 15, 18, 80, 60);
  GameObject* holder = stretched("Mark Holder", mark);
  GameObject* check = cui::centred("Checkmark", holder, 40, 30, 48, 48);
  image(check, "check").raycastTarget = false;
  GameObject* x = cui::centred("X", holder, 40, 30, 44, 44);
  image(x, "cross").raycastTarget = false;
  answerSide(row, "ReferenceBackground", nameW + sideW + 110, sideW, true);
  GameObject* n = node("Channel Name", row, 12, 8, nameW - 20, 80);
  plat::Text& nt = wrapLabel(n, "", 22, TextAnchor::MiddleLeft, cui::kInk, true);
  // The name starts hidden in every row. A channel's main row passes nameOut to receive its text;
  // sub-rows pass null and their label stays empty.
  n->setActive(false);
  if (nameOut) *nameOut = &nt;
  auto& rb = row->addComponent<AnswerRowButton>();
  row->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &bg;
    b.colors.highlightedColor = Color(1.6f, 1.6f, 1.6f, 1);
    b.onClick.addListener<AnswerRowButton>(&rb, [](AnswerRowButton& r) { r.ToggleDetailsPopup(); });
  });
  // Rows start inactive, so a song with fewer channels or effects leaves no empty lines: the ones
  // that are needed have to be switched on.
  row->setActive(false);
  return row;
}

// ---- Detail panel templates (640 x 700).

constexpr float kPanelW = 640, kPanelH = 700;

// The frame shared by the four detail panels: title on the left, channel name right-aligned from
// 280 to 612, both 28 units from the edge. nameOut receives the object that holds the name's text,
// not the text itself, and has to be filled before the panel's manager component copies it.
GameObject* panelShell(GameObject* holder, const std::string& name, const std::string& title,
                       plat::Ref<GameObject>& nameOut) {
  GameObject* p = node(name, holder, 0, 0, kPanelW, kPanelH);
  image(p, "panel", Image::Type::Sliced);
  GameObject* t = node("Title", p, 28, 20, 240, 36);
  label(t, title, 26, TextAnchor::MiddleLeft, cui::kAccent, true);
  GameObject* n = node("Channel Name", p, 280, 20, kPanelW - 308, 36);
  label(n, "", 26, TextAnchor::MiddleRight, cui::kInk, true);
  nameOut = n;
  return p;
}

GameObject* legend(GameObject* p, const std::string& text, float y) {
  GameObject* l = node("Legend", p, 28, y, kPanelW - 56, 52);
  wrapLabel(l, text, 18, TextAnchor::MiddleCenter, cui::kMuted, false);
  return l;
}

// Spreads five slots over 270 degrees in steps of 67.5, at 135, 67.5, 0, -67.5 and -135. Zero is
// straight up and positive angles lie to the left, hence the minus signs with y growing downwards.
// For the reverb panel (centre 320, 250, radius 170), slot 0 lands near 200, 370 and slot 2 at
// 320, 80.
void labelCircle(GameObject* parent, LabelCircle& circle, float cx, float cy, float radius) {
  for (int k = 0; k < 5; ++k) {
    // Slot 0 at the start of the dial's travel (+135 degrees), slot 4 at its end.
    float deg = 135.0f - 67.5f * static_cast<float>(k);
    float rad = deg * 3.14159265f / 180.0f;
    float x = cx - std::sin(rad) * radius;
    float y = cy - std::cos(rad) * radius;
    // The reference plate is created before the label at the same spot, so it lies behind the text
    // as a highlight. Both start hidden, so a dial with fewer than five values shows no spare
    // slots.
    GameObject* ref = cui::centred("Reference Label " + std::to_string(k), parent, x, y, 136, 40);
    image(ref, "button_accent", Image::Type::Sliced, Color(1, 1, 1, 0.9f)).raycastTarget = false;
    ref->setActive(false);
    circle.referenceLabels[static_cast<std::size_t>(k)] = ref;
    GameObject* l = cui::centred("Label " + std::to_string(k), parent, x, y, 136, 40);
    label(l, "", 18, TextAnchor::MiddleCenter, cui::kInk, true);
    l->setActive(false);
    circle.labels[static_cast<std::size_t>(k)] = l;
  }
}

GameObject* panTemplate(GameObject* holder, EffectTierPrefabAccessor* tiers) {
  plat::Ref<GameObject> nameObj;
  GameObject* p = panelShell(holder, "Pan Details", "PAN", nameObj);
  // Left empty here and handed to the manager component as its knobArea. It spans 170 to 470, and
  // the L and R letters are centred at 100 and 540, each 220 units from the middle.
  GameObject* area = cui::centred("Knob Area", p, kPanelW / 2, 330, 300, 300);
  GameObject* l = node("Left", p, 60, 310, 80, 40);
  label(l, "L", 30, TextAnchor::MiddleCenter, cui::kMuted, true);
  GameObject* r = node("Right", p, kPanelW - 140, 310, 80, 40);
  label(r, "R", 30, TextAnchor::MiddleCenter, cui::kMuted, true);
  legend(p, "The knob stands where you set it; the orange mark shows the reference.", 560);
  GameObject* m = node("PanChannelDetailsManager", p, 0, 0, 1, 1);
  m->addComponentWith<PanChannelDetailsManager>([&](PanChannelDetailsManager& d) {
    d.channelNameText = nameObj;
    d.effectTiers = tiers;
    d.knobArea = area;
  });
  p->setActive(false);
  return p;
}

GameObject* reverbTemplate(GameObject* holder, EffectTierPrefabAccessor* tiers) {
  plat::Ref<GameObject> nameObj;
  GameObject* p = panelShell(holder, "Reverb Details", "REVERB", nameObj);
  GameObject* area = cui::centred("Knob Area", p, kPanelW / 2, 250, 170, 170);
  GameObject* circleObj = node("Label Circle", p, 0, 0, kPanelW, 460);
  auto& circle = circleObj->addComponent<LabelCircle>();
  labelCircle(circleObj, circle, kPanelW / 2, 250, 170);
  // Three columns share the header and the rows: name from 0, reference from 250 and player from
  // 390, the last two 130 wide. The markers below sit in the middle of their columns, at 250 + 65
  // = 315 and 390 + 65 = 455, so moving a column means moving its marker too.
  GameObject* list = node("Label List", p, 60, 430, kPanelW - 120, 250);
  auto& ll = list->addComponent<LabelList>();
  GameObject* head = node("Header", list, 0, 0, kPanelW - 120, 30);
  GameObject* hn = node("Preset", head, 0, 0, 240, 30);
  label(hn, "PRESET", 15, TextAnchor::MiddleLeft, cui::kMuted, true);
  GameObject* hr = node("Ref", head, 250, 0, 130, 30);
  label(hr, "REFERENCE", 15, TextAnchor::MiddleCenter, cui::kMuted, true);
  GameObject* hy = node("You", head, 390, 0, 130, 30);
  label(hy, "YOUR MIX", 15, TextAnchor::MiddleCenter, cui::kMuted, true);
  // Rows are added in the order of REVERB_PRESET_NAMES, so the position in potentialAnswers is the
  // preset's index; sorting or skipping a row would break that. The last row ends at 34 + 4 * 42 +
  // 38 = 240, inside the list's 250.
  for (int i = 0; i < 5; ++i) {
    GameObject* row = node(GameConstants::REVERB_PRESET_NAMES[static_cast<std::size_t>(i)], list, 0, 34 + i * 42.0f,
                           kPanelW - 120, 38);
    GameObject* refMark = cui::centred("Reference Marker", row, 315, 19, 28, 28);
    image(refMark, "circle", Image::Type::Simple, cui::kAccent).raycastTarget = false;
    refMark->setActive(false);
    GameObject* youMark = cui::centred("Your Marker", row, 455, 19, 28, 28);
    image(youMark, "circle", Image::Type::Simple, cui::kInk).raycastTarget = false;
    youMark->setActive(false);
    GameObject* n = node("Name", row, 0, 0, 240, 38);
    label(n, GameConstants::REVERB_PRESET_NAMES[static_cast<std::size_t>(i)], 20, TextAnchor::MiddleLeft, cui::kInk);
    ll.potentialAnswers.emplace_back(row);
  }
  GameObject* m = node("ReverbChannelDetailsManager", p, 0, 0, 1, 1);
  m->addComponentWith<ReverbChannelDetailsManager>([&](ReverbChannelDetailsManager& d) {
    d.channelNameText = nameObj;
    d.effectTiers = tiers;
    d.knobArea = area;
    d.labelCircle = &circle;
    d.labelList = &ll;
  });
  p->setActive(false);
  return p;
}

GameObject* delayTemplate(GameObject* holder, EffectTierPrefabAccessor* tiers) {
  plat::Ref<GameObject> nameObj;
  GameObject* p = panelShell(holder, "Delay Details", "DELAY", nameObj);
  // Left of the panel's middle to make room for the gauge. The rightmost labels are centred near
  // 230 + 166 = 396 and end near 464, short of the gauge at 500; with the dial in the middle they
  // would run into it.
  const float cx = 230;
  GameObject* area = cui::centred("Knob Area", p, cx, 300, 170, 170);
  GameObject* circleObj = node("Label Circle", p, 0, 0, kPanelW, 560);
  auto& circle = circleObj->addComponent<LabelCircle>();
  labelCircle(circleObj, circle, cx, 300, 180);
  GameObject* gaugeArea = node("Gauge", p, 500, 110, 120, 420);
  GameObject* cap = node("Caption", gaugeArea, 0, 0, 120, 26);
  label(cap, "REFERENCE", 15, TextAnchor::MiddleCenter, cui::kMuted, true);
  auto& mask = gaugeArea->addComponent<DelayChannelDetailsMask>();
  // Four gauges lie on top of each other in the same place, one per tier, and all start hidden.
  // Showing more than one at once would draw them over each other. Tier t + 1 is stored at index
  // t.
  for (int t = 0; t < 4; ++t) {
    GameObject* g = node("Tier " + std::to_string(t + 1), gaugeArea, 30, 40, 60, 320);
    image(g, "panel_dark", Image::Type::Sliced).raycastTarget = false;
    GameObject* levels = stretched("Levels", g, 6);
    Image& li = image(levels, "white", Image::Type::Filled, cui::kAccent);
    li.fillMethod = Image::FillMethod::Vertical;
    li.fillOrigin = 0;
    li.fillAmount = 0;
    li.raycastTarget = false;
    // One notch per note of the tier.
    for (int n = 1; n <= t + 1; ++n) {
      // FillFor gives a share measured from the bottom, while y counts from the top, so it is
      // turned round: a fill of 0.5 gives 160, half way up the 320 high gauge. The line is 2 units
      // thick, hence the y - 1 that centres it on that height.
      float y = 320 - 320 * DelayChannelDetailsMask::FillFor(t + 1, n);
      GameObject* tick = node("Notch " + std::to_string(n), g, -8, y - 1, 76, 2);
      image(tick, "white", Image::Type::Simple, Color(1, 1, 1, 0.35f)).raycastTarget = false;
    }
    g->setActive(false);
    mask.delayTiers[static_cast<std::size_t>(t)] = g;
  }
  GameObject* noteText = node("Reference Note", gaugeArea, 0, 370, 120, 40);
  // Despite the field's name, this label stands under the REFERENCE caption and takes the
  // reference's note.
  mask.userAnswerText = &label(noteText, "", 28, TextAnchor::MiddleCenter, cui::kAccent, true);
  legend(p, "The knob shows your note; the highlighted name and the gauge show the reference.", 600);
  GameObject* m = node("DelayChannelDetailsManager", p, 0, 0, 1, 1);
  m->addComponentWith<DelayChannelDetailsManager>([&](DelayChannelDetailsManager& d) {
    d.channelNameText = nameObj;
    d.effectTiers = tiers;
    d.knobArea = area;
    d.labelCircle = &circle;
    d.delayMask = &mask;
  });
  p->setActive(false);
  return p;
}

struct BandParts {
  GameObject* area = nullptr;
  GameObject* slider = nullptr;
  GameObject* refLabel = nullptr;
};

// Lays out one EQ band as a display, not a control. The slider is centred at y 220, the same
// height as the flat mark, so the middle value 0.5 puts the handle on that mark. The REF label
// starts at 96, clear of the slider, which ends at 88. The area is inactive until it is needed.
BandParts bandArea(GameObject* page, const std::string& title, float x) {
  BandParts b;
  b.area = node(title + " Slider Area", page, x, 0, 170, 420);
  GameObject* cap = node("Caption", b.area, 0, 6, 170, 26);
  label(cap, title, 17, TextAnchor::MiddleCenter, cui::kMuted, true);
  GameObject* s = cui::centred(title + " Slider", b.area, 60, 220, 56, 330);
  image(s, "white", Image::Type::Simple, Color(0, 0, 0, 0)).raycastTarget = false;
  GameObject* track = GameObject::create("Background", s);
  plat::RectTransform& trt = plat::rectTransformOf(*track);
  trt.anchorMin = {0.5f, 0};
  trt.anchorMax = {0.5f, 1};
  trt.sizeDelta = {14, 0};
  image(track, "slider_background", Image::Type::Sliced).raycastTarget = false;
  GameObject* flat = cui::centred("Flat Mark", b.area, 60, 220, 40, 2);
  image(flat, "white", Image::Type::Simple, Color(1, 1, 1, 0.25f)).raycastTarget = false;
  Image& hi = cui::bandSliderHandle(s);
  // With the handle, track and slider all ignoring touches, a drag that starts on a band still
  // reaches the page behind it and turns the page.
  hi.raycastTarget = false;
  GameObject* handle = &hi.gameObject();
  plat::RectTransform& hrt = plat::rectTransformOf(*handle);
  auto& eq = s->addComponentWith<EQSlider>([&](EQSlider& e) { e.handleReference = handle; });
  (void)eq;
  // The slider only shows a value. Turning the transition off keeps it from being tinted as a
  // disabled control, and the starting value is set without notifying, so no listener takes it for
  // a change by the player.
  s->addComponentWith<plat::Slider>([&](plat::Slider& sl) {
    sl.direction = plat::Slider::Direction::BottomToTop;
    sl.handleRect = &hrt;
    sl.interactable = false;
    sl.transition = plat::Selectable::Transition::None;
    sl.setValueWithoutNotify(0.5f);
  });
  b.slider = s;
  b.refLabel = cui::centred("Reference Label", b.area, 133, 220, 74, 30);
  label(b.refLabel, "REF", 16, TextAnchor::MiddleLeft, cui::kAccent, true);
  // Follows its target in height only; without this the label would move sideways onto the handle.
  b.refLabel->addComponentWith<PointToElement>([](PointToElement& p) { p.followX = false; });
  b.area->setActive(false);
  return b;
}

GameObject* eqTemplate(GameObject* holder, EffectTierPrefabAccessor* tiers, plat::AudioMixer* mixer) {
  plat::Ref<GameObject> nameObj;
  GameObject* p = panelShell(holder, "EQ Details", "EQ", nameObj);
  // A window of 600 x 480 onto two pages laid side by side. The mask hides the page that is not in
  // view, and the swiper moves the holder below it.
  GameObject* viewport = cui::centred("Swipe Zone", p, kPanelW / 2, 80 + 240, kPanelW - 40, 480);
  viewport->addComponent<plat::RectMask2D>();
  image(viewport, "white", Image::Type::Simple, Color(0, 0, 0, 0));
  GameObject* swiperObj = stretched("Panel Holder", viewport);
  auto& swiper = swiperObj->addComponent<PageSwiperEQChannelDetails>();
  const float PW = kPanelW - 40;
  // Transparent, so a drag anywhere on a page reaches the swiper.
  GameObject* filters = node("Filters Page", swiperObj, 0, 0, PW, 480);
  image(filters, "white", Image::Type::Simple, Color(0, 0, 0, 0));
  // Starts exactly one page width to the right, so a shift of the holder by 600 brings it into the
  // window.
  GameObject* bands = node("Bands Page", swiperObj, PW, 0, PW, 480);
  image(bands, "white", Image::Type::Simple, Color(0, 0, 0, 0));

  plat::Ref<GameObject> lpC, hpC;
  plat::Text *refLP = nullptr, *userLP = nullptr, *refHP = nullptr, *userHP = nullptr;
  struct F {
    const char* title;
    float x;
    plat::Ref<GameObject>* container;
    plat::Text** ref;
    plat::Text** user;
  };
  // Each entry carries the addresses of the variables its column fills, so one loop can build both
  // filters. The loop has to finish before the manager component is set up below, which reads lpC,
  // hpC and the four texts. With PW at 600 the columns are centred at 162 and 438, the same
  // distance from the middle.
  F fs[] = {{"HIGH-PASS", PW * 0.27f, &hpC, &refHP, &userHP}, {"LOW-PASS", PW * 0.73f, &lpC, &refLP, &userLP}};
  for (F& f : fs) {
    GameObject* cap = cui::centred(std::string(f.title) + " Caption", filters, f.x, 30, 260, 28);
    label(cap, f.title, 19, TextAnchor::MiddleCenter, cui::kMuted, true);
    *f.container = cui::centred(std::string(f.title) + " Container", filters, f.x, 170, 190, 190);
    GameObject* you = cui::centred(std::string(f.title) + " Yours", filters, f.x, 300, 260, 34);
    *f.user = &label(you, "", 24, TextAnchor::MiddleCenter, cui::kInk, true);
    GameObject* yc = cui::centred(std::string(f.title) + " Yours Caption", filters, f.x, 330, 260, 22);
    label(yc, "YOUR MIX", 14, TextAnchor::MiddleCenter, cui::kMuted, true);
    GameObject* ref = cui::centred(std::string(f.title) + " Reference", filters, f.x, 372, 260, 34);
    *f.ref = &label(ref, "", 24, TextAnchor::MiddleCenter, cui::kAccent, true);
    GameObject* rc = cui::centred(std::string(f.title) + " Reference Caption", filters, f.x, 402, 260, 22);
    label(rc, "REFERENCE", 14, TextAnchor::MiddleCenter, cui::kMuted, true);
  }
  GameObject* arrow = node("Left Arrow", filters, PW - 300, 444, 300, 30);
  label(arrow, "Swipe left for the bands  \u203A", 17, TextAnchor::MiddleRight, cui::kMuted);
  // Three areas of 170 side by side, starting at 45, 215 and 385 and ending at 555, which centres
  // the group on the 600 wide page.
  BandParts low = bandArea(bands, "LOW", PW / 2 - 255);
  BandParts mid = bandArea(bands, "MID", PW / 2 - 85);
  BandParts high = bandArea(bands, "HIGH", PW / 2 + 85);
  GameObject* back = node("Back Hint", bands, 0, 444, 320, 30);
  label(back, "\u2039  Swipe right for the filters", 17, TextAnchor::MiddleLeft, cui::kMuted);
  legend(p, "Knobs and handles stand where you set them; the orange marks show the reference.", 620);

  GameObject* m = node("EQChannelDetailsManager", p, 0, 0, 1, 1);
  m->addComponentWith<EQChannelDetailsManager>([&](EQChannelDetailsManager& d) {
    d.channelNameText = nameObj;
    d.effectTiers = tiers;
    // A plain pointer to the mixer the manager owns; it is good only while that manager lives.
    d.mixer = mixer;
    d.panel1 = filters;
    d.panel2 = bands;
    d.leftArrow = arrow;
    d.lpContainer = lpC;
    d.hpContainer = hpC;
    d.lowSliderArea = low.area;
    d.midSliderArea = mid.area;
    d.highSliderArea = high.area;
    d.lowSlider = low.slider;
    d.midSlider = mid.slider;
    d.highSlider = high.slider;
    d.refLabelLow = low.refLabel;
    d.refLabelMid = mid.refLabel;
    d.refLabelHigh = high.refLabel;
    d.sliderHandleOutlineSprite = plat::SpriteRegistry::instance().get("filter_outline");
    d.refLPHz = refLP;
    d.userLPHz = userLP;
    d.refHPHz = refHP;
    d.userHPHz = userHP;
    d.pageSwiper = &swiper;
  });
  p->setActive(false);
  return p;
}

// Builds two windows under one root: the verdict first, then the rows with the detail frame.
// layerOut receives the canvas, which stays active, while the manager's answersOverlay is the
// root, which is switched off at the end. Needs the console's effect tier templates and the
// manager's mixer for the detail panels.
AnswersOverlayManager* answerOverlay(VelmoraGameManager& m, const ConsoleView& v, GameObject*& layerOut) {
  GameObject* layer = layerCanvas("Answers Layer", 20);
  layerOut = layer;
  GameObject* root = stretched("Answers Overlay", layer);
  GameObject* dim = stretched("Dim", root);
  image(dim, "white", Image::Type::Simple, Color(0.02f, 0.03f, 0.05f, 0.78f));

  // First window.
  // The window's middle band stays free: the Quavel pop-up of a right answer appears at
  // the centre of the screen.
  GameObject* first = cui::centred("First Answer Window", root, 960, 540, 1000, 760);
  image(first, "panel", Image::Type::Sliced);
  GameObject* box = node("Exclamation Box", first, 40, 24, 920, 100);
  GameObject* yourCap = node("Your Accuracy", first, 40, 128, 920, 30);
  plat::Text& your = label(yourCap, "YOUR ACCURACY", 22, TextAnchor::MiddleCenter, cui::kMuted, true);
  GameObject* numObj = cui::centred("Accuracy Number", first, 500, 236, 700, 150);
  plat::Text& number = label(numObj, "", 124, TextAnchor::MiddleCenter, kGood, true);
  // Centred on the same point as the accuracy number, so text in both at once would overlap.
  GameObject* bonusObj = cui::centred("Bonuses", first, 500, 236, 800, 180);
  plat::Text& bonus = wrapLabel(bonusObj, "", 30, TextAnchor::MiddleCenter, cui::kWarn, true);
  GameObject* cont = node("Continue Button", first, 300, 646, 400, 88);
  plat::Button& contB = cui::button(cont, "CONTINUE", 30, "button_accent");

  // Rows window.
  GameObject* rows = cui::centred("Answers Feedback Overlay", root, 960, 540, 1800, 1000);
  image(rows, "panel", Image::Type::Sliced);
  GameObject* title = node("Title", rows, 40, 30, 700, 50);
  label(title, "MIX FEEDBACK", 36, TextAnchor::MiddleLeft, cui::kInk, true);
  GameObject* overallCap = node("Overall Caption", rows, 760, 38, 300, 34);
  label(overallCap, "ACCURACY", 20, TextAnchor::MiddleRight, cui::kMuted, true);
  GameObject* overall = node("Overall Percentage", rows, 1070, 24, 200, 60);
  plat::Text& overallText = label(overall, "", 44, TextAnchor::MiddleLeft, cui::kAccent, true);
  const float listW = 1040;
  struct Head {
    const char* text;
    float x, w;
  };
  // Repeats the column widths of answerRow, with the 40 of the view's left edge and the 16 that
  // answerSide leaves before its text. The reference heading lands at 40 + 190 + 370 + 110 + 16 =
  // 726, right above its texts. Changing a width in answerRow means changing it here.
  const float sideW = (listW - 190 - 110) / 2;
  for (const Head& h : {Head{"CHANNEL", 52, 170}, Head{"YOUR MIX", 40 + 190 + 16, sideW},
                        Head{"REFERENCE", 40 + 190 + sideW + 110 + 16, sideW}}) {
    GameObject* hg = node(std::string("Header ") + h.text, rows, h.x, 100, h.w, 26);
    label(hg, h.text, 16, TextAnchor::MiddleLeft, cui::kMuted, true);
  }
  GameObject* view = node("Rows View", rows, 40, 134, listW, 730);
  image(view, "panel_dark", Image::Type::Sliced);
  GameObject* viewport = stretched("Viewport", view, 4);
  viewport->addComponent<plat::RectMask2D>();
  image(viewport, "white", Image::Type::Simple, Color(0, 0, 0, 0));
  // Anchored and pivoted at the top edge, so more height extends the list downwards and the first
  // row stays in place.
  GameObject* container = GameObject::create("Channel Track Answers", viewport);
  plat::RectTransform& crt = plat::rectTransformOf(*container);
  crt.anchorMin = {0, 1};
  crt.anchorMax = {1, 1};
  crt.pivot = {0.5f, 1};
  crt.anchoredPosition = {0, 0};
  crt.sizeDelta = {0, 5 * AnswersOverlayManager::kRowHeight};
  container->addComponentWith<plat::VerticalLayoutGroup>([](plat::VerticalLayoutGroup& l) {
    l.spacing = 8;
    // The group sets the rows' width but not their height: each keeps its own 96 units, which with
    // the spacing of 8 gives a step of 104. Change these together with kRowHeight, which the
    // content's height is based on.
    l.padding.top = 4;
    l.childControlWidth = true;
    l.childControlHeight = false;
    l.childForceExpandWidth = true;
    l.childForceExpandHeight = false;
  });
  view->addComponentWith<plat::ScrollRect>([&](plat::ScrollRect& s) {
    s.content = &crt;
    s.viewport = &plat::rectTransformOf(*viewport);
    s.horizontal = false;
  });

  GameObject* detailsFrame = node("Details Frame", rows, 1110, 134, 650, 730);
  image(detailsFrame, "panel_dark", Image::Type::Sliced);
  // Created before the details node, so a detail panel opened in the frame lies over the hint.
  GameObject* hint = node("Details Hint", detailsFrame, 40, 300, 570, 120);
  wrapLabel(hint, "Press a row to compare your setting with the reference.", 24, TextAnchor::MiddleCenter,
            cui::kMuted, false);
  GameObject* details = cui::centred("Channel Details", detailsFrame, 325, 365, kPanelW, kPanelH);

  GameObject* next = node("Next Button", rows, 1400, 890, 360, 84);
  plat::Button& nextB = cui::button(next, "NEXT MIX", 28, "button_accent");

  // Templates of the detail panels, kept inactive.
  GameObject* templates = node("Detail Templates", root, 0, 0, kPanelW, kPanelH);
  EffectTierPrefabAccessor* tiers = v.templates.effectTiers;
  GameObject* panT = panTemplate(templates, tiers);
  GameObject* reverbT = reverbTemplate(templates, tiers);
  GameObject* delayT = delayTemplate(templates, tiers);
  GameObject* eqT = eqTemplate(templates, tiers, m.mixer);
  templates->setActive(false);

  auto& overlay = root->addComponentWith<AnswersOverlayManager>([&](AnswersOverlayManager& o) {
    o.bonuses = &bonus;
    o.yourAccuracy = &your;
    o.accuracyNumberText = &number;
    o.rightSound = sound("right");
    o.wrongSound = sound("wrong");
    o.rightColor = kGood;
    o.wrongColor = kBad;
    o.firstAnswerWindow = first;
    o.answersFeedbackOverlay = rows;
    o.overallPercentageText = &overallText;
    o.channelTrackAnswersContainer = container;
    o.channelDetails = details;
    o.panDetailsPopupPrefab = panT;
    o.reverbDetailsPopupPrefab = reverbT;
    o.delayDetailsPopupPrefab = delayT;
    o.eqDetailsPopupPrefab = eqT;
    const char* pos[] = {"Nailed it!", "Great ears!", "Spot on!", "Sweet mix!"};
    const char* neg[] = {"Not quite!", "So close!", "Keep listening!", "Almost there!"};
    GameObject* exHolder = node("Exclamation Templates", root, 0, 0, 920, 110);
    for (int i = 0; i < 4; ++i) {
      o.PosExclamations[static_cast<std::size_t>(i)] = exclamation(exHolder, pos[i], kGood, i);
      o.NegExclamations[static_cast<std::size_t>(i)] = exclamation(exHolder, neg[i], kBad, i + 4);
    }
    exHolder->setActive(false);
    // The layout group stacks children in the order they are created, so each channel's main row
    // has to be followed by its own sub-rows before the next channel begins. Building all main
    // rows first would put every sub-row at the bottom of the list. Sub-row names start at Row 2
    // because the main row counts as the first: "Channel 1", then "Channel 1 Row 2".
    for (int c = 0; c < AnswersOverlayManager::kChannels; ++c) {
      auto k = static_cast<std::size_t>(c);
      plat::Ref<plat::Text> name;
      o.channelTrackAnswerLayouts[k] = answerRow(container, "Channel " + std::to_string(c + 1), listW - 8, &name);
      o.trackChannelNamesText[k] = name;
      for (int r = 0; r < AnswersOverlayManager::kSubRows; ++r)
        o.subRowsForTrack[k][static_cast<std::size_t>(r)] =
            answerRow(container, "Channel " + std::to_string(c + 1) + " Row " + std::to_string(r + 2), listW - 8,
                      nullptr);
    }
  });
  (void)box;
  // Continue only opens the rows window; the next question starts from the rows window's own
  // button.
  contB.onClick.addListener<AnswersOverlayManager>(&overlay,
                                                   [](AnswersOverlayManager& o) { o.ActivateOverlayWindow(); });
  nextB.onClick.addListener<AnswersOverlayManager>(&overlay,
                                                   [](AnswersOverlayManager& o) { o.ContinueToNextQuestion(); });
  root->setActive(false);
  m.answersOverlay = root;
  return &overlay;
}

// ---- The Quavel pop-up.

void coinPopup(VelmoraGameManager& m) {
  // Order 30 puts the pop-up in front of the answers, which are open when a right answer is paid.
  // Nothing in it takes touches, so it does not block the Continue button while it shows.
  GameObject* layer = layerCanvas("Overlay", 30);
  m.Overlay = layer;
  // Covers 480 to 600 on the screen, which is 320 to 440 within the first answer window: below the
  // accuracy number, which ends at 311, and above the Continue button at 646.
  GameObject* tmpl = cui::centred("Coin Popup", layer, 960, 540, 360, 120);
  image(tmpl, "panel", Image::Type::Sliced).raycastTarget = false;
  GameObject* icon = node("Coin", tmpl, 24, 24, 72, 72);
  image(icon, "coin").raycastTarget = false;
  GameObject* t = node("Amount", tmpl, 110, 0, 230, 120);
  plat::Text& amount = label(t, "+0!", 48, TextAnchor::MiddleLeft, cui::kWarn, true);
  amount.raycastTarget = false;
  GameObject* burst = node("Particles", tmpl, 0, 0, 360, 120);
  // Places six coins about 60 degrees apart (1.047 radians) on a flat ellipse around the panel's
  // middle, 180, 60. The first is at 410, 60 and the second near 295, 114. The radii of 230 and 62
  // are just over half the panel's size, so the coins ring its edge.
  for (int i = 0; i < 6; ++i) {
    float a = static_cast<float>(i) * 1.047f;
    GameObject* c = cui::centred("Coin " + std::to_string(i), burst, 180 + std::cos(a) * 230, 60 + std::sin(a) * 62,
                                 34, 34);
    image(c, "coin").raycastTarget = false;
  }
  burst->setActive(false);
  tmpl->addComponentWith<CoinParticles>([&](CoinParticles& c) {
    c.particles = burst;
    c.amountText = &amount;
    c.coinClip = sound("coin");
  });
  tmpl->setActive(false);
  m.coinPopup = tmpl;
}

}  // namespace

// Call once per scene, after the manager has its mixer and before code that uses the manager's
// scene references. The console comes first because the later steps read its panel and templates
// through v, a reference into the view being filled. The clock, mode and pass mark texts are
// returned in the view, and the clock and pass mark are also stored in the manager.
RoundScreenView Build(VelmoraGameManager& m, const Options& options) {
  RoundScreenView view;
  view.console = ConsoleLayout::Build(m.mixer);
  const ConsoleView& v = view.console;
  m.background = v.background;
  m.Background = v.background;
  m.leftPanel = v.leftPanel;
  m.mixingBoardPanel = v.mixingBoardPanel;
  m.instramentLabel = v.instrumentLabel;
  m.mixerContainer = v.mixerRow;
  m.faderPrefab = v.templates.strip;
  m.faderOutline = plat::SpriteRegistry::instance().get("filter_outline");
  // The round tokens and the hearts are optional in the console; without them the manager's
  // references stay empty.
  if (v.rounds) m.roundsManager = &v.rounds->gameObject();
  if (v.lives) m.livesManagerReference = &v.lives->gameObject();
  m.songTitleText = v.songTitle;
  m.songDetailsText = v.songDetails;
  m.effectsSummaryText = v.effectsSummary;

  Controls c = mixControls(m, v, options);
  m.timeText = c.time;
  m.accuracyReadOut = c.pass;
  view.timeText = c.time;
  view.modeText = c.mode;
  view.passMark = c.pass;

  // The scorer draws nothing, so it lives on an object of its own outside the canvases.
  GameObject* systems = GameObject::create("Scoring");
  view.scorer = &systems->addComponent<AnswersManager>();
  view.card = introCard();
  view.overlay = answerOverlay(m, v, view.answersLayer);
  coinPopup(m);
  return view;
}

void PrepareSprites() {
  ConsoleSprites::Install();
  std::vector<std::string> names = ConsoleSprites::Names();
  // These names are added to those ConsoleSprites supplies, and the registry prepares the joined
  // list. The screen asks for sprites by name while it is built, so a name first used there
  // belongs in one of the two lists.
  for (const char* n : {"main_bg", "panel", "panel_dark", "button", "button_accent", "button_pressed", "button_disabled",
                        "knob", "fader_track", "fader_handle", "hexagon", "coin", "check", "cross", "heart", "token",
                        "circle", "close", "lock", "white", "slider_background", "slider_handle", "level_meter_glass",
                        "level_meter_notches", "instrument_label_display", "left_panel", "mixing_board_panel",
                        "volume_panel", "expand_button", "chevron", "arrow"})
    names.emplace_back(n);
  plat::SpriteRegistry::instance().prepare(std::move(names));
}

namespace {
// Destroys the object it sits on after five seconds, so whoever shows a message has nothing to
// keep or clean up. The wait runs as this component's own routine, which is why the component has
// to be on the canvas itself.
class KeptMessage : public plat::Component {
 protected:
  void start() override { startRoutine(fade()); }

 private:
  plat::Routine fade() {
    co_await plat::waitSeconds(5.0);
    plat::GameObject::destroy(&gameObject());
  }
};
}  // namespace

// Shows a text near the top of the screen that outlasts the current scene, such as the reason a
// game gave up, which is read in the menu. Order 90 puts it in front of the round's layers, and
// neither box nor text takes touches, so controls beneath keep working. The text is not checked:
// an empty one still shows the box.
void ShowKeptMessage(const std::string& text) {
  GameObject* canvas = GameObject::create("Game Message");
  plat::RectTransform& rt = plat::rectTransformOf(*canvas);
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {plat::kReferenceWidth, plat::kReferenceHeight};
  canvas->addComponentWith<plat::Canvas>([](plat::Canvas& c) { c.sortingOrder = 90; });
  GameObject* box = cui::centred("Box", canvas, 960, 120, 1100, 110);
  image(box, "panel", Image::Type::Sliced).raycastTarget = false;
  GameObject* t = stretched("Text", box, 16);
  wrapLabel(t, text, 28, TextAnchor::MiddleCenter, cui::kInk, true).raycastTarget = false;
  canvas->addComponent<KeptMessage>();
  // Without this the message would go with the scene that created it, perhaps before it could be
  // read.
  GameObject::dontDestroyOnLoad(canvas);
}

}  // namespace RoundScreen

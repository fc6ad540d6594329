/*
 * Builds the templates the console is copied from: knobs per effect tier, effect panels, a
 * strip-sized frame and the whole channel strip. Build() collects them under one inactive holder
 * and returns them as ConsoleTemplates, from which ConsolePreview instantiates its strips. Knobs
 * and panels have to come before the strip, whose UpgradesSpawner is given references to them.
 * Within a template, components are linked by references set at creation, and buttons, slider and
 * fader touch report to their components through listeners, so a listener's target is made before
 * the part that calls it.
 */
#include "console/console_templates.h"

#include <string>

#include "console/channel_strip.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knobs.h"
#include "console/strip_audio.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/ui.h"

namespace ConsoleTemplateBuilder {
namespace {

using cui::image;
using cui::label;
using cui::node;
using cui::stretched;
using plat::GameObject;
using plat::Image;
using plat::TextAnchor;

// The layers stretch over this square, which scales the 160-pixel knob sprites by the same factor
// and keeps them centred on each other.
constexpr float kKnobSize = 100.0f;

// Covers the parent, less the inset. Knobs call this once per layer, from the back to the front.
GameObject* layerImage(const std::string& name, GameObject* parent, const std::string& sprite, float inset = 0) {
  GameObject* g = stretched(name, parent, inset);
  image(g, sprite);
  return g;
}

// The reference marker of the detail panels: two halves, hidden on a playing console.
void referenceOutline(GameObject* root, plat::Ref<plat::GameObject>& leftBlock, plat::Ref<plat::GameObject>& rightBlock,
                      plat::Ref<plat::RectTransform>& leftOutline, plat::Ref<plat::RectTransform>& rightOutline) {
  GameObject* outline = stretched("Outline", root);
  leftBlock = stretched("Left Block Mask", outline);
  rightBlock = stretched("Right Block Mask", outline);
  GameObject* l = layerImage("Left Outline", leftBlock.get(), "knob_reference_left");
  GameObject* r = layerImage("Right Outline", rightBlock.get(), "knob_reference_right");
  // The marker lies over the dial, so it must not catch the presses meant for the knob.
  for (GameObject* g : {l, r}) g->getComponent<Image>()->raycastTarget = false;
  leftOutline = &plat::rectTransformOf(*l);
  rightOutline = &plat::rectTransformOf(*r);
  // Switched off as a whole, after the four references are set, so turning this one object on
  // brings the marker back.
  outline->setActive(false);
}

GameObject* knobRoot(const std::string& name, GameObject* parent) {
  return node(name, parent, 0, 0, kKnobSize, kKnobSize);
}

// Layers from back to front: body, unlit lights, lit lights, turning cap. tier runs from 1 to 4,
// while kPanNotches counts from 0: tier 2 reads entry 1.
GameObject* panKnob(GameObject* parent, int tier) {
  GameObject* root = knobRoot("Pan Knob Tier " + std::to_string(tier), parent);
  layerImage("Background", root, "pan_bg");
  layerImage("Lights Grey", root, "pan_grey_tier_" + std::to_string(tier));
  GameObject* mask = stretched("Lights Mask", root);
  GameObject* green = layerImage("Lights Green", mask, "pan_green_tier_" + std::to_string(tier));
  GameObject* dial = layerImage("Knob", root, "pan_knob");
  PanKnob& k = root->addComponentWith<PanKnob>([&](PanKnob& k) {
    k.knob = dial;
    k.numNotches = kPanNotches[tier - 1];
    // This is the image of the green lights themselves; the object called "Lights Mask" is just
    // their parent.
    k.lightsMask = green->getComponent<Image>();
  });
  // Writes into the fields of the finished component, so it has to follow addComponentWith.
  referenceOutline(root, k.leftBlockMask, k.rightBlockMask, k.leftOutline, k.rightOutline);
  return root;
}

template <class K>
GameObject* notchedKnob(const std::string& name, GameObject* parent, int tier) {
  // Reverb and delay knobs differ in the component type K and the name alone, and share the same
  // background and notch sprites.
  GameObject* root = knobRoot(name + " Tier " + std::to_string(tier), parent);
  layerImage("Knob Background", root, "delay_knob_bg");
  GameObject* notches = layerImage("Notches", root, "tier_" + std::to_string(tier));
  GameObject* line = layerImage("Knob Line", root, "knob_line");
  root->addComponentWith<K>([&](K& k) {
    k.knob = line;
    k.notches = notches;
    // Has to equal the number of marks in the "tier_" sprite, which draws tier + 1 of them: tier 3
    // has four positions.
    k.numNotches = tier + 1;
  });
  return root;
}

template <class K>
GameObject* filterKnob(const std::string& name, GameObject* parent, plat::AudioMixer* mixer) {
  // Filter knobs have neither tiers nor notches. They are given the mixer, and they carry the
  // reference marker as the pan knob does.
  GameObject* root = knobRoot(name, parent);
  layerImage("Knob Background", root, "filter_knob_bg");
  GameObject* arc = layerImage("Colored Outline", root, "filter_outline");
  GameObject* line = layerImage("Knob Line", root, "knob_line");
  K& k = root->addComponentWith<K>([&](K& k) {
    k.knob = line;
    k.coloredOutline = arc->getComponent<Image>();
    k.mixer = mixer;
  });
  referenceOutline(root, k.leftBlockMask, k.rightBlockMask, k.leftOutline, k.rightOutline);
  return root;
}

// One half of an effect panel: [0] its label (shown when the knob is made), [1] the knob
// space, [2] a dim hint while the effect is locked.
GameObject* knobHalf(const std::string& name, GameObject* panel, float x, float w, float h, const std::string& title,
                     plat::Ref<plat::GameObject>& space) {
  // Keep this order of creation, since it gives the children the indexes named above.
  GameObject* half = node(name, panel, x, 0, w, h);
  GameObject* lab = node("Label", half, 0, 10, w, 24);
  label(lab, title, 17, TextAnchor::MiddleCenter, cui::kMuted, true);
  lab->setActive(false);
  // The space is centred below the label: for h = 160 its centre is at 38 + 58 = 96, so it spans
  // 52 to 140, while the label ends at 34.
  space = cui::centred("Knob Space", half, w / 2, 38 + (h - 44) / 2, 88, 88);
  GameObject* hint = node("Locked Hint", half, 0, 0, w, h);
  GameObject* lock = cui::centred("Lock", hint, w / 2, h / 2 - 8, 30, 30);
  // The picture is decoration and lets presses through.
  image(lock, "lock", Image::Type::Simple, plat::Color(1, 1, 1, 0.16f)).raycastTarget = false;
  GameObject* hl = cui::centred("Text", hint, w / 2, h / 2 + 24, w, 22);
  label(hl, title, 15, TextAnchor::MiddleCenter, plat::Color(0.55f, 0.58f, 0.64f, 0.55f), true);
  return half;
}

GameObject* reverbDelayPanel(GameObject* parent) {
  // The width is the strip's less 8 of column padding on each side, and the height is that of the
  // strip's Reverb Delay Section.
  const float w = kStripWidth - 16, h = 160;
  GameObject* p = node("Reverb Delay Panel", parent, 0, 0, w, h);
  image(p, "pan-eq panel", Image::Type::Sliced);
  auto& meta = p->addComponent<ReverbDelayPanelMetaData>();
  // knobHalf writes the new space straight into the field passed by reference, which is how the
  // panel's meta data learns where its knobs go.
  knobHalf("Reverb", p, 0, w / 2, h, "REVERB", meta.reverbKnobSpace);
  knobHalf("Delay", p, w / 2, w / 2, h, "DELAY", meta.delayKnobSpace);
  return p;
}

// The left half is an ordinary knob half. The right half holds a button, so it has no knob space
// and no locked hint, and its label is visible from the start.
GameObject* panEQPanel(GameObject* parent) {
  const float w = kStripWidth - 16, h = 140;
  GameObject* p = node("Pan EQ Panel", parent, 0, 0, w, h);
  image(p, "pan-eq panel", Image::Type::Sliced);
  auto& meta = p->addComponent<PanEQPanelMetaData>();
  knobHalf("Pan", p, 0, w / 2, h, "PAN", meta.panKnobSpace);
  GameObject* area = node("EQ Button Area", p, w / 2, 0, w / 2, h);
  GameObject* eqLabel = node("Label", area, 0, 10, w / 2, 24);
  label(eqLabel, "EQ", 17, TextAnchor::MiddleCenter, cui::kMuted, true);
  // Uses the same height formula as the knob space, so the button lines up with the pan knob
  // beside it; w / 4 is the middle of an area that is w / 2 wide.
  GameObject* b = cui::centred("EQ Button", area, w / 4, 38 + (h - 44) / 2, 84, 56);
  Image& bi = image(b, "eq_ON", Image::Type::Sliced);
  // Added before the Button, whose click listener needs it as the target.
  auto& eq = b->addComponent<EQButton>();
  b->addComponentWith<plat::Button>([&](plat::Button& btn) {
    btn.targetGraphic = &bi;
    btn.onClick.addListener<EQButton>(&eq, [](EQButton& e) { e.OpenEQWindow(); });
  });
  GameObject* t = stretched("Text", b, 4);
  label(t, "EDIT", 17, TextAnchor::MiddleCenter, cui::kInk, true);
  meta.eqButtonArea = area;
  meta.eqButtonImage = &bi;
  return p;
}

// A child spanning the parent's width, its centre dy above the parent's centre.
GameObject* midRow(const std::string& name, GameObject* parent, float dy, float h, float inset = 8) {
  // The anchors span the full width at half height, so the row follows the size its panel gets. A
  // sizeDelta of -2 * inset takes the inset off both sides: 8 makes the row 16 narrower than its
  // parent.
  GameObject* g = GameObject::create(name, parent);
  plat::RectTransform& rt = plat::rectTransformOf(*g);
  rt.anchorMin = {0, 0.5f};
  rt.anchorMax = {1, 0.5f};
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {0, dy};
  rt.sizeDelta = {-2 * inset, h};
  return g;
}

// Title and subtitle are created without text, which has to be filled in for the effect that is
// locked. Around the middle, the lock covers 17 to 47, the title -15 to 11 and the subtitle -39 to
// -17, so the rows do not overlap.
GameObject* lockedPanel(GameObject* parent) {
  const float w = kStripWidth - 16, h = 140;
  GameObject* p = node("Locked Panel", parent, 0, 0, w, h);
  image(p, "locked_panel", Image::Type::Sliced);
  label(midRow("Title", p, -2, 26), "", 17, TextAnchor::MiddleCenter, cui::kMuted, true);
  label(midRow("Subtitle", p, -28, 22), "", 16, TextAnchor::MiddleCenter, cui::kMuted);
  GameObject* lock = midRow("Lock", p, 32, 30, 0);
  plat::RectTransform& lrt = plat::rectTransformOf(*lock);
  // Moving both anchors to the middle turns the full-width row into a fixed square. The size below
  // must change with them, because sizeDelta is then the size itself and no longer a difference
  // from the parent.
  lrt.anchorMin = lrt.anchorMax = {0.5f, 0.5f};
  lrt.sizeDelta = {30, 30};
  image(lock, "lock", Image::Type::Simple, plat::Color(1, 1, 1, 0.35f)).raycastTarget = false;
  return p;
}

plat::LayoutElement& heightOf(GameObject* g, float preferred, float flexible = -1) {
  // Centred sections rest at local x = 0, where the slide-in brings them back.
  plat::rectTransformOf(*g).pivot = {0.5f, 0.5f};
  // Minimum and preferred height are the same, so the column cannot squeeze a section. The volume
  // panel alone passes a flexible height and takes up what is left over.
  return g->addComponentWith<plat::LayoutElement>([&](plat::LayoutElement& e) {
    e.preferredHeight = preferred;
    e.minHeight = preferred;
    e.flexibleHeight = flexible;
  });
}

GameObject* outline(const std::string& name, GameObject* section) {
  // The negative inset lets the frame reach 3 units past the section on each side, so its line
  // runs around the content instead of over it.
  GameObject* o = stretched(name, section, -3);
  image(o, "section_outline", Image::Type::Sliced).raycastTarget = false;
  o->setActive(false);
  return o;
}

// The fader's scale: dB marks at their linear fader positions.
void faderScale(GameObject* area, float top, float travel) {
  struct Mark {
    const char* text;
    float value;
  };
  // The values are linear gains, 10 to the power of dB / 20: -6 dB gives 0.501 and -20 dB gives
  // 0.1. Minus infinity stands for silence at 0.
  const Mark marks[] = {{"0", 1.0f}, {"-3", 0.708f}, {"-6", 0.501f}, {"-10", 0.316f}, {"-20", 0.1f}, {"-\u221E", 0.0f}};
  GameObject* scale = node("Fader Scale", area, 0, 0, 120, top * 2 + travel);
  for (const Mark& m : marks) {
    // Gain 1 lies at top and gain 0 at top + travel. With top = 26 and travel = 200, the -20 mark
    // sits at 26 + 200 * 0.9 = 206.
    float y = top + travel * (1.0f - m.value);
    // The text is 20 high and the ticks are 2 high, so the shifts by 10 and 1 centre them on y.
    GameObject* t = node(std::string("Mark ") + m.text, scale, 0, y - 10, 44, 20);
    label(t, m.text, 15, TextAnchor::MiddleRight, cui::kMuted);
    GameObject* tick = node(std::string("Tick ") + m.text, scale, 48, y - 1, 12, 2);
    image(tick, "white", Image::Type::Simple, plat::Color(0.55f, 0.58f, 0.64f, 0.7f)).raycastTarget = false;
    GameObject* tick2 = node(std::string("Tick Right ") + m.text, scale, 108, y - 1, 10, 2);
    image(tick2, "white", Image::Type::Simple, plat::Color(0.55f, 0.58f, 0.64f, 0.45f)).raycastTarget = false;
  }
}

// Makes a column of title, two effect sections and volume panel, and records the parts in
// ChannelStripMetaData. The effect sections hold no panels here; UpgradesSpawner gets them as
// panel1 and panel2 together with the panel templates. That is why t must already hold the panels
// and effectTiers.
GameObject* stripTemplate(GameObject* parent, plat::AudioMixer* mixer, const ConsoleTemplates& t) {
  const float W = kStripWidth, H = kStripHeight, inner = W - 16;
  GameObject* strip = cui::centred("Channel Strip", parent, W / 2, H / 2, W, H);
  image(strip, "strip_backplate", Image::Type::Sliced);
  auto& meta = strip->addComponent<ChannelStripMetaData>();

  GameObject* column = stretched("Vertical Layout Group", strip);
  // The group sets the children's sizes but forces them to expand in width alone, so their heights
  // come from the layout elements added by heightOf.
  column->addComponentWith<plat::VerticalLayoutGroup>([](plat::VerticalLayoutGroup& v) {
    v.padding = {8, 8, 8, 8};
    v.spacing = 8;
    v.childControlWidth = true;
    v.childControlHeight = true;
    v.childForceExpandWidth = true;
    v.childForceExpandHeight = false;
  });

  // Title area: name and expand button; the shrink panel takes its place while enlarged.
  GameObject* title = node("Title Area", column, 0, 0, inner, 56);
  heightOf(title, 56);
  image(title, "instrument_label_display", Image::Type::Sliced);
  GameObject* name = node("Channel Name", title, 12, 0, inner - 70, 56);
  meta.titleBox = &label(name, "CHANNEL", 21, TextAnchor::MiddleLeft, cui::kAccent, true);
  // A long name runs on in one line, as the title has no room for a second.
  meta.titleBox->horizontalOverflow = plat::Text::HorizontalWrap::Overflow;
  GameObject* expand = node("Expand Channel Strip Button", title, inner - 50, 8, 40, 40);
  Image& ei = image(expand, "expand_button");
  auto& eb = expand->addComponent<ExpandChannelStripButton>();
  expand->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &ei;
    b.onClick.addListener<ExpandChannelStripButton>(&eb, [](ExpandChannelStripButton& x) { x.ExpandButtonPressed(); });
  });
  meta.expandButton = &eb;
  // Lies over the title instead of being a section of the column, so showing or hiding it does not
  // move the sections below. It has its own text for the name, which must be kept in step with
  // titleBox.
  GameObject* shrink = stretched("Shrink Panel", title);
  image(shrink, "instrument_label_display", Image::Type::Sliced);
  // The children keep their own sizes here: a text of inner - 72, a button of 40, 20 of padding
  // and 8 of spacing add up to inner - 4, which just fits.
  shrink->addComponentWith<plat::HorizontalLayoutGroup>([](plat::HorizontalLayoutGroup& h) {
    h.padding = {12, 8, 8, 8};
    h.spacing = 8;
    h.childAlignment = TextAnchor::MiddleLeft;
    h.childControlWidth = false;
    h.childControlHeight = false;
    h.childForceExpandWidth = false;
    h.childForceExpandHeight = false;
  });
  GameObject* shrinkText = node("Shrink Panel Text", shrink, 0, 0, inner - 72, 40);
  meta.shrinkPanelText = &label(shrinkText, "CHANNEL", 21, TextAnchor::MiddleLeft, cui::kAccent, true);
  GameObject* shrinkButton = node("Shrink Channel Strip Button", shrink, 0, 0, 40, 40);
  Image& si = image(shrinkButton, "shrink_button");
  auto& sb = shrinkButton->addComponent<ShrinkChannelStripButton>();
  shrinkButton->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &si;
    b.onClick.addListener<ShrinkChannelStripButton>(&sb, [](ShrinkChannelStripButton& x) { x.ShrinkButtonPressed(); });
  });
  meta.shrinkButton = &sb;
  meta.shrinkPanel = shrink;
  meta.titleArea = title;
  shrink->setActive(false);

  GameObject* rd = node("Reverb Delay Section", column, 0, 0, inner, 160);
  heightOf(rd, 160);
  meta.reverbDelayOutline = outline("Reverb Delay Outline", rd);
  GameObject* pe = node("Pan EQ Section", column, 0, 0, inner, 140);
  heightOf(pe, 140);
  meta.panEQOutline = outline("Pan EQ Outline", pe);

  // Volume panel: fader with its scale, level meter and solo button.
  const float volumeHeight = H - 16 - 3 * 8 - 56 - 160 - 140;
  // The height is what remains of H after 16 of padding, three gaps of 8 and the fixed sections of
  // 56, 160 and 140, or H - 396 in total. Changing a section's height, the padding or the spacing
  // means changing that sum too.
  GameObject* volume = node("Volume Panel", column, 0, 0, inner, volumeHeight);
  heightOf(volume, volumeHeight, 1);
  image(volume, "volume_panel", Image::Type::Sliced);
  GameObject* contents = stretched("Panel Contents", volume);
  // travel is the way the centre of the fader cap covers between gain 0 and 1. Scale and fader are
  // both laid out from top and travel, which keeps the marks level with the cap.
  const float top = 26, travel = volumeHeight - 2 * top - 8;

  GameObject* faderArea = node("Fader Area", contents, 4, 0, 124, volumeHeight);
  GameObject* highlight = node("Fader Highlight", faderArea, 52, top - 24, 72, travel + 48);
  image(highlight, "fader_highlight", Image::Type::Sliced).raycastTarget = false;
  meta.faderHighlight = highlight;
  faderScale(faderArea, top, travel);
  // The fader reaches 17 units, half a cap, past the travel at both ends. The cap's centre thus
  // stops at top for full level and at top + travel for silence, where faderScale puts its first
  // and last marks.
  GameObject* fader = node("Fader", faderArea, 60, top - 17, 56, travel + 34);
  GameObject* sliderObj = stretched("Slider", fader);
  // The whole width of the cap takes presses, not only the thin track.
  image(sliderObj, "white", Image::Type::Simple, plat::Color(0, 0, 0, 0));
  GameObject* track = GameObject::create("Background", sliderObj);
  plat::RectTransform& trt = plat::rectTransformOf(*track);
  trt.anchorMin = {0.5f, 0};
  trt.anchorMax = {0.5f, 1};
  // Both anchors are at mid-width, so 22 is the width itself, while the height is the parent's
  // less 10 at each end.
  trt.sizeDelta = {22, -20};
  image(track, "fader_track", Image::Type::Sliced);
  GameObject* slideArea = stretched("Handle Slide Area", sliderObj);
  // Takes the 34 units of the cap off again, so the slide area is as long as travel.
  plat::rectTransformOf(*slideArea).sizeDelta = {0, -34};
  GameObject* handle = stretched("Handle", slideArea);
  plat::RectTransform& hrt = plat::rectTransformOf(*handle);
  hrt.sizeDelta = {0, 34};
  // Comes before the slider, whose value listener calls it.
  auto& volumeFader = sliderObj->addComponentWith<SetVolume>([&](SetVolume& v) { v.mixer = mixer; });
  plat::Slider& slider = sliderObj->addComponentWith<plat::Slider>([&](plat::Slider& s) {
    s.direction = plat::Slider::Direction::BottomToTop;
    s.handleRect = &hrt;
    s.transition = plat::Selectable::Transition::None;
    // Set without notifying, so building the template does not send a level through SetVolume.
    // ConsolePreview sets the level again on its strips with setValue.
    s.setValueWithoutNotify(GameConstants::DEFAULT_FADER_LEVEL);
    s.onValueChanged.addListener<SetVolume>(&volumeFader, [](SetVolume& v, float x) { v.SetLevel(x); });
  });
  meta.volumeSlider = &slider;
  // The slider's own handle has no image. This separate picture is tied to it by FollowHandle and
  // ignores presses, so they reach the slider beneath.
  GameObject* handleImage = cui::centred("Handle Image", faderArea, 88, 100, 56, 34);
  Image& hi = image(handleImage, "fader_handle");
  hi.raycastTarget = false;
  handleImage->addComponentWith<FollowHandle>([&](FollowHandle& f) { f.handle = &hrt; });
  meta.volumeSliderHandle = &hi;
  strip->addComponentWith<FaderPrefabData>([&](FaderPrefabData& d) { d.handleReference = handleImage; });

  // The value bubble with the dB read-out, shown while the fader is held.
  GameObject* bubble = cui::centred("Value Bubble", contents, 88, 60, 112, 40);
  Image& bubbleImage = image(bubble, "value_bubble", Image::Type::Sliced);
  bubbleImage.raycastTarget = false;
  // The offset of 46 is more than half the cap plus half the bubble, 17 + 20, so the bubble can
  // stand clear of the cap.
  auto& vis = bubble->addComponentWith<visibility>([&](visibility& v) {
    v.container = &bubbleImage;
    v.handle = &hrt;
    v.offset = {0, 46};
  });
  GameObject* db = stretched("dB Value", bubble, 4);
  plat::Text& dbText = label(db, "-6.02 dB", 17, TextAnchor::MiddleCenter, plat::Color::white(), true);
  auto& readout = db->addComponentWith<changeValue>([&](changeValue& c) {
    c.dBValue = &dbText;
    c.slider = sliderObj;
  });
  // Sits on the object that takes the presses. Bubble and text are shown by separate components,
  // so both events need a listener for either one, and a new part of the read-out would need its
  // own pair.
  sliderObj->addComponentWith<FaderTouch>([&](FaderTouch& f) {
    f.onPress.addListener<visibility>(&vis, [](visibility& v) { v.objectVisible(); });
    f.onPress.addListener<changeValue>(&readout, [](changeValue& c) { c.textVisible(); });
    f.onRelease.addListener<visibility>(&vis, [](visibility& v) { v.objectInvisible(); });
    f.onRelease.addListener<changeValue>(&readout, [](changeValue& c) { c.textInvisible(); });
  });

  GameObject* meterArea = node("Level Meter and Solo Area", contents, 132, 0, inner - 136, volumeHeight);
  const float mw = inner - 136;
  // The meter gives up 36 of the travel to the solo button. The button starts at top + meterHeight
  // + 4 and is 40 high, so it ends at top + travel + 8, which leaves the same margin below as
  // there is above the travel.
  const float meterHeight = travel - 36;
  GameObject* meterObj = node("Level Meter", meterArea, mw / 2 - 15, top - 8, 30, meterHeight);
  GameObject* glass = stretched("Glass", meterObj);
  image(glass, "level_meter_glass", Image::Type::Sliced).raycastTarget = false;
  GameObject* lit = stretched("Green Light Mask", meterObj, 3);
  Image& li = image(lit, "meter_bar", Image::Type::Filled);
  // A filled image shows just its fillAmount share, so 0 leaves the meter dark until LevelMeter,
  // which holds this image as its mask, raises it.
  li.fillMethod = Image::FillMethod::Vertical;
  li.fillOrigin = 0;
  li.fillAmount = 0;
  li.raycastTarget = false;
  // A child of the lit bar, laid over it in half-transparent black to part the light into steps.
  GameObject* notches = stretched("On Level Meter Notches (1)", lit);
  image(notches, "level_meter_notches", Image::Type::Simple, plat::Color(0, 0, 0, 0.35f)).raycastTarget = false;
  auto& meter = meterObj->addComponentWith<LevelMeter>([&](LevelMeter& m) {
    m.mixer = mixer;
    m.mask = &li;
    m.slider = &slider;
  });
  meta.levelMeter = &meter;

  GameObject* solo = node("Solo Button", meterArea, mw / 2 - 27, top + meterHeight + 4, 54, 40);
  Image& soloImage = image(solo, "solo_off", Image::Type::Sliced);
  // Both sprites are fetched here, so a press can swap them without a lookup; the image starts
  // with the off sprite to match a strip that is not soloed.
  auto& soloButton = solo->addComponentWith<SoloButton>([&](SoloButton& s) {
    s.soloImage = &soloImage;
    s.onSprite = plat::SpriteRegistry::instance().get("solo_on");
    s.offSprite = plat::SpriteRegistry::instance().get("solo_off");
    s.channelStrip = strip;
  });
  solo->addComponentWith<plat::Button>([&](plat::Button& b) {
    b.targetGraphic = &soloImage;
    b.onClick.addListener<SoloButton>(&soloButton, [](SoloButton& x) { x.PressSoloButton(); });
  });
  label(stretched("Text", solo), "S", 19, TextAnchor::MiddleCenter, cui::kInk, true);
  meta.soloButton = solo;
  meta.volumeOutline = outline("Volume Outline", volume);

  // t is still being filled at this point: the panels and tiers are set, the strip is not. The
  // values are read now, so what Build() set later would not arrive here.
  strip->addComponentWith<UpgradesSpawner>([&](UpgradesSpawner& u) {
    u.lockedPanel = t.lockedPanel;
    u.panEQPanel = t.panEQPanel;
    u.reverbDelayPanel = t.reverbDelayPanel;
    u.effectTiers = t.effectTiers;
    u.panel1 = rd;
    u.panel2 = pe;
  });
  // Gets the column and its four sections from top to bottom, the same objects that heightOf gave
  // centred pivots.
  strip->addComponentWith<FaderEntry>([&](FaderEntry& f) {
    f.VerticalLayoutGroup = column;
    f.Title = title;
    f.DelayAndVerb = rd;
    f.PanAndEq = pe;
    f.Fader = volume;
  });
  return strip;
}

}  // namespace

ConsoleTemplates Build(plat::AudioMixer* mixer, GameObject* parent) {
  ConsoleTemplates t;
  t.holder = GameObject::create("Console Templates", parent);
  plat::rectTransformOf(*t.holder);
  // Switching off the holder hides the templates while their own active flags stay on, so a copy
  // placed under an active parent shows at once.
  t.holder->setActive(false);
  GameObject* knobs = GameObject::create("Knob Templates", t.holder);
  auto& tiers = knobs->addComponent<EffectTierPrefabAccessor>();
  for (int tier = 1; tier <= 4; ++tier) {
    // Tiers count from 1 and the arrays from 0, so a tier is stored one place lower.
    tiers.panTiers[tier - 1] = panKnob(knobs, tier);
    tiers.reverbTiers[tier - 1] = notchedKnob<ReverbKnob>("Reverb Knob", knobs, tier);
    tiers.delayTiers[tier - 1] = notchedKnob<DelayKnob>("Delay Knob", knobs, tier);
  }
  // There is one filter knob of each kind for all tiers, with the mixer passed in.
  tiers.lp = filterKnob<LowpassKnob>("Lowpass Knob", knobs, mixer);
  tiers.hp = filterKnob<HighpassKnob>("Highpass Knob", knobs, mixer);
  // Points at the component on the knobs object, so it stays valid as long as the holder does.
  t.effectTiers = &tiers;
  t.reverbDelayPanel = reverbDelayPanel(t.holder);
  t.panEQPanel = panEQPanel(t.holder);
  t.lockedPanel = lockedPanel(t.holder);
  // An empty frame with exactly the size of a strip, which takes no presses.
  t.stripSpace = cui::centred("Channel Strip Space", t.holder, kStripWidth / 2, kStripHeight / 2, kStripWidth,
                              kStripHeight);
  image(t.stripSpace, "strip_space", Image::Type::Sliced).raycastTarget = false;
  // Comes last because stripTemplate reads the panels and effectTiers out of t.
  t.strip = stripTemplate(t.holder, mixer, t);
  return t;
}

}  // namespace ConsoleTemplateBuilder

/*
 * Draws the console's default sprites in code and offers them to the sprite registry. One table in
 * makers() maps a sprite name to its drawing function; the painter set by Install(), Names() and
 * Knows() all work from it, so a new entry there is enough to add a sprite. A drawing function
 * starts from a fresh canvas and fills shapes from back to front. The knob sprites share the
 * canvas size and centre, so the layers can be stacked and turned without offsets.
 */
#include "console/console_sprites.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "console/console_templates.h"
#include "console/painted_sprites.h"
#include "platform/sdl/paint.h"
#include "platform/ui.h"

namespace ConsoleSprites {
namespace {

using namespace plat::sdl;
using namespace PaintedSprites;

constexpr int kKnob = 160;  // knob sprites are drawn on one square canvas so their layers line up
// Degrees between the two ends of a knob's turn, split evenly to both sides of the top.
constexpr float kTravel = 270.0f;

// A point of the dial at position p (0 start .. 1 end of travel) and radius r.
std::pair<float, float> dialPoint(float c, float r, float p) {
  // p = 0 gives -135 degrees at the lower left, 0.5 gives 0 at the top and 1 gives 135 at the
  // lower right.
  float deg = -kTravel / 2 + kTravel * p;  // clockwise from the top
  float rad = deg * kPaintPi / 180.0f;
  // y grows downwards, so subtracting the cosine puts 0 degrees at the top: with c = 80 and r =
  // 66.4, p = 0.5 lands on (80, 13.6).
  return {c + r * std::sin(rad), c - r * std::cos(rad)};
}

// The border is a full shape that the smaller fill then covers, so the fill must be opaque. The
// inner radius shrinks by the border width, which keeps the rim even around the corners. The slice
// margin is the radius plus 4, 14 for a radius of 10, so the corners stay out of the part that
// stretches.
Drawn rounded(Rgba fill, Rgba border, float radius, int size = 48, int borderWidth = 1, bool highlight = false) {
  Drawn d = canvas(size, size, static_cast<int>(radius) + 4);
  Painter p(d.bitmap);
  float n = static_cast<float>(size);
  p.fill(roundRect(0, 0, n, n, radius), border);
  float b = static_cast<float>(borderWidth);
  if (highlight)
    p.fill(roundRect(b, b, n - b, n - b, radius - b), vertical(mix(fill, kText, 0.07f), fill, n * 0.6f));
  else
    p.fill(roundRect(b, b, n - b, n - b, radius - b), fill);
  return d;
}

// Only the rim: transparent inside.
Drawn outlineOnly(Rgba colour, float radius, float width, int size = 48) {
  // The middle is cut out of the shape, because painting a transparent colour over the rim colour
  // would not clear it.
  Drawn d = canvas(size, size, static_cast<int>(radius + width) + 2);
  Painter p(d.bitmap);
  float n = static_cast<float>(size);
  p.fill(except(roundRect(0, 0, n, n, radius), roundRect(width, width, n - width, n - width, radius - width)),
         colour);
  return d;
}

// The backgrounds in makers() leave the pointer out: the line is in a layer of its own, so it can
// turn while the body stands still.
Drawn dialBody(bool pointer) {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  // The well the dial sits in, its lit rim, then the cap.
  p.fill(circle(c, c, n * 0.49f), kWell);
  p.fill(ring(c, c, n * 0.475f, n * 0.49f), kPanelBorder);
  // The cap's shadow is slightly larger than the cap and about 2 pixels lower (160 * 0.012 =
  // 1.92), so it shows mostly below it.
  p.fill(circle(c, c + n * 0.012f, n * 0.335f), withAlpha(kWell, 200));
  p.fill(circle(c, c, n * 0.33f), vertical(mix(kRaised, kText, 0.28f), kPressed, n));
  p.fill(ring(c, c, n * 0.31f, n * 0.33f), withAlpha(kRaisedBorder, 255));
  p.fill(circle(c, c, n * 0.26f), vertical(mix(kRaised, kText, 0.12f), kRaised, n * 0.8f));
  if (pointer) p.fill(capsule(c, c - n * 0.09f, c, c - n * 0.29f, n * 0.022f), kText);
  return d;
}

// Drawn pointing straight up, the middle of the travel, so turning the layer by a dial angle makes
// it point there. The dot at radius 57.6 stays inside the lights at 66.4.
Drawn dialLine() {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  p.fill(capsule(c, c - n * 0.08f, c, c - n * 0.29f, n * 0.024f), kText);
  p.fill(circle(c, c - n * 0.36f, n * 0.02f), kAccent);
  return d;
}

// Lights for every position of a pan knob: n dots over the travel.
Drawn panLights(int count, Rgba colour, bool glow) {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  // Many lights need smaller dots: 21 of them stand 13.5 degrees or about 15.6 pixels apart, and
  // their radius is 4.48 instead of 5.76.
  float dot = count > 9 ? n * 0.028f : n * 0.036f;
  for (int i = 0; i < count; ++i) {
    // Dividing by count - 1 puts the first and last light on the ends of the travel: 5 lights
    // stand at -135, -67.5, 0, 67.5 and 135 degrees. count must be at least 2, or this divides
    // zero by zero.
    auto [x, y] = dialPoint(c, n * 0.415f, static_cast<float>(i) / (count - 1));
    if (glow) p.fill(circle(x, y, dot * 1.8f), withAlpha(colour, 60));
    p.fill(circle(x, y, dot), colour);
  }
  return d;
}

// Notch marks of a reverb or delay knob of tier t: t + 1 positions.
Drawn notches(int tier) {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  // Tier 1 marks just the two ends of the travel, tier 4 has five marks 67.5 degrees apart. A tier
  // of 0 would divide by zero below.
  int count = tier + 1;
  for (int i = 0; i < count; ++i) {
    float t = static_cast<float>(i) / (count - 1);
    auto [x0, y0] = dialPoint(c, n * 0.375f, t);
    auto [x1, y1] = dialPoint(c, n * 0.455f, t);
    p.fill(capsule(x0, y0, x1, y1, n * 0.018f), i == 0 ? kMuted : kText);
  }
  return d;
}

Drawn filterArc() {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  // The ring is drawn whole, beyond the ends of the travel too; filterKnob hands its image to the
  // knob as coloredOutline.
  p.fill(ring(c, c, n * 0.385f, n * 0.455f), kAmber);
  return d;
}

Drawn referenceMarker(bool left) {
  Drawn d = canvas(kKnob, kKnob);
  Painter p(d.bitmap);
  const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
  // Turned by the knob to the reference position; at rest 145 degrees from the top.
  float deg = left ? -145.0f : 145.0f;
  float rad = deg * kPaintPi / 180.0f;
  auto at = [&](float r, float off) {
    float a = rad + off;
    return std::pair<float, float>{c + r * std::sin(a), c - r * std::cos(a)};
  };
  // The offset is in radians: 0.09 moves the base corners about 5 degrees to each side. The tip
  // points inwards at radius 59.2, and the base lies at 80, the canvas edge.
  auto tip = at(n * 0.37f, 0), l = at(n * 0.5f, -0.09f), r = at(n * 0.5f, 0.09f);
  p.fill(polygon({tip, l, r}), kAmber);
  return d;
}

Drawn soloButton(bool on) {
  if (on) return rounded(kAmber, mix(kAmber, kText, 0.4f), 8, 48, 2, true);
  return rounded(kRaised, kRaisedBorder, 8, 48, 1, true);
}

Drawn chevronButton(bool inward) {
  Drawn d = rounded(kRaised, kRaisedBorder, 8, 48, 1, true);
  Painter p(d.bitmap);
  // Two chevrons pointing down, one below the other, each made of two strokes that meet at x = 24.
  if (inward) {
    p.fill(anyOf({capsule(14, 16, 24, 26, 2.5f), capsule(24, 26, 34, 16, 2.5f), capsule(14, 26, 24, 36, 2.5f),
                  capsule(24, 36, 34, 26, 2.5f)}),
           kText);
  }
  // Clears the slice margin set by rounded(), so the button scales as a whole and the chevrons are
  // not stretched apart from their frame.
  d.border = {0, 0, 0, 0};
  return d;
}

// The inside has an alpha of 240 out of 255, so about 6% of the accent shape beneath tints it.
Drawn bubble() {
  Drawn d = canvas(48, 48, 12);
  Painter p(d.bitmap);
  p.fill(roundRect(0, 0, 48, 48, 10), kAccent);
  p.fill(roundRect(2, 2, 46, 46, 8), withAlpha(kWell, 240));
  return d;
}

// A faint glow over the whole canvas with a 3-pixel line set 4 pixels in. The slice margin of 20
// is wider than the corner radius of 16, which keeps the corners whole at any height.
Drawn glowOutline() {
  Drawn d = canvas(64, 64, 20);
  Painter p(d.bitmap);
  p.fill(roundRect(0, 0, 64, 64, 16), withAlpha(kAccent, 40));
  p.fill(except(roundRect(4, 4, 60, 60, 12), roundRect(7, 7, 57, 57, 9)), withAlpha(kAccent, 200));
  return d;
}

// Built at the first call and constant from then on. As a local static it does not depend on the
// order in which files initialise their globals.
const Makers& makers() {
  static const Makers m = [] {
    Makers t;
    t["pan_bg"] = [] { return dialBody(false); };
    // Unlike knob_line, this layer holds the cap and its line together, since the pan knob turns
    // both.
    t["pan_knob"] = [] {
      Drawn d = canvas(kKnob, kKnob);
      Painter p(d.bitmap);
      const float c = kKnob / 2.0f, n = static_cast<float>(kKnob);
      p.fill(circle(c, c, n * 0.33f), vertical(mix(kRaised, kText, 0.28f), kPressed, n));
      p.fill(ring(c, c, n * 0.31f, n * 0.33f), kRaisedBorder);
      p.fill(circle(c, c, n * 0.26f), vertical(mix(kRaised, kText, 0.12f), kRaised, n * 0.8f));
      p.fill(capsule(c, c - n * 0.08f, c, c - n * 0.29f, n * 0.024f), kText);
      return d;
    };
    t["delay_knob_bg"] = [] { return dialBody(false); };
    t["filter_knob_bg"] = [] { return dialBody(false); };
    t["knob_line"] = dialLine;
    t["filter_outline"] = filterArc;
    t["knob_reference_left"] = [] { return referenceMarker(true); };
    t["knob_reference_right"] = [] { return referenceMarker(false); };
    for (int tier = 1; tier <= 4; ++tier) {
      // Taken from the same table as the knob's number of stops, so lights and stops agree. The
      // lambdas capture by value because they run after the loop has ended.
      int count = ConsoleTemplateBuilder::kPanNotches[tier - 1];
      t["pan_grey_tier_" + std::to_string(tier)] = [count] { return panLights(count, kUnlit, false); };
      t["pan_green_tier_" + std::to_string(tier)] = [count] { return panLights(count, kAccent, true); };
      t["tier_" + std::to_string(tier)] = [tier] { return notches(tier); };
    }
    t["pan-eq panel"] = [] { return rounded(mix(kPanel, kWell, 0.25f), kPanelBorder, 10); };
    t["locked_panel"] = [] { return rounded(mix(kPanel, kWell, 0.55f), mix(kPanelBorder, kWell, 0.3f), 10); };
    t["strip_backplate"] = [] { return rounded(kPanel, kPanelBorder, 12, 48, 1, true); };
    t["strip_space"] = [] { return outlineOnly(withAlpha(kPanelBorder, 160), 12, 2); };
    t["section_outline"] = [] { return outlineOnly(kAccent, 12, 3); };
    t["fader_highlight"] = glowOutline;
    t["solo_on"] = [] { return soloButton(true); };
    t["solo_off"] = [] { return soloButton(false); };
    t["eq_ON"] = [] { return rounded(mix(kAccent, kWell, 0.78f), kAccent, 10, 48, 2, true); };
    t["eq_OFF"] = [] { return rounded(kRaised, kRaisedBorder, 10, 48, 1, true); };
    t["shrink_button"] = [] { return chevronButton(true); };
    t["value_bubble"] = bubble;
    t["zoom_window"] = [] { return rounded(mix(kPanel, kWell, 0.35f), mix(kAccent, kPanelBorder, 0.55f), 14, 48, 2); };
    t["eq_window"] = [] { return rounded(kPanel, mix(kAccent, kRaisedBorder, 0.6f), 16, 64, 2, true); };
    return t;
  }();
  return m;
}

}  // namespace

// Nothing is drawn here; the painter looks a name up when the registry asks for it.
void Install() {
  plat::SpriteRegistry::instance().setPainter("console", [](std::string_view name) { return PaintedSprites::Paint(makers(), name); });
}

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = PaintedSprites::NamesOf(makers());
  return names;
}

bool Knows(std::string_view name) { return makers().count(name) > 0; }

}  // namespace ConsoleSprites

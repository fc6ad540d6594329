/*
 * Draws the training screens' sprites from shapes at run time, with no image files. Each maker
 * function takes a fresh canvas, wraps it in a Painter and lays its fills back to front, since
 * later fills go over earlier ones. makers() ties each sprite name to its maker, and both the
 * painter that Install registers and the list that Names returns come from that one table. A
 * sprite added to the table therefore needs no second entry elsewhere.
 */
#include "modes/training_sprites.h"

#include <cmath>
#include <functional>
#include <map>

#include "console/painted_sprites.h"
#include "platform/sdl/paint.h"
#include "platform/ui.h"

namespace TrainingSprites {
namespace {

using namespace plat::sdl;
using namespace PaintedSprites;

// The gold of the mastered look, beside the house palette.
constexpr Rgba kGold{242, 190, 70, 255};
constexpr Rgba kGoldDeep{150, 104, 28, 255};

constexpr int kHex = 192;   // module button canvases, so their layers line up
constexpr int kIcon = 96;   // module icons
constexpr int kRecord = 160;

// A hexagon with a point at the top, centred in an n x n canvas.
Inside hex(float n, float r) {
  // Corner i sits at 60 * i - 90 degrees. For i = 0 that is (n/2, n/2 - r), the top point, because
  // y grows downward; the rest follow clockwise.
  std::vector<std::pair<float, float>> pts;
  for (int i = 0; i < 6; ++i) {
    float a = kPaintPi / 3 * static_cast<float>(i) - kPaintPi / 2;
    pts.push_back({n / 2 + r * std::cos(a), n / 2 + r * std::sin(a)});
  }
  return polygon(pts);
}

// Cuts the smaller hexagon out of the larger, so r0 must stay below r1. Both are corner radii:
// across a flat side the band is only about 0.87 times r1 - r0 thick.
Inside hexRing(float n, float r0, float r1) { return except(hex(n, r1), hex(n, r0)); }

// The rim the level outline fills, a dark groove, and the hex body's border.
Drawn hexOuter(bool mastered) {
  Drawn d = canvas(kHex, kHex);
  Painter p(d.bitmap);
  const float n = kHex;
  // On the 192 pixel canvas the rim runs from radius 85.4 to 95; the -1 keeps its points one pixel
  // inside the edge. The plate below ends at 81.6, and the unpainted gap between the two is the
  // groove.
  p.fill(hexRing(n, n * 0.445f, n * 0.5f - 1), mastered ? kGold : withAlpha(kPanelBorder, 230));
  p.fill(hex(n, n * 0.425f), mastered ? kGoldDeep : kRaisedBorder);
  return d;
}

// Radius 0.41n (78.7 pixels) is less than the plate's 81.6 in hexOuter, so about three pixels of
// the plate stay visible around this layer as the border. Raising it past 0.425n would hide that
// border.
Drawn hexInner(bool mastered) {
  Drawn d = canvas(kHex, kHex);
  Painter p(d.bitmap);
  const float n = kHex;
  if (mastered)
    p.fill(hex(n, n * 0.41f), vertical(mix(kGoldDeep, kText, 0.18f), mix(kGoldDeep, kWell, 0.45f), n));
  else
    p.fill(hex(n, n * 0.41f), vertical(mix(kRaised, kText, 0.08f), kPanel, n));
  return d;
}

// The level outline: the rim in the accent, shown as far as the fill goes.
Drawn hexOutline() {
  Drawn d = canvas(kHex, kHex);
  Painter p(d.bitmap);
  const float n = kHex;
  // These radii must equal the rim's in hexOuter, or the accent would no longer cover the rim
  // exactly.
  p.fill(hexRing(n, n * 0.445f, n * 0.5f - 1), kAccent);
  return d;
}

// The accent disc is three pixels smaller in radius than the dark one under it, which leaves a
// thin dark border.
Drawn badge() {
  Drawn d = canvas(64, 64);
  Painter p(d.bitmap);
  p.fill(circle(32, 32, 31), kWell);
  p.fill(circle(32, 32, 28), vertical(mix(kAccent, kText, 0.2f), kAccent, 64));
  return d;
}

// Runs draw on a new square canvas and passes its side as n. The icons give their sizes as
// fractions of n, so they scale with kIcon.
Drawn icon(const std::function<void(Painter&, float)>& draw) {
  Drawn d = canvas(kIcon, kIcon);
  Painter p(d.bitmap);
  draw(p, static_cast<float>(kIcon));
  return d;
}

// One fader: a slot and its cap.
void fader(Painter& p, float x, float top, float bottom, float cap, float n, Rgba ink) {
  // x, top, bottom and cap are positions in pixels, while n only scales the thicknesses. cap is
  // the y of the cap's centre, so a smaller value means a higher fader.
  p.fill(capsule(x, top, x, bottom, n * 0.04f), withAlpha(ink, 120));
  p.fill(roundRect(x - n * 0.12f, cap - n * 0.075f, x + n * 0.12f, cap + n * 0.075f, n * 0.035f), ink);
  p.fill(capsule(x - n * 0.07f, cap, x + n * 0.07f, cap, n * 0.012f), kWell);
}

Drawn volumeIcon() {
  return icon([](Painter& p, float n) {
    fader(p, n * 0.36f, n * 0.1f, n * 0.9f, n * 0.4f, n, kAccent);
    // The level meter beside it.
    for (int i = 0; i < 6; ++i) {
      // The bars climb from 0.82n to 0.22n in steps of 0.12n. The lowest four are opaque and the
      // top two faint, so the meter reads four of six.
      float y = n * (0.82f - 0.12f * static_cast<float>(i));
      p.fill(roundRect(n * 0.6f, y - n * 0.04f, n * 0.78f, y + n * 0.04f, n * 0.015f),
             withAlpha(kAccent, static_cast<std::uint8_t>(i < 4 ? 255 : 90)));
    }
  });
}

// Positive arc angles point up here. The travel is split where pi and -pi meet: -45 to 180
// degrees, then -180 to -135. Together they cover 270 degrees and leave the gap centred on -90,
// straight down.
Drawn panIcon() {
  return icon([](Painter& p, float n) {
    const float c = n / 2;
    const float cy = n * 0.46f;
    // The knob's travel: all round but the bottom quarter.
    p.fill(anyOf({arc(c, cy, n * 0.31f, n * 0.38f, -kPaintPi * 0.25f, kPaintPi),
                  arc(c, cy, n * 0.31f, n * 0.38f, -kPaintPi, -kPaintPi * 0.75f)}),
           withAlpha(kAccent, 120));
    p.fill(circle(c, cy, n * 0.24f), kAccent);
    p.fill(capsule(c, cy, c + n * 0.12f, cy - n * 0.12f, n * 0.04f), kWell);
    p.fill(polygon({{n * 0.04f, n * 0.86f}, {n * 0.22f, n * 0.76f}, {n * 0.22f, n * 0.96f}}), kAccent);
    p.fill(polygon({{n * 0.96f, n * 0.86f}, {n * 0.78f, n * 0.76f}, {n * 0.78f, n * 0.96f}}), kAccent);
  });
}

Drawn reverbIcon() {
  return icon([](Painter& p, float n) {
    const float cx = n * 0.2f, cy = n * 0.5f;
    p.fill(circle(cx, cy, n * 0.1f), kAccent);
    for (int i = 0; i < 3; ++i) {
      // The waves start at radii 0.22n, 0.39n and 0.56n, and their alpha falls with distance: 255,
      // 190, 125.
      float r = n * (0.22f + 0.17f * static_cast<float>(i));
      p.fill(arc(cx, cy, r, r + n * 0.075f, -kPaintPi / 3.0f, kPaintPi / 3.0f),
             withAlpha(kAccent, static_cast<std::uint8_t>(255 - 65 * i)));
    }
  });
}

Drawn delayIcon() {
  return icon([](Painter& p, float n) {
    for (int i = 0; i < 4; ++i) {
      float x = n * (0.14f + 0.24f * static_cast<float>(i));
      // h is half the bar's height, measured both ways from the middle line. It shrinks from 0.36n
      // to 0.12n while alpha drops from 255 to 90, so each echo is both shorter and fainter.
      float h = n * (0.36f - 0.08f * static_cast<float>(i));
      p.fill(roundRect(x - n * 0.08f, n * 0.5f - h, x + n * 0.08f, n * 0.5f + h, n * 0.04f),
             withAlpha(kAccent, static_cast<std::uint8_t>(255 - 55 * i)));
    }
  });
}

Drawn eqIcon() {
  return icon([](Painter& p, float n) {
    const float heights[] = {0.3f, 0.62f, 0.42f, 0.78f};
    for (int i = 0; i < 4; ++i) {
      float x = n * (0.17f + 0.22f * static_cast<float>(i));
      p.fill(capsule(x, n * 0.1f, x, n * 0.9f, n * 0.03f), withAlpha(kAccent, 110));
      // Maps a height of 0..1 onto the slot, turned over because y grows downward: 1 gives 0.1n, 0
      // gives 0.9n, and 0.3 gives 0.66n.
      float y = n * (1.0f - heights[i]) * 0.8f + n * 0.1f;
      p.fill(circle(x, y, n * 0.1f), kAccent);
      p.fill(circle(x, y, n * 0.04f), kWell);
    }
  });
}

Drawn fullIcon() {
  return icon([](Painter& p, float n) {
    fader(p, n * 0.2f, n * 0.1f, n * 0.9f, n * 0.62f, n, kAccent);
    fader(p, n * 0.5f, n * 0.1f, n * 0.9f, n * 0.32f, n, kAccent);
    fader(p, n * 0.8f, n * 0.1f, n * 0.9f, n * 0.52f, n, kAccent);
  });
}

// A record: the disc with its grooves and a label in the state's colour.
Drawn record(Rgba label, Rgba grooves, bool lock, bool check) {
  Drawn d = canvas(kRecord, kRecord);
  Painter p(d.bitmap);
  const float n = kRecord, c = n / 2;
  p.fill(circle(c, c, n * 0.49f), kWell);
  p.fill(ring(c, c, n * 0.47f, n * 0.49f), kPanelBorder);
  // All four grooves lie between the label's edge at 0.2n and the rim at 0.47n; each is about 1.3
  // pixels wide.
  for (float r : {0.42f, 0.37f, 0.32f, 0.27f}) p.fill(ring(c, c, n * r, n * (r + 0.008f)), grooves);
  p.fill(circle(c, c, n * 0.2f), label);
  p.fill(circle(c, c, n * 0.035f), kWell);
  if (lock) {
    // The shackle and body of a padlock over the label.
    p.fill(arc(c, c - n * 0.02f, n * 0.07f, n * 0.1f, 0, kPaintPi), kText);
    // The body's top is 0.01n above the shackle's feet, so the two overlap and no gap shows.
    p.fill(roundRect(c - n * 0.13f, c - n * 0.03f, c + n * 0.13f, c + n * 0.14f, n * 0.025f), kText);
    p.fill(circle(c, c + n * 0.05f, n * 0.025f), kWell);
  }
  if (check) {
    // The two strokes share the point (c - 0.03n, c + 0.07n), which forms the corner of the tick.
    p.fill(anyOf({capsule(c - n * 0.1f, c, c - n * 0.03f, c + n * 0.07f, n * 0.03f),
                  capsule(c - n * 0.03f, c + n * 0.07f, c + n * 0.11f, c - n * 0.08f, n * 0.03f)}),
           kWell);
  }
  return d;
}

// A padlock in the muted ink: a locked module reads as unavailable at a glance.
Drawn lockIcon() {
  return icon([](Painter& p, float n) {
    const float c = n / 2;
    p.fill(arc(c, n * 0.42f, n * 0.16f, n * 0.24f, 0, kPaintPi), kMuted);
    // The legs carry on from the shackle's ends at 0.2n, the middle of its 0.16n to 0.24n band,
    // and run down past the body's top at 0.46n so that the parts join.
    p.fill(capsule(c - n * 0.2f, n * 0.42f, c - n * 0.2f, n * 0.5f, n * 0.04f), kMuted);
    p.fill(capsule(c + n * 0.2f, n * 0.42f, c + n * 0.2f, n * 0.5f, n * 0.04f), kMuted);
    p.fill(roundRect(c - n * 0.3f, n * 0.46f, c + n * 0.3f, n * 0.88f, n * 0.07f), kMuted);
    p.fill(circle(c, n * 0.64f, n * 0.06f), kPanel);
    p.fill(capsule(c, n * 0.64f, c, n * 0.76f, n * 0.025f), kPanel);
  });
}

// The pointer the store overlay pulses over the store button.
Drawn pointerRing() {
  Drawn d = canvas(128, 128);
  Painter p(d.bitmap);
  p.fill(circle(64, 64, 63), withAlpha(kAccent, 45));
  p.fill(ring(64, 64, 46, 56), kAccent);
  p.fill(ring(64, 64, 56, 60), withAlpha(kAccent, 110));
  return d;
}

// The table is built once, on the first call, and is read-only after that. Makers that take
// arguments are wrapped in lambdas so that every entry is called the same way.
const Makers& makers() {
  static const Makers m = [] {
    Makers t;
    t["training_hex_outer"] = [] { return hexOuter(false); };
    t["training_hex_inner"] = [] { return hexInner(false); };
    t["training_hex_outer_mastered"] = [] { return hexOuter(true); };
    t["training_hex_inner_mastered"] = [] { return hexInner(true); };
    t["training_hex_outline"] = hexOutline;
    t["training_badge"] = badge;
    t["training_pointer_ring"] = pointerRing;
    t["training_lock"] = lockIcon;
    t["training_icon_volume"] = volumeIcon;
    t["training_icon_pan"] = panIcon;
    t["training_icon_reverb"] = reverbIcon;
    t["training_icon_delay"] = delayIcon;
    t["training_icon_eq"] = eqIcon;
    t["training_icon_full"] = fullIcon;
    t["training_record_locked"] = [] { return record(kRaisedBorder, withAlpha(kPanelBorder, 200), true, false); };
    t["training_record_unlocked"] = [] { return record(kAccent, withAlpha(kMuted, 120), false, false); };
    t["training_record_complete"] = [] { return record(kGold, withAlpha(kGold, 110), false, true); };
    return t;
  }();
  return m;
}

}  // namespace

// The callback captures nothing and reaches the table through makers(), so this call draws nothing
// itself.
void Install() {
  plat::SpriteRegistry::instance().setPainter("training",
                                              [](std::string_view name) { return PaintedSprites::Paint(makers(), name); });
}

// Collected once from the table; the returned reference stays valid for the rest of the program.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = PaintedSprites::NamesOf(makers());
  return names;
}

}  // namespace TrainingSprites

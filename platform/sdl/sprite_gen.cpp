/*
 * Paints a fixed set of interface sprites in code, layering shapes back to front so that later
 * ones cover earlier ones. One table maps a name to a maker function; it is built on first use and
 * feeds both the name list and the lookup. A lookup finds the maker and runs it, and the maker
 * returns a new bitmap with its slice borders by value, so nothing drawn is kept between calls.
 * Shared helpers draw panels, pills and icons, while table entries supply colours and proportions.
 */
#include "platform/sdl/sprite_gen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/sdl/paint.h"

namespace plat::sdl {
namespace {

constexpr float kPi = kPaintPi;

GeneratedSprite make(int w, int h, int border = 0) {
  GeneratedSprite s;
  s.bitmap = Bitmap(w, h);
  for (int& b : s.border) b = border;
  return s;
}

// A rounded panel with a one-pixel border and an optional lighter top edge.
GeneratedSprite panelSprite(Rgba fill, Rgba border, float radius, bool highlight, int size = 48) {
  // The border has to contain the whole rounded corner, or stretching would distort it, so it is
  // the radius plus 4. Radius 12 gives 16 and leaves a 16-pixel middle of the 48; radius 20 would
  // leave none.
  GeneratedSprite s = make(size, size, static_cast<int>(radius) + 4);
  Painter p(s.bitmap);
  float n = static_cast<float>(size);
  // The full shape is filled in the border colour and then covered from one pixel further in,
  // which leaves the rim. The inner radius is one less so that both corner arcs share a centre.
  p.fill(roundRect(0, 0, n, n, radius), border);
  Shade inner = highlight ? vertical(mix(fill, palette::kText, 0.08f), fill, n * 0.5f) : Shade([fill](float, float) {
    return fill;
  });
  p.fill(roundRect(1, 1, n - 1, n - 1, radius - 1), inner);
  return s;
}

// Passes the side length on as a float so that shapes can be placed as fractions of it: 0.2 is
// 12.8 pixels at size 64 and 6.4 at 32. Borders stay 0, so icons scale whole.
GeneratedSprite iconSprite(const std::function<void(Painter&, float)>& draw, int size = 64) {
  GeneratedSprite s = make(size, size);
  Painter p(s.bitmap);
  draw(p, static_cast<float>(size));
  return s;
}

GeneratedSprite knobSprite() {
  GeneratedSprite s = make(128, 128);
  Painter p(s.bitmap);
  p.fill(circle(64, 64, 62), palette::kWell);
  p.fill(circle(64, 64, 58), vertical(mix(palette::kRaised, palette::kText, 0.25f), palette::kPressed, 128));
  p.fill(ring(64, 64, 56, 58), palette::kRaisedBorder);
  p.fill(capsule(64, 64, 64, 14, 4.5f), palette::kAccent);
  return s;
}

GeneratedSprite faderCap() {
  GeneratedSprite s = make(64, 96);
  Painter p(s.bitmap);
  p.fill(roundRect(0, 0, 64, 96, 8), palette::kWell);
  p.fill(roundRect(2, 2, 62, 94, 7), vertical(mix(palette::kRaised, palette::kText, 0.3f), palette::kRaised, 96));
  // The grooves sit at y = 22, 34.5, 47, 59.5 and 72. The third spans 46 to 48 and is covered by
  // the wider accent strip from 46 to 50, which therefore has to be drawn after the loop.
  for (int i = 0; i < 5; ++i) {
    float y = 22 + i * 12.5f;
    p.fill(roundRect(12, y - 1, 52, y + 1, 1), withAlpha(palette::kWell, 150));
  }
  p.fill(roundRect(6, 46, 58, 50, 2), palette::kAccent);
  return s;
}

GeneratedSprite meterBar() {
  GeneratedSprite s = make(32, 128);
  Painter p(s.bitmap);
  // The shape test accepts all points, so the gradient fills the bitmap to its edges. Both halves
  // meet at yellow where t = 0.7 (y about 38), so no step shows. At y = 64, t is 0.5, about 71% of
  // the way from green to yellow.
  p.fill([](float, float) { return true; }, [](float, float y) {
    float t = 1 - y / 128.0f;  // 0 at the bottom
    Rgba green{60, 200, 90, 255}, yellow{240, 200, 60, 255}, red{235, 70, 60, 255};
    return t < 0.7f ? mix(green, yellow, t / 0.7f) : mix(yellow, red, (t - 0.7f) / 0.3f);
  });
  return s;
}

GeneratedSprite meterNotches() {
  GeneratedSprite s = make(32, 128);
  Painter p(s.bitmap);
  for (int i = 0; i < 16; ++i) {
    float y = 4 + i * 8.0f;
    p.fill(roundRect(2, y, 30, y + 5, 1.5f), withAlpha(palette::kText, 235));
  }
  return s;
}

GeneratedSprite meterGlass() {
  GeneratedSprite s = make(32, 64, 6);
  Painter p(s.bitmap);
  p.fill(roundRect(0, 0, 32, 64, 5), withAlpha(palette::kWell, 230));
  // The brighter band ends at x = 12, between the slice borders at 6 and 26, so it widens with the
  // sprite when that is stretched sideways.
  p.fill(roundRect(1, 1, 31, 63, 4), [](float x, float) {
    return withAlpha(palette::kText, static_cast<std::uint8_t>(x < 12 ? 28 : 10));
  });
  return s;
}

// Slices at the left and right only, so the round ends keep their shape while the middle
// stretches. At 48 by 16 the radius is 8 and the side borders are 9, leaving 30 pixels of middle.
GeneratedSprite pill(Rgba fill, Rgba border, int w, int h) {
  GeneratedSprite s = make(w, h);
  float r = h / 2.0f;
  s.border[0] = s.border[2] = static_cast<int>(r) + 1;
  s.border[1] = s.border[3] = 0;
  Painter p(s.bitmap);
  p.fill(roundRect(0, 0, float(w), float(h), r), border);
  p.fill(roundRect(1, 1, w - 1.0f, h - 1.0f, r - 1), fill);
  return s;
}

// Sliced at the bottom and top only. Those 12-pixel slices hold the groove's rounded ends and the
// tips of the centre line, which runs from y = 4 to 60, so just the 40 rows between them stretch.
GeneratedSprite faderTrack() {
  GeneratedSprite s = make(24, 64);
  s.border[0] = s.border[2] = 0;
  s.border[1] = s.border[3] = 12;
  Painter p(s.bitmap);
  p.fill(roundRect(6, 0, 18, 64, 6), palette::kWell);
  p.fill(roundRect(7, 1, 17, 63, 5), mix(palette::kWell, palette::kPanel, 0.4f));
  p.fill(roundRect(11, 4, 13, 60, 1), withAlpha(palette::kPanelBorder, 255));
  return s;
}

// Walks 2n corners in equal angle steps, with r1 on the even ones and r0 on the odd ones, so r1
// has to be the larger for the first corner to be a tip. With rot 0 that corner is straight above
// the centre. For n = 5 the step is 36 degrees.
std::vector<std::pair<float, float>> starPoints(float cx, float cy, float r0, float r1, int n, float rot) {
  std::vector<std::pair<float, float>> pts;
  for (int i = 0; i < n * 2; ++i) {
    float a = rot + i * kPi / n;
    float r = (i % 2) ? r0 : r1;
    pts.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
  }
  return pts;
}

// The returned point test copies its parameters because it is called after this function has
// returned. Inside rHole nothing is filled; further out the limit switches between rIn and rOut
// with the angle.
Inside gear(float cx, float cy, float rOut, float rIn, float rHole, int teeth) {
  return [=](float x, float y) {
    float dx = x - cx, dy = y - cy;
    float d = std::sqrt(dx * dx + dy * dy);
    if (d < rHole) return false;
    // Converts the angle to tooth units and raises the middle half of each unit. With 8 teeth, 0
    // degrees gives f = 0 and the inner radius, and 22.5 degrees gives f = 0.5 and the outer one.
    // Subtracting the floor also brings the negative angles from atan2 into 0 to 1.
    float a = std::atan2(dy, dx) / (2 * kPi) * teeth;
    float f = a - std::floor(a);
    float r = (f > 0.25f && f < 0.75f) ? rOut : rIn;
    return d <= r;
  };
}

using Maker = std::function<GeneratedSprite()>;

// The transparent comparator lets generateSprite search with a string_view without building a
// string. As a function-local static, the table is ready even when another static's initialiser
// asks for it.
const std::map<std::string, Maker, std::less<>>& makers() {
  static const std::map<std::string, Maker, std::less<>> m = [] {
    std::map<std::string, Maker, std::less<>> t;
    const Rgba ink = palette::kText;
    t["white"] = [] {
      GeneratedSprite s = make(8, 8);
      for (std::size_t i = 0; i < s.bitmap.pixels.size(); ++i) s.bitmap.pixels[i] = 255;
      return s;
    };
    t["panel"] = [] { return panelSprite(palette::kPanel, palette::kPanelBorder, 12, false); };
    t["panel_dark"] = [] { return panelSprite(palette::kWell, palette::kPanelBorder, 12, false); };
    t["button"] = [] { return panelSprite(palette::kRaised, palette::kRaisedBorder, 10, true); };
    t["button_pressed"] = [] { return panelSprite(palette::kPressed, palette::kAccent, 10, false); };
    t["button_disabled"] = [] { return panelSprite(palette::kDisabled, palette::kPanelBorder, 10, false); };
    t["button_accent"] = [] {
      return panelSprite(mix(palette::kAccent, palette::kWell, 0.15f), palette::kAccent, 10, true);
    };
    t["input_field"] = [] { return panelSprite(palette::kWell, palette::kPanelBorder, 8, false); };
    t["knob"] = knobSprite;
    t["fader_track"] = faderTrack;
    t["fader_cap"] = faderCap;
    t["fader_handle"] = faderCap;
    t["meter_bar"] = meterBar;
    t["level_meter_notches"] = meterNotches;
    t["level_meter_glass"] = meterGlass;
    t["toggle_box"] = [] { return panelSprite(palette::kWell, palette::kRaisedBorder, 6, false, 32); };
    t["toggle_check"] = [] {
      return iconSprite([](Painter& p, float n) {
        p.fill(anyOf({capsule(n * .22f, n * .52f, n * .42f, n * .72f, n * .08f),
                      capsule(n * .42f, n * .72f, n * .78f, n * .30f, n * .08f)}),
               palette::kAccent);
      });
    };
    t["slider_background"] = [] { return pill(palette::kWell, palette::kPanelBorder, 48, 16); };
    t["slider_fill"] = [] { return pill(palette::kAccent, mix(palette::kAccent, palette::kWell, 0.3f), 48, 16); };
    t["slider_handle"] = [] {
      return iconSprite([](Painter& p, float n) {
        p.fill(circle(n / 2, n / 2, n / 2 - 1), palette::kWell);
        p.fill(circle(n / 2, n / 2, n / 2 - 4), vertical(palette::kText, palette::kMuted, n));
      });
    };
    t["dropdown_arrow"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(polygon({{n * .2f, n * .35f}, {n * .8f, n * .35f}, {n * .5f, n * .7f}}), ink);
      }, 32);
    };
    t["circle"] = [] {
      return iconSprite([](Painter& p, float n) { p.fill(circle(n / 2, n / 2, n / 2), Rgba{255, 255, 255, 255}); });
    };
    t["heart"] = [] {
      return iconSprite([](Painter& p, float n) {
        // Tests the curve (u^2 + v^2 - 1)^3 = u^2 * v^3, with v pointing up and the origin
        // slightly above the middle. At the origin the left side less the right is -1, so the
        // point is inside; the top left corner gives about 6, so it is outside.
        p.fill([n](float x, float y) {
          float u = (x / n - 0.5f) * 2.6f, v = (0.45f - y / n) * 2.6f;
          float a = u * u + v * v - 1;
          return a * a * a - u * u * v * v * v <= 0;
        }, Rgba{232, 72, 85, 255});
      });
    };
    t["token"] = [] {
      return iconSprite([](Painter& p, float n) {
        p.fill(circle(n / 2, n / 2, n / 2 - 1), palette::kAccent);
        p.fill(circle(n / 2, n / 2, n / 2 - 6), palette::kPanel);
        p.fill(ring(n / 2, n / 2, n * .2f, n * .26f), mix(palette::kAccent, palette::kPanel, 0.4f));
      });
    };
    t["coin"] = [] {
      return iconSprite([](Painter& p, float n) {
        Rgba gold{242, 190, 60, 255}, dark{190, 135, 30, 255};
        p.fill(circle(n / 2, n / 2, n / 2 - 1), dark);
        p.fill(circle(n / 2, n / 2, n / 2 - 5), vertical(Rgba{255, 215, 110, 255}, gold, n));
        p.fill(polygon(starPoints(n / 2, n / 2, n * .1f, n * .22f, 5, 0)), dark);
      });
    };
    t["arrow"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(anyOf({capsule(n * .18f, n * .5f, n * .6f, n * .5f, n * .07f),
                      polygon({{n * .52f, n * .25f}, {n * .85f, n * .5f}, {n * .52f, n * .75f}})}),
               ink);
      });
    };
    t["chevron"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(anyOf({capsule(n * .38f, n * .22f, n * .64f, n * .5f, n * .07f),
                      capsule(n * .64f, n * .5f, n * .38f, n * .78f, n * .07f)}),
               ink);
      });
    };
    t["expand_button"] = [] {
      GeneratedSprite s = panelSprite(palette::kRaised, palette::kRaisedBorder, 8, true, 48);
      Painter p(s.bitmap);
      p.fill(anyOf({capsule(14, 30, 24, 20, 2.5f), capsule(24, 20, 34, 30, 2.5f)}), palette::kText);
      // Drops the border of 12 set by panelSprite: slicing would stretch the middle, where the
      // caret lies, so this sprite has to scale as a whole.
      for (int& b : s.border) b = 0;
      return s;
    };
    t["play"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(polygon({{n * .3f, n * .2f}, {n * .8f, n * .5f}, {n * .3f, n * .8f}}), ink);
      });
    };
    t["pause"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(anyOf({roundRect(n * .26f, n * .2f, n * .42f, n * .8f, n * .03f),
                      roundRect(n * .58f, n * .2f, n * .74f, n * .8f, n * .03f)}),
               ink);
      });
    };
    t["stop"] = [ink] {
      return iconSprite([ink](Painter& p, float n) { p.fill(roundRect(n * .24f, n * .24f, n * .76f, n * .76f, n * .05f), ink); });
    };
    t["check"] = [] {
      return iconSprite([](Painter& p, float n) {
        p.fill(anyOf({capsule(n * .2f, n * .52f, n * .42f, n * .74f, n * .08f),
                      capsule(n * .42f, n * .74f, n * .8f, n * .28f, n * .08f)}),
               Rgba{90, 210, 120, 255});
      });
    };
    // Makes a maker for one colour. The colour is copied into both nested lambdas because the
    // maker runs after this call has ended.
    auto cross = [](Rgba c) {
      return [c] {
        return iconSprite([c](Painter& p, float n) {
          p.fill(anyOf({capsule(n * .25f, n * .25f, n * .75f, n * .75f, n * .08f),
                        capsule(n * .75f, n * .25f, n * .25f, n * .75f, n * .08f)}),
                 c);
        });
      };
    };
    t["cross"] = cross(Rgba{235, 80, 70, 255});
    t["close"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(circle(n / 2, n / 2, n / 2 - 1), palette::kRaised);
        p.fill(anyOf({capsule(n * .33f, n * .33f, n * .67f, n * .67f, n * .06f),
                      capsule(n * .67f, n * .33f, n * .33f, n * .67f, n * .06f)}),
               ink);
      });
    };
    t["lock"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        // The two upright pieces continue the arc: radii .14 and .22 around .5 give edges at .28
        // and .36, and at .64 and .72. They end at .47, below the body's top at .45, so the parts
        // join.
        p.fill(anyOf({roundRect(n * .2f, n * .45f, n * .8f, n * .88f, n * .06f),
                      arc(n / 2, n * .45f, n * .14f, n * .22f, 0, kPi),
                      roundRect(n * .28f, n * .38f, n * .36f, n * .47f, 0),
                      roundRect(n * .64f, n * .38f, n * .72f, n * .47f, 0)}),
               ink);
        // The keyhole is painted over the body in the panel colour rather than cut out, so it
        // blends in just on backgrounds of that colour.
        p.fill(circle(n / 2, n * .63f, n * .06f), palette::kPanel);
        p.fill(roundRect(n * .48f, n * .63f, n * .52f, n * .76f, 1), palette::kPanel);
      });
    };
    t["star"] = [] {
      return iconSprite([](Painter& p, float n) {
        p.fill(polygon(starPoints(n / 2, n * .53f, n * .2f, n * .47f, 5, 0)), Rgba{250, 200, 70, 255});
      });
    };
    t["gear"] = [ink] {
      return iconSprite([ink](Painter& p, float n) { p.fill(gear(n / 2, n / 2, n * .46f, n * .34f, n * .14f, 8), ink); });
    };
    t["speaker"] = [ink] {
      return iconSprite([ink](Painter& p, float n) {
        p.fill(anyOf({polygon({{n * .12f, n * .38f},
                               {n * .28f, n * .38f},
                               {n * .5f, n * .18f},
                               {n * .5f, n * .82f},
                               {n * .28f, n * .62f},
                               {n * .12f, n * .62f}}),
                      arc(n * .5f, n * .5f, n * .14f, n * .2f, -kPi / 3, kPi / 3),
                      arc(n * .5f, n * .5f, n * .28f, n * .34f, -kPi / 3, kPi / 3)}),
               ink);
      });
    };
    t["hexagon"] = [] {
      // The round-intro card: a flat-topped hexagon with an accent rim.
      return iconSprite([](Painter& p, float n) {
        // Starting at angle 0 puts corners at the far left and right, which makes the top and
        // bottom edges level. At n = 128 the two radii are 63 and 57, so the rim is 6 pixels at
        // the corners and about 5.2 along the edges.
        auto hex = [n](float r) {
          std::vector<std::pair<float, float>> pts;
          for (int i = 0; i < 6; ++i) {
            float a = kPi / 3 * i;
            pts.push_back({n / 2 + r * std::cos(a), n / 2 + r * std::sin(a)});
          }
          return polygon(pts);
        };
        p.fill(hex(n * 0.5f - 1), palette::kAccent);
        p.fill(hex(n * 0.5f - 7), vertical(palette::kRaised, palette::kPanel, n));
      }, 128);
    };
    // Default look of the console pieces a skin may replace.
    t["main_bg"] = [] {
      GeneratedSprite s = make(16, 16, 0);
      Painter p(s.bitmap);
      p.fill([](float, float) { return true; }, palette::kBackground);
      return s;
    };
    t["volume_panel"] = [] { return panelSprite(palette::kPanel, palette::kPanelBorder, 10, false); };
    t["left_panel"] = [] { return panelSprite(palette::kPanel, palette::kPanelBorder, 12, false); };
    t["mixing_board_panel"] = [] { return panelSprite(mix(palette::kPanel, palette::kWell, 0.4f), palette::kPanelBorder, 14, false); };
    t["instrument_label_display"] = [] {
      return panelSprite(palette::kWell, mix(palette::kAccent, palette::kWell, 0.5f), 6, false);
    };
    return t;
  }();
  return m;
}

}  // namespace

// Collected once from the table, so the names come in the map's sorted order and the reference
// stays valid until the program exits.
const std::vector<std::string>& generatedSpriteNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (auto& [k, _] : makers()) v.push_back(k);
    return v;
  }();
  return names;
}

// Paints the sprite anew on each call, so a caller that needs it repeatedly should keep the
// result.
std::optional<GeneratedSprite> generateSprite(std::string_view name) {
  auto it = makers().find(name);
  if (it == makers().end()) return std::nullopt;
  return it->second();
}

// Dereferences the result unchecked, so the table has to keep its "panel" entry.
GeneratedSprite fallbackSprite() { return *generateSprite("panel"); }

}  // namespace plat::sdl

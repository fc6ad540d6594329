/*
 * Paints the pro-mix pictures in code: engineer portraits, the selection ring and the stage hexes.
 * Install registers paint with the sprite registry; paint picks a drawing routine by sprite name
 * and returns null for a name it does not know. PortraitOf turns an engineer's name into such a
 * sprite name from the same table that paint looks in, so the two stay in step.
 */
#include "modes/promix_sprites.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/painted_sprites.h"
#include "platform/sdl/paint.h"
#include "platform/ui.h"

namespace ProMixSprites {
namespace {

using namespace plat::sdl;
using namespace PaintedSprites;

struct Engineer {
  Rgba colour;
  int rings;  // sound rings behind the figure
  int bars;   // level bars of the badge
};

// Each featured engineer by name; an unknown name is the one still to come.
const std::map<std::string, Engineer, std::less<>>& engineers() {
  // The std::less<> comparator allows a lookup with paint's string_view without building a string.
  // Keys must be lower case, as PortraitOf lowers the name before it looks.
  static const std::map<std::string, Engineer, std::less<>> e = {
      {"torvek", {{46, 196, 182, 255}, 3, 3}},
      {"pellacio", {{242, 170, 60, 255}, 2, 4}},
      {"dovrane", {{150, 122, 232, 255}, 4, 5}},
  };
  return e;
}

constexpr int kSize = 256;

// A point counts as inside only when both shapes contain it; portrait uses this to clip to the
// medallion.
Inside both(Inside a, Inside b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && b(x, y); };
}

// A null who paints the still-to-come figure: muted colours, two rings, no headphones or badge,
// and a question mark. Later fills lie over earlier ones, so their order matters.
Bitmap portrait(const Engineer* who) {
  Bitmap b(kSize, kSize);
  Painter p(b);
  const float c = kSize / 2.0f, n = static_cast<float>(kSize);
  const Rgba colour = who ? who->colour : kMuted;
  const Inside inner = circle(c, c, n * 0.45f);
  // Medallion: the rim in the engineer's colour over the panel's border, a dark field.
  p.fill(circle(c, c, n * 0.5f), kPanelBorder);
  p.fill(circle(c, c, n * 0.49f), colour);
  p.fill(inner, vertical(mix(colour, kWell, 0.62f), kWell, n));
  for (int i = 0; i < (who ? who->rings : 2); ++i) {
    // Radii start at 0.275 x 256 = 70.4 and grow by 19.2. A fourth ring reaches 128 around a
    // raised centre, so it needs the clip to the inner field.
    const float r = n * (0.2f + 0.075f * static_cast<float>(i + 1));
    p.fill(both(inner, ring(c, c * 0.86f, r, r + n * 0.012f)), withAlpha(colour, 70));
  }
  // The figure: head, shoulders and headphones.
  const Rgba figure = who ? mix(kRaised, kText, 0.18f) : mix(kRaised, kMuted, 0.3f);
  p.fill(both(inner, roundRect(n * 0.22f, n * 0.62f, n * 0.78f, n * 1.1f, n * 0.2f)), vertical(figure, kRaised, n));
  p.fill(circle(c, n * 0.42f, n * 0.15f), figure);
  if (who) {
    p.fill(arc(c, n * 0.42f, n * 0.175f, n * 0.205f, 0.1f * kPaintPi, 0.9f * kPaintPi), colour);
    p.fill(roundRect(n * 0.28f, n * 0.38f, n * 0.35f, n * 0.52f, n * 0.03f), colour);
    p.fill(roundRect(n * 0.65f, n * 0.38f, n * 0.72f, n * 0.52f, n * 0.03f), colour);
    // A badge of level bars under the chin, one height per bar.
    const int bars = who->bars;
    const float w = n * 0.028f, gap = n * 0.018f;
    const float total = static_cast<float>(bars) * w + static_cast<float>(bars - 1) * gap;
    for (int i = 0; i < bars; ++i) {
      const float x0 = c - total / 2 + static_cast<float>(i) * (w + gap);
      // The remainder varies the heights without a table: with 3 bars it gives 3, 2, 1, so the
      // bars are about 29, 23 and 17 pixels high.
      const float h = n * (0.04f + 0.025f * static_cast<float>((i * 7 + bars) % 4));
      p.fill(roundRect(x0, n * 0.8f - h, x0 + w, n * 0.8f, w / 2), colour);
    }
  } else {
    // Still to come: a question mark over the figure.
    const float qc = n * 0.42f;
    p.fill(arc(c, qc - n * 0.03f, n * 0.05f, n * 0.085f, -0.3f * kPaintPi, 1.0f * kPaintPi), kText);
    p.fill(capsule(c + n * 0.045f, qc + n * 0.02f, c, qc + n * 0.06f, n * 0.018f), kText);
    p.fill(circle(c, qc + n * 0.12f, n * 0.022f), kText);
  }
  return b;
}

Bitmap hex(bool lit) {
  Bitmap b(64, 64);
  Painter p(b);
  std::vector<std::pair<float, float>> outer, inner;
  for (int i = 0; i < 6; ++i) {
    // Corners at 30, 90, 150 degrees and so on put a point at the top and bottom; the radii 30 and
    // 25 leave the rim.
    const float a = kPaintPi / 6 + static_cast<float>(i) * kPaintPi / 3;
    outer.push_back({32 + 30 * std::cos(a), 32 + 30 * std::sin(a)});
    inner.push_back({32 + 25 * std::cos(a), 32 + 25 * std::sin(a)});
  }
  if (lit) {
    const Rgba accent{46, 196, 182, 255};
    p.fill(polygon(outer), mix(accent, kText, 0.35f));
    p.fill(polygon(inner), vertical(mix(accent, kText, 0.2f), accent, 64));
  } else {
    p.fill(polygon(outer), kPanelBorder);
    p.fill(polygon(inner), kWell);
  }
  return b;
}

Bitmap selectionRing() {
  Bitmap b(kSize, kSize);
  Painter p(b);
  const float c = kSize / 2.0f, n = static_cast<float>(kSize);
  const Rgba accent{46, 196, 182, 255};
  p.fill(ring(c, c, n * 0.455f, n * 0.5f), withAlpha(accent, 90));
  p.fill(ring(c, c, n * 0.47f, n * 0.49f), accent);
  return b;
}

std::shared_ptr<plat::Sprite> paint(std::string_view name) {
  Bitmap bm;
  constexpr std::string_view kPrefix = "engineer_";
  // Tested before the prefix, which this name also has; otherwise it would be looked up as an
  // engineer and give null.
  if (name == "engineer_selection_ring") {
    bm = selectionRing();
  } else if (name.substr(0, kPrefix.size()) == kPrefix) {
    const std::string_view who = name.substr(kPrefix.size());
    auto it = engineers().find(who);
    if (it == engineers().end() && who != "unknown") return nullptr;
    bm = portrait(it == engineers().end() ? nullptr : &it->second);
  } else if (name == "stage_hex_lit") {
    bm = hex(true);
  } else if (name == "stage_hex_dim") {
    bm = hex(false);
  } else {
    return nullptr;
  }
  return ToSprite(name, {std::move(bm)});
}

}  // namespace

void Install() { plat::SpriteRegistry::instance().setPainter("promix", paint); }

std::string PortraitOf(const std::string& engineerName) {
  std::string key;
  // The cast matters, as tolower is undefined for a negative char. TORVEK becomes engineer_torvek,
  // and a name not in the table, even an empty one, becomes engineer_unknown.
  for (char ch : engineerName) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return engineers().count(key) ? "engineer_" + key : "engineer_unknown";
}

}  // namespace ProMixSprites

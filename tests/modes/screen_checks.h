#pragma once
// Checks of a screen as drawn: every shown text fits its box, no two shown texts overlap
// (unless an opaque layer drawn between them hides the lower one), nothing leaves the
// screen. With VELMORA_SCREENS_DIR set, the frame is also saved there as a PNG to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace screenchecks {

struct Shown {
  plat::Text* text;
  plat::Rect rect;
  std::string path;
  std::size_t order;  // in the draw list
};

inline bool under(const plat::GameObject* g, const plat::GameObject* root) {
  for (; g; g = g->parent())
    if (g == root) return true;
  return false;
}

inline bool covers(const plat::Rect& outer, const plat::Rect& inner) {
  return outer.xMin() <= inner.xMin() + 0.5f && outer.yMin() <= inner.yMin() + 0.5f &&
         outer.xMax() + 0.5f >= inner.xMax() && outer.yMax() + 0.5f >= inner.yMax();
}

// The texts drawn this frame (under root when given) that no opaque image drawn later
// hides, as far as their masks let them show (a text scrolled out of its view is not
// shown).
inline std::vector<Shown> shownTexts(const plat::GameObject* root) {
  std::vector<Shown> out;
  auto list = plat::Canvas::drawList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto* t = dynamic_cast<plat::Text*>(list[i]);
    if (!t || t->plainText().find_first_not_of(" ") == std::string::npos || t->effectiveAlpha() <= 0.01f) continue;
    if (root && !under(&t->gameObject(), root)) continue;
    plat::Rect r = t->rectTransform().worldRect();
    if (auto clip = t->clipRect()) {
      plat::Rect c{std::max(r.xMin(), clip->xMin()), std::max(r.yMin(), clip->yMin()), 0, 0};
      c.width = std::min(r.xMax(), clip->xMax()) - c.x;
      c.height = std::min(r.yMax(), clip->yMax()) - c.y;
      if (c.width <= 1 || c.height <= 1) continue;
      r = c;
    }
    bool hidden = false;
    for (std::size_t j = i + 1; j < list.size() && !hidden; ++j) {
      auto* img = dynamic_cast<plat::Image*>(list[j]);
      hidden = img && img->drawColor().a >= 0.99f && covers(img->rectTransform().worldRect(), r);
    }
    if (!hidden) out.push_back({t, r, t->gameObject().path(), i});
  }
  return out;
}

// The checks on the frame drawn last; saves it as <name>-<width>x<height>.png when asked.
inline void checkScreen(const std::string& name, const plat::GameObject* root, int width, int height) {
  SCOPED_TRACE(name);
  auto texts = shownTexts(root);
  EXPECT_FALSE(texts.empty());
  for (const auto& s : texts) {
    // Wrapped to its width, the text needs no more than its height (a little slack
    // for the last line's descent); a text partly scrolled out of view is measured whole.
    const plat::Rect whole = s.text->rectTransform().worldRect();
    EXPECT_LE(s.text->preferredHeight(), whole.height + 4) << s.path << ": \"" << s.text->plainText() << "\"";
    if (s.text->plainText().find(' ') == std::string::npos) {
      EXPECT_LE(s.text->preferredWidth(), whole.width + 2) << s.path;
    }
    EXPECT_GE(s.rect.xMin(), -0.5f) << s.path;
    EXPECT_GE(s.rect.yMin(), -0.5f) << s.path;
    EXPECT_LE(s.rect.xMax(), plat::kReferenceWidth + 0.5f) << s.path;
    EXPECT_LE(s.rect.yMax(), plat::kReferenceHeight + 0.5f) << s.path;
  }
  auto list = plat::Canvas::drawList();
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const auto &a = texts[i].rect, &b = texts[j].rect;
      plat::Rect both{std::max(a.xMin(), b.xMin()), std::max(a.yMin(), b.yMin()), 0, 0};
      both.width = std::min(a.xMax(), b.xMax()) - both.x;
      both.height = std::min(a.yMax(), b.yMax()) - both.y;
      if (both.width <= 1 || both.height <= 1) continue;
      // Fine when an opaque layer drawn between the two hides the lower one there.
      bool layered = false;
      for (std::size_t k = texts[i].order + 1; k < texts[j].order && !layered; ++k) {
        auto* img = dynamic_cast<plat::Image*>(list[k]);
        layered = img && img->drawColor().a >= 0.99f && covers(img->rectTransform().worldRect(), both);
      }
      EXPECT_TRUE(layered) << texts[i].path << " overlaps " << texts[j].path;
    }
  if (const char* out = std::getenv("VELMORA_SCREENS_DIR"))
    plat::saveFramePng(std::filesystem::path(out) /
                       (name + "-" + std::to_string(width) + "x" + std::to_string(height) + ".png"));
}

// A fixture drawn headless at the window size its parameter gives, with check() for a
// whole screen or the part under one object.
template <class Base>
class SizedScreens : public Base, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    Base::SetUp();
    plat::DisplayOptions o;
    o.headless = true;
    o.width = GetParam().first;
    o.height = GetParam().second;
    ASSERT_TRUE(plat::installDisplay(o));
  }
  void TearDown() override {
    plat::shutdownDisplay();
    Base::TearDown();
  }
  void check(const std::string& name, const plat::GameObject* root) {
    this->ui.step(2);
    checkScreen(name, root, GetParam().first, GetParam().second);
  }
  void check(const std::string& name, const std::string& rootPath = "") {
    check(name, rootPath.empty() ? nullptr : &this->ui.require(rootPath));
  }
};

}  // namespace screenchecks

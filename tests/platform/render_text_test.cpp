// Text layout and rasterisation: wrapping, truncation, alignment and styled runs.
#include <gtest/gtest.h>

#include "platform/sdl/text.h"

using namespace plat::sdl;

namespace {

// The fonts these tests open are closed at the end, as the display does when it shuts down.
class CloseFontsAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override { closeFonts(); }
};
// GoogleTest takes ownership of the environment and runs its TearDown after the last test. The
// variable exists so that the registration happens during static initialisation, before the tests
// start.
[[maybe_unused]] const auto* const kCloseFonts = ::testing::AddGlobalTestEnvironment(new CloseFontsAtTheEnd);

// Columns and rows that hold any ink.
struct Ink {
  // -1 means that no ink was found.
  int left = -1, right = -1, top = -1, bottom = -1;
};

// Ignores pixels with alpha of 64 or less, so faint smoothed edges don't widen the result. Rows
// are visited from the top, so the first hit fixes top and the latest one bottom, while left and
// right need a comparison in each row.
Ink inkOf(const Bitmap& b) {
  Ink k;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.pixel(x, y).a > 64) {
        if (k.left < 0 || x < k.left) k.left = x;
        if (x > k.right) k.right = x;
        if (k.top < 0) k.top = y;
        k.bottom = y;
      }
  return k;
}

TextRequest request(std::vector<StyledRun> runs, int wrap = 0, HAlign align = HAlign::Left) {
  TextRequest r;
  r.runs = std::move(runs);
  r.wrapWidth = wrap;
  r.align = align;
  return r;
}

StyledRun run(std::string text, Rgba colour = {255, 255, 255, 255}, int px = 20, bool bold = false) {
  return {std::move(text), bold, false, colour, px};
}

// The sample has a capital and a letter that hangs below the baseline. Expected heights are built
// from this measure, so the tests don't depend on one font's exact size.
int lineHeight(int px) {
  int w = 0, h = 0;
  measureText("Ag", px, false, false, w, h);
  return h;
}

}  // namespace

TEST(RenderText, WrapsBreaksAndTruncatesWholeLines) {
  const int h = lineHeight(20);
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    TextRequest req;
    int lines;
  };
  std::vector<Case> cases = {
      {"one line", request({run("mix the bass")}), 1},
      {"explicit newline", request({run("mix\nthe bass")}), 2},
      {"wrapped at the box", request({run("mix the bass down a little")}, 120), 3},
      {"a word wider than the box is split", request({run("Supercalifragilistic")}, 60), 4},
  };
  TextRequest truncated = request({run("one two three four five six seven eight")}, 80);
  // Room for two lines and two spare pixels, which is too little for a third.
  truncated.maxHeight = h * 2 + 2;
  cases.push_back({"truncated to the lines that fit", truncated, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b = rasteriseText(c.req);
    ASSERT_FALSE(b.empty());
    // Brackets the line count by height with two pixels of slack. If a line were 24 pixels high,
    // two lines would need 46 to 69.
    EXPECT_GE(b.height, h * c.lines - 2);
    EXPECT_LT(b.height, h * (c.lines + 1) - 2);
    if (c.req.wrapWidth > 0) {
      EXPECT_LE(b.width, c.req.wrapWidth + 2);
    }
  }
  EXPECT_TRUE(rasteriseText(request({})).empty());
  // Spaces leave no ink, so the result is empty just as for no runs at all.
  EXPECT_TRUE(rasteriseText(request({run("   ")})).empty());
}

TEST(RenderText, LinesAlignWithinTheBlock) {
  // With no wrapping, the long first line sets the block's width, and alignment shows in where the
  // short line sits.
  auto lines = [](HAlign a) { return rasteriseText(request({run("a much longer first line\nshort")}, 0, a)); };
  Bitmap left = lines(HAlign::Left), centre = lines(HAlign::Center), right = lines(HAlign::Right);
  ASSERT_EQ(left.width, right.width);
  // The ink of the short second line, in the lower half of the block.
  auto secondLine = [](const Bitmap& b) {
    // Copies the bottom half into its own bitmap, so the first line's ink can't count. For an odd
    // height the middle row is left out: of 49 rows, the last 24 are used.
    Bitmap lower(b.width, b.height / 2);
    for (int y = 0; y < lower.height; ++y)
      for (int x = 0; x < b.width; ++x) lower.setPixel(x, y, b.pixel(x, y + b.height - lower.height));
    return inkOf(lower);
  };
  Ink l = secondLine(left), c = secondLine(centre), r = secondLine(right);
  EXPECT_LT(l.left, 4);
  EXPECT_GT(r.right, right.width - 6);
  EXPECT_NEAR((c.left + c.right) / 2.0, centre.width / 2.0, 4);
}

TEST(RenderText, RunsKeepTheirOwnColours) {
  Bitmap b = rasteriseText(request({run("RED", {255, 0, 0, 255}, 30, true), run(" BLUE", {0, 0, 255, 255}, 30)}));
  ASSERT_FALSE(b.empty());
  int red = 0, blue = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      Rgba p = b.pixel(x, y);
      // Skips partly covered edge pixels.
      if (p.a < 200) continue;
      // Just the outer thirds are counted, because the border between the two runs falls somewhere
      // in the middle one.
      if (x < b.width / 3) red += p.r > 200 && p.b < 50;
      if (x > b.width * 2 / 3) blue += p.b > 200 && p.r < 50;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 20);
  // A bigger size draws bigger glyphs.
  EXPECT_GT(rasteriseText(request({run("size", {}, 40)})).height, rasteriseText(request({run("size", {}, 20)})).height);
}

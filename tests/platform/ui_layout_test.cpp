// Rect transform geometry, anchoring, layout groups and rich text.
#include <gtest/gtest.h>

#include <functional>

#include "platform/log.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {

// Checks computed UI geometry, text runs and draw order against values worked out by hand. Most
// tests build objects under the fixture's canvas, set anchors, layout or text fields, and compare
// the resulting rectangles. The expected numbers take the canvas as 1920 by 1080 units with the
// origin at bottom left and y upwards, so its centre is (960, 540). Plain transform geometry is
// read straight after the fields are set, while layout groups and size fitters are read after
// ui.step(). The tables run many cases through one loop and name the case in each failure.
class UiLayout : public UiFixture {};

// The tolerance absorbs float rounding and the shortened thirds in the tables, such as -93.3333.
// These are EXPECT checks, so one wrong edge still lets the others, and the remaining cases, be
// reported.
void expectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

}  // namespace

TEST_F(UiLayout, AnchorsPivotAndSizeGiveTheRectangle) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, pos, sizeDelta;
    Rect world;
  };
  // The anchors span a part of the parent, sizeDelta is added to that span, and the pivot is
  // placed at its own fraction of the span plus pos. In the last case the span is x 480 to 1440
  // and y 270 to 810, so the size is 960 + 10 by 540 + 10. The top-left pivot lands on (485, 805),
  // which puts the bottom at 805 - 550 = 255.
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {860, 490, 200, 100}},
      {"bottom-left", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
      {"top-right", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {1810, 1010, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1880, 1060}},
      {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {0, 1000, 1920, 80}},
      {"partial anchors, top-left pivot", {0.25f, 0.25f}, {0.75f, 0.75f}, {0, 1}, {5, -5}, {10, 10}, {485, 255, 970, 550}},
  };
  for (const auto& c : cases) {
    GameObject* g = GameObject::create(c.name, canvas);
    auto& rt = g->addComponentWith<RectTransform>([&](RectTransform& r) {
      r.anchorMin = c.anchorMin;
      r.anchorMax = c.anchorMax;
      r.pivot = c.pivot;
      r.anchoredPosition = c.pos;
      r.sizeDelta = c.sizeDelta;
    });
    expectRect(rt.worldRect(), c.world, c.name);
    // The offsets describe the same edges relative to the anchors.
    Vec2 oMin = rt.offsetMin(), oMax = rt.offsetMax();
    Rect p = rt.parentRect();
    // p.x is added and taken off again, so this measures from the parent's left edge. That equals
    // a world x because the canvas starts at 0. For the last case it is 0.25 * 1920 + 5 = 485.
    EXPECT_NEAR(p.x + c.anchorMin.x * p.width + oMin.x - p.x, c.world.x, 1e-3) << c.name;
    EXPECT_NEAR(p.y + c.anchorMax.y * p.height + oMax.y - p.y, c.world.yMax(), 1e-3) << c.name;
  }
}

// The child's offset passes through the parent's scale, then its rotation, then its position: (50,
// 0) doubles to (100, 0), a quarter turn anticlockwise makes it (0, 100), and adding the centre
// gives (960, 640).
TEST_F(UiLayout, RotationScaleAndWorldPosition) {
  GameObject* parent = makeRect("Parent", canvas, {0, 0}, {200, 100});
  auto& prt = *parent->getComponent<RectTransform>();
  prt.localScale = {2, 2, 1};
  prt.localRotation = 90;
  GameObject* child = makeRect("Child", parent, {50, 0}, {10, 20});
  auto& crt = *child->getComponent<RectTransform>();
  Vec3 wp = crt.worldPosition();
  EXPECT_NEAR(wp.x, 960, 1e-3);
  EXPECT_NEAR(wp.y, 640, 1e-3);
  auto corners = crt.worldCorners();
  // In the parent's space this corner is (50 - 5, 0 - 10) = (45, -10). Doubled it is (90, -20),
  // turned it is (20, 90), hence (980, 630).
  EXPECT_NEAR(corners[0].x, 980, 1e-3);  // bottom-left of the child, turned and doubled
  EXPECT_NEAR(corners[0].y, 630, 1e-3);
  // The quarter turn swaps the sides: 10 by 20 doubles to 20 by 40 and then covers 40 by 20.
  expectRect(crt.worldRect(), {940, 630, 40, 20}, "rotated bounds");

  // Setting a world position runs the same chain backwards and stores the result in
  // anchoredPosition. The offset from the centre is (-60, -40), turned back it is (-40, 60), and
  // halved it is (-20, 30).
  crt.setWorldPosition({900, 500, 0});
  EXPECT_NEAR(crt.worldPosition().x, 900, 1e-3);
  EXPECT_NEAR(crt.worldPosition().y, 500, 1e-3);
  EXPECT_NEAR(crt.anchoredPosition.x, -20, 1e-3);  // (900,500) is 40 below, 60 left of centre
  EXPECT_NEAR(crt.anchoredPosition.y, 30, 1e-3);
}

TEST_F(UiLayout, AnchorsToCornersKeepsTheRectangleAndRefusesAZeroSizeParent) {
  GameObject* parent = makeRect("Parent", canvas, {0, 0}, {200, 100});
  GameObject* child = makeRect("Child", parent, {25, 0}, {50, 50});
  auto& rt = *child->getComponent<RectTransform>();
  Rect before = rt.worldRect();
  // The child covers x 100 to 150 of the parent's 200 and y 25 to 75 of its 100, so the anchors
  // become 0.5 to 0.75 and 0.25 to 0.75.
  EXPECT_TRUE(rt.setAnchorsToCorners());
  EXPECT_NEAR(rt.anchorMin.x, 0.5f, 1e-6);
  EXPECT_NEAR(rt.anchorMin.y, 0.25f, 1e-6);
  EXPECT_NEAR(rt.anchorMax.x, 0.75f, 1e-6);
  EXPECT_NEAR(rt.anchorMax.y, 0.75f, 1e-6);
  expectRect(rt.worldRect(), before, "kept in place");

  // Anchors are fractions of the parent's size, and a width of 0 gives nothing to divide by. The
  // call must return false, log a warning and leave anchors and size as they were.
  GameObject* flat = makeRect("Flat", canvas, {0, 0}, {0, 100});
  GameObject* inFlat = makeRect("Inside", flat, {5, 5}, {10, 10});
  auto& frt = *inFlat->getComponent<RectTransform>();
  // The capture has to exist before the call whose warning it is to hold.
  LogCapture log;
  EXPECT_FALSE(frt.setAnchorsToCorners());
  EXPECT_EQ(frt.anchorMin, Vec2(0.5f, 0.5f));
  EXPECT_EQ(frt.anchorMax, Vec2(0.5f, 0.5f));
  EXPECT_EQ(frt.sizeDelta, Vec2(10, 10));
  EXPECT_TRUE(std::isfinite(frt.worldRect().x));
  EXPECT_TRUE(log.contains("zero width or height", LogLevel::Warning));
}

TEST_F(UiLayout, LayoutGroupsPlaceChildren) {
  // Child rectangles in the group's own space (its pivot, the centre, is the origin).
  struct Case {
    const char* name;
    Vec2 groupSize;
    int children;
    std::function<void(GameObject&)> setup;
    // One rectangle per child, in child order; the loop below indexes it up to children.
    std::vector<Rect> want;
  };
  const std::vector<Case> cases = {
      {"horizontal, sizes kept, upper left", {600, 100}, 3,
       [](GameObject& g) {
         g.addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
           h.spacing = 10;
           h.padding.left = 5;
           h.childForceExpandWidth = h.childForceExpandHeight = false;
         });
       },
       {{-295, 0, 100, 50}, {-185, 0, 100, 50}, {-75, 0, 100, 50}}},
      {"horizontal, force expand spreads the cells", {600, 100}, 3,
       [](GameObject& g) {
         // Width expansion is left at its default here. Of 600, 5 goes to padding, 20 to gaps and
         // 300 to the cells; the remaining 275 gives each cell 91.67 more room. Sizes are not
         // controlled, so the images stay 100 wide and only the step grows, to 201.67.
         g.addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
           h.spacing = 10;
           h.padding.left = 5;
           h.childForceExpandHeight = false;
         });
       },
       {{-295, 0, 100, 50}, {-93.3333f, 0, 100, 50}, {108.3333f, 0, 100, 50}}},
      {"horizontal, controlled sizes from layout elements, middle center", {600, 100}, 3,
       [](GameObject& g) {
         // The preferred widths add up to 300, so the centred row starts at -150. Height is
         // controlled and its expansion is left on, so each child fills the full 100.
         g.addComponentWith<HorizontalLayoutGroup>([](HorizontalLayoutGroup& h) {
           h.childControlWidth = h.childControlHeight = true;
           h.childForceExpandWidth = false;
           h.childAlignment = TextAnchor::MiddleCenter;
         });
         float widths[] = {100, 150, 50};
         for (int i = 0; i < 3; ++i)
           g.child(i)->addComponentWith<LayoutElement>([&](LayoutElement& e) { e.preferredWidth = widths[i]; });
       },
       {{-150, -50, 100, 100}, {-50, -50, 150, 100}, {100, -50, 50, 100}}},
      {"vertical, middle center with top padding", {600, 300}, 3,
       [](GameObject& g) {
         // The column needs 3 * 50 + 2 * 10 = 170 of the 290 left under the padding. Half of the
         // spare 120 goes above it, so the first top edge is 150 - 10 - 60 = 80 and its bottom is
         // 30.
         g.addComponentWith<VerticalLayoutGroup>([](VerticalLayoutGroup& v) {
           v.spacing = 10;
           v.padding.top = 10;
           v.childAlignment = TextAnchor::MiddleCenter;
           v.childForceExpandWidth = v.childForceExpandHeight = false;
         });
       },
       {{-50, 30, 100, 50}, {-50, -30, 100, 50}, {-50, -90, 100, 50}}},
      {"vertical, lower right, an ignored child", {600, 300}, 3,
       [](GameObject& g) {
         g.addComponentWith<VerticalLayoutGroup>([](VerticalLayoutGroup& v) {
           v.childAlignment = TextAnchor::LowerRight;
           v.childForceExpandWidth = v.childForceExpandHeight = false;
         });
         // The ignored child keeps its centred place and takes no room, so the other two stack
         // directly on each other at the bottom.
         g.child(1)->addComponent<LayoutElement>().ignoreLayout = true;
       },
       {{200, -100, 100, 50}, {-50, -25, 100, 50}, {200, -150, 100, 50}}},
      {"grid, two columns, upper left", {600, 300}, 5,
       [](GameObject& g) {
         g.addComponentWith<GridLayoutGroup>([](GridLayoutGroup& gr) {
           gr.cellSize = {100, 50};
           gr.spacing = {10, 10};
           gr.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
           gr.constraintCount = 2;
         });
       },
       {{-300, 100, 100, 50}, {-190, 100, 100, 50}, {-300, 40, 100, 50}, {-190, 40, 100, 50}, {-300, -20, 100, 50}}},
      {"grid, flexible columns, middle center", {600, 300}, 5,
       [](GameObject& g) {
         g.addComponentWith<GridLayoutGroup>([](GridLayoutGroup& gr) {
           gr.cellSize = {100, 50};
           gr.spacing = {10, 10};
           gr.childAlignment = TextAnchor::MiddleCenter;
           gr.padding.left = gr.padding.right = 20;
         });
       },
       // (600 - 40 + 10) / 110 = 5 columns in one row, centred.
       {{-270, -25, 100, 50}, {-160, -25, 100, 50}, {-50, -25, 100, 50}, {60, -25, 100, 50}, {170, -25, 100, 50}}},
  };
  for (const auto& c : cases) {
    GameObject* group = makeRect(c.name, canvas, {0, 0}, c.groupSize);
    // The cells must exist before setup runs, because some setups reach for g.child(i).
    for (int i = 0; i < c.children; ++i) makeImage("Cell" + std::to_string(i), group, {0, 0}, {100, 50});
    c.setup(*group);
    ui.step();
    for (int i = 0; i < c.children; ++i)
      expectRect(group->child(i)->getComponent<RectTransform>()->rectInParent(), c.want[i],
                 std::string(c.name) + " child " + std::to_string(i));
    // All groups sit at the canvas centre; switching each off once checked leaves one active at a
    // time.
    group->setActive(false);
  }
}

TEST_F(UiLayout, ContentSizeFitterTakesTheTextsPreferredSize) {
  Text& t = makeRect("Label", canvas, {0, 0}, {10, 10})->addComponent<Text>();
  t.text = "Hello";
  t.fontSize = 20;
  // Without overflow the text could wrap at the starting width of 10, and the preferred size would
  // not be that of a single line.
  t.horizontalOverflow = Text::HorizontalWrap::Overflow;
  t.gameObject().addComponentWith<ContentSizeFitter>([](ContentSizeFitter& f) {
    f.horizontalFit = f.verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  });
  ui.step();
  // A copy, kept so that the size after the text change can be compared with the old one.
  Vec2 size = t.rectTransform().size();
  EXPECT_FLOAT_EQ(size.x, t.preferredWidth());
  EXPECT_FLOAT_EQ(size.y, t.preferredHeight());
  t.text = "Hello\nthere, world";
  ui.step();
  EXPECT_GT(t.rectTransform().size().x, size.x);
  EXPECT_GT(t.rectTransform().size().y, size.y * 1.5f);
}

TEST(UiRichText, ParsesMarkupIntoRuns) {
  const Color white = Color::white();
  // The defaults match the base run, so a case spells out only what its markup changes.
  struct R {
    std::string text;
    bool b = false, i = false;
    Color c = Color::white();
    float size = 20;
  };
  struct Case {
    std::string in;
    std::vector<R> runs;
  };
  const Color red{1, 0, 0, 1};
  // Colours are hex pairs over 255, with an optional fourth pair for alpha: 80 is 128 / 255. An
  // unclosed tag lasts to the end of the text. A stray closing tag, an unknown tag or a bad value
  // stays in the text as typed, in one run, and empty input gives no runs.
  const Case cases[] = {
      {"plain", {{"plain"}}},
      {"<b>bold</b> rest", {{"bold", true}, {" rest"}}},
      {"<b><i>both</i></b>", {{"both", true, true}}},
      {"<i>x</i>y", {{"x", false, true}, {"y"}}},
      {"<color=#FF0000>red</color>", {{"red", false, false, red}}},
      {"<color=#00FF0080>half</color>", {{"half", false, false, {0, 1, 0, 128 / 255.0f}}}},
      {"<color=red>r</color>", {{"r", false, false, red}}},
      {"<color=#FFF84C>GENERAL</color>", {{"GENERAL", false, false, {1, 248 / 255.0f, 76 / 255.0f, 1}}}},
      {"<size=30>big</size>small", {{"big", false, false, white, 30}, {"small"}}},
      {"<b>unclosed", {{"unclosed", true}}},
      {"a < b > c", {{"a < b > c"}}},
      {"</b>x", {{"</b>x"}}},
      {"<color=nope>x</color>", {{"<color=nope>x</color>"}}},
      {"<size=-3>x</size>", {{"<size=-3>x</size>"}}},
      {"<u>x</u>", {{"<u>x</u>"}}},
      {"", {}},
  };
  TextRun base;
  base.size = 20;
  for (const auto& c : cases) {
    auto runs = parseRichText(c.in, base);
    // This one must be an ASSERT, since the loop below indexes both lists by the same k.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.in;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].text, c.runs[k].text) << c.in;
      EXPECT_EQ(runs[k].bold, c.runs[k].b) << c.in;
      EXPECT_EQ(runs[k].italic, c.runs[k].i) << c.in;
      EXPECT_NEAR(runs[k].color.r, c.runs[k].c.r, 1e-5) << c.in;
      EXPECT_NEAR(runs[k].color.g, c.runs[k].c.g, 1e-5) << c.in;
      EXPECT_NEAR(runs[k].color.b, c.runs[k].c.b, 1e-5) << c.in;
      EXPECT_NEAR(runs[k].color.a, c.runs[k].c.a, 1e-5) << c.in;
      EXPECT_FLOAT_EQ(runs[k].size, c.runs[k].size) << c.in;
    }
  }
}

TEST_F(UiLayout, RichTextOffShowsMarkupLiterally) {
  Text& t = makeRect("Name", canvas, {0, 0}, {400, 50})->addComponent<Text>();
  t.text = "<color=red>Admin</color>";
  EXPECT_EQ(t.plainText(), "Admin");
  // The same text now comes back as one run with its tags intact, in the component's own colour
  // and not the red it names.
  t.richText = false;
  ASSERT_EQ(t.runs().size(), 1u);
  EXPECT_EQ(t.runs()[0].text, "<color=red>Admin</color>");
  EXPECT_EQ(t.runs()[0].color, t.color);
}

TEST_F(UiLayout, DrawListOrdersLayersParentsAndSiblings) {
  Image& a = makeImage("A", canvas, {0, 0}, {10, 10});
  Image& a1 = makeImage("A1", &a.gameObject(), {0, 0}, {10, 10});
  Image& b = makeImage("B", canvas, {0, 0}, {10, 10});
  GameObject* popup = makeRect("Popup", &a.gameObject(), {0, 0}, {10, 10});
  // The nested canvas takes its contents out of the parent's order: P hangs under A but is drawn
  // after B, because 10 sorts above the main canvas's 0.
  popup->addComponentWith<Canvas>([](Canvas& c) {
    c.overrideSorting = true;
    c.sortingOrder = 10;
  });
  Image& p = popup->addComponent<Image>();
  GameObject* back = makeCanvas("Back", -1);
  Image& z = makeImage("Z", back, {0, 0}, {10, 10});
  Image& hidden = makeImage("Hidden", canvas, {0, 0}, {10, 10});
  hidden.gameObject().setActive(false);
  // Lowest sorting order first, then within a canvas each parent before its children and siblings
  // in order. Z comes first although it was made late, and the inactive image is left out.
  EXPECT_EQ(Canvas::drawList(), (std::vector<Graphic*>{&z, &a, &a1, &b, &p}));
}

// There is no fixture here, so the engine is reset by hand at both ends.
TEST(UiSceneBuild, GeometryIsRightWhileTheSceneIsBeingBuilt) {
  Engine::reset();
  Rect seen;
  SceneManager::registerScene("Menu", [&](Scene& s) {
    GameObject* canvas = s.create("Main Canvas");
    canvas->addComponent<Canvas>();
    GameObject* bar = uitest::makeRect("Bar", canvas, {0, 0}, {0, 80});
    auto& rt = *bar->getComponent<RectTransform>();
    rt.anchorMin = {0, 1};
    rt.anchorMax = {1, 1};
    rt.pivot = {0.5f, 1};
    seen = rt.worldRect();  // the canvas has not woken yet
  });
  SceneManager::loadScene("Menu");
  Engine::instance().step(0.1);
  // The builder has run by the end of the step. The bar hangs from the top edge by its pivot, so
  // its bottom is 1080 - 80 = 1000.
  EXPECT_EQ(seen, (Rect{0, 1000, 1920, 80}));
  Engine::reset();
}

// Page swipers and the carousel dots: the page-turn threshold, the glide, the reset when
// the parent moves, and the single carousel of a scene.
#include <gtest/gtest.h>

#include <string>

#include "frame/swipers.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

using namespace plat;

namespace {

// The half-second glide takes ten frames of this length. Tests that step 15 frames therefore leave
// room for it to finish and for the other pages to be hidden.
constexpr double kDt = 0.05;
const Color kActive{1, 0, 0, 1};
const Color kInactive{0.5f, 0.5f, 0.5f, 1};

// Builds a row of pages with a carousel of dots, then drives the swiper either by calling its drag
// handlers or through the event system. Results are read from three places that must agree: where
// the row stands, which pages are active, and which dot is coloured.
class Swiper : public ::testing::Test {
 protected:
  GameObject* panel = nullptr;
  GameObject* holder = nullptr;
  CarouselManager* carousel = nullptr;
  PageSwiperBase* swiper = nullptr;

  void SetUp() override {
    Engine::reset();
    UiDriver::installSystems();
  }
  void TearDown() override { Engine::reset(); }

  GameObject* rect(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
    GameObject* g = GameObject::create(name, parent);
    g->addComponentWith<RectTransform>([&](RectTransform& rt) {
      rt.anchoredPosition = pos;
      rt.sizeDelta = size;
    });
    return g;
  }

  template <class S = PageSwiper>
  void build(int pages = 3) {
    // The pages and the carousel are made before the swiper, so both are there when it starts.
    // SetUp() leaves this to the tests, which choose the page count and the swiper class.
    GameObject* canvas = GameObject::create("Main Canvas");
    canvas->addComponent<Canvas>();
    panel = rect("Panel", canvas, {0, 0}, {1920, 1080});
    holder = rect("Pages", panel, {0, 0}, {1920, 1080});
    // Pages lie one page width apart, at 0, 1920, 3840 and so on, so moving the row left by 1920
    // brings in the next page.
    for (int i = 0; i < pages; ++i)
      rect("Page " + std::to_string(i + 1), holder, {1920.0f * static_cast<float>(i), 0}, {1920, 1080})
          ->addComponent<Image>();
    GameObject* dot = rect("Dot", canvas, {0, 0}, {20, 20});
    dot->addComponent<Image>();
    // The template stays hidden, but the dots made from it are active, as the carousel test
    // checks.
    dot->setActive(false);
    carousel = &rect("Dots", canvas, {0, -450}, {200, 40})->addComponentWith<CarouselManager>([&](CarouselManager& c) {
      c.dotPrefab = dot;
      c.panelHolder = holder;
      c.activeColor = kActive;
      c.inactiveColor = kInactive;
    });
    swiper = &holder->addComponent<S>();
    Engine::instance().step(kDt);  // the swiper starts
  }

  // The screen's centre is at 960, so the row rests at 960 for page 1, at -960 for page 2 and at
  // -2880 for page 3.
  float holderX() const { return rectTransformOf(*holder).worldPosition().x; }
  int activeDot() const {
    // Gives -1 for no coloured dot and -2 for several, so a dot that kept its colour after a page
    // turn fails the comparison instead of passing unnoticed.
    int found = -1;
    for (std::size_t i = 0; i < carousel->gameObject().childCount(); ++i)
      if (carousel->gameObject().child(i)->getComponent<Image>()->color == kActive) {
        if (found >= 0) return -2;  // more than one
        found = static_cast<int>(i);
      }
    return found;
  }
  std::string shownPages() const {
    // One character per page in row order, so "010" means that page 2 alone is active.
    std::string s;
    for (std::size_t i = 0; i < holder->childCount(); ++i) s += holder->child(i)->activeSelf() ? '1' : '0';
    return s;
  }
  // A drag of `fraction` of the screen width to the left (negative: to the right).
  void swipe(float fraction) {
    PointerEventData e;
    e.pressPosition = {1000, 540};
    e.position = {1000 - fraction * kReferenceWidth, 540};
    // The handlers are called directly with one event, so the whole drag happens without a frame
    // in between.
    swiper->OnDrag(e);
    swiper->OnEndDrag(e);
  }
  void turnTo(int page) {
    // Turns forward only. `page` must not exceed the number of pages, because the last page never
    // turns further and the loop would not end.
    while (swiper->currentPage < page) {
      swipe(0.5f);
      // 0.75 s lets the glide finish, so the next drag starts from a resting row.
      Engine::instance().stepFrames(15, kDt);
    }
  }
};

}  // namespace

TEST_F(Swiper, TurnsThePageOnlyForALongEnoughDragInward) {
  struct Case {
    int fromPage;
    float fraction;
    int toPage;
  };
  // The limit of 0.2 counts as long enough in both directions, while 0.19 does not. Dragging
  // outward on page 1 or page 3 keeps the page, however long the drag.
  const Case cases[] = {
      {1, 0.19f, 1}, {1, 0.2f, 2},   {1, 0.6f, 2},  {1, 0.0f, 1}, {1, -0.5f, 1},
      {2, -0.2f, 1}, {2, -0.19f, 2}, {3, 0.5f, 3},  {3, -0.3f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.fromPage) + ", drag " + std::to_string(c.fraction));
    // Each case needs a new world, since the fixture runs SetUp() only once per test. build() then
    // replaces the pointers to the old objects.
    SetUp();
    build();
    turnTo(c.fromPage);
    ASSERT_EQ(swiper->currentPage, c.fromPage);
    swipe(c.fraction);
    EXPECT_EQ(swiper->currentPage, c.toPage);
    // The dot and currentPage change at release, before the glide has moved the row into place.
    // Dots count from 0 and pages from 1.
    EXPECT_EQ(activeDot(), c.toPage - 1);
    Engine::instance().stepFrames(15, kDt);
    EXPECT_FLOAT_EQ(holderX(), 960.0f - 1920.0f * static_cast<float>(c.toPage - 1));
    std::string expected(3, '0');
    expected[static_cast<std::size_t>(c.toPage - 1)] = '1';
    EXPECT_EQ(shownPages(), expected);
  }
}

TEST_F(Swiper, GlidesOnTheSmoothStepCurveAndShowsAllPagesMeanwhile) {
  build();
  PointerEventData e;
  e.pressPosition = {1500, 540};
  // 500 to the left takes the row from 960 to 460, and as more than a fifth of the width it also
  // turns the page.
  e.position = {1000, 540};
  swiper->OnDrag(e);
  EXPECT_FLOAT_EQ(holderX(), 460.0f) << "the row follows the finger";
  EXPECT_EQ(shownPages(), "111");
  swiper->OnEndDrag(e);
  const float start = 460.0f, end = 960.0f - 1920.0f;
  // The glide's first step runs at release with the last frame's length (0.05 of 0.5 s);
  // after n more frames it is at t = (n + 1) / 10.
  auto at = [&](float t) { return start + (end - start) * (3 * t * t - 2 * t * t * t); };
  // At t = 0.1 the curve gives 0.03 - 0.002 = 0.028, so the row has moved about 40 of the 1420
  // units.
  EXPECT_NEAR(holderX(), at(0.1f), 0.5);
  Engine::instance().stepFrames(4, kDt);
  // Four frames later t is 0.5 and the curve is exactly halfway, at -250.
  EXPECT_NEAR(holderX(), at(0.5f), 0.5);
  EXPECT_EQ(shownPages(), "111");
  Engine::instance().stepFrames(5, kDt);
  EXPECT_FLOAT_EQ(holderX(), end);
  // Hiding the other pages may follow the end of the movement, so it gets two frames of its own.
  Engine::instance().stepFrames(2, kDt);
  EXPECT_EQ(shownPages(), "010") << "only the current page once the glide is over";
  EXPECT_FLOAT_EQ(swiper->panelLocation.x, end);
}

TEST_F(Swiper, SecondSwiperClassBehavesTheSame) {
  build<PageSwiper2>();
  swipe(0.25f);
  Engine::instance().stepFrames(15, kDt);
  EXPECT_EQ(swiper->currentPage, 2);
  EXPECT_FLOAT_EQ(holderX(), 960.0f - 1920.0f);
}

TEST_F(Swiper, RealDragThroughTheEventSystemTurnsThePage) {
  build();
  UiDriver ui;
  ui.frameTime = kDt;
  // The same 500-unit drag as in the glide test, but split into moves, so it also covers that the
  // pages let the drag reach the swiper on their parent.
  ui.drag({1500, 540}, {1000, 540}, 5);
  ui.step(15);
  EXPECT_EQ(swiper->currentPage, 2);
  EXPECT_FLOAT_EQ(holderX(), 960.0f - 1920.0f);
}

TEST_F(Swiper, MovingTheParentResetsToTheFirstPage) {
  build();
  turnTo(3);
  ASSERT_EQ(activeDot(), 2);
  LogCapture logs;
  // The swiper sits on the child and is not told of the move. It has to notice it in its own
  // frame.
  rectTransformOf(*panel).anchoredPosition = {300, 0};  // the panel slides in
  Engine::instance().step(kDt);
  EXPECT_TRUE(logs.contains("Reset"));
  EXPECT_EQ(swiper->currentPage, 1);
  EXPECT_EQ(activeDot(), 0);
  // The first page's place moves along with the panel: 960 + 300.
  EXPECT_FLOAT_EQ(holderX(), 1260.0f);
  EXPECT_EQ(shownPages(), "100");
  Engine::instance().step(kDt);
  // The new place has been taken over as the reference. Otherwise the swiper would see a move on
  // each frame and could never leave page 1.
  EXPECT_EQ(logs.count("Reset"), 1u) << "once per move";
}

TEST_F(Swiper, CarouselMakesOneDotPerPageAndStaysSingle) {
  build(4);
  EXPECT_EQ(carousel->numDots, 4);
  EXPECT_EQ(carousel->gameObject().childCount(), 4u);
  EXPECT_EQ(activeDot(), 0);
  EXPECT_TRUE(carousel->gameObject().child(1)->activeSelf());
  // The index counts from 0, and the previously coloured dot must return to the inactive colour.
  carousel->ColorInDot(2);
  EXPECT_EQ(activeDot(), 2);
  EXPECT_EQ(carousel->gameObject().child(0)->getComponent<Image>()->color, kInactive);

  LogCapture logs;
  GameObject* again = GameObject::create("More Dots");
  // The duplicate is refused while it is being added, since the message is there before any frame
  // runs. Its object is gone after the next frame.
  again->addComponentWith<CarouselManager>([&](CarouselManager& c) { c.panelHolder = holder; });
  EXPECT_TRUE(logs.contains("CarouselManager Instance already exists, destroying object"));
  Engine::instance().step(kDt);
  EXPECT_EQ(GameObject::find("More Dots"), nullptr);
  // The first carousel keeps its place, so the swiper's reference to it stays valid.
  EXPECT_EQ(CarouselManager::instance.get(), carousel);
  EXPECT_EQ(swiper->carouselManager.get(), carousel);
}

// The EQ window: pages by tier, the filter knobs and band sliders bound to the channel,
// Hz labels, the page swiper, and the response graph's values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console_rig.h"
#include "platform/log.h"

namespace {

using plat::GameObject;

// Tests call open() before anything else, since it builds the console that swipe() drives.
class EqWindowTest : public rig::ConsoleTest {
 protected:
  // Game type and tiers are set before make(), so the console is built with them in place. ch
  // counts from zero: the default 1 is the second strip, whose mixer parameters end in 2.
  EQWindowManager& open(int eqTier, int ch = 1, const char* type = "training module") {
    CurrentGame::gameType = type;
    Upgrades::SetTiers(1, 4, eqTier, 4, 4);
    auto& c = make();
    c.addStrips(3);
    c.settle();
    c.view.eq->OpenEQWindow(ch);
    c.ui.step();
    return *c.view.eq;
  }
  plat::Slider* slider(const plat::Ref<GameObject>& s) { return s->getComponent<plat::Slider>(); }
  // The width of the swiper's page (its viewport's).
  static float pageWidth(PageSwiperEQWindow& s) { return plat::rectTransformOf(*s.gameObject().parent()).rect().width; }
  // Drags by a fraction of the page's width on the empty right half of the filters page,
  // and lets the page come to rest.
  void swipe(PageSwiperEQWindow& s, float fraction) {
    plat::GameObject& viewport = *s.gameObject().parent();
    const float w = pageWidth(s);
    // Starts near the right edge, 0.45 of the width from the centre, so a swipe of -0.6 still ends
    // inside the page, at -0.15.
    plat::Vec2 at = console->ui.centreOf(viewport) + plat::Vec2{w * 0.45f, -150};
    console->ui.drag(at, at + plat::Vec2{fraction * w, 0}, 6);
    console->ui.step(40);
  }
};

// Each tier adds one group of controls: the filters, then the low, mid and high bands. The second
// page comes with the first band, so it appears at tier 2.
TEST_F(EqWindowTest, PagesAndControlsFollowTheEqTier) {
  struct Case {
    int tier;
    bool filters, bands, low, mid, high;
    int pages;
  } cases[] = {{1, true, false, false, false, false, 1},
               {2, true, true, true, false, false, 2},
               {3, true, true, true, true, false, 2},
               {4, true, true, true, true, true, 2}};
  for (const Case& t : cases) {
    // Each case builds its own console, so the previous one's objects are cleared and the UI
    // systems installed again before open() runs.
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    EQWindowManager& eq = open(t.tier);
    EXPECT_EQ(eq.panel1->activeSelf(), t.filters) << t.tier;
    EXPECT_EQ(eq.panel2->activeSelf(), t.bands) << t.tier;
    EXPECT_EQ(eq.lowSliderArea->activeSelf(), t.low) << t.tier;
    EXPECT_EQ(eq.midSliderArea->activeSelf(), t.mid) << t.tier;
    EXPECT_EQ(eq.highSliderArea->activeSelf(), t.high) << t.tier;
    EXPECT_EQ(eq.pageSwiper->numPages, t.pages) << t.tier;
    EXPECT_TRUE(eq.myLPKnob && eq.myHPKnob) << t.tier;
    EXPECT_EQ(eq.swipeForBands->activeSelf(), t.bands) << "the hint points at a page that is there";
  }
}

TEST_F(EqWindowTest, NoEqTierOpensAnEmptyWindow) {
  EQWindowManager& eq = open(0);
  EXPECT_FALSE(eq.panel1->activeSelf());
  EXPECT_FALSE(eq.panel2->activeSelf());
  EXPECT_FALSE(eq.myLPKnob);
}

TEST_F(EqWindowTest, OpeningWritesTheStoredCutOffsAndTheLabelsShowThem) {
  for (const char* type : {"training module", "ProMixMode"}) {
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    EQWindowManager& eq = open(4, 1, type);
    // A fresh store has the low-pass at 1 and the high-pass at 0. Both game types map those ends
    // to 22000 and 0 Hz, although their ranges differ in between.
    EXPECT_EQ(console->param("UserLP 2"), 22000.0f) << type;
    EXPECT_EQ(console->param("UserHP 2"), 0.0f) << type;
    EXPECT_EQ(eq.lpHzLabel->text, "22000 Hz") << type;
    EXPECT_EQ(eq.hpHzLabel->text, "0 Hz") << type;
  }
}

TEST_F(EqWindowTest, ControlsWriteTheShownChannelsParametersAndTheStore) {
  EQWindowManager& eq = open(4, 2);
  auto& c = *console;
  slider(eq.midSlider)->setValue(0.75f);
  // The gain is 2^(2v - 1), so 0.75 gives 2^0.5, about 1.414. The mixer has it as soon as the
  // slider moves; the store is read after a frame.
  EXPECT_NEAR(c.param("UserMidGain 3"), std::pow(2.0f, 0.5f), 1e-5);
  c.ui.step();
  EXPECT_NEAR(c.view.knobStatus->GetKnobVal(2, "mid"), 0.75f, 1e-6);
  plat::Vec2 at = c.ui.centreOf(*eq.myHPKnob);
  c.ui.drag(at, at + plat::Vec2{0, 100}, 5);
  c.ui.step();
  float hp = eq.myHPKnob->getComponent<Knob>()->GetCurrPos();
  // 100 units up is half the travel, and 0.5 * 99 = 49.5 rounds to the even notch 50. The cut-off
  // becomes 200 * 50 / 99 = 101.01 Hz, which the label rounds to 101.
  EXPECT_NEAR(hp, 50.0f / 99.0f, 1e-6);
  EXPECT_NEAR(c.param("UserHP 3"), 200.0f * hp, 1e-3);
  EXPECT_NEAR(c.view.knobStatus->GetKnobVal(2, "hp"), hp, 1e-6);
  EXPECT_EQ(eq.hpHzLabel->text, "101 Hz");
  EXPECT_EQ(c.param("UserHP 1"), 0.0f) << "other channels are untouched";
}

TEST_F(EqWindowTest, ReopeningRestoresThePositionsFromTheStore) {
  EQWindowManager& eq = open(4, 0);
  auto& c = *console;
  c.view.knobStatus->SetKnobVal(0, "lp", 0.3f);
  c.view.knobStatus->SetKnobVal(0, "low", 0.2f);
  eq.CloseEQWindow();
  c.ui.step();
  EXPECT_FALSE(eq.isOpen());
  // A closed window has to let go of the mixer, or a later move of its slider would still change
  // the channel it last showed.
  EXPECT_FALSE(eq.lowSlider->getComponent<EQSlider>()->attached);
  c.mixer.setFloat("UserLP 1", 9999.0f);  // the sound went elsewhere meanwhile
  eq.OpenEQWindow(0);
  c.ui.step();
  EXPECT_NEAR(eq.myLPKnob->getComponent<Knob>()->GetCurrPos(), 30.0f / 99.0f, 1e-6);
  // The stored 0.3 lands on notch 30 of 99 (29.7 rounded), about 8060.6 Hz. Finding that instead
  // of 9999 shows that opening writes the mixer and doesn't just turn the dial.
  EXPECT_NEAR(c.param("UserLP 1"), 2000.0f + 20000.0f * 30.0f / 99.0f, 0.01f);
  EXPECT_NEAR(slider(eq.lowSlider)->value(), 0.2f, 1e-6);
}

TEST_F(EqWindowTest, OpeningTwiceLeavesOnePairOfKnobs) {
  EQWindowManager& eq = open(4, 0);
  auto& c = *console;
  c.view.rightPanel->AddToSelectedChannels(c.strips[0]);
  c.view.rightPanel->OpenRightPanelZoomWindow(RightPanelUIManager::kEQ);  // already open: closes
  eq.OpenEQWindow(0);
  eq.OpenEQWindow(1);  // from the strip over an open window
  c.ui.step();
  EXPECT_EQ(eq.lpContainer->childCount(), 1u);
  EXPECT_EQ(eq.hpContainer->childCount(), 1u);
  // A listener left over from channel 0 would store this slider's value for the wrong channel too,
  // so one may remain, bound to the channel opened last.
  EXPECT_EQ(eq.midSlider->getComponents<SliderStatusListener>().size(), 1u);
  EXPECT_EQ(eq.midSlider->getComponent<SliderStatusListener>()->channelInd, 1);
}

// In the training module the name comes from currentSong.tracks by zero-based index, in capitals.
// In FreeMixMode the host supplies it: the window shows it as given, while the right panel
// capitalises it.
TEST_F(EqWindowTest, TheNameIsTheTracksOrTheHostsForStemsAndPacks) {
  CurrentGame::gameType = "training module";
  Upgrades::SetTiers(1, 4, 4, 4, 4);
  auto& c = make();
  c.addStrips(2);
  c.view.eq->currentSong.tracks = {{"bass", "Bass", 1}, {"keys", "Keys", 2}};
  c.view.eq->OpenEQWindow(1);
  EXPECT_EQ(c.view.eq->channelNameLabel->text, "KEYS");
  CurrentGame::gameType = "FreeMixMode";
  c.host->names = {"Kick", "Upright Bass"};
  c.view.eq->OpenEQWindow(1);
  EXPECT_EQ(c.view.eq->channelNameLabel->text, "Upright Bass");
  EXPECT_EQ(c.view.rightPanel->channelName->text, "UPRIGHT BASS");
}

TEST_F(EqWindowTest, SwipesPastAFifthOfThePageTurnIt) {
  EQWindowManager& eq = open(4);
  PageSwiperEQWindow& s = *eq.pageSwiper;
  const float w = pageWidth(s);
  // The swipes run in sequence on one window, so each row starts on the page the row before left.
  // A swipe of 0.15 springs back; 0.3 turns the page unless there is none on that side, as in rows
  // two and four.
  struct Case {
    float fraction;
    int page;
  } cases[] = {{-0.15f, 0}, {+0.3f, 0}, {-0.3f, 1}, {-0.3f, 1}, {+0.15f, 1}, {+0.3f, 0}};
  for (const Case& t : cases) {
    swipe(s, t.fraction);
    EXPECT_EQ(s.currPageInd, t.page) << t.fraction;
    EXPECT_NEAR(plat::rectTransformOf(s.gameObject()).localPosition().x, -w * t.page, 0.5f) << t.fraction;
  }
}

TEST_F(EqWindowTest, ASinglePageEasesBackFromAnySwipe) {
  EQWindowManager& eq = open(1);
  PageSwiperEQWindow& s = *eq.pageSwiper;
  swipe(s, -0.6f);
  EXPECT_EQ(s.currPageInd, 0);
  EXPECT_NEAR(plat::rectTransformOf(s.gameObject()).localPosition().x, 0.0f, 0.5f);
}

TEST(WindowGraphValues, BandHeightsAndTheirShoulders) {
  auto v = WindowGraph::Values(1.0f, 0.5f, 0.0f);
  // The bands sit at entries 2, 4 and 6 with height 1 + 28v, here 29, 15 and 1. The shoulders
  // beside an extreme band stand a tenth of the way from 15 towards it: 15 + 1.4 = 16.4 and 15 -
  // 1.4 = 13.6.
  const float expected[9] = {1, 16.4f, 29, 16.4f, 15, 13.6f, 1, 13.6f, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], expected[i], 1e-4) << i;
  auto flat = WindowGraph::Values(0.5f, 0.5f, 0.5f);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(flat[static_cast<std::size_t>(i)], 15.0f, 1e-5) << i;
}

TEST(WindowGraphValues, FilterCorners) {
  // The corners don't move in proportion to the knob: a quarter shifts the high-pass corner by
  // about 20 from -75, three quarters by about 160.
  EXPECT_NEAR(WindowGraph::HighPassX(0.25f), -54.53f, 0.05f);
  EXPECT_NEAR(WindowGraph::HighPassX(0.75f), 85.4f, 0.05f);
  EXPECT_NEAR(WindowGraph::HighPassX(0.0f), -75.0f, 1e-4);
  EXPECT_NEAR(WindowGraph::LowPassX(0.5f), 850.0f, 0.05f);
  EXPECT_NEAR(WindowGraph::LowPassX(1.0f), 925.0f, 1e-3);
}

class WindowGraphTest : public EqWindowTest {};

TEST_F(WindowGraphTest, TheDrawnPointsFollowTheStore) {
  EQWindowManager& eq = open(4, 0);
  auto& c = *console;
  WindowGraph& g = *eq.graph;
  const float h = g.graphHeight;
  ASSERT_GT(h, 0);
  // Neutral: nine points on the middle line from -75 to 925.
  ASSERT_EQ(g.points.size(), 9u);
  EXPECT_NEAR(g.points.front().x, -75.0f, 1e-3);
  EXPECT_NEAR(g.points.back().x, 925.0f, 1e-3);
  for (auto& p : g.points) EXPECT_NEAR(p.y, 15.0f / 30.0f * h, 1e-3);
  // The high-pass moves point 0 and the low-pass point 8, in x and in height. Heights are on a
  // scale of 30, so 8 stands for 8/30 of the graph's height.
  struct Case {
    const char* key;
    float value;
    int point;
    float x, height;
  } cases[] = {{"hp", 0.25f, 0, -54.53f, 8}, {"hp", 0.75f, 0, 85.4f, 1}, {"lp", 0.5f, 8, 850.0f, 1}};
  for (const Case& t : cases) {
    c.view.knobStatus->Init();
    c.view.knobStatus->SetKnobVal(0, t.key, t.value);
    c.ui.step();
    const auto& p = g.points[static_cast<std::size_t>(t.point)];
    EXPECT_NEAR(p.x, t.x, 0.05f) << t.key << " " << t.value;
    EXPECT_NEAR(p.y, t.height / 30.0f * h, 1e-3) << t.key << " " << t.value;
  }
  // Nine points make eight pairs, each drawn with 16 samples.
  EXPECT_EQ(g.line->points.size(), 128u);
  ASSERT_EQ(g.gameObjectList.size(), 5u);
  for (auto& circle : g.gameObjectList) EXPECT_EQ(circle->name(), "circle");
  const plat::Vec3 p4 = g.points[4];
  EXPECT_EQ(plat::rectTransformOf(*g.gameObjectList[2]).anchoredPosition, p4.xy());
}

TEST(WindowGraphCurve, TwoQuadraticsPerPairFlatAtEveryPoint) {
  std::vector<plat::Vec3> pts;
  // Heights alternate between 20 and 10 so that each pair has a slope; on a level line the
  // flatness check would prove nothing.
  for (int i = 0; i < 9; ++i) pts.push_back({WindowGraph::kLogScaleX[i], i % 2 ? 10.0f : 20.0f, -15});
  auto line = WindowGraph::Curve(pts);
  ASSERT_EQ(line.size(), 128u);
  EXPECT_EQ(line.front(), pts.front().xy());
  for (int pair = 0; pair < 8; ++pair) {
    // Each pair starts at its first point and ends at its second.
    EXPECT_NEAR(line[static_cast<std::size_t>(pair * 16)].x, pts[static_cast<std::size_t>(pair)].x, 1e-3);
    // Samples 0 and 15 are a pair's two ends, so the curve has no gap: pair 0 finishes at the
    // height of point 1, where pair 1 starts.
    EXPECT_NEAR(line[static_cast<std::size_t>(pair * 16 + 15)].y, pts[static_cast<std::size_t>(pair + 1)].y, 1e-2);
    // Flat at the points: the first step changes y far less than x.
    auto a = line[static_cast<std::size_t>(pair * 16)], b = line[static_cast<std::size_t>(pair * 16 + 1)];
    EXPECT_LT(std::abs(b.y - a.y), std::abs(b.x - a.x) * 0.2f);
  }
}

TEST(EqHzText, RoundsHalvesToEven) {
  EXPECT_EQ(EQWindowManager::HzText(22000.0f), "22000 Hz");
  // 100.5 and 101.5 are exact as floats, so these are true ties: one goes down to 100, the other
  // up to 102.
  EXPECT_EQ(EQWindowManager::HzText(100.5f), "100 Hz");
  EXPECT_EQ(EQWindowManager::HzText(101.5f), "102 Hz");
  EXPECT_EQ(EQWindowManager::HzText(0.0f), "0 Hz");
}

}  // namespace

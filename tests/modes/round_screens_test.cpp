// The round screens as drawn (screen_checks.h): a question on the whole console, the intro card,
// the answer overlay's two windows and each detail panel, at 1920x1080, 1280x720 and 4:3.
#include <gtest/gtest.h>

#include "console/answer_overlay.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/right_panel.h"
#include "console/upgrades.h"
#include "platform/display.h"
#include "rounds_fixture.h"
#include "screen_checks.h"

namespace {

// Takes its width and height from the test parameter and its round scenes and scripted player from
// RoundsTest.
class RoundScreens : public screenchecks::SizedScreens<modestest::RoundsTest> {};

const std::string kOverlay = "Answers Layer/Answers Overlay";
// Built from kOverlay, so it must stay below it: constants in one file are initialised in the
// order they are written.
const std::string kRows = kOverlay + "/Answers Feedback Overlay";

TEST_P(RoundScreens, EndlessQuestionAndItsOverlay) {
  playAsGuest();
  // The steps of launch() are written out here because launch() runs on to the question in play,
  // by which time the intro card can no longer be checked.
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Endless Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == ModeScenes::Endless; }, 200, 1.0 / 60));
  ui.step(40);
  check("round-intro-card", "Intro Card");
  player.waitForQuestionInPlay();
  ui.step(60);
  check("round-endless", "Main Canvas/Left Panel");
  check("round-endless-console", "Main Canvas");
  // The faders are matched before submitting, so the overlay opens in its right-answer form; the
  // free mix test below misses them to get the other.
  player.matchFaders();
  player.submit();
  ui.step(40);
  check("round-overlay-right", kOverlay);
}

TEST_P(RoundScreens, FreeMixQuestionRowsAndDetailPanels) {
  playAsGuest();
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Free Mix Button"));
  ASSERT_TRUE(engine.stepUntil([&] { return scene() == ModeScenes::FreeMixEndless; }, 200, 1.0 / 60));
  player.waitForQuestionInPlay();
  ui.step(60);
  check("round-freemix", "Main Canvas/Left Panel");
  check("round-freemix-console", "Main Canvas");
  auto* g = game();
  // Some answers right and some wrong, so the rows show both marks.
  auto& a = g->answers;
  a[0].pan = -0.5f, a[0].vrb = 2, a[0].delay = 3;
  a[1].pan = 0.3f, a[1].vrb = 0, a[1].delay = 1;
  a[2].pan = 1.0f, a[2].vrb = 4, a[2].delay = 4;
  a[0].eq.HPFreq = 0.4f, a[0].eq.lowGain = 0.8f, a[0].eq.midGain = 0.3f, a[0].eq.highGain = 0.7f;
  // Called after the answers have been changed, so that it works from the new values.
  g->PlayReference();
  // The player's knobs on the first strip, as a drag leaves them.
  plat::GameObject* strip = g->userFaders[0].get();
  for (auto [key, pos] : {std::pair{"pan", 0.7f}, std::pair{"reverb", 0.5f}, std::pair{"delay", 0.25f}}) {
    // Each position is set twice, on the strip's knob and in KnobStatus under channel 0, the index
    // of this same strip. Setting only one would leave the two disagreeing.
    ConsoleLookup::StripKnob(strip, key)->SetRoundedPos(pos);
    KnobStatus::instance->SetKnobVal(0, key, pos);
  }
  KnobStatus::instance->SetKnobVal(0, "hp", 0.2f);
  KnobStatus::instance->SetKnobVal(0, "low", 0.6f);
  KnobStatus::instance->SetKnobVal(0, "high", 0.4f);
  player.missFaders();
  player.submit();
  ui.step(10);
  check("round-overlay-wrong", kOverlay);
  ASSERT_TRUE(ui.click(kOverlay + "/First Answer Window/Continue Button"));
  check("round-rows", kOverlay);
  const std::string row = kRows + "/Rows View/Viewport/Channel Track Answers/Channel 1";
  const char* names[] = {"pan", "reverb", "delay", "eq"};
  for (int k = 0; k < 4; ++k) {
    // The first row is named after the channel alone and the others add their number, so k = 1
    // gives "Channel 1 Row 2".
    std::string r = k == 0 ? row : row + " Row " + std::to_string(k + 1);
    ASSERT_TRUE(ui.click(r));
    ui.step(4);
    check(std::string("round-detail-") + names[k], kOverlay);
  }
  // The EQ panel's second page.
  const std::string holder = kRows + "/Details Frame/Channel Details/EQ Details(Clone)/Swipe Zone/Panel Holder";
  plat::Vec2 c = ui.centreOf(ui.require(holder));
  // Works only while the EQ details are open, as the last pass of the loop leaves them. Dragging
  // 300 to the left turns the page, and the steps after it let the slide settle.
  ui.drag(c, {c.x - 300, c.y}, 4);
  ui.step(60);
  check("round-detail-eq-bands", kOverlay);
}

// The name function gives suffixes such as 1920x1080, since the test framework accepts only
// letters, digits and underscores and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundScreens,
                         ::testing::Values(std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

// Rotary knobs: snapping, the dial, dragging in reference units with the overshoot
// remembered, and what each kind writes to the player's mix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console_rig.h"
#include "platform/log.h"

namespace {

using plat::GameObject;
using plat::LogCapture;

// Builds the least a knob needs: a 100 by 100 rect, a child dial to rotate and a notch count, set
// in the addComponentWith callback. Mixer, source, lights and outline are left to the test that
// needs them.
template <class K>
K& bareKnob(int notches, const std::string& name = "Knob") {
  GameObject* g = GameObject::create(name);
  plat::rectTransformOf(*g).sizeDelta = {100, 100};
  GameObject* dial = GameObject::create("Dial", g);
  return g->addComponentWith<K>([&](K& k) {
    k.numNotches = notches;
    k.knob = dial;
  });
}

float dialAngle(const Knob& k) { return plat::rectTransformOf(*k.knob).localRotation; }

class KnobTest : public rig::ConsoleTest {};

// Notches stand 1 / (n - 1) apart. With 5 of them, 0.125 * 4 = 0.5 goes to notch 0, 0.375 * 4 =
// 1.5 to notch 2 and 0.625 * 4 = 2.5 to notch 2 again. Requests outside 0..1 stop at the nearest
// end.
TEST_F(KnobTest, PositionsSnapToTheNearestNotchWithTiesToEven) {
  struct Case {
    int notches;
    float asked;
    float stands;
  } cases[] = {
      {5, 0.125f, 0.0f},  {5, 0.375f, 0.5f}, {5, 0.625f, 0.5f},  {5, 0.875f, 1.0f}, {5, -3.0f, 0.0f},
      {5, 7.0f, 1.0f},    {3, 0.74f, 0.5f},  {3, 0.76f, 1.0f},   {2, 0.5f, 0.0f},   {21, 0.33f, 0.35f},
      {100, 0.5f, 50.0f / 99.0f},
  };
  for (const Case& c : cases) {
    auto& k = bareKnob<Knob>(c.notches);
    k.SetRoundedPos(c.asked);
    EXPECT_NEAR(k.GetCurrPos(), c.stands, 1e-6) << c.notches << " notches asked for " << c.asked;
    // This holds outside the range too: after asking for -3 the knob stands at 0 while
    // unroundedPos is -3.
    EXPECT_EQ(k.unroundedPos, c.asked) << "the request itself is kept";
  }
}

// One notch leaves no spacing to round to, as n - 1 is zero. The call is logged and changes
// neither the position nor the kept request, so both are still 0 after two attempts.
TEST_F(KnobTest, AKnobOfFewerThanTwoNotchesRefusesEveryPosition) {
  auto& k = bareKnob<Knob>(1);
  k.SetRoundedPos(0.3f);
  LogCapture log;
  k.SetRoundedPos(0.8f);
  EXPECT_TRUE(log.contains("Tried to round knob to a notch when there were 1 or less notches"));
  EXPECT_EQ(k.GetCurrPos(), 0.0f);
  EXPECT_EQ(k.unroundedPos, 0.0f);
}

// The angle is 135 - 270p degrees. Notch 50 of 99 is just past the middle, at about -1.36, and
// findRotation() must agree with the dial's real rotation.
TEST_F(KnobTest, TheDialTurnsFromPlus135ToMinus135) {
  auto& k = bareKnob<Knob>(100);
  struct Case {
    float p, degrees;
  } cases[] = {{0, 135}, {1, -135}, {50.0f / 99.0f, 135 - 270 * 50.0f / 99.0f}};
  for (const Case& c : cases) {
    k.SetRoundedPos(c.p);
    EXPECT_NEAR(dialAngle(k), c.degrees, 1e-3) << c.p;
    EXPECT_NEAR(k.findRotation(), c.degrees, 1e-3) << c.p;
  }
}

// DragKnob() adds to unroundedPos, and 100 units are half the travel. From 1.0, +60 makes the
// request 1.3 and -40 makes it 1.1, so the knob still stands at 1. Another -30 gives 0.95, and
// 0.95 * 99 = 94.05 lands on notch 94.
TEST_F(KnobTest, DragsAddToTheRequestSoAnOvershootIsRemembered) {
  auto& k = bareKnob<Knob>(100);
  k.SetRoundedPos(0.0f);
  k.DragKnob(100.0f / GameConstants::DRAG_RESISTANCE);
  EXPECT_NEAR(k.GetCurrPos(), 50.0f / 99.0f, 1e-6);
  k.DragKnob(100.0f / GameConstants::DRAG_RESISTANCE);
  EXPECT_EQ(k.GetCurrPos(), 1.0f);
  k.SetRoundedPos(1.0f);
  k.DragKnob(60.0f / GameConstants::DRAG_RESISTANCE);
  k.DragKnob(-40.0f / GameConstants::DRAG_RESISTANCE);
  EXPECT_EQ(k.GetCurrPos(), 1.0f) << "the finger has not come back past the end yet";
  k.DragKnob(-30.0f / GameConstants::DRAG_RESISTANCE);
  EXPECT_NEAR(k.GetCurrPos(), 94.0f / 99.0f, 1e-6);
  k.SetRoundedPos(0.5f);
  EXPECT_EQ(k.unroundedPos, 0.5f) << "a position from code forgets the overshoot";
}

TEST_F(KnobTest, DraggingThroughTheEventSystemCountsReferenceUnitsFromThePress) {
  auto& c = make();
  (void)c;
  GameObject* canvas = GameObject::create("Canvas");
  canvas->addComponent<plat::Canvas>().scaleFactor = 2.0f;  // a big window: pixels are not units
  GameObject* g = cui::centred("Knob", canvas, 400, 400, 100, 100);
  cui::image(g, "");
  auto& k = g->addComponentWith<Knob>([](Knob& k) { k.numNotches = 21; });
  auto& drag = g->addComponent<DragKnob>();
  k.SetRoundedPos(0.5f);
  plat::Vec2 at = c.ui.centreOf(*g);
  // Small steps: the first ones stay under the event system's drag threshold.
  c.ui.drag(at, at + plat::Vec2{0, 50}, 10);
  // The 50 units count as a quarter of the travel despite the scale factor of 2: 0.5 + 0.25 =
  // 0.75, which is notch 15 of 20. Movement lost below the drag threshold would leave the knob
  // short of it.
  EXPECT_NEAR(k.GetCurrPos(), 0.75f, 1e-6);
  EXPECT_FALSE(drag.beingDragged);
  c.ui.drag(at, at + plat::Vec2{0, -200}, 8);
  EXPECT_EQ(k.GetCurrPos(), 0.0f) << "200 units down turn the knob through its whole travel";
}

// Pan is 2p - 1 and the lit part is 0.42 times its size: p = 0.25 gives pan -0.5 and fill 0.21.
// Right of centre the lights fill clockwise, left of it the other way.
TEST_F(KnobTest, PanKnobSetsTheSourcesPanAndLightsFromTheCentre) {
  auto& c = make();
  auto& k = bareKnob<PanKnob>(21, "Pan");
  GameObject* lights = GameObject::create("Lights Green", &k.gameObject());
  k.lightsMask = &lights->addComponent<plat::Image>();
  k.AttachSource(&c.source(0));
  struct Case {
    float p, pan, fill;
    bool clockwise;
  } cases[] = {{0.25f, -0.5f, 0.21f, false}, {0.5f, 0.0f, 0.0f, true}, {1.0f, 1.0f, 0.42f, true}, {0.0f, -1.0f, 0.42f, false}};
  for (const Case& t : cases) {
    k.SetRoundedPos(t.p);
    EXPECT_NEAR(c.source(0).panStereo(), t.pan, 1e-6) << t.p;
    EXPECT_NEAR(k.lightsMask->fillAmount, t.fill, 1e-6) << t.p;
    // At the centre nothing is lit, so the fill direction has no meaning there.
    if (t.fill > 0) {
      EXPECT_EQ(k.lightsMask->fillClockwise, t.clockwise) << t.p;
    }
  }
}

// The preset follows the notch index, p * (n - 1), and not the bare position: full travel is index
// 2, Cave, with three notches but index 4, SewerPipe, with five. Index 0 is Off.
TEST_F(KnobTest, ReverbKnobPicksThePresetOfItsNotch) {
  auto& c = make();
  struct Case {
    int notches;
    float p;
    plat::ReverbPreset preset;
  } cases[] = {{3, 1.0f, plat::ReverbPreset::Cave},
               {3, 0.5f, plat::ReverbPreset::Bathroom},
               {5, 0.75f, plat::ReverbPreset::Hangar},
               {5, 1.0f, plat::ReverbPreset::SewerPipe},
               {2, 0.0f, plat::ReverbPreset::Off}};
  for (const Case& t : cases) {
    auto& k = bareKnob<ReverbKnob>(t.notches, "Reverb");
    k.AttachSource(&c.source(0));
    k.SetRoundedPos(t.p);
    EXPECT_EQ(c.source(0).reverbPreset(), t.preset) << t.notches << " notches at " << t.p;
  }
}

// Notch 0 is off, and from there each notch halves the time: 1000, 500, 250 and 125 ms. The wet
// level goes to 0 with the delay off. AttachUserMixerGroup() takes the number as it stands in the
// parameter name, counted from 1.
TEST_F(KnobTest, DelayKnobWritesTheNotesLengthAtTheSongsTempoAndAWetLevel) {
  auto& c = make();
  auto& k = bareKnob<DelayKnob>(5, "Delay");
  k.AttachUserMixerGroup(3);
  struct Case {
    float p;
    float ms, wet;
  } cases[] = {{0.5f, 500, 0.5f}, {0.25f, 1000, 0.5f}, {1.0f, 125, 0.5f}, {0.75f, 250, 0.5f}, {0.0f, 0, 0}};
  for (const Case& t : cases) {
    k.SetRoundedPos(t.p);
    EXPECT_NEAR(c.param("UserDelay 3"), t.ms, 1e-3) << t.p;
    EXPECT_EQ(c.param("UserDelayWet 3"), t.wet) << t.p;
  }
  // The pro-mix game's stem data sets its own wet level.
  c.host->wet = 0.25f;
  // The wet level is read from the host when a position is set, so the knob has to be set again
  // for the new value to reach the mixer.
  k.SetRoundedPos(0.5f);
  EXPECT_EQ(c.param("UserDelayWet 3"), 0.25f);
}

TEST_F(KnobTest, ADelayTurnedOnMidSongRepeatsWhatPlayedJustBefore) {
  // The strip's knob stands at "Off" while a click plays; turned to a half note (500 ms
  // at the test tempo) 100 ms later, its first echo is that click's, on time.
  auto& c = make();
  auto& k = bareKnob<DelayKnob>(5, "Delay");
  k.AttachUserMixerGroup(3);
  k.SetRoundedPos(0.0f);
  // One second of interleaved stereo, silent but for the first frame, so any later sound in the
  // output can come only from the delay.
  std::vector<float> click(2 * plat::kAudioSampleRate, 0.0f);
  click[0] = click[1] = 0.5f;
  c.source(2).setClip(plat::AudioClip::fromSamples("click", 2, plat::kAudioSampleRate, std::move(click)));
  c.source(2).setOutput(c.mixer.findMatchingGroups("User 3").front());
  c.source(2).play();
  const int tenth = plat::kAudioSampleRate / 10;
  auto out = c.engine.render(tenth);
  EXPECT_EQ(out[0], 0.5f);
  k.SetRoundedPos(0.5f);
  ASSERT_NEAR(c.param("UserDelay 3"), 500.0f, 1e-3);
  const auto rest = c.engine.render(5 * tenth);
  out.insert(out.end(), rest.begin(), rest.end());
  // The output is interleaved, so frame 5 * tenth, at 500 ms, starts at twice that index. The echo
  // is the click's 0.5 times the wet level 0.5. The two renders make 600 ms in all, enough to
  // reach it.
  EXPECT_NEAR(out[2 * 5 * tenth], 0.25f, 1e-4) << "the click's echo at 500 ms";
}

TEST_F(KnobTest, DelayOfASongWithoutATempoIsOff) {
  auto& c = make();
  c.host->tempo = 0;  // the host answers with an endless note
  auto& k = bareKnob<DelayKnob>(5, "Delay");
  k.AttachUserMixerGroup(1);
  k.SetRoundedPos(0.5f);
  // An endless length must not get to the mixer; the knob writes 0 in its place.
  EXPECT_EQ(c.param("UserDelay 1"), 0.0f);
}

TEST_F(KnobTest, DelayKnobWithoutAGameWritesNothing) {
  auto& c = make();
  GameObject::destroy(&c.host->gameObject());
  c.ui.step();
  // 77 is a marker: if it is still there after the knob moves, the knob wrote nothing.
  c.mixer.setFloat("UserDelay 2", 77.0f);
  auto& k = bareKnob<DelayKnob>(5, "Delay");
  k.AttachUserMixerGroup(2);
  k.SetRoundedPos(0.5f);
  EXPECT_EQ(c.param("UserDelay 2"), 77.0f);
}

// The training module and Endless use 200p for the high-pass and 2000 + 20000p for the low-pass.
// ProMixMode and FreeMixMode use 5000p and 200 + 21800p, so half way gives 2500 and 11100 Hz.
TEST(FilterMappingTest, CutOffsByGameType) {
  struct Case {
    const char* type;
    float p, hpHz, lpHz;
  } cases[] = {
      {"training module", 0.5f, 100, 12000}, {"training module", 1, 200, 22000}, {"training module", 0, 0, 2000},
      {"ProMixMode", 0.5f, 2500, 11100},     {"ProMixMode", 1, 5000, 22000},      {"ProMixMode", 0, 0, 200},
      // The sandbox uses the full range too, so opening its EQ does not muffle a channel.
      {"FreeMixMode", 1, 5000, 22000},       {"FreeMixMode", 0, 0, 200},          {"Endless", 0.25f, 50, 7000},
  };
  for (const Case& t : cases) {
    EXPECT_NEAR(FilterMapping::HighpassHz(t.p, t.type), t.hpHz, 1e-3) << t.type << " " << t.p;
    EXPECT_NEAR(FilterMapping::LowpassHz(t.p, t.type), t.lpHz, 1e-2) << t.type << " " << t.p;
  }
}

TEST_F(KnobTest, FilterKnobsWriteTheMappingOfTheirPosition) {
  auto& c = make();
  auto& hp = bareKnob<HighpassKnob>(100, "HP");
  auto& lp = bareKnob<LowpassKnob>(100, "LP");
  hp.mixer = lp.mixer = &c.mixer;
  hp.AttachUserMixerGroup(1);
  lp.AttachUserMixerGroup(1);
  for (const char* type : {"training module", "ProMixMode", "FreeMixMode", "Endless"})
    for (float p : {0.0f, 0.3f, 0.5f, 1.0f}) {
      // The game type is set before the knobs move, because the cut-off is worked out as the
      // position is set. The expected value uses GetCurrPos(), since 0.3 and 0.5 are not notches
      // of a 100-notch knob.
      CurrentGame::gameType = type;
      hp.SetRoundedPos(p);
      lp.SetRoundedPos(p);
      EXPECT_EQ(c.param("UserHP 1"), FilterMapping::HighpassHz(hp.GetCurrPos(), type)) << type << " " << p;
      EXPECT_EQ(c.param("UserLP 1"), FilterMapping::LowpassHz(lp.GetCurrPos(), type)) << type << " " << p;
    }
  CurrentGame::gameType = "FreeMixMode";
  lp.SetRoundedPos(1.0f);
  EXPECT_EQ(c.param("UserLP 1"), 22000.0f);
}

// Both outlines are at 0.1 in the neutral position, high-pass at 0 and low-pass at 1, and grow to
// 0.9 as more is filtered.
TEST_F(KnobTest, FilterOutlinesShowHowMuchIsFiltered) {
  auto& hp = bareKnob<HighpassKnob>(100, "HP");
  auto& lp = bareKnob<LowpassKnob>(100, "LP");
  GameObject* a = GameObject::create("A", &hp.gameObject());
  GameObject* b = GameObject::create("B", &lp.gameObject());
  hp.coloredOutline = &a->addComponent<plat::Image>();
  lp.coloredOutline = &b->addComponent<plat::Image>();
  for (float p : {0.0f, 0.5f, 1.0f}) {
    hp.SetRoundedPos(p);
    lp.SetRoundedPos(p);
    EXPECT_NEAR(hp.coloredOutline->fillAmount, 0.1f + 0.8f * hp.GetCurrPos(), 1e-6);
    EXPECT_NEAR(lp.coloredOutline->fillAmount, 0.9f - 0.8f * lp.GetCurrPos(), 1e-6);
  }
}

TEST_F(KnobTest, KnobsThatAreNotAttachedMoveOnlyTheirDial) {
  auto& c = make();
  c.source(1).setPanStereo(0.3f);
  c.mixer.setFloat("UserLP 2", 9000.0f);
  auto& pan = bareKnob<PanKnob>(21, "Pan");
  auto& lp = bareKnob<LowpassKnob>(100, "LP");
  lp.mixer = &c.mixer;
  pan.SetRoundedPos(0.0f);
  lp.SetRoundedPos(0.0f);
  EXPECT_EQ(dialAngle(pan), 135.0f);
  EXPECT_EQ(c.source(1).panStereo(), 0.3f);
  EXPECT_EQ(c.param("UserLP 2"), 9000.0f);
}

// No position is set after instantiating, so the knobs must find their starts themselves. These
// leave the sound as it is: pan in the centre, reverb and delay off, both filters open.
TEST_F(KnobTest, NewKnobsStartAtTheirNeutralPositions) {
  auto& c = make();
  auto* tiers = c.view.templates.effectTiers;
  struct Case {
    GameObject* tmpl;
    float start;
  } cases[] = {{tiers->panTemplate(2), 0.5f}, {tiers->reverbTemplate(3), 0.0f}, {tiers->delayTemplate(1), 0.0f},
               {tiers->hp.get(), 0.0f},       {tiers->lp.get(), 1.0f}};
  for (const Case& t : cases) {
    GameObject* k = GameObject::instantiate(*t.tmpl, c.view.mainCanvas);
    EXPECT_EQ(k->getComponent<Knob>()->GetCurrPos(), t.start) << t.tmpl->name();
  }
}

TEST_F(KnobTest, TemplatesHaveTheNotchesOfTheirTier) {
  auto& c = make();
  auto* tiers = c.view.templates.effectTiers;
  // The pan counts are odd, so the centre 0.5 is a notch at each tier. Reverb and delay have one
  // notch more than their tier, the extra one being off.
  const int pan[] = {3, 5, 9, 21};
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(tiers->panTemplate(t)->getComponent<PanKnob>()->numNotches, pan[t - 1]);
    EXPECT_EQ(tiers->reverbTemplate(t)->getComponent<ReverbKnob>()->numNotches, t + 1);
    EXPECT_EQ(tiers->delayTemplate(t)->getComponent<DelayKnob>()->numNotches, t + 1);
  }
  EXPECT_EQ(tiers->lp->getComponent<LowpassKnob>()->numNotches, 100);
}

// The marker's half depends on the side of the centre: 0.25 shows the left one and 0.75 the right
// one, turned by equal and opposite angles.
TEST_F(KnobTest, ReferenceMarkerShowsOneHalfTurnedToThePosition) {
  auto& c = make();
  GameObject* k = GameObject::instantiate(*c.view.templates.effectTiers->panTemplate(4), c.view.mainCanvas);
  auto* pan = k->getComponent<PanKnob>();
  pan->SetOutline(0.25f);
  EXPECT_TRUE(pan->leftBlockMask->activeSelf());
  EXPECT_FALSE(pan->rightBlockMask->activeSelf());
  EXPECT_NEAR(pan->leftOutline->localRotation, -72.5f, 1e-4);
  pan->SetOutline(0.75f);
  EXPECT_FALSE(pan->leftBlockMask->activeSelf());
  EXPECT_TRUE(pan->rightBlockMask->activeSelf());
  EXPECT_NEAR(pan->rightOutline->localRotation, 72.5f, 1e-4);
}

// The gain is 2^(2v - 1), from 0.5 through 1 at the middle to 2. AttachMixerParam() takes the full
// parameter name; before it and after DetatchMixerParam() a move leaves the mixer alone, so the
// last 2.0 stays.
TEST_F(KnobTest, EqSliderWritesTheBandGain) {
  auto& c = make();
  GameObject* g = GameObject::create("Band");
  auto& s = g->addComponentWith<EQSlider>([&](EQSlider& e) { e.mixer = &c.mixer; });
  s.SetParam(0.75f);
  EXPECT_EQ(c.param("UserMidGain 2"), 1.0f) << "not attached: nothing is written";
  s.AttachMixerParam("UserMidGain 2");
  struct Case {
    float v, gain;
  } cases[] = {{0.75f, 1.41421356f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 2.0f}};
  for (const Case& t : cases) {
    s.SetParam(t.v);
    EXPECT_NEAR(c.param("UserMidGain 2"), t.gain, 1e-5) << t.v;
  }
  s.DetatchMixerParam();
  s.SetParam(0.0f);
  EXPECT_EQ(c.param("UserMidGain 2"), 2.0f);
}

// The drag flag is set by hand here, so the listener is tested without the event system. Storing
// only while it is set keeps positions set by code from overwriting what the player chose, and the
// flag itself is copied on each frame, including its return to false.
TEST_F(KnobTest, ListenerStoresOnlyDraggedPositionsAndTheDragStateEveryFrame) {
  auto& c = make();
  auto& k = bareKnob<Knob>(21, "Pan");
  auto& drag = k.gameObject().addComponent<DragKnob>();
  k.gameObject().addComponentWith<KnobStatusListener>([](KnobStatusListener& l) { l.Init(2, "pan"); });
  k.SetRoundedPos(0.0f);
  c.ui.step();
  EXPECT_EQ(c.view.knobStatus->GetKnobVal(2, "pan"), 0.5f) << "a knob turned by code stays out of the store";
  drag.beingDragged = true;
  k.SetRoundedPos(0.8f);
  c.ui.step();
  EXPECT_NEAR(c.view.knobStatus->GetKnobVal(2, "pan"), 0.8f, 1e-6);
  EXPECT_TRUE(c.view.knobStatus->GetKnobBool(2, "pan"));
  drag.beingDragged = false;
  c.ui.step();
  EXPECT_FALSE(c.view.knobStatus->GetKnobBool(2, "pan"));
}

}  // namespace

// The right panel and the zoom windows, driven through the UI: selection, the effect
// buttons, windows that open while a strip knob is dragged, and enlarged knobs that keep
// their own channel.
#include <gtest/gtest.h>

#include <string>

#include "console_rig.h"
#include "platform/log.h"

namespace {

using plat::GameObject;
using plat::LogCapture;

// Drives a rig console through real clicks and drags. Call console5 or make first, because the
// other helpers go through the console member that the rig fills in.
class RightPanelTest : public rig::ConsoleTest {
 protected:
  rig::Console& console5() {
    auto& c = make();
    c.addStrips(5);
    c.settle();
    return c;
  }
  ZoomWindow& window(int ch) { return *console->view.zoom->zoomWindows[static_cast<std::size_t>(ch)]; }
  void press(int effect) {
    // The effect constant is used as the index, so the names must stand in the order of
    // RightPanelUIManager's constants. kNone has no button and must not be passed.
    static const char* kButtons[] = {"Pan Button", "Delay Button", "Reverb Button", "EQ Button"};
    ASSERT_TRUE(console->ui.click(std::string("Main Canvas/Right Panel/") + kButtons[effect]));
  }
  std::vector<std::string> shownLabels(int ch) {
    std::vector<std::string> out;
    for (auto& l : window(ch).labelCircle->labels)
      out.push_back(l->activeSelf() ? l->getComponent<plat::Text>()->text : std::string("-"));
    return out;
  }
  // Drags a strip's knob by dy reference units, holding it for the given frames at the end.
  void dragKnob(GameObject* knob, float dy, int frames = 5) {
    plat::Vec2 at = console->ui.centreOf(*knob);
    console->ui.drag(at, at + plat::Vec2{0, dy}, frames);
  }
};

// Selection replaces the previous strip instead of adding to it, although the list is named in the
// plural. Selecting the same strip again leaves it lit; it does not toggle.
TEST_F(RightPanelTest, SelectingAStripKeepsItAloneLit) {
  auto& c = console5();
  auto* panel = c.view.rightPanel;
  panel->AddToSelectedChannels(c.strips[1]);
  panel->AddToSelectedChannels(c.strips[3]);
  ASSERT_EQ(panel->selectedChannels.size(), 1u);
  EXPECT_EQ(panel->selectedChannels[0].get(), c.strips[3]);
  EXPECT_FALSE(c.strips[1]->getComponent<ChannelStripMetaData>()->faderHighlight->activeSelf());
  EXPECT_TRUE(c.strips[3]->getComponent<ChannelStripMetaData>()->faderHighlight->activeSelf());
  EXPECT_EQ(panel->channelName->text, "LEAD");
  panel->AddToSelectedChannels(c.strips[3]);
  EXPECT_TRUE(c.strips[3]->getComponent<ChannelStripMetaData>()->faderHighlight->activeSelf());
}

TEST_F(RightPanelTest, TheFirstStripIsThePanelsAfterASecondUnlessOneWasChosen) {
  auto& c = make();
  c.addStrips(3);
  // The default choice has not been made after 30 frames but has been after 70 in all.
  c.ui.step(30);
  EXPECT_FALSE(c.view.rightPanel->selectedChannel);
  c.ui.step(40);
  EXPECT_EQ(c.view.rightPanel->selectedChannel.get(), c.strips[0]);

  // The second half needs an untouched console, and the UI systems have to be installed again
  // after the engine reset, before make builds it.
  plat::Engine::reset();
  plat::UiDriver::installSystems();
  auto& d = make();
  d.addStrips(3);
  d.ui.step(10);
  d.view.rightPanel->AddToSelectedChannels(d.strips[2]);
  // These 80 frames run past the point where the first console chose strip 0, so a default that
  // ignored the player's choice would show.
  d.ui.step(70);
  EXPECT_EQ(d.view.rightPanel->selectedChannel.get(), d.strips[2]);
}

TEST_F(RightPanelTest, DelayButtonOpensTheChannelsWindowWithTheTiersLabels) {
  // After the first argument the tiers are pan, EQ, reverb and delay. Delay tier 2 leaves three
  // settings, spread over the first, middle and last of the five label places.
  Upgrades::SetTiers(1, 4, 4, 4, 2);
  auto& c = console5();
  // The stored position is set before the window opens, because the enlarged knob takes its
  // starting position from it. 0.5 is the middle place, "Half".
  c.view.knobStatus->SetKnobVal(1, "delay", 0.5f);
  c.view.rightPanel->AddToSelectedChannels(c.strips[1]);
  press(RightPanelUIManager::kDelay);
  ZoomWindow& w = window(1);
  EXPECT_TRUE(w.gameObject().activeSelf());
  EXPECT_EQ(w.effectName->text, "DELAY");
  EXPECT_EQ(w.channelName->text, "BASS");
  EXPECT_EQ(shownLabels(1), (std::vector<std::string>{"Off", "-", "Half", "-", "Quarter"}));
  auto* knob = w.reverbDelaySpace->getComponentInChildren<DelayKnob>();
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->GetCurrPos(), 0.5f);
  // The mixer parameter counts channels from one, so channel 1 writes "UserDelay 2".
  EXPECT_NEAR(c.param("UserDelay 2"), 1000.0f, 1e-3) << "the enlarged delay writes the channel's delay";
  press(RightPanelUIManager::kDelay);
  EXPECT_FALSE(w.gameObject().activeSelf());
}

TEST_F(RightPanelTest, ReverbLabelsFollowTheTier) {
  // A lower tier has fewer presets spread over the same five places, so a name can move: "Cave" is
  // in the middle at tier 4 but fourth at tier 3. The ends are always filled.
  struct Case {
    int tier;
    std::vector<std::string> labels;
  } cases[] = {{4, {"Off", "Bathroom", "Cave", "Hangar", "Sewer Pipe"}},
               {3, {"Off", "Bathroom", "-", "Cave", "Hangar"}},
               {1, {"Off", "-", "-", "-", "Bathroom"}}};
  for (const Case& t : cases) {
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    // The tiers are set before the console is built, so that its knobs and labels are made for
    // them.
    Upgrades::SetTiers(1, 4, 4, t.tier, 4);
    console5();
    console->view.rightPanel->AddToSelectedChannels(console->strips[0]);
    press(RightPanelUIManager::kReverb);
    EXPECT_EQ(shownLabels(0), t.labels) << "tier " << t.tier;
  }
}

TEST_F(RightPanelTest, EffectButtonsOfAbsentEffectsOpenNothing) {
  // Each effect alone at tier 0 (pan, eq, reverb, delay), pressed on the panel.
  struct Case {
    int effect;
    int pan, eq, reverb, delay;
  };
  for (const Case& t : {Case{RightPanelUIManager::kPan, 0, 4, 4, 4}, Case{RightPanelUIManager::kEQ, 4, 0, 4, 4},
                        Case{RightPanelUIManager::kReverb, 4, 4, 0, 4}, Case{RightPanelUIManager::kDelay, 4, 4, 4, 0}}) {
    SCOPED_TRACE(t.effect);
    TearDown();  // a console of its own for each case
    SetUp();
    Upgrades::SetTiers(1, t.pan, t.eq, t.reverb, t.delay);
    auto& c = console5();
    c.view.rightPanel->AddToSelectedChannels(c.strips[0]);
    press(t.effect);
    // One more frame, so that a window opening late would still be caught.
    c.ui.step();
    EXPECT_FALSE(window(0).gameObject().activeSelf());
    EXPECT_FALSE(window(0).isSelected);
    EXPECT_FALSE(c.view.eq->isOpen()) << "an equaliser without its knobs";
  }
}

TEST_F(RightPanelTest, EffectButtonsWithNoStripSelectedAreIgnored) {
  auto& c = make();  // an empty row: no strip to act on, ever
  // Long enough for the default choice of a first strip, which here finds none to choose.
  c.ui.step(70);
  LogCapture log;
  for (int e : {RightPanelUIManager::kPan, RightPanelUIManager::kDelay, RightPanelUIManager::kReverb,
                RightPanelUIManager::kEQ})
    press(e);
  EXPECT_TRUE(log.contains("no channel strip is selected"));
  for (int ch = 0; ch < 5; ++ch) EXPECT_FALSE(window(ch).gameObject().activeSelf());
  EXPECT_FALSE(c.view.eq->isOpen());
  // An ignored press must not be remembered either, or the panel would hold an effect for which no
  // window is open.
  EXPECT_EQ(c.view.rightPanel->selectedEffectButtonIndex, RightPanelUIManager::kNone);
}

TEST_F(RightPanelTest, DraggingAStripsPanKnobOpensItsWindowWithTheSamePosition) {
  auto& c = console5();
  GameObject* knob = &c.knob<PanKnob>(2)->gameObject();
  dragKnob(knob, 50);
  auto* strip = c.knob<PanKnob>(2);
  float p = strip->GetCurrPos();
  // The knob starts at 0.5 and 50 units upwards add 0.25, so 200 units cover the full range.
  // Stereo pan runs from -1 to 1, so position 0.75 is heard as 2 * 0.75 - 1 = 0.5.
  EXPECT_NEAR(p, 0.75f, 1e-6);
  EXPECT_NEAR(c.source(2).panStereo(), 2 * p - 1, 1e-6);
  ZoomWindow& w = window(2);
  ASSERT_TRUE(w.gameObject().activeSelf());
  EXPECT_EQ(w.effectName->text, "PAN");
  EXPECT_EQ(w.channelName->text, "KEYS");
  auto* big = w.panKnobSpace->getComponentInChildren<PanKnob>();
  ASSERT_NE(big, nullptr);
  c.ui.step();
  EXPECT_NEAR(big->GetCurrPos(), p, 1e-6);
  EXPECT_EQ(c.view.rightPanel->selectedChannel.get(), c.strips[2]);
}

TEST_F(RightPanelTest, DraggingAnotherChannelsKnobMovesTheWindowThere) {
  auto& c = console5();
  dragKnob(&c.knob<PanKnob>(3)->gameObject(), 40);
  EXPECT_TRUE(window(3).gameObject().activeSelf());
  // Both the channel and the effect change here, so the old window has to close and the new one
  // has to show the other effect.
  dragKnob(&c.knob<DelayKnob>(0)->gameObject(), 30);
  c.ui.step();
  EXPECT_FALSE(window(3).gameObject().activeSelf());
  EXPECT_TRUE(window(0).gameObject().activeSelf());
  EXPECT_EQ(window(0).effectName->text, "DELAY");
}

TEST_F(RightPanelTest, TheEnlargedKnobTurnsTheStripsKnobAndItsSoundFrameByFrame) {
  auto& c = console5();
  c.view.rightPanel->AddToSelectedChannels(c.strips[1]);
  press(RightPanelUIManager::kPan);
  GameObject* big = window(1).panKnobSpace->child(0);
  ASSERT_NE(big, nullptr);
  auto& es = plat::EventSystem::current();
  plat::Vec2 at = c.ui.centreOf(*big);
  es.injectPointer(plat::PointerPhase::Down, at);
  c.ui.step();
  float expected = 0.5f;
  for (int i = 1; i <= 4; ++i) {
    // The offset is measured from the press point, not from the last move. Each step adds 20 units
    // downwards, which is 0.1 of the range: step 1 gives position 0.4 and pan -0.2, step 4 gives
    // 0.1 and -0.8.
    es.injectPointer(plat::PointerPhase::Move, at + plat::Vec2{0, -20.0f * i});
    c.ui.step();
    expected = 0.5f - 0.1f * i;
    EXPECT_NEAR(c.source(1).panStereo(), 2 * expected - 1, 1e-5) << "step " << i;
    // The sound must follow in the frame of the move, while the strip's knob is checked one frame
    // later.
    c.ui.step();
    EXPECT_NEAR(c.knob<PanKnob>(1)->GetCurrPos(), expected, 1e-5) << "step " << i;
  }
  // Released where the last move ended, so letting go adds no movement of its own.
  es.injectPointer(plat::PointerPhase::Up, at + plat::Vec2{0, -80});
  c.ui.step(3);
  EXPECT_NEAR(c.knob<PanKnob>(1)->GetCurrPos(), big->getComponent<PanKnob>()->GetCurrPos(), 1e-6);
  EXPECT_NEAR(c.source(1).panStereo(), 2 * expected - 1, 1e-5);
}

TEST_F(RightPanelTest, AnEnlargedKnobKeepsTheChannelItWasOpenedFor) {
  auto& c = console5();
  // The store and the sound of channel 2 differ from channel 0's.
  c.view.knobStatus->SetKnobVal(2, "pan", 0.9f);
  // The store and the knob are set separately, since the window reads the stored value while the
  // source follows the strip's knob. Position 0.9 is pan 0.8, and 0.25 is pan -0.5.
  c.knob<PanKnob>(2)->SetRoundedPos(0.9f);
  c.view.knobStatus->SetKnobVal(0, "pan", 0.25f);
  c.knob<PanKnob>(0)->SetRoundedPos(0.25f);
  c.view.rightPanel->AddToSelectedChannels(c.strips[0]);
  press(RightPanelUIManager::kPan);
  c.ui.step();
  const float pan0 = c.source(0).panStereo();
  EXPECT_NEAR(pan0, -0.5f, 1e-6);
  // A press on channel 2's reverb knob selects that strip.
  GameObject* reverb2 = &c.knob<ReverbKnob>(2)->gameObject();
  auto& es = plat::EventSystem::current();
  // Press and release happen at the same point, so the strip is selected without its reverb being
  // turned.
  es.injectPointer(plat::PointerPhase::Down, c.ui.centreOf(*reverb2));
  c.ui.step();
  es.injectPointer(plat::PointerPhase::Up, c.ui.centreOf(*reverb2));
  // The open window updates on every frame; a knob that followed the selection would have written
  // channel 2's 0.9 into channel 0 by now.
  c.ui.step(60);
  EXPECT_EQ(c.view.rightPanel->selectedChannel.get(), c.strips[2]);
  EXPECT_EQ(c.source(0).panStereo(), pan0) << "channel 0 keeps its own pan";
  EXPECT_NEAR(c.source(2).panStereo(), 0.8f, 1e-6);
}

TEST_F(RightPanelTest, AnAutoOpenedReverbWindowKeepsItsChannelToo) {
  auto& c = console5();
  dragKnob(&c.knob<ReverbKnob>(1)->gameObject(), 100);  // channel 1: Cave
  c.ui.step();
  EXPECT_EQ(c.source(1).reverbPreset(), plat::ReverbPreset::Cave);
  // Only the store changes, not the strip's knob. If the window opened for channel 1 followed the
  // selection, it would pick up this 1.0 and lose Cave; channel 3 itself stays Off because
  // selecting a strip does not apply stored values.
  c.view.knobStatus->SetKnobVal(3, "reverb", 1.0f);
  c.view.rightPanel->AddToSelectedChannels(c.strips[3]);
  c.ui.step(30);
  EXPECT_EQ(c.source(1).reverbPreset(), plat::ReverbPreset::Cave);
  EXPECT_EQ(c.source(3).reverbPreset(), plat::ReverbPreset::Off);
}

TEST_F(RightPanelTest, EqButtonTogglesTheWindowFromItsRealState) {
  auto& c = console5();
  c.view.rightPanel->AddToSelectedChannels(c.strips[0]);
  press(RightPanelUIManager::kEQ);
  EXPECT_TRUE(c.view.eq->isOpen());
  press(RightPanelUIManager::kEQ);
  EXPECT_FALSE(c.view.eq->isOpen());
  press(RightPanelUIManager::kEQ);
  EXPECT_TRUE(c.view.eq->isOpen());
  // This closes the window without going through the panel's button. The panel therefore has to
  // ask the window whether it is open; a flag of its own would still say open and the next press
  // would be spent on closing.
  ASSERT_TRUE(c.ui.click("Main Canvas/EQ Layer/EQ Window/Close Button"));
  EXPECT_FALSE(c.view.eq->isOpen());
  // The next press shows the window again at once.
  c.view.rightPanel->OpenRightPanelZoomWindow(RightPanelUIManager::kEQ);
  EXPECT_TRUE(c.view.eq->isOpen());
}

TEST_F(RightPanelTest, AWindowsCloseButtonClosesIt) {
  auto& c = console5();
  dragKnob(&c.knob<PanKnob>(4)->gameObject(), 20);
  ASSERT_TRUE(window(4).gameObject().activeSelf());
  // Window names count from one, so channel 4 has "Zoom Window 5".
  ASSERT_TRUE(c.ui.click("Main Canvas/Right Panel/Zoom Windows/Zoom Window 5/Close Button"));
  c.ui.step();
  EXPECT_FALSE(window(4).gameObject().activeSelf());
  // Closing also takes the enlarged knob out of its space, so none is left to act on the channel
  // or to pile up at the next opening.
  EXPECT_EQ(window(4).panKnobSpace->childCount(), 0u);
}

}  // namespace

// Channel strips: set-up, the slide-in, enlarging one strip, the fader's read-out, solo over
// a row that holds an inactive template, and the layout of a full console.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "console_rig.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace {

using plat::GameObject;
using plat::LogCapture;
using plat::Rect;

class StripTest : public rig::ConsoleTest {};

// The cast only bridges rectTransformOf taking a non-const object; the rectangle is read and
// nothing is changed.
Rect worldRect(const GameObject* g) { return plat::rectTransformOf(*const_cast<GameObject*>(g)).worldRect(); }

// Touching edges count as inside, and slack forgives small rounding in the layout on each side.
bool inside(const Rect& in, const Rect& out, float slack = 0.5f) {
  return in.x >= out.x - slack && in.y >= out.y - slack && in.xMax() <= out.xMax() + slack &&
         in.yMax() <= out.yMax() + slack;
}

// Rectangles that touch or share up to half a unit do not count as overlapping. If a ends at 100
// and b starts at 99.6, then 99.6 < 99.5 is false and the result is false.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.xMax() - 0.5f && b.x < a.xMax() - 0.5f && a.y < b.yMax() - 0.5f && b.y < a.yMax() - 0.5f;
}

// The strip's index is zero-based and is handed on to both buttons, while its fader counts
// channels from 1: index 3 must give channel 4.
TEST_F(StripTest, InitNamesTheStripAndStartsWithoutOutlinesOrHighlight) {
  auto& c = make();
  LogCapture log;
  GameObject* strip = c.addStrip(3, "BASS");
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  EXPECT_TRUE(log.contains("Chanel Index::3"));
  EXPECT_EQ(meta->index, 3);
  EXPECT_EQ(meta->titleBox->text, "BASS");
  EXPECT_EQ(meta->shrinkPanelText->text, "BASS");
  EXPECT_EQ(meta->expandButton->channelStripInd, 3);
  EXPECT_EQ(meta->shrinkButton->channelStripInd, 3);
  EXPECT_FALSE(meta->shrinkPanel->activeSelf());
  EXPECT_FALSE(meta->reverbDelayOutline->activeSelf());
  EXPECT_FALSE(meta->faderHighlight->activeSelf());
  EXPECT_EQ(strip->getComponentInChildren<SetVolume>()->channel, 4);
}

// The sections start together at kStartX and leave one after another, so during the slide a
// section higher in the strip is always nearer its place. The steps add up: 6, then 24, then 28
// frames of 1/60 s.
TEST_F(StripTest, SectionsSlideInFromTheRightTitleFirstAndTheLayoutComesBack) {
  auto& c = make();
  GameObject* strip = c.addStrip(0, "DRUMS");
  auto* entry = strip->getComponent<FaderEntry>();
  auto x = [](GameObject* g) { return plat::rectTransformOf(*g).localPosition().x; };
  GameObject* sections[] = {entry->Title.get(), entry->DelayAndVerb.get(), entry->PanAndEq.get(), entry->Fader.get()};
  for (GameObject* s : sections) EXPECT_EQ(x(s), FaderEntry::kStartX);
  // The layout group has to be off during the slide, because it would set the positions that the
  // animation is moving. It must be on again once the slide has ended.
  EXPECT_FALSE(entry->VerticalLayoutGroup->getComponent<plat::LayoutGroup>()->enabled());
  c.ui.step(6);  // 0.1 s
  // Smaller x means further along, since the sections come in from the right.
  EXPECT_LT(x(sections[0]), x(sections[1]));
  EXPECT_LT(x(sections[1]), x(sections[2]));
  EXPECT_LT(x(sections[2]), x(sections[3]));
  c.ui.step(18);  // 0.4 s: the title is home, the fader still on its way
  EXPECT_TRUE(entry->slidingIn());
  EXPECT_NEAR(x(sections[0]), 0.0f, 1e-3);
  EXPECT_GT(x(sections[3]), 1.0f);
  c.ui.step(4);  // 0.47 s
  EXPECT_FALSE(entry->slidingIn());
  EXPECT_TRUE(entry->VerticalLayoutGroup->getComponent<plat::LayoutGroup>()->enabled());
  for (GameObject* s : sections) EXPECT_NEAR(x(s), 0.0f, 1e-3);
}

TEST_F(StripTest, EnlargingKeepsAPlaceholderInTheRowAndShrinkingPutsTheStripBack) {
  auto& c = make();
  c.addStrips(4);
  c.settle();
  // The neighbours' centres are taken before enlarging, so the later comparison proves that the
  // placeholder keeps exactly the gap the strip leaves.
  plat::Vec2 before2 = worldRect(c.strips[2]).center(), before3 = worldRect(c.strips[3]).center();
  Rect small = worldRect(c.strips[1]);
  c.view.expand->ExpandChannelStrip(1);
  // Gives the layout a frame to settle after the strip has moved to another parent; the rectangles
  // are read only then.
  c.ui.step();
  GameObject* row = c.view.mixerRow;
  ASSERT_EQ(row->childCount(), 4u);
  // The placeholder has to take the strip's own position among the children, or the strips to its
  // right would shift and the strip could not return to the same slot.
  EXPECT_EQ(row->child(1)->name(), "Channel Strip Space(Clone)");
  EXPECT_EQ(c.strips[1]->parent(), c.view.expandLayer);
  EXPECT_TRUE(c.view.expandLayer->activeSelf());
  EXPECT_EQ(worldRect(c.strips[2]).center(), before2);
  EXPECT_EQ(worldRect(c.strips[3]).center(), before3);
  Rect big = worldRect(c.strips[1]);
  // The strip grows by a quarter in both directions about its centre, and that centre is lifted by
  // kRaise.
  EXPECT_NEAR(big.width, small.width * 1.25f, 0.01f);
  EXPECT_NEAR(big.height, small.height * 1.25f, 0.01f);
  EXPECT_NEAR(big.center().y - small.center().y, ExpandChannelStripManager::kRaise, 0.01f);
  EXPECT_TRUE(inside(big, {0, 0, plat::kReferenceWidth, plat::kReferenceHeight}))
      << "an enlarged strip stays on the screen";
  auto* meta = c.strips[1]->getComponent<ChannelStripMetaData>();
  EXPECT_TRUE(meta->shrinkPanel->activeSelf());
  EXPECT_FALSE(meta->expandButton->gameObject().activeSelf());
  EXPECT_TRUE(meta->volumeOutline->activeSelf());

  c.view.expand->ShrinkChannelStrip(1);
  c.ui.step();
  ASSERT_EQ(row->childCount(), 4u);
  EXPECT_EQ(row->child(1), c.strips[1]);
  EXPECT_FALSE(c.view.expandLayer->activeSelf());
  // An exact match: position and size must both be restored, with no trace of the scale or the
  // lift.
  EXPECT_EQ(worldRect(c.strips[1]), small);
  EXPECT_FALSE(meta->shrinkPanel->activeSelf());
  EXPECT_TRUE(meta->expandButton->gameObject().activeSelf());
  EXPECT_FALSE(meta->volumeOutline->activeSelf());
}

TEST_F(StripTest, ShrinkingAnotherStripThanTheEnlargedOneChangesNothing) {
  auto& c = make();
  c.addStrips(4);
  c.settle();
  // Shrinking with no strip enlarged must be harmless, and must not prevent the next strip from
  // being enlarged.
  c.view.expand->ShrinkChannelStrip(2);  // nothing enlarged: nothing happens
  c.view.expand->ExpandChannelStrip(3);
  // Capturing starts only here, so the message has to come from the mismatched call below and not
  // from the one made while nothing was enlarged.
  LogCapture log;
  c.view.expand->ShrinkChannelStrip(1);
  EXPECT_TRUE(log.contains("Tried to shrink a channel strip that hadn't been expanded"));
  EXPECT_EQ(c.view.expand->expandedChannelStrip.get(), c.strips[3]);
}

// The game type decides whether enlarging also selects the strip on the right panel. Endless is
// the case where the panel must keep out of it.
TEST_F(StripTest, EnlargingSelectsOnTheRightPanelOnlyInTheGamesThatShowIt) {
  struct Case {
    const char* type;
    bool selects;
  } cases[] = {{"training module", true}, {"ProMixMode", true}, {"FreeMixMode", true}, {"Endless", false}};
  for (const Case& t : cases) {
    // Each pass starts from an empty engine, so the UI systems are installed again and the game
    // type is set before the console is built.
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    CurrentGame::gameType = t.type;
    auto& c = make();
    c.addStrips(3);
    c.ui.step(30);
    c.view.expand->ExpandChannelStrip(2);
    // Compares two truth values, so a single line checks both that the strip is selected and, for
    // Endless, that it is not.
    EXPECT_EQ(c.view.rightPanel->selectedChannel.get() == c.strips[2], t.selects) << t.type;
    EXPECT_EQ(c.view.rightPanel->channelName->text == "KEYS", t.selects) << t.type;
  }
}

TEST_F(StripTest, EnlargingAProMixStripLightsTheSelectedFadersInsteadOfOutlines) {
  auto& c = make();
  c.addStrips(2);
  c.settle();
  // The strip is an ordinary one and only its name is changed before it is enlarged, so the
  // highlight must not depend on it being built from a different template.
  c.strips[0]->setName("Channel Strip ProMix(Clone)");
  c.view.expand->ExpandChannelStrip(0);
  auto* meta = c.strips[0]->getComponent<ChannelStripMetaData>();
  EXPECT_TRUE(meta->faderHighlight->activeSelf());
  EXPECT_FALSE(meta->panEQOutline->activeSelf());
  EXPECT_EQ(c.view.rightPanel->selectedChannel.get(), c.strips[0]);
}

TEST_F(StripTest, TappingBesideTheEnlargedStripShrinksIt) {
  auto& c = make();
  c.addStrips(3);
  c.settle();
  // Goes through a real click on the button instead of calling the manager, so the button's wiring
  // is covered too.
  ASSERT_TRUE(c.ui.click(*c.strips[0]->findChild("Vertical Layout Group/Title Area/Expand Channel Strip Button")));
  EXPECT_TRUE(c.view.expand->isExpanded());
  c.ui.clickAt({1800, 100});  // the backdrop, away from the strip
  EXPECT_FALSE(c.view.expand->isExpanded());
  EXPECT_FALSE(c.view.expandLayer->activeSelf());
}

TEST_F(StripTest, AnEnlargedStripDestroyedByCleanUpTakesItsPlaceholderAndTheLayerWithIt) {
  auto& c = make();
  c.addStrips(3);
  c.settle();
  c.view.expand->ExpandChannelStrip(1);
  // The round engine's clean-up destroys the strips of the question.
  for (GameObject* s : c.strips) GameObject::destroy(s);
  // Frames have to pass for the destruction to take effect and for the manager to notice that its
  // strip is gone.
  c.ui.step(2);
  // Zero and not one: the placeholder stands in the row in place of the enlarged strip and would
  // stay behind if only the strips were removed.
  EXPECT_EQ(c.view.mixerRow->childCount(), 0u);
  EXPECT_FALSE(c.view.expandLayer->activeSelf());
  EXPECT_FALSE(c.view.expand->isExpanded());
}

// The orderly route: shrinking first, without naming the strip, puts it back as child 2, so later
// clean-up finds a plain row of three.
TEST_F(StripTest, ShrinkingBeforeCleanUpRestoresTheRow) {
  auto& c = make();
  c.addStrips(3);
  c.settle();
  c.view.expand->ExpandChannelStrip(2);
  c.view.expand->ShrinkExpandedChannelStrip();
  c.ui.step();
  EXPECT_EQ(c.view.mixerRow->childCount(), 3u);
  EXPECT_EQ(c.view.mixerRow->child(2), c.strips[2]);
  EXPECT_FALSE(c.view.expandLayer->activeSelf());
}

// Zero gets a plus-minus sign, silence gets the infinity sign, and other levels show two decimals:
// 20 * log10(0.25) = -12.04. The second half drives the slider itself and expects the same texts.
TEST_F(StripTest, ReadOutShowsTheFadersLevelInDecibels) {
  struct Case {
    float db;
    const char* text;
  } cases[] = {{0.0f, "\u00B10.00 dB"},
               {20.0f * std::log10(0.5f), "-6.02 dB"},
               {20.0f * std::log10(0.25f), "-12.04 dB"},
               {-INFINITY, "-\u221E dB"}};
  for (const Case& t : cases) EXPECT_EQ(changeValue::Format(t.db), t.text) << t.db;

  auto& c = make();
  GameObject* strip = c.addStrip(0, "DRUMS");
  c.settle(2);
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  auto* readout = strip->getComponentInChildren<changeValue>();
  EXPECT_EQ(readout->dBValue->color.a, 0.0f) << "hidden until the fader is held";
  // The fader at 0 must stay last, since the mixer check after the loop reads the silence it
  // leaves.
  struct Fader {
    float value;
    const char* text;
  } faders[] = {{1.0f, "\u00B10.00 dB"}, {0.5f, "-6.02 dB"}, {0.0f, "-\u221E dB"}};
  for (const Fader& f : faders) {
    meta->volumeSlider->setValue(f.value);
    c.ui.step();
    EXPECT_EQ(readout->dBValue->text, f.text) << f.value;
  }
  // Silence must reach the mixer as minus infinity too, not merely as a text on the read-out.
  EXPECT_EQ(c.param("UserVol 1"), -INFINITY) << "a fader at 0 stays silent";
}

TEST_F(StripTest, HoldingTheFaderShowsItsBubbleAndReadOut) {
  auto& c = make();
  GameObject* strip = c.addStrip(0, "DRUMS");
  c.settle();
  auto* bubble = strip->getComponentInChildren<visibility>();
  auto* readout = strip->getComponentInChildren<changeValue>();
  GameObject* slider = &strip->getComponent<ChannelStripMetaData>()->volumeSlider->gameObject();
  EXPECT_FALSE(bubble->container->enabled());
  auto& es = plat::EventSystem::current();
  plat::Vec2 at = c.ui.centreOf(*slider);
  es.injectPointer(plat::PointerPhase::Down, at);
  // An injected pointer event is handled in the next frame, so each press or release needs a step
  // before its effect can be checked.
  c.ui.step();
  EXPECT_TRUE(bubble->container->enabled());
  EXPECT_EQ(readout->dBValue->color.a, 1.0f);
  es.injectPointer(plat::PointerPhase::Up, at);
  c.ui.step();
  EXPECT_FALSE(bubble->container->enabled());
  EXPECT_EQ(readout->dBValue->color.a, 0.0f);
}

TEST_F(StripTest, SoloIgnoresAnInactiveTemplateStripInTheRow) {
  auto& c = make();
  c.addStrips(2);
  // A template strip left inactive in the row: its fader still says channel 1.
  GameObject* spare = GameObject::instantiate(*c.view.templates.strip, c.view.mixerRow);
  // Were this strip counted among the others, soloing strip 0 would mute channel 1 through the
  // template's fader, and the soloed strip itself would drop from -6.02 dB to the solo mute level.
  spare->setActive(false);
  c.settle();
  const float db = 20.0f * std::log10(0.5f);
  auto* solo0 = c.strips[0]->getComponentInChildren<SoloButton>();
  solo0->PressSoloButton();
  EXPECT_NEAR(c.param("UserVol 1"), db, 1e-4) << "the soloed strip plays";
  EXPECT_EQ(c.param("UserVol 2"), MixerScheme::kSoloMuteDb);
  solo0->PressSoloButton();
  // Ending the solo must restore both strips to their fader levels, again undisturbed by the
  // template.
  EXPECT_NEAR(c.param("UserVol 1"), db, 1e-4);
  EXPECT_NEAR(c.param("UserVol 2"), db, 1e-4);
}

// The console of a full question: five strips after the slide-in, at every tier.
TEST_F(StripTest, FiveStripsLieSideBySideInsideTheBoardWithEveryTextFitting) {
  ASSERT_TRUE(plat::installDisplay({true, 1920, 1080, "test"}));  // the real font measures
  auto& c = make();
  c.addStrips(5);
  c.settle();
  Rect board = worldRect(c.view.mixingBoardPanel), row = worldRect(c.view.mixerRow);
  Rect screen{0, 0, plat::kReferenceWidth, plat::kReferenceHeight};
  EXPECT_TRUE(inside(row, board));
  for (std::size_t i = 0; i < c.strips.size(); ++i) {
    Rect r = worldRect(c.strips[i]);
    EXPECT_NEAR(r.width, ConsoleTemplateBuilder::kStripWidth, 0.01f);
    EXPECT_NEAR(r.height, ConsoleTemplateBuilder::kStripHeight, 0.01f);
    EXPECT_TRUE(inside(r, row)) << "strip " << i;
    if (i > 0) {
      Rect prev = worldRect(c.strips[i - 1]);
      // Measures the free space from the right edge of the previous strip to the left edge of this
      // one, so strips that merely do not overlap still fail if they stand closer than 20 units.
      EXPECT_GE(r.x - prev.xMax(), 20.0f) << "strip " << i << " is clear of the one before";
    }
    auto* entry = c.strips[i]->getComponent<FaderEntry>();
    GameObject* sections[] = {entry->Title.get(), entry->DelayAndVerb.get(), entry->PanAndEq.get(), entry->Fader.get()};
    for (int s = 0; s < 4; ++s) {
      Rect sr = worldRect(sections[s]);
      EXPECT_TRUE(inside(sr, r)) << "strip " << i << " section " << s;
      if (s > 0) {
        // y grows upwards, so a section's upper edge may not rise above the lower edge of the
        // section before it.
        EXPECT_LE(sr.yMax(), worldRect(sections[s - 1]).y + 0.5f) << "sections stack top down";
      }
    }
    auto* spawner = c.strips[i]->getComponent<UpgradesSpawner>();
    // Asserted before the knobs are used, because they exist only once the spawner has built the
    // strip's controls.
    ASSERT_TRUE(spawner->built());
    for (GameObject* k : {spawner->pan.get(), spawner->reverb.get(), spawner->delay.get()}) {
      ASSERT_NE(k, nullptr);
      EXPECT_TRUE(inside(worldRect(k), r)) << k->name();
    }
  }
  for (GameObject* p : {c.view.leftPanel, c.view.mixingBoardPanel, &c.view.rightPanel->gameObject()})
    EXPECT_TRUE(inside(worldRect(p), screen)) << p->name();
  EXPECT_FALSE(overlaps(worldRect(c.view.leftPanel), board));
  EXPECT_FALSE(overlaps(board, worldRect(&c.view.rightPanel->gameObject())));

  // Every text shown fits its box: a single word on one line, longer texts when wrapped.
  int checked = 0;
  for (plat::Text* t : plat::findObjectsOfType<plat::Text>()) {
    // Empty and fully transparent texts draw nothing, so their size does not matter. The hidden
    // fader read-outs fall under this.
    if (t->plainText().empty() || t->drawColor().a <= 0) continue;
    Rect tr = worldRect(&t->gameObject());
    std::string where = t->gameObject().path() + " \"" + t->plainText() + "\"";
    EXPECT_LE(t->preferredHeight(), tr.height + 1.0f) << where;
    // A single word cannot wrap, so its width must fit the box. A text with spaces may wrap, and
    // the height check above is enough for it.
    if (t->plainText().find(' ') == std::string::npos) {
      EXPECT_LE(t->preferredWidth(), tr.width + 1.0f) << where;
    }
    EXPECT_TRUE(inside(tr, screen)) << where;
    ++checked;
  }
  // Keeps the loop from passing because it found few or no texts to check.
  EXPECT_GT(checked, 60);
  plat::shutdownDisplay();
}

}  // namespace

namespace {

// Every visible text under root fits its box and lies inside within.
void expectTextsFit(GameObject* root, const Rect& within) {
  // Counts the texts really checked, so a window whose texts are all skipped fails at the end
  // instead of passing.
  int checked = 0;
  for (plat::Text* t : root->getComponentsInChildren<plat::Text>()) {
    if (t->plainText().empty() || t->drawColor().a <= 0) continue;
    Rect tr = worldRect(&t->gameObject());
    // A page swiped out of view is clipped away, not shown.
    if (auto clip = t->clipRect(); clip && !overlaps(*clip, tr)) continue;
    std::string where = t->gameObject().path() + " \"" + t->plainText() + "\"";
    EXPECT_LE(t->preferredHeight(), tr.height + 1.0f) << where;
    // The ink of a text that may overflow its box, measured where it is drawn.
    float w = t->preferredWidth();
    // Text starts at the box's left edge unless it is centred. A centred text 60 wide in a box
    // from 100 to 140 has its middle at 120, so its ink runs from 90 to 150, past the box on both
    // sides.
    float left = tr.x;
    if (t->alignment == plat::TextAnchor::MiddleCenter || t->alignment == plat::TextAnchor::UpperCenter ||
        t->alignment == plat::TextAnchor::LowerCenter)
      left = tr.center().x - w / 2;
    // Only a text that can run out of its box, by overflow or as a single word, needs its ink
    // checked against the window.
    if (t->horizontalOverflow == plat::Text::HorizontalWrap::Overflow || t->plainText().find(' ') == std::string::npos) {
      EXPECT_TRUE(inside({left, tr.y, w, tr.height}, within)) << where;
    }
    ++checked;
  }
  EXPECT_GT(checked, 3);
}

// Strip 4 is the last of five, so both windows are opened for the strip at the far end of the row.
// The windows need a frame after opening before their rectangles are read.
TEST_F(StripTest, OpenWindowsKeepTheirTextsInside) {
  ASSERT_TRUE(plat::installDisplay({true, 1920, 1080, "test"}));
  auto& c = make();
  c.addStrips(5);
  c.settle();
  c.view.rightPanel->AddToSelectedChannels(c.strips[4]);
  c.view.rightPanel->OpenRightPanelZoomWindow(RightPanelUIManager::kReverb);
  c.ui.step();
  ZoomWindow& zoom = *c.view.zoom->zoomWindows[4];
  expectTextsFit(&zoom.gameObject(), worldRect(&zoom.gameObject()));
  c.view.eq->OpenEQWindow(4);
  c.ui.step();
  GameObject* window = c.view.eq->eqWindow.get();
  expectTextsFit(window, worldRect(window));
  EXPECT_FALSE(overlaps(worldRect(window), worldRect(&c.view.rightPanel->gameObject())))
      << "the right panel's EQ button stays in reach";
  plat::shutdownDisplay();
}

}  // namespace

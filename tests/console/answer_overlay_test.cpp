// The answer overlay and the detail panels on a real round: the first window's number,
// colour, exclamation and bonus lines; the rows per channel and effect with their texts and
// checks; rows of an earlier question hidden; the panels a row opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/detail_panels.h"
#include "console/right_panel.h"
#include "console/knobs.h"
#include "round_rig.h"

namespace {

using namespace roundrig;

// The overlay shows one window at a time, first the verdict and, behind its Continue Button, the
// rows per channel; the tests tell where they are by which of these paths is visible.
const std::string kFirst = "Answers Layer/Answers Overlay/First Answer Window";
const std::string kRows = "Answers Layer/Answers Overlay/Answers Feedback Overlay";
const std::string kList = kRows + "/Rows View/Viewport/Channel Track Answers";

// Shares the songs, the row paths and answer(), which sets the controls and submits. A test that
// wants effects sets RigGame::tiers before startGame(); once waitForPlay() returns it may
// overwrite the references in g->answers, as long as that happens before the submit that compares
// them.
class AnswerOverlayTest : public RoundTest {
 protected:
  Content content{"overlay"};
  void SetUp() override {
    // The override hides the base's SetUp, so the base's has to be called here by name.
    RoundTest::SetUp();
    for (const char* s : {"Alpha", "Beta"}) content.song(s);
    content.song("Duo", 2);
    // Duo is made but left off the list, so questions use the three-track songs until a test lists
    // Duo.
    content.list("Alpha\nBeta");
  }
  AnswersOverlayManager* overlay() {
    return ui.require("Answers Layer/Answers Overlay").getComponent<AnswersOverlayManager>();
  }
  // Both numbers count from zero, while the object names count from one and leave out the first
  // row's number: row(1, 0) ends in "Channel 2", row(1, 2) in "Channel 2 Row 3".
  std::string row(int channel, int index) const {
    return kList + "/Channel " + std::to_string(channel + 1) +
           (index == 0 ? std::string() : " Row " + std::to_string(index + 1));
  }
  // Counts active children and not childCount(), because rows of an earlier question stay in the
  // list as inactive objects.
  int shownRows() {
    int n = 0;
    plat::GameObject& list = ui.require(kList);
    for (std::size_t i = 0; i < list.childCount(); ++i) n += list.child(i)->activeSelf() ? 1 : 0;
    return n;
  }
  // Sets the answer the overlay is to show and submits it.
  void answer(const std::function<void(RigGame&)>& set) {
    set(*game());
    ui.step(1);  // the controls' listeners copy the positions into the store
    // Submits on the game directly instead of clicking the Submit Button; the steps that follow
    // let the overlay come up before a test looks at it.
    game()->PublicCheckAnswer();
    ui.step(2);
  }
};

TEST_F(AnswerOverlayTest, FirstWindowShowsTheVerdictAndAfterARightAnswerTheBonusLines) {
  // After the leading 1 the places are pan, EQ, reverb and delay, and 0 leaves an effect out. Here
  // pan is at tier 2 and reverb at tier 3.
  RigGame::tiers = {1, 2, 0, 3, 0};
  PlayerData::accountTypeRank = GameConstants::NO_ACCOUNT_RANK;
  startGame();
  waitForPlay();
  RigGame* g = game();
  // Every answer at the reference: right, with pan and reverb above the mark.
  for (int i = 0; i < g->numberOfChannelStrips; ++i) {
    auto& a = g->answers[static_cast<std::size_t>(i)];
    plat::GameObject* strip = g->userFaders[static_cast<std::size_t>(i)].get();
    strip->getComponent<ChannelStripMetaData>()->volumeSlider->setValue(a.volume);
    // Pan runs from -1 to 1 but the knob from 0 to 1, so a pan of -0.5 goes to position 0.25.
    ConsoleLookup::StripKnob(strip, "pan")->SetRoundedPos((a.pan + 1) / 2);
    // At tier 3 the reverb choices 0 to 3 are spread evenly over the knob, so choice 2 sits at
    // about 0.667. The divisor has to change with the reverb tier set above.
    ConsoleLookup::StripKnob(strip, "reverb")->SetRoundedPos(static_cast<float>(a.vrb) / 3.0f);
  }
  ui.step(2);
  int before = PlayerData::numCoins;
  g->PublicCheckAnswer();
  ui.step(2);
  EXPECT_TRUE(ui.isVisible(kFirst));
  EXPECT_FALSE(ui.isVisible(kRows));
  // The pay here is ten for each tier, 20 for pan at 2 and 30 for reverb at 3; the two effects at
  // tier 0 still get a line, worded as no bonus.
  EXPECT_EQ(ui.text(kFirst + "/Bonuses"), "Reverb Bonus: 30 Quavels\nNo Delay Bonus\nPan Bonus: 20 Quavels\nNo EQ Bonus\n");
  EXPECT_EQ(PlayerData::numCoins, before + 100 + 50) << "the round's pay and the bonuses";
  EXPECT_EQ(plat::GameObject::find("Exclamation Box")->childCount(), 1u);
  // After the bonus lines the number takes their place, in the right colour.
  EXPECT_FALSE(ui.isVisible(kFirst + "/Accuracy Number"));
  // The bonus lines give way to the number by themselves after a while, with no click; 180 steps
  // are enough to get past the change.
  ui.step(3 * 60);
  EXPECT_FALSE(ui.isVisible(kFirst + "/Bonuses"));
  EXPECT_TRUE(ui.isVisible(kFirst + "/Accuracy Number"));
  EXPECT_EQ(ui.text(kFirst + "/Accuracy Number"), "100%");
  EXPECT_EQ(ui.color(kFirst + "/Accuracy Number"), overlay()->rightColor);
}

TEST_F(AnswerOverlayTest, AWrongAnswerPaysNoBonusAndShowsTheNumberAtOnce) {
  RigGame::tiers = {1, 4, 0, 0, 0};
  startGame();
  waitForPlay();
  int before = PlayerData::numCoins;
  answer([](RigGame& g) {
    // Each fader goes to the end farther from its reference, which puts it at least half the
    // travel off whatever the round drew: a reference of 0.7 gets 0, one of 0.3 gets 1.
    for (int i = 0; i < g.numberOfChannelStrips; ++i)
      g.userFaders[static_cast<std::size_t>(i)]->getComponent<ChannelStripMetaData>()->volumeSlider->setValue(
          g.answers[static_cast<std::size_t>(i)].volume >= 0.5f ? 0 : 1);
  });
  EXPECT_EQ(PlayerData::numCoins, before);
  EXPECT_FALSE(ui.isVisible(kFirst + "/Bonuses"));
  EXPECT_TRUE(ui.isVisible(kFirst + "/Accuracy Number"));
  EXPECT_EQ(ui.color(kFirst + "/Accuracy Number"), overlay()->wrongColor);
}

TEST_F(AnswerOverlayTest, RowsListEveryEffectInPlayPerBuiltChannelWithTheirChecks) {
  RigGame::tiers = {1, 4, 4, 4, 4};
  startGame();
  waitForPlay();
  RigGame* g = game();
  auto& a = g->answers;
  // Fixed references replace the drawn ones, so that the texts and checks in the table below can
  // be written out. They must be in place before answer() submits.
  a[0].pan = -0.5f, a[0].vrb = 2, a[0].delay = 3;
  a[1].pan = 0.4f, a[1].vrb = 1, a[1].delay = 0;
  a[2].pan = 0.0f, a[2].vrb = 4, a[2].delay = 4;
  answer([](RigGame& g) {
    // Channel 0 exact; channel 1 pan off by 0.4 and the wrong reverb; channel 2 all wrong.
    plat::GameObject* s0 = g.userFaders[0].get();
    ConsoleLookup::StripKnob(s0, "pan")->SetRoundedPos(0.25f);
    ConsoleLookup::StripKnob(s0, "reverb")->SetRoundedPos(0.5f);
    // At tier 4 the delay choices 0 to 4 lie a quarter of the knob apart, so 0.75 is choice 3,
    // shown as 1/8.
    ConsoleLookup::StripKnob(s0, "delay")->SetRoundedPos(0.75f);
    plat::GameObject* s1 = g.userFaders[1].get();
    ConsoleLookup::StripKnob(s1, "pan")->SetRoundedPos(0.5f);
    ConsoleLookup::StripKnob(s1, "reverb")->SetRoundedPos(0.5f);
    // Knobs left alone stay at Off. That is right for channel 1's delay, whose reference is 0, and
    // wrong for channel 2's reverb, whose reference is 4.
    plat::GameObject* s2 = g.userFaders[2].get();
    ConsoleLookup::StripKnob(s2, "pan")->SetRoundedPos(1.0f);
    ConsoleLookup::StripKnob(s2, "delay")->SetRoundedPos(0.25f);
  });
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  EXPECT_TRUE(ui.isVisible(kRows));
  EXPECT_EQ(shownRows(), 3 * 4) << "three channels of four effects";
  struct R {
    int channel, row;
    const char* effect;
    const char* mine;
    const char* ref;
    bool check;
  };
  // Ten of the twelve rows are spelled out; the EQ rows of channels 1 and 2 are covered by the
  // count alone. A check can go with differing texts, as pan 0 against R 40 shows, because pan is
  // scored by distance.
  const std::vector<R> rows = {
      {0, 0, "PAN", "L 50", "L 50", true},         {0, 1, "REVERB", "Cave", "Cave", true},
      {0, 2, "DELAY", "1/8", "1/8", true},          {0, 3, "EQ", "Press for \n Details", "Press for \n Details", true},
      {1, 0, "PAN", "0", "R 40", true},             {1, 1, "REVERB", "Cave", "Bathroom", false},
      {1, 2, "DELAY", "Off", "Off", true},          {2, 0, "PAN", "R 100", "0", false},
      {2, 1, "REVERB", "Off", "Sewer Pipe", false}, {2, 2, "DELAY", "1/2", "1/16", false},
  };
  for (const R& r : rows) {
    SCOPED_TRACE(std::to_string(r.channel) + " " + r.effect);
    std::string p = row(r.channel, r.row);
    EXPECT_EQ(ui.text(p + "/AnswerBackground/EffectText"), r.effect);
    EXPECT_EQ(ui.text(p + "/ReferenceBackground/EffectText"), r.effect);
    EXPECT_EQ(ui.text(p + "/AnswerBackground/AnswerText"), r.mine);
    EXPECT_EQ(ui.text(p + "/ReferenceBackground/AnswerText"), r.ref);
    EXPECT_EQ(ui.isVisible(p + "/Mark/Mark Holder/Checkmark"), r.check);
    EXPECT_EQ(ui.isVisible(p + "/Mark/Mark Holder/X"), !r.check);
  }
  EXPECT_EQ(ui.text(row(0, 0) + "/Channel Name"), "Drums");
  // Pan 0 against 0.4: half the difference is 0.2, a score of 0.6 = 60, at the mark 60.
  EXPECT_EQ(game()->accuracyRequiredToPass, 50);
}

TEST_F(AnswerOverlayTest, ALaterQuestionWithFewerChannelsHidesTheEarlierRows) {
  RigGame::tiers = {1, 4, 0, 4, 0};
  startGame();
  waitForPlay();
  // Submits with the controls as they start; how many rows appear doesn't depend on whether the
  // answer is right.
  answer([](RigGame&) {});
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  EXPECT_EQ(shownRows(), 3 * 2);
  // The next song has two tracks: two channels of rows, none left from the first.
  content.list("Duo");
  // The new list has to be in place before this click, since the next question takes its song from
  // it.
  ASSERT_TRUE(ui.click(kRows + "/Next Button"));
  nextQuestionInPlay(2);
  ASSERT_EQ(game()->numberOfChannelStrips, 2);
  answer([](RigGame&) {});
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  EXPECT_EQ(shownRows(), 2 * 2) << "rows of the built strips only";
  // require() still finds the third channel's row, so the object was kept and switched off, not
  // destroyed.
  EXPECT_FALSE(ui.require(row(2, 0)).activeSelf());
  EXPECT_FALSE(ui.require(row(2, 1)).activeSelf());
}

TEST_F(AnswerOverlayTest, WithNoEffectInPlayContinueGoesStraightToTheNextQuestion) {
  startGame();
  waitForPlay();
  answer([](RigGame&) {});
  // No tiers were set in this test, so there are no rows to show and Continue has to skip the
  // second window.
  EXPECT_EQ(shownRows(), 0);
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  nextQuestionInPlay(2);
  // Exactly two, so the single click built one further question and not more.
  EXPECT_EQ(game()->questionsBuilt, 2);
}

TEST_F(AnswerOverlayTest, ARowOpensItsDetailPanel) {
  // Pan is at tier 3, EQ at 4, reverb at 2 and delay at 4, so channel 0 has all four rows in the
  // order pan, reverb, delay, EQ.
  RigGame::tiers = {1, 3, 4, 2, 4};
  startGame();
  waitForPlay();
  RigGame* g = game();
  auto& a = g->answers;
  a[0].pan = 0.5f, a[0].vrb = 2, a[0].delay = 4;
  // Starting from a default EQData clears what the round drew, so the bands and cut-offs not set
  // on the next line have known values.
  a[0].eq = EQData();
  a[0].eq.HPFreq = 0.3f, a[0].eq.lowGain = 0.8f;
  g->PlayReference();
  answer([](RigGame& g) {
    plat::GameObject* s = g.userFaders[0].get();
    ConsoleLookup::StripKnob(s, "pan")->SetRoundedPos(0.25f);
    ConsoleLookup::StripKnob(s, "reverb")->SetRoundedPos(0.5f);
    // Delay and high-pass are written to KnobStatus alone, while pan and reverb are set on the
    // strip's knobs as well.
    KnobStatus::instance->SetKnobVal(0, "pan", 0.25f);
    KnobStatus::instance->SetKnobVal(0, "reverb", 0.5f);
    KnobStatus::instance->SetKnobVal(0, "delay", 0.25f);
    KnobStatus::instance->SetKnobVal(0, "hp", 0.1f);
  });
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  const std::string area = kRows + "/Details Frame/Channel Details";

  // Pan.
  ASSERT_TRUE(ui.click(row(0, 0)));
  auto* pan = ui.require(area + "/Pan Details(Clone)/PanChannelDetailsManager").getComponent<PanChannelDetailsManager>();
  ASSERT_TRUE(pan->knob);
  auto* pk = pan->knob->getComponent<PanKnob>();
  EXPECT_FLOAT_EQ(pk->GetCurrPos(), 0.25f) << "the player's position";
  // The reference pan of 0.5 is turned into a knob position: (0.5 + 1) / 2 = 0.75.
  EXPECT_FLOAT_EQ(pk->currOutlinePos, 0.75f) << "the reference's";
  EXPECT_EQ(ui.text(area + "/Pan Details(Clone)/Channel Name"), "Drums");

  // Reverb at tier 2: three labels in slots 0, 2 and 4; the player's (Bathroom, 1) and the
  // reference's (Cave, 2) shown.
  ASSERT_TRUE(ui.click(row(0, 1)));
  // The step lets the earlier panel go before the test looks for it.
  ui.step(1);
  EXPECT_FALSE(ui.find(area + "/Pan Details(Clone)")) << "one panel at a time";
  const std::string rv = area + "/Reverb Details(Clone)";
  auto* circle = ui.require(rv + "/Label Circle").getComponent<LabelCircle>();
  ASSERT_EQ(circle->filteredLabels.size(), 3u);
  EXPECT_EQ(ui.text(rv + "/Label Circle/Label 0"), "Off");
  EXPECT_EQ(ui.text(rv + "/Label Circle/Label 2"), "Bathroom");
  EXPECT_EQ(ui.text(rv + "/Label Circle/Label 4"), "Cave");
  // Off is neither the player's choice nor the reference, so its label exists but stays hidden.
  EXPECT_FALSE(ui.isVisible(rv + "/Label Circle/Label 0"));
  EXPECT_TRUE(ui.isVisible(rv + "/Label Circle/Label 2"));
  EXPECT_TRUE(ui.isVisible(rv + "/Label Circle/Label 4"));
  EXPECT_TRUE(ui.isVisible(rv + "/Label Circle/Reference Label 4"));
  EXPECT_FALSE(ui.isVisible(rv + "/Label Circle/Reference Label 2"));
  EXPECT_TRUE(ui.isVisible(rv + "/Label List/Cave/Reference Marker"));
  EXPECT_TRUE(ui.isVisible(rv + "/Label List/Bathroom/Your Marker"));
  EXPECT_FALSE(ui.isVisible(rv + "/Label List/Cave/Your Marker"));

  // Delay at tier 4: the gauge of tier 4, full for 1/16.
  ASSERT_TRUE(ui.click(row(0, 2)));
  ui.step(1);
  const std::string dl = area + "/Delay Details(Clone)/Gauge";
  EXPECT_TRUE(ui.isVisible(dl + "/Tier 4"));
  EXPECT_FALSE(ui.isVisible(dl + "/Tier 3"));
  EXPECT_FLOAT_EQ(ui.fillAmount(dl + "/Tier 4/Levels"), 1.0f);
  EXPECT_EQ(ui.text(dl + "/Reference Note"), "1/16");

  // EQ at tier 4: both pages, the reference HP outline and the cut-offs in hertz.
  ASSERT_TRUE(ui.click(row(0, 3)));
  ui.step(1);
  const std::string eq = area + "/EQ Details(Clone)";
  auto* eqm = ui.require(eq + "/EQChannelDetailsManager").getComponent<EQChannelDetailsManager>();
  EXPECT_TRUE(eqm->panel1->activeSelf());
  EXPECT_TRUE(eqm->panel2->activeSelf());
  // Unlike pan, the high-pass reference is already a knob position and reaches the outline
  // unscaled.
  EXPECT_FLOAT_EQ(eqm->myHPKnob->getComponent<HighpassKnob>()->currOutlinePos, 0.3f);
  EXPECT_EQ(ui.text(eq + "/Swipe Zone/Panel Holder/Filters Page/HIGH-PASS Reference"), "60Hz");
  // This comes from the default EQData, as the test leaves the low-pass alone.
  EXPECT_EQ(ui.text(eq + "/Swipe Zone/Panel Holder/Filters Page/LOW-PASS Reference"), "22000Hz");
  ASSERT_TRUE(eqm->faderOutlineLow);
  EXPECT_TRUE(eqm->highSliderArea->activeSelf());
}

TEST_F(AnswerOverlayTest, DetailPanelsFollowTheirTables) {
  struct G {
    int tier, ref;
    float fill;
  };
  // Tier 3 has choices up to 3, so a reference of 4 is out of its range and gets the same fill as
  // 0.
  for (G x : {G{1, 1, 1.0f}, G{1, 0, 0.45f}, G{2, 1, 0.68f}, G{3, 0, 0.24f}, G{3, 4, 0.24f}, G{4, 4, 1.0f},
              G{4, 2, 0.58f}})
    EXPECT_FLOAT_EQ(DelayChannelDetailsMask::FillFor(x.tier, x.ref), x.fill) << x.tier << " " << x.ref;
  // A tier with no gauge answers with a negative number, which can't be mistaken for a fill.
  EXPECT_LT(DelayChannelDetailsMask::FillFor(0, 1), 0);
  // The argument is the number of labels, not the tier: tier 2 reverb has three labels, in slots
  // 0, 2 and 4. A single label gets no slots.
  EXPECT_EQ(LabelCircle::SlotsFor(2), (std::vector<int>{0, 4}));
  EXPECT_EQ(LabelCircle::SlotsFor(4), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_TRUE(LabelCircle::SlotsFor(1).empty());
}

TEST_F(AnswerOverlayTest, TheEQPanelSwipesPastTheThresholdOnlyAndNotBeforeItsFirstPage) {
  RigGame::tiers = {1, 0, 4, 0, 0};
  startGame();
  waitForPlay();
  answer([](RigGame&) {});
  ASSERT_TRUE(ui.click(kFirst + "/Continue Button"));
  // Rows are numbered over the effects in play, so with EQ alone its row is index 0, not 3.
  ASSERT_TRUE(ui.click(row(0, 0)));
  const std::string holder = kRows + "/Details Frame/Channel Details/EQ Details(Clone)/Swipe Zone/Panel Holder";
  auto* swiper = ui.require(holder).getComponent<PageSwiperEQChannelDetails>();
  ASSERT_EQ(swiper->numPages, 2);
  plat::Vec2 c = ui.centreOf(ui.require(holder));
  // A short drag glides back; a drag towards the right on the first page too.
  ui.drag(c, {c.x - 80, c.y}, 4);
  // A page is 600 wide, so the threshold is 120 and a drag of 80 falls short. Sixty steps let the
  // glide finish before the position is read.
  ui.step(60);
  EXPECT_EQ(swiper->currPageInd, 0);
  // Long enough to turn a page, but there is none before the first, so the holder has to return to
  // 0.
  ui.drag(c, {c.x + 300, c.y}, 4);
  ui.step(60);
  EXPECT_EQ(swiper->currPageInd, 0);
  EXPECT_NEAR(plat::rectTransformOf(ui.require(holder)).localPosition().x, 0, 0.5f);
  // Past a fifth of the width to the left: the bands page.
  ui.drag(c, {c.x - 300, c.y}, 4);
  ui.step(60);
  EXPECT_EQ(swiper->currPageInd, 1);
  // The second page is reached by moving the holder one page width to the left.
  EXPECT_NEAR(plat::rectTransformOf(ui.require(holder)).localPosition().x, -600, 0.5f);
}

}  // namespace

// Scoring of a submitted mix: the per-parameter scores in single precision, the per-effect
// percentages, the round accuracy over the effects in play, the pro-mix rules, the effect
// bonus, and the texts and checks the answer overlay derives from them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/answer_overlay.h"
#include "console/answers.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"

namespace {

using Mix = std::array<ChannelData, 5>;

// Gives each test a fresh engine and an `AnswersManager` on an object of its own. The tests either
// feed it through `Init` and `CalculateAccuracy` or set its percentages directly, then read its
// public fields.
class ScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets come first so that the object made below belongs to the fresh engine and starts
    // from the default game state.
    plat::Engine::reset();
    CurrentGame::resetForTests();
    scorer = &plat::GameObject::create("Scoring")->addComponent<AnswersManager>();
  }
  void TearDown() override {
    plat::Engine::reset();
    // Tiers are static state shared by all tests in the process, so they go back to zero here;
    // otherwise the last row of one test would decide which effects count in the next.
    Upgrades::SetTiers(0, 0, 0, 0, 0);
    Upgrades::loaded = false;
  }
  AnswersManager* scorer = nullptr;
};

// One channel's settings from a compact description.
ChannelData ch(float volume, float pan = 0, int vrb = 0, int delay = 0, EQData eq = EQData()) {
  ChannelData c;
  c.volume = volume;
  c.pan = pan;
  c.vrb = vrb;
  c.delay = delay;
  c.eq = eq;
  return c;
}

// The arguments run low-pass, high-pass, then the three gains. Mid and high default to 0.5, so two
// settings that leave them out agree on both bands and differ only where a test says so.
EQData eq(float lp, float hp, float low, float mid = 0.5f, float high = 0.5f) {
  EQData e;
  e.LPFreq = lp;
  e.HPFreq = hp;
  e.lowGain = low;
  e.midGain = mid;
  e.highGain = high;
  return e;
}

// One row of the scoring table. `user` and `ref` list just the strips that matter, must be equally
// long and may hold at most five; `check` runs on the scorer after the calculation.
struct Case {
  const char* name;
  std::array<int, 5> tiers;  // volume, pan, eq, reverb, delay
  int strips;
  std::vector<ChannelData> user, ref;
  std::function<void(const AnswersManager&)> check;
};

// The rows follow one rule: a parameter scores 1 minus twice its difference, and a result under
// 0.2 drops to 0. Pan first halves its difference because it spans -1 to 1, while reverb and delay
// score 1 on an exact match and 0 otherwise.
TEST_F(ScoringTest, EdgeCasesOfTheRules) {
  const EQData flat = eq(1, 0, 0.5f);
  const std::vector<Case> cases = {
      {"volume 0.5 against 0.7 scores 0.6", {1, 0, 0, 0, 0}, 1, {ch(0.5f)}, {ch(0.7f)},
       [](const AnswersManager& s) {
         // The difference is 0.2, so the score is 1 - 0.4 = 0.6, and the mean over the single
         // strip gives 60 percent.
         EXPECT_NEAR(s.volAccuracies[0], 0.6f, 1e-6);
         EXPECT_NEAR(s.overallVolAccuracy, 60.0f, 1e-4);
       }},
      {"volume 0.5 against 1.0 scores 0", {1, 0, 0, 0, 0}, 1, {ch(0.5f)}, {ch(1.0f)},
       [](const AnswersManager& s) { EXPECT_EQ(s.volAccuracies[0], 0.0f); }},
      {"a difference of 0.4 lands just under the floor", {1, 0, 0, 0, 0}, 1, {ch(0.1f)}, {ch(0.5f)},
       [](const AnswersManager& s) { EXPECT_EQ(s.volAccuracies[0], 0.0f); }},
      {"a difference of 0.39 keeps its score", {1, 0, 0, 0, 0}, 1, {ch(0.11f)}, {ch(0.5f)},
       [](const AnswersManager& s) { EXPECT_NEAR(s.volAccuracies[0], 0.22f, 1e-5); }},
      {"pan -1 against +1 scores 0", {1, 1, 0, 0, 0}, 1, {ch(0.5f, -1)}, {ch(0.5f, 1)},
       [](const AnswersManager& s) { EXPECT_EQ(s.panAccuracies[0], 0.0f); }},
      {"pan 0 against 0.5 is half the difference, 0.5", {1, 1, 0, 0, 0}, 1, {ch(0.5f, 0)}, {ch(0.5f, 0.5f)},
       [](const AnswersManager& s) { EXPECT_NEAR(s.panAccuracies[0], 0.5f, 1e-6); }},
      {"reverb 2 against 2 scores 1, 2 against 3 scores 0", {1, 0, 0, 4, 0}, 2, {ch(0.5f, 0, 2), ch(0.5f, 0, 2)},
       {ch(0.5f, 0, 2), ch(0.5f, 0, 3)},
       [](const AnswersManager& s) {
         // Reverb is a choice between settings rather than a distance, so being one step off earns
         // nothing. The mean of 1 and 0 gives 50 percent.
         EXPECT_EQ(s.vrbAccuracies[0], 1.0f);
         EXPECT_EQ(s.vrbAccuracies[1], 0.0f);
         EXPECT_NEAR(s.overallReverbAccuracy, 50.0f, 1e-4);
       }},
      {"delay matches exactly or not at all", {1, 0, 0, 0, 4}, 1, {ch(0.5f, 0, 0, 3)}, {ch(0.5f, 0, 0, 4)},
       [](const AnswersManager& s) { EXPECT_EQ(s.delayAccuracies[0], 0.0f); }},
      {"three channels of volume scores 1, 0.6, 0 make 53.33", {1, 0, 0, 0, 0}, 3,
       {ch(0.5f), ch(0.5f), ch(0.5f)}, {ch(0.5f), ch(0.7f), ch(1.0f)},
       [](const AnswersManager& s) { EXPECT_NEAR(s.overallVolAccuracy, 53.33f, 0.01f); }},
      {"EQ tier 2: LP 1, HP 0.6, low 0.8 make 0.8", {1, 0, 2, 0, 0}, 1, {ch(0.5f, 0, 0, 0, eq(1, 0.2f, 0.5f))},
       {ch(0.5f, 0, 0, 0, eq(1, 0.0f, 0.4f))},
       [](const AnswersManager& s) {
         // Tier 2 counts three parameters. The differences 0, 0.2 and 0.1 give 1, 0.6 and 0.8, and
         // their mean is 2.4 / 3 = 0.8.
         EXPECT_NEAR(s.lpAccuracies[0], 1.0f, 1e-6);
         EXPECT_NEAR(s.hpAccuracies[0], 0.6f, 1e-6);
         EXPECT_NEAR(s.lowAccuracies[0], 0.8f, 1e-6);
         EXPECT_NEAR(s.eqAccuracies[0], 0.8f, 1e-6);
         EXPECT_NEAR(s.overallEQAccuracy, 80.0f, 1e-4);
       }},
      {"EQ tier 1 counts only the two filters", {1, 0, 1, 0, 0}, 1, {ch(0.5f, 0, 0, 0, eq(1, 0, 0.0f))},
       {ch(0.5f, 0, 0, 0, eq(1, 0, 1.0f))},
       [](const AnswersManager& s) { EXPECT_NEAR(s.eqAccuracies[0], 1.0f, 1e-6); }},
      {"volume and pan unlocked: the mean of the two", {1, 1, 0, 0, 0}, 1, {ch(0.5f, 0)}, {ch(0.7f, 0.5f)},
       [](const AnswersManager& s) {
         // Volume is 0.2 off and gives 60; pan is 0.5 off, halved to 0.25, and gives 50. The round
         // accuracy is their plain mean, 55.
         EXPECT_NEAR(s.accuracy, (s.overallVolAccuracy + s.overallPanAccuracy) / 2, 1e-4);
         EXPECT_NEAR(s.accuracy, 55.0f, 1e-4);
       }},
      {"effects at tier 0 do not count even when badly off", {1, 0, 0, 0, 0}, 1, {ch(0.5f, -1, 1, 1)},
       {ch(0.5f, 1, 3, 4)}, [](const AnswersManager& s) { EXPECT_NEAR(s.accuracy, 100.0f, 1e-4); }},
      {"no effect counts: the volume percentage, not NaN", {0, 0, 0, 0, 0}, 1, {ch(0.5f)}, {ch(0.7f)},
       [](const AnswersManager& s) {
         // With every tier at 0 the mean would be taken over no effects, which is 0 / 0. The
         // volume percentage stands in for it: a difference of 0.2 gives 60.
         EXPECT_TRUE(std::isfinite(s.accuracy));
         EXPECT_NEAR(s.accuracy, 60.0f, 1e-4);
       }},
      {"no strips: every percentage 0, nothing divided by zero", {1, 1, 4, 4, 4}, 0, {}, {},
       [](const AnswersManager& s) {
         // Here the effects are unlocked but there are no strips to average over, so the zero
         // divisor is the strip count rather than the number of effects.
         EXPECT_EQ(s.accuracy, 0.0f);
         EXPECT_EQ(s.overallVolAccuracy, 0.0f);
         EXPECT_EQ(s.overallEQAccuracy, 0.0f);
       }},
      {"a broken (NaN) position scores nothing", {1, 0, 0, 0, 0}, 1, {ch(NAN)}, {ch(0.5f)},
       [](const AnswersManager& s) { EXPECT_EQ(s.volAccuracies[0], 0.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tiers decide which effects and EQ bands count, so they must be in place before the
    // scorer runs.
    Upgrades::SetTiers(c.tiers[0], c.tiers[1], c.tiers[2], c.tiers[3], c.tiers[4]);
    Mix user, ref;
    // The array index is not checked, so a row with more than five channels would write past the
    // end of the mix.
    for (std::size_t i = 0; i < c.user.size(); ++i) user[i] = c.user[i];
    for (std::size_t i = 0; i < c.ref.size(); ++i) ref[i] = c.ref[i];
    // Channels beyond the described ones get the same flat EQ on both sides. The loop starts at
    // the user's count for both mixes, which is why the two lists of a row must have equal length.
    for (auto* m : {&user, &ref})
      for (std::size_t i = c.user.size(); i < 5; ++i) (*m)[i].eq = flat;
    // The pass mark of 70 is only there to complete the call; none of the rows checks a pass or a
    // fail.
    scorer->Init(c.strips, 70, user, ref);
    scorer->CalculateAccuracy();
    c.check(*scorer);
  }
}

TEST_F(ScoringTest, ScoresStayInSinglePrecision) {
  // 1 - 0.4f * 2 is just under 0.2f in single precision; in double it would be 0.2.
  EXPECT_EQ(AnswersManager::Score(0.4f), 0.0f);
  // 1 - 0.79998 is about 0.20002, which stays above the floor and is kept. Together with the line
  // above, this pins the cut to a difference of 0.4.
  EXPECT_GT(AnswersManager::Score(0.39999f), 0.2f);
  EXPECT_EQ(AnswersManager::Score(0.0f), 1.0f);
  EXPECT_EQ(AnswersManager::Score(1.0f), 0.0f);
}

// These functions take one user channel and one reference channel and return a score from 0 to 1,
// with no `Init` and no scorer. The pan row is 0.25 off, halved to 0.125, so it scores 1 - 0.25 =
// 0.75.
TEST_F(ScoringTest, CommonFunctionsScoreOneChannelByTheSameRules) {
  EXPECT_EQ(CommonAccuracyFunctions::CalculateIndividualReverbAccuracy(ch(0.5f, 0, 2), ch(0.5f, 0, 2)), 1.0f);
  EXPECT_EQ(CommonAccuracyFunctions::CalculateIndividualDelayAccuracy(ch(0.5f, 0, 0, 1), ch(0.5f, 0, 0, 2)), 0.0f);
  EXPECT_NEAR(CommonAccuracyFunctions::CalculateIndividualPanAccuracy(ch(0.5f, 0.25f), ch(0.5f, 0)), 0.75f, 1e-6);
}

// The pro-mix stem data, as the pro-mix game would give it.
class TestStems : public plat::Component, public ProMixStemInfo {
 public:
  // The song index can be changed between calculations, which lets one scorer be tried under the
  // rules of two songs. The stem accessors index without a check, so callers have to stay below
  // `stemCount()`.
  int song = 6;
  std::vector<std::pair<std::string, float>> stems;
  int songSelectionIndex() const override { return song; }
  std::string eqType(int i) const override { return stems[static_cast<std::size_t>(i)].first; }
  float eqFreq(int i) const override { return stems[static_cast<std::size_t>(i)].second; }
  int stemCount() const override { return static_cast<int>(stems.size()); }
};

// In this mode a stem's type picks the one EQ band that is scored for its channel, and the song
// index decides whether the other effects join the volume in the round accuracy.
TEST_F(ScoringTest, ProMixCountsOneBandPerStemAndTheSongsEffects) {
  // The game type and the stem data are set up before the scorer of this test is created. The
  // assertion below shows that a new scorer is already linked to the stems, so the fixture's
  // earlier one is left alone.
  CurrentGame::gameType = "ProMixMode";
  auto& stems = plat::GameObject::create("StageSelection")->addComponent<TestStems>();
  // Three of the five stems count: "hp", "lowBell" and "highBell". The "lp" stem has a frequency
  // of 0 and "whatever" names no known band, so both stay out of the EQ average.
  stems.stems = {{"lp", 0.0f}, {"hp", 100.0f}, {"lowBell", 0}, {"whatever", 0}, {"highBell", 0}};
  plat::GameObject* host = plat::GameObject::create("Pro Scoring");
  auto& s = host->addComponent<AnswersManager>();
  ASSERT_EQ(s.songStemData, &stems);
  Upgrades::SetTiers(1, 4, 4, 4, 4);
  Mix user, ref;
  for (int i = 0; i < 5; ++i) {
    // -6 dB is about 0.501 as a linear gain. Both sides get the same value, so volume has to come
    // out at 100 percent.
    ref[static_cast<std::size_t>(i)].volume = std::pow(10.0f, -6.0f / 20.0f);  // linear, as the game sets it up
    user[static_cast<std::size_t>(i)].volume = std::pow(10.0f, -6.0f / 20.0f);
  }
  ref[0].eq.LPFreq = 0.0f;  // not counted: an "lp" stem with no cut-off
  ref[1].eq.HPFreq = 0.2f;  // counted: 0.6
  ref[4].eq.highGain = 0.5f, user[4].eq.highGain = 0.5f;  // counted: 1
  ref[2].eq.lowGain = user[2].eq.lowGain;                 // counted: 1
  struct P {
    int song;
    float expected;
  };
  // An expected value of -1 means that no fixed number is given; song 6 is compared with the mean
  // of its effects further down.
  for (P p : {P{5, 100.0f}, P{6, -1}}) {
    SCOPED_TRACE(p.song);
    stems.song = p.song;
    Mix r = ref;
    s.Init(5, 60, user, r);
    s.CalculateAccuracy();
    EXPECT_NEAR(s.overallVolAccuracy, 100.0f, 1e-3);
    // Scoring leaves its inputs as they were: a second calculation gives the same result.
    EXPECT_EQ(s.refAnswers[0].volume, r[0].volume);
    // The first result is kept for an exact comparison. If scoring converted the volumes in place,
    // the second run would convert them again and could drift.
    const float first = s.accuracy;
    s.CalculateAccuracy();
    EXPECT_EQ(s.accuracy, first);
    EXPECT_NEAR(s.overallVolAccuracy, 100.0f, 1e-3);
    // Channels that do not count show a score of 0, yet they are left out of the divisor: the EQ
    // percentage is 2.6 / 3, about 86.67, and not 2.6 / 5.
    EXPECT_EQ(s.eqAccuracies[0], 0.0f);
    EXPECT_EQ(s.eqAccuracies[3], 0.0f);
    EXPECT_NEAR(s.overallEQAccuracy, (0.6f + 1.0f + 1.0f) / 3 * 100, 1e-3);
    if (p.expected >= 0) {
      EXPECT_NEAR(s.accuracy, p.expected, 1e-3) << "only volume counts for song 5";
    }
    if (p.song == 6) {
      // For song 6 all five effects are unlocked and weigh the same, so the EQ loss pulls the
      // round accuracy down, whereas song 5 stays at 100 with the same mix.
      EXPECT_NEAR(s.accuracy,
                  (s.overallVolAccuracy + s.overallPanAccuracy + s.overallReverbAccuracy + s.overallDelayAccuracy +
                   s.overallEQAccuracy) / 5,
                  1e-3);
    }
  }
}

// An effect above the mark pays 10 Quavels and 1 second for each of its tiers. Reverb at tier 2
// and EQ at tier 3 give 20 + 30 = 50 Quavels and 5 seconds. An effect at tier 0 pays nothing even
// at 100 percent, as delay shows in the second row.
TEST_F(ScoringTest, EffectBonusPaysEffectsStrictlyAboveThePassMark) {
  struct B {
    const char* name;
    std::array<int, 5> tiers;
    float reverb, delay, pan, eq;
    float mark;
    std::string lines;
    int quavels, seconds;
  };
  const std::vector<B> cases = {
      {"reverb tier 2 at 90, delay tier 1 at 60, mark 70", {1, 0, 0, 2, 1}, 90, 60, 0, 0, 70,
       "Reverb Bonus: 20 Quavels\nNo Delay Bonus\nNo Pan Bonus\nNo EQ Bonus\n", 20, 2},
      {"reverb 2 and EQ 3 above, pan 1 below", {1, 1, 3, 2, 0}, 90, 100, 40, 95, 70,
       "Reverb Bonus: 20 Quavels\nNo Delay Bonus\nNo Pan Bonus\nEQ Bonus: 30 Quavels\n", 50, 5},
      {"equal to the mark earns nothing", {1, 4, 0, 0, 0}, 0, 0, 70, 0, 70,
       "No Reverb Bonus\nNo Delay Bonus\nNo Pan Bonus\nNo EQ Bonus\n", 0, 0},
      {"tier 4 everywhere, all perfect", {1, 4, 4, 4, 4}, 100, 100, 100, 100, 50,
       "Reverb Bonus: 40 Quavels\nDelay Bonus: 40 Quavels\nPan Bonus: 40 Quavels\nEQ Bonus: 40 Quavels\n", 160, 16},
  };
  for (const B& b : cases) {
    SCOPED_TRACE(b.name);
    Upgrades::SetTiers(b.tiers[0], b.tiers[1], b.tiers[2], b.tiers[3], b.tiers[4]);
    // The percentages are written straight into the scorer, so the bonus is tested without any
    // mix. Mind the order: these fields run reverb, delay, pan, EQ, while the tiers run volume,
    // pan, EQ, reverb, delay.
    scorer->overallReverbAccuracy = b.reverb;
    scorer->overallDelayAccuracy = b.delay;
    scorer->overallPanAccuracy = b.pan;
    scorer->overallEQAccuracy = b.eq;
    AnswersManager::Bonus got = scorer->EffectBonus(b.mark);
    EXPECT_EQ(got.lines, b.lines);
    EXPECT_EQ(got.quavels, b.quavels);
    EXPECT_EQ(got.tierSeconds, b.seconds);
  }
}

TEST_F(ScoringTest, OverlayTextsRoundHalfToEven) {
  struct T {
    float accuracy;
    const char* text;
  };
  // The two halves go to their even neighbours, 84.5 down to 84 and 85.5 up to 86. NaN has to show
  // as "0%" so that no broken number reaches the screen.
  for (T t : {T{84.5f, "84%"}, T{85.5f, "86%"}, T{100.0f, "100%"}, T{0.0f, "0%"}, T{NAN, "0%"}})
    EXPECT_EQ(AnswersOverlayManager::AccuracyText(t.accuracy), t.text);
  struct P {
    float pan;
    const char* text;
  };
  // The sign picks the letter and the size becomes a whole percentage, so -0.25 reads "L 25". The
  // centre has no letter.
  for (P p : {P{-0.5f, "L 50"}, P{0.2f, "R 20"}, P{0.0f, "0"}, P{1.0f, "R 100"}, P{-0.25f, "L 25"}, P{0.3f, "R 30"}, P{-0.7f, "L 70"}})
    EXPECT_EQ(AnswersOverlayManager::PanText(p.pan), p.text);
}

// The row's whole percentage is held against the mark's fraction times 100 in floating point. A
// row equal to its mark therefore passes at 70, where 0.7f * 100 does not exceed 70, but fails at
// 15, 30 and 60, where the product lands slightly above.
TEST_F(ScoringTest, RowChecksCompareWithTheMarkAsASinglePrecisionFraction) {
  struct R {
    float rowAccuracy;  // already rounded for pan and EQ rows
    int mark;
    bool correct;
  };
  const std::vector<R> cases = {
      {88, 88, true},   // a pan score of 0.875 rounds to 88
      {62, 63, false},  // 0.625 rounds to 62, half to even
      {70, 70, true},   // equal is correct
      {15, 15, false},  // 0.15f * 100 lies just above 15
      {30, 30, false},
      {60, 60, false},
      {61, 60, true},
  };
  for (const R& r : cases) {
    SCOPED_TRACE(r.mark);
    // The division is done in single precision on purpose: a double fraction would round
    // differently and change the results at equality.
    EXPECT_EQ(AnswersOverlayManager::RowCorrect(r.rowAccuracy, static_cast<float>(r.mark) / 100.0f), r.correct);
  }
  // 0.875 and 0.625 are exact in binary, so 87.5 and 62.5 are true ties, and the default rounding
  // mode sends each to its even neighbour.
  EXPECT_EQ(std::nearbyint(0.875f * 100.0f), 88.0f);
  EXPECT_EQ(std::nearbyint(0.625f * 100.0f), 62.0f);
}

}  // namespace

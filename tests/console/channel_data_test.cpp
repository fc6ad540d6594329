/*
 * Checks the random settings drawn for a mixer channel, the EQ defaults behind them, and the store
 * that keeps knob positions per channel. The draw tests seed the generator, draw many channels for
 * a set of tiers and compare the values seen with those allowed. What counts as neutral for the EQ
 * depends on the global game type, which therefore has to be set before a channel is constructed.
 * The knob tests write and read the store by channel number and text key, then let engine frames
 * carry a slider's value into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/channel_data.h"
#include "console/knob_status.h"
#include "frame/state.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/record.h"
#include "platform/ui.h"

using plat::LogCapture;

namespace {

// The fixed seed makes every run draw the same sequence, so a failure repeats. The game type is
// global, so it is reset on both sides of a test and a mode set in one cannot reach the next.
class ChannelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentGame::resetForTests();
    ChannelData::SeedRandom(12345);
  }
  void TearDown() override { CurrentGame::resetForTests(); }
};

// Values of one field over many draws, rounded to hundredths so float tenths compare.
std::set<int> drawn(const EffectTierSet& tiers, const std::function<float(const ChannelData&)>& field) {
  // The largest set expected below is pan tier 4 with 21 values, so 600 draws give about 28 for
  // each value on average. A much smaller count could leave an allowed value undrawn and fail the
  // comparison.
  std::set<int> seen;
  for (int i = 0; i < 600; ++i) {
    ChannelData c;
    c.SetRandomly(tiers);
    seen.insert(static_cast<int>(std::lround(field(c) * 100)));
  }
  return seen;
}

// Expected values go through the same rounding as the drawn ones, so -0.75 becomes -75 on both
// sides. Being a set, the result ignores the order of the list.
std::set<int> hundredths(std::vector<float> values) {
  std::set<int> s;
  for (float v : values) s.insert(static_cast<int>(std::lround(v * 100)));
  return s;
}

// Each tier gives exactly these values, every one of them reachable.
TEST_F(ChannelDataTest, ReferenceDrawGivesTheValuesOfEachTier) {
  auto volume = [](const ChannelData& c) { return c.volume; };
  auto pan = [](const ChannelData& c) { return c.pan; };
  // Reverb and delay are cast so that every getter fits the one float-returning type that drawn()
  // takes.
  auto vrb = [](const ChannelData& c) { return static_cast<float>(c.vrb); };
  auto delay = [](const ChannelData& c) { return static_cast<float>(c.delay); };
  auto lp = [](const ChannelData& c) { return c.eq.LPFreq; };
  auto low = [](const ChannelData& c) { return c.eq.lowGain; };
  auto high = [](const ChannelData& c) { return c.eq.highGain; };
  std::vector<float> tenths;
  for (int i = 0; i <= 10; ++i) tenths.push_back(i / 10.0f);
  // The first entry, 0, is dropped: a drawn volume runs from 0.1 to 1.0 and is never silent.
  std::vector<float> volumeTenths(tenths.begin() + 1, tenths.end());
  std::vector<float> panTenths;
  for (int i = -10; i <= 10; ++i) panTenths.push_back(i / 10.0f);

  // At most one of reverb, delay and EQ has a tier above 0 in each case, so the rule that only one
  // of them may move does not get in the way. Tiers past the end differ by effect: pan 5 falls
  // back to the centre, while reverb 9 still draws from 0 to 4.
  struct Case {
    const char* what;
    EffectTierSet tiers;  // volume, pan, reverb, delay, eq
    std::function<float(const ChannelData&)> field;
    std::vector<float> allowed;
  } cases[] = {
      {"volume tier 0", {0, 0, 0, 0, 0}, volume, {0.5f}},
      {"volume tier 1", {1, 0, 0, 0, 0}, volume, volumeTenths},
      {"pan tier 0", {1, 0, 0, 0, 0}, pan, {0.0f}},
      {"pan tier 1", {1, 1, 0, 0, 0}, pan, {-1, 0, 1}},
      {"pan tier 2", {1, 2, 0, 0, 0}, pan, {-1, -0.5f, 0, 0.5f, 1}},
      {"pan tier 3", {1, 3, 0, 0, 0}, pan, {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f, 1}},
      {"pan tier 4", {1, 4, 0, 0, 0}, pan, panTenths},
      {"pan tier 5 is not offered", {1, 5, 0, 0, 0}, pan, {0.0f}},
      {"reverb tier 2", {1, 0, 2, 0, 0}, vrb, {0, 1, 2}},
      {"reverb tier 9 stays in the table", {1, 0, 9, 0, 0}, vrb, {0, 1, 2, 3, 4}},
      {"delay tier 4", {1, 0, 0, 4, 0}, delay, {0, 1, 2, 3, 4}},
      {"delay tier 1", {1, 0, 0, 1, 0}, delay, {0, 1}},
      {"eq tier 1 moves LP", {1, 0, 0, 0, 1}, lp, tenths},
      {"eq tier 1 keeps the gains", {1, 0, 0, 0, 1}, low, {0.5f}},
      {"eq tier 2 moves low", {1, 0, 0, 0, 2}, low, tenths},
      {"eq tier 3 keeps high", {1, 0, 0, 0, 3}, high, {0.5f}},
      {"eq tier 4 moves high", {1, 0, 0, 0, 4}, high, tenths},
  };
  // Comparing whole sets fails both ways, on a value the tier does not allow and on an allowed
  // value that never came up.
  for (const auto& c : cases) EXPECT_EQ(drawn(c.tiers, c.field), hundredths(c.allowed)) << c.what;
}

TEST_F(ChannelDataTest, AtMostOneOfReverbDelayAndEqLeavesItsNeutralValue) {
  // Taken from ResetValues() at run time rather than written out, since the neutral gains follow
  // the current game type.
  const EQData neutral = [] {
    EQData e;
    e.ResetValues();
    return e;
  }();
  // Indexed by how many effects moved, which could be 0 to 3. The ASSERT below stops the test
  // before a count of 2 or 3 is recorded.
  int changedCounts[4] = {0, 0, 0, 0};
  for (int i = 0; i < 600; ++i) {
    ChannelData c;
    c.SetRandomly({1, 4, 4, 4, 4});
    // The whole EQ counts as one effect, however many of its five values moved.
    bool eqMoved = c.eq.LPFreq != neutral.LPFreq || c.eq.HPFreq != neutral.HPFreq ||
                   c.eq.lowGain != neutral.lowGain || c.eq.midGain != neutral.midGain ||
                   c.eq.highGain != neutral.highGain;
    int changed = (c.vrb != 0) + (c.delay != 0) + eqMoved;
    ASSERT_LE(changed, 1);
    ++changedCounts[changed];
    EXPECT_EQ(c.reverbWetness, 0.0f);
  }
  EXPECT_GT(changedCounts[1], 400);  // the neutral value itself is only sometimes drawn
}

TEST_F(ChannelDataTest, ProMixDrawKeepsGainsAtOne) {
  // Must come before the channels are constructed, as EQData picks its gains from the game type.
  // EQ tier 1 moves only the LP value, so the gains stay at this mode's neutral 1.0 instead of
  // 0.5.
  CurrentGame::gameType = "ProMixMode";
  for (int i = 0; i < 200; ++i) {
    ChannelData c;
    c.SetRandomly({1, 0, 0, 0, 1});
    EXPECT_EQ(c.eq.lowGain, 1.0f);
    EXPECT_EQ(c.eq.midGain, 1.0f);
    EXPECT_EQ(c.eq.highGain, 1.0f);
  }
}

TEST_F(ChannelDataTest, EqDefaultsFollowTheGameType) {
  // Construction and reset are listed apart because they can disagree: in FreeMixMode a new EQData
  // starts with gains of 1.0, but a reset sets them to 0.5.
  struct Case {
    const char* type;
    float constructed;
    float reset;
    bool logged;
  } cases[] = {
      {"Horizontal", 0.5f, 0.5f, true},
      {"training module", 0.5f, 0.5f, true},
      {"ProMixMode", 1.0f, 1.0f, false},
      {"FreeMixMode", 1.0f, 0.5f, false},
  };
  for (const auto& c : cases) {
    CurrentGame::gameType = c.type;
    LogCapture log;
    EQData e;
    EXPECT_EQ(e.midGain, c.constructed) << c.type;
    // Checked before ResetValues() is called, so the message can only come from construction.
    EXPECT_EQ(log.contains("--[EQ]Default EQ Values--"), c.logged) << c.type;
    // Both are moved off their defaults first, otherwise the checks after the reset would pass
    // even if it did nothing.
    e.LPFreq = 0.3f;
    e.HPFreq = 0.4f;
    e.ResetValues();
    EXPECT_EQ(e.LPFreq, 1.0f);
    EXPECT_EQ(e.HPFreq, 0.0f);
    EXPECT_EQ(e.highGain, c.reset) << c.type;
  }
}

TEST_F(ChannelDataTest, VolumeLogConvertsBothWays) {
  ChannelData c;
  // The conversion is 20 * log10(volume), so -20 means that a new channel has a volume of 0.1.
  // Back the other way, -40 gives 10^(-40/20) = 0.01, and a volume of 0 gives minus infinity
  // rather than a clamped floor.
  EXPECT_FLOAT_EQ(c.VolumeLog(), -20.0f);
  c.volume = 0.5f;
  EXPECT_NEAR(c.VolumeLog(), -6.0206f, 1e-4);
  c.SetVolumeLog(-40.0f);
  EXPECT_FLOAT_EQ(c.volume, 0.01f);
  c.volume = 0.0f;
  EXPECT_TRUE(std::isinf(c.VolumeLog()) && c.VolumeLog() < 0);
}

TEST_F(ChannelDataTest, RecordSerialisesByFieldName) {
  ChannelData c;
  c.volume = 0.7f;
  c.vrb = 3;
  c.eq.HPFreq = 0.2f;
  auto j = plat::record::toJson(c);
  EXPECT_FLOAT_EQ(j["volume"].get<float>(), 0.7f);
  EXPECT_EQ(j["vrb"].get<int>(), 3);
  EXPECT_FLOAT_EQ(j["eq"]["HPFreq"].get<float>(), 0.2f);
  // Never assigned in this test, so it shows that fields left at their defaults are written too.
  EXPECT_FLOAT_EQ(j["eq"]["LPFreq"].get<float>(), 1.0f);
}

class KnobStatusTest : public ::testing::Test {
 protected:
  // The engine is reset before the store is created, so no object from an earlier test is left.
  // The raw pointer is valid only while its game object lives.
  void SetUp() override {
    plat::Engine::reset();
    store = &plat::GameObject::create("KnobStatus")->addComponent<KnobStatus>();
  }
  void TearDown() override { plat::Engine::reset(); }
  KnobStatus* store = nullptr;
};

TEST_F(KnobStatusTest, EveryKeyHasItsOwnPositionAndDefault) {
  // The two drag columns differ for lp and hp: setting their flag stores it, yet reading it back
  // answers false and logs an unknown name. The volume and gain keys have no drag flag in either
  // direction.
  struct Case {
    const char* key;
    float initial;
    bool dragStored;
    bool dragAnswered;
  } cases[] = {
      {"volume", 0.5f, false, false}, {"reverb", 0.0f, true, true}, {"delay", 0.0f, true, true},
      {"pan", 0.5f, true, true},      {"lp", 1.0f, true, false},    {"hp", 0.0f, true, false},
      {"low", 0.5f, false, false},    {"mid", 0.5f, false, false},  {"high", 0.5f, false, false},
  };
  EXPECT_EQ(KnobStatus::instance.get(), store);
  for (int ch = 0; ch < KnobStatus::kChannels; ++ch) EXPECT_EQ(store->knobValues[ch].channelInd, ch);
  for (const auto& c : cases) EXPECT_EQ(store->GetKnobVal(2, c.key), c.initial) << c.key;

  // Distinct values per key and channel, so a key wired to another field shows.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Channel 1 gets 0.05 for the first key up to 0.45 for the ninth, none of them equal to that
    // key's default. Channel 3 gets 0.9 throughout, so a write that reached the wrong channel
    // would show as well.
    store->SetKnobVal(1, cases[i].key, 0.05f * static_cast<float>(i + 1));
    store->SetKnobVal(3, cases[i].key, 0.9f);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FLOAT_EQ(store->GetKnobVal(1, cases[i].key), 0.05f * static_cast<float>(i + 1)) << cases[i].key;
  EXPECT_EQ(store->GetKnobVal(0, "pan"), 0.5f);

  for (const auto& c : cases) {
    store->SetKnobBool(4, c.key, true);
    const ChannelKnobs& k = store->knobValues[4];
    bool stored = (std::string(c.key) == "reverb" && k.reverbDrag) || (std::string(c.key) == "delay" && k.delayDrag) ||
                  (std::string(c.key) == "pan" && k.panDrag) || (std::string(c.key) == "lp" && k.lpDrag) ||
                  (std::string(c.key) == "hp" && k.hpDrag);
    EXPECT_EQ(stored, c.dragStored) << c.key;
    // Opened after SetKnobBool, so only what the read logs is counted.
    LogCapture log;
    EXPECT_EQ(store->GetKnobBool(4, c.key), c.dragAnswered) << c.key;
    EXPECT_EQ(log.contains("unknown effect name: " + std::string(c.key)), !c.dragAnswered) << c.key;
  }

  store->Init();
  for (const auto& c : cases) EXPECT_EQ(store->GetKnobVal(1, c.key), c.initial) << c.key;
  EXPECT_FALSE(store->GetKnobBool(4, "pan"));
}

TEST_F(KnobStatusTest, UnknownKeysAndChannelsAreRefused) {
  LogCapture log;
  // Keys are case-sensitive. An unknown key changes nothing when written and reads as -1, which
  // lies outside the 0 to 1 range of the defaults.
  store->SetKnobVal(0, "Volume", 0.9f);
  EXPECT_EQ(store->GetKnobVal(0, "volume"), 0.5f);
  EXPECT_EQ(store->GetKnobVal(0, "Volume"), -1.0f);
  EXPECT_TRUE(log.contains("unknown effect name: Volume"));
  // Valid channels are 0 to 4, so -1 and 5 are the nearest numbers on either side.
  for (int ch : {-1, 5, 99}) {
    store->SetKnobVal(ch, "volume", 0.9f);
    store->SetKnobBool(ch, "pan", true);
    EXPECT_EQ(store->GetKnobVal(ch, "volume"), -1.0f);
    EXPECT_FALSE(store->GetKnobBool(ch, "pan"));
    EXPECT_TRUE(log.contains("KnobStatus: no channel " + std::to_string(ch), plat::LogLevel::Error));
  }
}

TEST_F(KnobStatusTest, SliderListenerCopiesItsSliderEveryFrame) {
  auto* fader = plat::GameObject::create("Fader");
  auto& slider = fader->addComponent<plat::Slider>();
  fader->addComponent<SliderStatusListener>().Init(2, "volume");
  slider.setValue(0.8f);
  // The listener copies during the engine's step, so the store is checked only after a frame has
  // run.
  plat::Engine::instance().step(1.0 / 60);
  EXPECT_FLOAT_EQ(store->GetKnobVal(2, "volume"), 0.8f);
  // A reset store is written again on the next frame though the slider did not move.
  store->Init();
  plat::Engine::instance().step(1.0 / 60);
  EXPECT_FLOAT_EQ(store->GetKnobVal(2, "volume"), 0.8f);
  EXPECT_EQ(store->GetKnobVal(1, "volume"), 0.5f);

  // Without a store the listener does nothing.
  plat::GameObject::destroy(store->gameObject().root());
  plat::Engine::instance().step(1.0 / 60);
  // The first step after the destroy comes before this check, and the second then runs the
  // listener with the instance known to be null. The fixture's store pointer must not be used from
  // here on.
  EXPECT_EQ(KnobStatus::instance.get(), nullptr);
  plat::Engine::instance().step(1.0 / 60);
}

}  // namespace

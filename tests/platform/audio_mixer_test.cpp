/*
 * Checks the mixer by rendering an AudioEngine offline and measuring the samples that come out, so
 * the results do not depend on a device or on timing. The layout tests build a small mixer and
 * look at names, ranges, stored values and logged errors. The signal tests route a sine, noise,
 * chirp or click through a group of the console layout, set parameters by name and compare level,
 * spectrum or exact samples. Parameters set before the first render hold from its first frame,
 * while those set between renders glide or cross-fade, so the order of setFloat and render decides
 * what a test measures.
 */
#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/audio/dsp.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace plat;
using namespace audio_test;

namespace {
// A small layout of its own: two buses and a few parameters with made-up names.
plat::MixerLayout busLayout() {
  plat::MixerLayout l;
  l.master = "Main";
  // The master takes index 0 in the mixer, so these two become groups 1 and 2.
  l.groups = {"Drums bus", "Vocal bus"};
  l.parameters = {{"drums.level", "Drums bus", MixerControl::Level},
                  {"drums.cut", "Drums bus", MixerControl::LowPass},
                  {"vocal.level", "Vocal bus", MixerControl::Level},
                  {"vocal.trim", "Vocal bus", MixerControl::Trim},
                  {"vocal.echo", "Vocal bus", MixerControl::DelayWet}};
  return l;
}
}  // namespace

TEST(AudioMixerLayout, GroupsAndParametersAreTheLayoutsOwn) {
  AudioEngine engine;
  AudioMixer mixer(engine, busLayout());
  ASSERT_EQ(mixer.groups().size(), 3u);
  EXPECT_EQ(mixer.masterGroup()->name(), "Main");
  // The search matches part of a name and returns the groups in layout order; "Main" has no "bus"
  // in it and stays out.
  const auto buses = mixer.findMatchingGroups("bus");
  ASSERT_EQ(buses.size(), 2u);
  EXPECT_EQ(buses[0]->name(), "Drums bus");
  EXPECT_EQ(buses[0]->index(), 1);
  EXPECT_EQ(buses[1]->name(), "Vocal bus");
  EXPECT_EQ(buses[1]->index(), 2);

  ASSERT_EQ(mixer.parameters().size(), 5u);
  const MixerParameter* cut = mixer.parameter("drums.cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->group, 1);
  EXPECT_EQ(cut->control, MixerControl::LowPass);
  EXPECT_STREQ(cut->info.unit, "Hz");
  EXPECT_EQ(cut->info.neutral, 22000.0f);
  EXPECT_EQ(mixer.parameter("UserVol 1"), nullptr);  // no layout is built in
  for (const auto& p : mixer.parameters()) {
    // A value that no control has as its neutral, so a getFloat that returned true without writing
    // v would fail the next check.
    float v = 12345.0f;
    ASSERT_TRUE(mixer.getFloat(p.name, v)) << p.name;
    EXPECT_EQ(v, p.info.neutral) << p.name;
    EXPECT_EQ(p.info.neutral, mixerControlInfo(p.control).neutral);
  }
}

TEST(AudioMixerLayout, EveryControlDescribesItsRangeUnitAndNeutralValue) {
  struct Case {
    MixerControl control;
    const char* unit;
    float min, max, neutral;
  } cases[] = {
      {MixerControl::Level, "dB", -std::numeric_limits<float>::infinity(), 24.0f, 0.0f},
      {MixerControl::Trim, "dB", -std::numeric_limits<float>::infinity(), 24.0f, 0.0f},
      {MixerControl::HighPass, "Hz", 0.0f, 22560.0f, 0.0f},
      {MixerControl::LowPass, "Hz", 10.0f, 24000.0f, 22000.0f},
      {MixerControl::LowShelf, "x", 0.25f, 4.0f, 1.0f},
      {MixerControl::Peak, "x", 0.25f, 4.0f, 1.0f},
      {MixerControl::HighShelf, "x", 0.25f, 4.0f, 1.0f},
      {MixerControl::DelayTime, "ms", 0.0f, 4000.0f, 0.0f},
      {MixerControl::DelayWet, "", 0.0f, 1.0f, 0.0f},
  };
  // A control added to the enum without a row here stops the test, so the table has to grow with
  // it.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kMixerControlCount));
  for (const auto& c : cases) {
    const auto& info = mixerControlInfo(c.control);
    // The enum class has no stream output of its own; its number tells which row failed.
    const int k = static_cast<int>(c.control);
    EXPECT_STREQ(info.unit, c.unit) << k;
    // Exact comparison also works for the two level controls, since minus infinity equals itself.
    EXPECT_EQ(info.minValue, c.min) << k;
    EXPECT_EQ(info.maxValue, c.max) << k;
    EXPECT_EQ(info.neutral, c.neutral) << k;
    EXPECT_GE(info.neutral, info.minValue) << k;
    EXPECT_LE(info.neutral, info.maxValue) << k;
  }
}

TEST(AudioMixerLayout, LayoutErrorsAreLoggedAndLeftOut) {
  plat::MixerLayout l = busLayout();
  l.groups.push_back("Drums bus");  // repeated
  l.groups.push_back("");
  // Group and control would be a free pair here; the repeated name alone rules the entry out.
  l.parameters.push_back({"drums.level", "Vocal bus", MixerControl::Peak});  // name twice
  l.parameters.push_back({"ghost", "Nowhere", MixerControl::Level});         // unknown group
  l.parameters.push_back({"main.level", "Main", MixerControl::Level});       // the master
  // The reverse case: a new name, but the Drums bus already has a parameter for its Level.
  l.parameters.push_back({"drums.level2", "Drums bus", MixerControl::Level});  // control twice
  l.parameters.push_back({"", "Drums bus", MixerControl::Peak});
  // Has to exist before the mixer, because the layout errors are logged while the mixer is
  // constructed.
  LogCapture log;
  AudioEngine engine;
  AudioMixer mixer(engine, l);
  EXPECT_EQ(mixer.groups().size(), 3u);
  EXPECT_EQ(mixer.parameters().size(), 5u);
  // One message for each rejected entry: two groups and five parameters.
  EXPECT_EQ(log.count("left out"), 7u);
  for (const char* gone : {"ghost", "main.level", "drums.level2"}) EXPECT_EQ(mixer.parameter(gone), nullptr);
  // The first "drums.level" stays and still drives the drums level.
  ASSERT_NE(mixer.parameter("drums.level"), nullptr);
  EXPECT_EQ(mixer.parameter("drums.level")->control, MixerControl::Level);
  EXPECT_EQ(mixer.parameter("drums.level")->group, 1);
}

TEST(AudioMixerLayout, ValuesReadBackExactlyAndBadNamesOrNaNFail) {
  AudioEngine engine;
  AudioMixer mixer(engine, busLayout());
  // Every value goes to every parameter whatever its range, so 99999 reaches a wet that ends at 1
  // and -5 a low-pass that starts at 10 Hz. The mixer must hand back what was written, not a
  // clamped value.
  const float values[] = {-std::numeric_limits<float>::infinity(), -80.0f, -6.0206f, 0.0f,
                          0.3333333f, 2.5f, 22000.0f, 99999.0f, -5.0f};
  for (const auto& p : mixer.parameters())
    for (float v : values) {
      ASSERT_TRUE(mixer.setFloat(p.name, v)) << p.name;
      float got = 12345.0f;
      ASSERT_TRUE(mixer.getFloat(p.name, got)) << p.name;
      EXPECT_EQ(got, v) << p.name;  // exact, -inf and out-of-range values included
    }
  // A prefix, a group's name, an empty name, a trailing space and a change of case: parameter
  // names match only as a whole and exactly.
  for (const char* bad : {"drums", "Drums bus", "", "drums.level ", "DRUMS.LEVEL"}) {
    LogCapture log;
    float v = 7.0f;
    EXPECT_FALSE(mixer.setFloat(bad, 1.0f)) << bad;
    EXPECT_FALSE(mixer.getFloat(bad, v)) << bad;
    // A failed getFloat leaves the caller's variable as it was.
    EXPECT_EQ(v, 7.0f);
    // One message from setFloat and one from getFloat.
    EXPECT_EQ(log.count("no exposed parameter"), 2u) << bad;
  }
  ASSERT_TRUE(mixer.setFloat("drums.cut", 500.0f));
  LogCapture log;
  // NaN is the one value that is refused; the 500 Hz written before it must survive.
  EXPECT_FALSE(mixer.setFloat("drums.cut", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(log.contains("NaN", LogLevel::Error));
  float v = 0;
  mixer.getFloat("drums.cut", v);
  EXPECT_EQ(v, 500.0f);
}

TEST(AudioMixerLayout, EachParameterDrivesItsOwnGroup) {
  AudioEngine engine;
  AudioMixer mixer(engine, busLayout());
  AudioSource drums(engine), vocal(engine);
  // The number indexes mixer.groups(), where 0 is the master, 1 the drums and 2 the vocal.
  for (auto [src, bus] : {std::pair{&drums, 1}, std::pair{&vocal, 2}}) {
    src->setClip(sineClip(440, 0.25f));
    src->setLoop(true);
    src->setOutput(mixer.groups()[bus]);
    src->play();
  }
  // With the drums at minus infinity, only the vocal is left in the output, so a parameter driving
  // the wrong group would show in the level.
  ASSERT_TRUE(mixer.setFloat("drums.level", -std::numeric_limits<float>::infinity()));
  ASSERT_TRUE(mixer.setFloat("vocal.level", -6.0f));
  ASSERT_TRUE(mixer.setFloat("vocal.trim", -6.0f));
  const auto out = engine.render(kFs / 2);
  // Level and trim of one group add up in decibels: -6 and -6 give -12. A sine of amplitude 0.25
  // has an rms of 0.25 / sqrt(2), which is the 0 dB reference.
  EXPECT_NEAR(db(rms(out, 0) / (0.25 / std::sqrt(2.0))), -12.0, 0.05);
}

// One source with a looping clip, routed to a group of a mixer; renders and measures.
class MixerSignal : public ::testing::Test {
 protected:
  // Declared first because mixer and src are constructed with it; it is also destroyed last, after
  // both of them.
  AudioEngine engine;
  AudioMixer mixer{engine, consoleLayout()};
  AudioSource src{engine};

  void route(const std::string& group, std::shared_ptr<AudioClip> clip) {
    src.setClip(std::move(clip));
    src.setLoop(true);
    src.setOutput(mixer.findMatchingGroups(group).front());
    src.play();
  }
  // Output gain in dB for a sine at hz after the chain has settled (quiet enough that
  // +12 dB stays below full scale, where the output limiter would step in).
  double sineGainDb(int hz, const std::string& group = "User 1") {
    route(group, sineClip(hz, 0.2f));
    // A quarter of a second is thrown away so that the filters' start-up does not count in the
    // measurement.
    engine.render(kFs / 4);
    // Half a second holds exactly hz half-cycles of the sine, for instance 5 whole cycles at 10
    // Hz, so the rms has no error from a cut-off period.
    const auto out = engine.render(kFs / 2);
    return db(rms(out, 0) / (0.2 / std::sqrt(2.0)));
  }
};

TEST_F(MixerSignal, NeutralChainPassesTheSignalUnchanged) {
  uint32_t seed = 1;
  auto noise = makeClip("noise", 30000, [&](std::int64_t, int) {
    // A fixed seed makes the noise the same on every run. The top 24 bits divided by 2^24 give
    // values from -0.5 up to just below 0.5.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) / double(1 << 24) - 0.5);
  });
  AudioEngine direct;
  AudioSource ref(direct);
  ref.setClip(noise);
  ref.setLoop(true);
  ref.play();
  route("User 2", noise);
  // 40000 frames run past the end of the 30000-frame clip, so the loop point is compared too.
  const auto a = engine.render(40000);
  const auto b = direct.render(40000);
  ASSERT_EQ(a.size(), b.size());
  // Equality is exact: a neutral chain must not even round the samples differently from a source
  // that has no mixer.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

namespace {
// Renders a clip through group `group` of a fresh engine whose mixer has `settings`
// written with the given mix word in front of each parameter word.
std::vector<float> renderThrough(const std::string& mix, const std::string& group,
                                 const std::vector<std::pair<std::string, float>>& settings,
                                 std::shared_ptr<AudioClip> clip, int frames, bool rewrite = true) {
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  // The mix word and the parameter word join into the full name: "User" and "Vol 4" give "UserVol
  // 4".
  for (const auto& [word, v] : settings) EXPECT_TRUE(m.setFloat(mix + word, v));
  AudioSource s(e);
  s.setClip(std::move(clip));
  s.setLoop(true);
  s.setOutput(m.findMatchingGroups(group).front());
  s.play();
  std::vector<float> out;
  // Write the same values again between blocks: nothing may change.
  for (int done = 0; done < frames; done += 480) {
    auto part = e.render(480);
    out.insert(out.end(), part.begin(), part.end());
    if (rewrite)
      for (const auto& [word, v] : settings) m.setFloat(mix + word, v);
  }
  return out;
}
}  // namespace

TEST(AudioMixerChains, EqualUserAndReferenceSettingsSoundIdentical) {
  const std::vector<std::pair<std::string, float>> settings = {
      {"Vol 4", -7.5f},    {"LP 4", 3000.0f},    {"HP 4", 150.0f},    {"LowGain 4", 1.7f},
      {"MidGain 4", 0.6f}, {"HighGain 4", 2.2f}, {"Delay 4", 125.0f}, {"DelayWet 4", 0.5f}};
  auto clip = makeClip("chirp", kFs, [](std::int64_t i, int c) {
    const double t = double(i) / kFs;
    // The phase (50 + 4000 t) t sweeps the pitch from 50 Hz to 8050 Hz in one second, across both
    // cutoffs and the gain bands. Adding c shifts the channels against each other, so swapped
    // channels would not compare equal.
    return static_cast<float>(0.4 * std::sin(2 * kPi * (50 + 4000 * t) * t + c));
  });
  const auto user = renderThrough("User", "User 4", settings, clip, 2 * kFs);
  const auto ref = renderThrough("Reference", "Reference 4", settings, clip, 2 * kFs);
  ASSERT_EQ(user.size(), ref.size());
  double energy = 0;
  for (std::size_t i = 0; i < user.size(); ++i) {
    ASSERT_EQ(user[i], ref[i]) << i;
    energy += double(user[i]) * user[i];
  }
  // Guards against two silent renders, which would be equal as well.
  EXPECT_GT(energy, 100.0);

  // Writing the same values again every frame changed nothing.
  EXPECT_EQ(user, renderThrough("User", "User 4", settings, clip, 2 * kFs, false));

  // And one differing setting is heard.
  auto changed = settings;
  // Entry 2 is "HP 4"; moving the high-pass from 150 to 160 Hz must already make a difference.
  changed[2].second = 160.0f;
  const auto ref2 = renderThrough("Reference", "Reference 4", changed, clip, 2 * kFs);
  EXPECT_NE(user, ref2);
}

TEST_F(MixerSignal, LevelsInDecibels) {
  struct Case {
    float dbValue;
    double expectDb;  // NaN: silence
  } cases[] = {{0.0f, 0.0}, {-6.0206f, -6.0206}, {-60.0f, -60.0}, {-80.0f, -80.0},
               {-std::numeric_limits<float>::infinity(), std::nan("")}};
  for (const auto& c : cases) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    ASSERT_TRUE(m.setFloat("UserVol 3", c.dbValue));
    AudioSource s(e);
    s.setClip(sineClip(440));
    s.setLoop(true);
    s.setOutput(m.findMatchingGroups("User 3").front());
    s.play();
    // Measured from the very first frame. A level that started at 0 dB and glided down would swamp
    // the -80 dB case, so a value set before the first render has to apply at once.
    const auto out = e.render(kFs / 2);
    const double r = rms(out, 1) / (0.5 / std::sqrt(2.0));
    if (std::isnan(c.expectDb)) {
      // Minus infinity must give exact zeros, not merely a very small signal.
      for (float x : out) ASSERT_EQ(x, 0.0f);
    } else {
      // The logarithm needs a positive ratio, and this also shows that -80 dB is still a level and
      // not silence.
      ASSERT_GT(r, 0.0) << c.dbValue;
      EXPECT_NEAR(db(r), c.expectDb, 0.05) << c.dbValue;
    }
  }
}

TEST_F(MixerSignal, ReferenceLevelStacksOnTheReferenceVolume) {
  // Two separate parameters act on the same group, and their decibels add: -6 and -14 give -20, a
  // tenth of the amplitude.
  ASSERT_TRUE(mixer.setFloat("ReferenceVol 2", -6.0f));
  ASSERT_TRUE(mixer.setFloat("Reference 2", -14.0f));
  route("Reference 2", sineClip(300));
  const auto out = engine.render(kFs / 2);
  EXPECT_NEAR(db(rms(out, 0) / (0.5 / std::sqrt(2.0))), -20.0, 0.05);
}

struct FilterCase {
  // The name without its channel; the test appends " 1".
  const char* param;
  float cutoff;
};

class MixerFilter : public MixerSignal, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MixerFilter, MinusThreeDecibelsAtTheCutoff) {
  const auto c = GetParam();
  ASSERT_TRUE(mixer.setFloat(std::string(c.param) + " 1", c.cutoff));
  // Searching backwards from position 0 can only match at the start, so this asks whether the name
  // begins with "Reference" and picks the group the parameter belongs to.
  const bool reference = std::string(c.param).rfind("Reference", 0) == 0;
  // The cutoffs in the list are whole numbers, so the cast to int leaves the tone exactly on the
  // cutoff.
  const double atCut = sineGainDb(static_cast<int>(c.cutoff), reference ? "Reference 1" : "User 1");
  // A filter's usual cutoff definition: the amplitude falls to 1 / sqrt(2), which is -3.01 dB.
  EXPECT_NEAR(atCut, -3.01, 0.5) << c.param << " " << c.cutoff;
}

// Includes both ends of the usable range, 10 Hz and cutoffs not far below half the sample rate,
// where filter coefficients are hardest to get right.
INSTANTIATE_TEST_SUITE_P(Cutoffs, MixerFilter,
                         ::testing::Values(FilterCase{"UserHP", 10}, FilterCase{"UserHP", 20},
                                           FilterCase{"UserHP", 200}, FilterCase{"ReferenceHP", 22000},
                                           FilterCase{"UserHP", 1000}, FilterCase{"UserHP", 5000},
                                           FilterCase{"UserLP", 200}, FilterCase{"UserLP", 2000},
                                           FilterCase{"UserLP", 10000}, FilterCase{"UserLP", 21500},
                                           FilterCase{"ReferenceLP", 10}));

TEST_F(MixerSignal, FiltersPassBandAndStopBand) {
  ASSERT_TRUE(mixer.setFloat("UserHP 1", 1000.0f));
  // 100 Hz is a tenth of the cutoff. A first-order filter would reach only about -20 dB there, so
  // the limit of -30 dB demands a steeper slope.
  EXPECT_LT(sineGainDb(100), -30.0);
  // The second call puts a new clip on the same source, and its own quarter second of settling
  // keeps the 100 Hz tone out of this result.
  EXPECT_NEAR(sineGainDb(8000), 0.0, 0.2);
}

struct BandCase {
  const char* param;
  // A linear factor, not decibels: 4 is 12.04 dB, 2 is 6.02 dB and 0.5 is -6.02 dB.
  float gain;
  int hz;         // where the gain is measured
  double expect;  // dB
};

class MixerBand : public MixerSignal, public ::testing::WithParamInterface<BandCase> {};

TEST_P(MixerBand, GainAtTheBand) {
  const auto c = GetParam();
  ASSERT_TRUE(mixer.setFloat(std::string(c.param) + " 1", c.gain));
  EXPECT_NEAR(sineGainDb(c.hz), c.expect, 0.5) << c.param << " " << c.gain << " at " << c.hz;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, MixerBand,
    ::testing::Values(
        // the peak at its centre
        BandCase{"UserMidGain", 4.0f, 1000, 12.04}, BandCase{"UserMidGain", 2.0f, 1000, 6.02},
        BandCase{"UserMidGain", 0.5f, 1000, -6.02}, BandCase{"UserMidGain", 0.25f, 1000, -12.04},
        // shelves: full gain on their plateau, half of it (in dB) at the corner
        BandCase{"UserLowGain", 4.0f, 40, 12.04}, BandCase{"UserLowGain", 0.25f, 40, -12.04},
        BandCase{"UserLowGain", 2.0f, 250, 3.01}, BandCase{"UserHighGain", 4.0f, 16000, 12.04},
        BandCase{"UserHighGain", 0.5f, 16000, -6.02}, BandCase{"UserHighGain", 2.0f, 4000, 3.01},
        // a band leaves the others' ranges alone
        BandCase{"UserLowGain", 4.0f, 8000, 0.0}, BandCase{"UserHighGain", 4.0f, 100, 0.0}));

TEST(AudioMixerChains, DelayFirstEchoAtTheSetMilliseconds) {
  for (float ms : {1.0f, 125.0f, 333.0f, 1000.0f, 4000.0f}) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    ASSERT_TRUE(m.setFloat("UserDelay 5", ms));
    ASSERT_TRUE(m.setFloat("UserDelayWet 5", 0.5f));
    AudioSource s(e);
    s.setClip(makeClip("click", 1, [](std::int64_t, int) { return 1.0f; }));
    s.setOutput(m.findMatchingGroups("User 5").front());
    s.play();
    // At 48000 frames a second, 1 ms is 48 frames, 333 ms is 15984 and 4000 ms is 192000.
    const int expect = static_cast<int>(std::lround(ms * kFs / 1000.0));
    // The extra 1000 frames let an echo that comes too late still be found and reported by its
    // position.
    const auto out = channel(e.render(expect + 1000), 0);
    ASSERT_EQ(out[0], 1.0f);
    int first = -1;
    for (int i = 1; i < static_cast<int>(out.size()); ++i)
      if (std::fabs(out[i]) > 1e-6f) {
        first = i;
        break;
      }
    EXPECT_EQ(first, expect) << ms;
    // The wet value is the level of the first echo, while the dry click at frame 0 keeps its full
    // 1.0.
    EXPECT_NEAR(out[expect], 0.5f, 1e-6f) << ms;
  }
}

TEST_F(MixerSignal, ChangesAreSmoothedNotStepped) {
  route("User 1", makeClip("dc", kFs, [](std::int64_t, int) { return 0.5f; }));
  // Rendering first makes the new level a change during playback, which glides; set before the
  // first render it would hold from the start.
  engine.render(1000);
  ASSERT_TRUE(mixer.setFloat("UserVol 1", -60.0f));
  const auto out = channel(engine.render(kFs / 4), 0);
  EXPECT_GT(out[0], 0.4f);  // no jump on the first sample
  float worstStep = 0;
  // With a constant input, any difference between neighbouring samples comes from the gain. An
  // unsmoothed change would show one step of 0.4995, from 0.5 down to 0.0005.
  for (std::size_t i = 1; i < out.size(); ++i) worstStep = std::max(worstStep, std::fabs(out[i] - out[i - 1]));
  EXPECT_LT(worstStep, 0.01f);
  EXPECT_NEAR(out.back(), 0.0005f, 1e-6f);  // settled on -60 dB
}

TEST(AudioMixerChains, GroupsSoundTheSameAloneAndTogether) {
  // Channel 1 and 2 with different filters of the same shape, channel 3 with fewer.
  const std::vector<std::pair<std::string, float>> settings = {
      {"UserLP 1", 2500.0f}, {"UserHP 1", 90.0f},   {"UserMidGain 1", 1.8f},
      {"UserLP 2", 6000.0f}, {"UserHP 2", 300.0f},  {"UserMidGain 2", 0.4f},
      {"UserLP 3", 1200.0f}, {"UserDelay 3", 10.0f}, {"UserDelayWet 3", 0.3f}};
  auto clipFor = [](int ch) {
    return makeClip("chirp", kFs / 2, [ch](std::int64_t i, int c) {
      // Starts at 100 Hz times the channel number and rises by 3000 Hz over the half second, so
      // the three sources differ and a mix-up of channels cannot cancel out.
      const double t = double(i) / kFs;
      return static_cast<float>(0.15 * std::sin(2 * kPi * (100 * ch + 3000 * t) * t + c));
    });
  };
  auto renderChannels = [&](const std::vector<int>& channels) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    // All three channels are set in every render, whichever of them play, so the renders differ
    // only in their sources.
    for (const auto& [name, v] : settings) m.setFloat(name, v);
    std::vector<std::unique_ptr<AudioSource>> sources;
    for (int ch : channels) {
      auto s = std::make_unique<AudioSource>(e);
      s->setClip(clipFor(ch));
      s->setLoop(true);
      s->setOutput(m.findMatchingGroups("User " + std::to_string(ch)).front());
      s->play();
      // The vector keeps the sources alive until the render below; they would otherwise be gone at
      // the end of the loop body.
      sources.push_back(std::move(s));
    }
    return e.render(kFs);
  };
  const auto together = renderChannels({1, 2, 3});
  // Summed in double, so that adding the three renders brings in no rounding worth speaking of
  // next to the 1e-6 tolerance.
  std::vector<double> sum(together.size(), 0.0);
  for (int ch : {1, 2, 3}) {
    const auto alone = renderChannels({ch});
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += alone[i];
  }
  double peak = 0;
  for (double x : sum) peak = std::max(peak, std::fabs(x));
  ASSERT_LT(peak, 1.0);  // below full scale: the output limiter stays out of it
  for (std::size_t i = 0; i < sum.size(); ++i) ASSERT_NEAR(together[i], sum[i], 1e-6) << i;
}

// A control moved from one end of its range to the other while a 220 Hz tone plays.
struct MoveCase {
  const char* param;
  float from, to;
};

class MixerMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MixerMove, LeavesNoArtefactAboveThreeKilohertz) {
  const auto c = GetParam();
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  // The start value is in force from the first frame, and the quarter second rendered below
  // settles the filter on it before the move.
  ASSERT_TRUE(m.setFloat(std::string(c.param) + " 1", c.from));
  AudioSource s(e);
  s.setClip(sineClip(220, 0.25f));
  s.setLoop(true);
  s.setOutput(m.findMatchingGroups("User 1").front());
  s.play();
  e.render(kFs / 4);
  ASSERT_TRUE(m.setFloat(std::string(c.param) + " 1", c.to));
  // Begins at the very block in which the move starts. The tone lies at 220 Hz, so energy above 3
  // kHz can only come from the change itself.
  const auto out = channel(e.render(kFs / 2), 0);
  EXPECT_LT(worstHighBandDb(out, 0, 0.25), -60.0) << c.param << " " << c.from << " -> " << c.to;
}

// High-pass 0, low-pass 22000 and gain 1 are the neutral values, so several of these moves start
// or end at a control that does nothing.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, MixerMove,
    ::testing::Values(MoveCase{"UserHP", 0, 22000}, MoveCase{"UserHP", 22000, 0}, MoveCase{"UserHP", 20, 2000},
                      MoveCase{"UserLP", 22000, 10}, MoveCase{"UserLP", 10, 22000}, MoveCase{"UserLP", 500, 22000},
                      MoveCase{"UserLowGain", 0.25f, 4}, MoveCase{"UserLowGain", 4, 0.25f},
                      MoveCase{"UserMidGain", 0.25f, 4}, MoveCase{"UserMidGain", 4, 0.25f},
                      MoveCase{"UserHighGain", 0.25f, 4}, MoveCase{"UserHighGain", 4, 0.25f},
                      MoveCase{"UserMidGain", 1, 4}, MoveCase{"UserMidGain", 4, 1}));

TEST(AudioMixerChains, SteadyFiltersMatchTheirDesignsAfterAGlide) {
  // Gliding lands exactly: once settled, a moved filter sounds like one set from the start.
  auto renderWith = [](bool glide) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    if (!glide) m.setFloat("UserLP 2", 800.0f);
    AudioSource s(e);
    s.setClip(sineClip(500, 0.25f));
    s.setLoop(true);
    s.setOutput(m.findMatchingGroups("User 2").front());
    s.play();
    // Ten milliseconds at the neutral cutoff come first, so that the glide case really moves while
    // it plays. The other case renders them too and stays frame for frame in line.
    e.render(480);
    if (glide) m.setFloat("UserLP 2", 800.0f);
    e.render(kFs);
    return db(rms(e.render(kFs / 2), 0) / (0.25 / std::sqrt(2.0)));
  };
  EXPECT_NEAR(renderWith(true), renderWith(false), 0.01);
  // Ties the settled sound to the design formula as well: 500 Hz through an 800 Hz low-pass of
  // this Q loses about 0.6 dB.
  EXPECT_NEAR(renderWith(false), db(dsp::magnitude(dsp::designLowPass(800, kFs, 0.70710678), 500, kFs)), 0.02);
}

TEST(AudioMixerDelay, TimeChangesCrossFadeWithoutPitchShiftedEchoes) {
  // A 1 kHz tone with echoes on: every echo of a steady tone is the same tone, so all the
  // output stays at 1 kHz. Sliding the read head would shift the echoes' pitch.
  struct Case {
    // 62.5 ms is a whole 3000 samples, while 251.3 ms is 12062.4 and so puts the read position
    // between two samples.
    float fromMs, toMs;
  } cases[] = {{125, 500}, {500, 62.5f}, {250, 251.3f}, {1000, 4000}, {10, 333}};
  for (const auto& c : cases) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    ASSERT_TRUE(m.setFloat("UserDelay 2", c.fromMs));
    ASSERT_TRUE(m.setFloat("UserDelayWet 2", 0.5f));
    AudioSource s(e);
    // Faded in, so that the tone's own start leaves no click to echo.
    s.setClip(makeClip("tone", 8 * kFs, [](std::int64_t i, int) {
      const double fade = std::min(1.0, double(i) / (kFs / 20));
      // The raised cosine takes 2400 frames, 50 ms, to reach full level.
      return static_cast<float>(0.2 * (0.5 - 0.5 * std::cos(kPi * fade)) * std::sin(2 * kPi * 1000 * double(i) / kFs));
    }));
    s.setOutput(m.findMatchingGroups("User 2").front());
    s.play();
    // Four delay times let the repeats build up and fill the line. For 1000 ms this is 204000
    // frames, enough for the later tap at 4000 ms, 192000 frames back, to land on steady tone past
    // the fade. The clip of 384000 frames lasts through both renders.
    e.render(static_cast<int>(c.fromMs * kFs / 1000) * 4 + kFs / 4);
    ASSERT_TRUE(m.setFloat("UserDelay 2", c.toMs));
    const auto out = channel(e.render(kFs), 0);
    double worst = 0;
    constexpr std::size_t kWin = 4096;
    // Windows of 4096 frames start every 1024 and overlap, so a short disturbance during the
    // cross-fade falls well inside at least one of them.
    for (std::size_t at = 0; at + kWin <= out.size(); at += 1024) {
      const auto p = powerSpectrum(out, at, kWin);
      const double tone = bandEnergy(p, 850, 1150);
      // Everything outside 850 to 1150 Hz relative to the tone. The limit of -50 dB is an energy
      // ratio of 0.00001.
      worst = std::max(worst, (bandEnergy(p, 0, 850) + bandEnergy(p, 1150, kFs / 2.0)) / tone);
    }
    EXPECT_LT(10 * std::log10(worst), -50.0) << c.fromMs << " -> " << c.toMs << " ms";
  }
}

TEST(AudioMixerDelay, WetZeroAndZeroMillisecondsPassTheSignalUntouched) {
  uint32_t seed = 7;
  auto noise = makeClip("noise", 30000, [&](std::int64_t, int) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) / double(1 << 24) - 0.5) * 0.5f;
  });
  auto renderWith = [&](float delayMs, float wet) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    m.setFloat("UserDelay 1", delayMs);
    m.setFloat("UserDelayWet 1", wet);
    AudioSource s(e);
    s.setClip(noise);
    s.setLoop(true);
    s.setOutput(m.findMatchingGroups("User 1").front());
    s.play();
    return e.render(40000);
  };
  const auto dry = renderWith(0, 0);
  EXPECT_EQ(renderWith(250, 0), dry);  // an echo nobody hears costs nothing and adds nothing
  EXPECT_EQ(renderWith(0, 0.5f), dry);  // "0 ms" is no echo, not a one-sample comb
  // 0.01 ms is 0.48 of a sample: a delay this short counts as none, even at full wet.
  EXPECT_EQ(renderWith(0.01f, 1.0f), dry);
}

TEST(AudioMixerDelay, RaisingTheWetBringsTheEchoesBackAtOnce) {
  // The line keeps recording while the wet is 0: a click played before the wet is raised
  // still echoes on time.
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  // Setting the time while the wet is still 0 is what starts the line recording.
  ASSERT_TRUE(m.setFloat("UserDelay 3", 100.0f));
  AudioSource s(e);
  s.setClip(makeClip("click", 1, [](std::int64_t, int) { return 1.0f; }));
  s.setOutput(m.findMatchingGroups("User 3").front());
  s.play();
  const auto before = channel(e.render(kFs / 20), 0);  // 50 ms, wet 0
  EXPECT_EQ(before[0], 1.0f);
  for (std::size_t i = 1; i < before.size(); ++i) ASSERT_EQ(before[i], 0.0f) << i;
  ASSERT_TRUE(m.setFloat("UserDelayWet 3", 0.5f));
  const auto after = channel(e.render(kFs / 10), 0);
  // The click was at frame 0 and 2400 frames have been rendered, so the echo due at frame 4800 is
  // frame 2400 of the second render.
  const int echo = kFs / 10 - kFs / 20;  // at 100 ms
  // The tolerance is wide because the wet is smoothed and has had only 50 ms to rise to 0.5.
  EXPECT_NEAR(after[echo], 0.5f, 0.01f);
  for (int i = 0; i < echo; ++i) ASSERT_EQ(after[i], 0.0f) << i;
}

TEST(AudioMixerDelay, ALineMadeMidPlayEchoesFromThenOnAndLeavesEverythingElseAsItWas) {
  // A group's line is made when a delay is first asked of it. Switching one on while the
  // mixer plays changes nothing but that group's echoes: the other group's noise and the
  // dry clicks come out sample for sample as without it, a click played after the switch
  // echoes every 100 ms, each 0.3 of the last, and the click played before the
  // group had a line leaves none.
  uint32_t seed = 11;
  auto noise = makeClip("noise", 20000, [&](std::int64_t, int) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) / double(1 << 24) - 0.5) * 0.1f;
  });
  // The clicks lie on either side of the switch at frame 3000.
  auto clicks = makeClip("clicks", 24000, [](std::int64_t i, int) { return i == 0 || i == 6000 ? 0.5f : 0.0f; });
  auto renderWith = [&](bool switchOn) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    AudioSource bed(e), hits(e);
    bed.setClip(noise);
    bed.setLoop(true);
    bed.setOutput(m.findMatchingGroups("User 1").front());
    hits.setClip(clicks);
    hits.setOutput(m.findMatchingGroups("User 3").front());
    bed.play();
    hits.play();
    // The line does not exist yet in these 3000 frames, so the click at frame 0 is not recorded;
    // its echo would fall on frame 4800.
    auto out = e.render(3000);
    if (switchOn) {
      EXPECT_TRUE(m.setFloat("UserDelay 3", 100.0f));
      EXPECT_TRUE(m.setFloat("UserDelayWet 3", 0.5f));
    }
    const auto rest = e.render(21000);
    out.insert(out.end(), rest.begin(), rest.end());
    return channel(out, 0);
  };
  const auto dry = renderWith(false);
  const auto wet = renderWith(true);
  ASSERT_EQ(dry.size(), wet.size());
  constexpr std::size_t kEcho = kFs / 10, kClick = 6000;
  std::vector<float> echoes(wet.size(), 0.0f);
  // The click of 0.5 times the wet of 0.5. The echoes expected are 0.25 at frame 10800, 0.075 at
  // 15600 and 0.0225 at 20400; the next would be past the end.
  float level = 0.25f;
  for (std::size_t at = kClick + kEcho; at < wet.size(); at += kEcho, level *= 0.3f) echoes[at] = level;
  // Makes sure that the loop above filled in at least two echoes, so the repeat is tested and not
  // just the first one.
  ASSERT_GT(echoes[kClick + 2 * kEcho], 0.0f);
  for (std::size_t i = 0; i < wet.size(); ++i) {
    if (echoes[i] != 0.0f) EXPECT_NEAR(wet[i] - dry[i], echoes[i], 1e-5) << i;
    else ASSERT_EQ(wet[i], dry[i]) << i;
  }
}

TEST(AudioMixerDelay, ALineReadiedAheadKeepsWhatWentInBeforeTheDelayIsSwitchedOn) {
  // Readied ahead (by name, or by a delay time set while the wet is 0), the line records
  // from then on: a click played before the switch still echoes on time.
  struct Case {
    const char* how;
    std::function<bool(AudioMixer&)> ready;
  } cases[] = {
      {"prepareDelay on the time", [](AudioMixer& m) { return m.prepareDelay("UserDelay 3"); }},
      {"prepareDelay on the wet", [](AudioMixer& m) { return m.prepareDelay("UserDelayWet 3"); }},
      {"a time set at wet 0", [](AudioMixer& m) { return m.setFloat("UserDelay 3", 40.0f); }},
  };
  for (const Case& c : cases) {
    AudioEngine e;
    AudioMixer m(e, consoleLayout());
    ASSERT_TRUE(c.ready(m)) << c.how;
    AudioSource s(e);
    s.setClip(makeClip("click", 1, [](std::int64_t, int) { return 1.0f; }));
    s.setOutput(m.findMatchingGroups("User 3").front());
    s.play();
    const auto before = channel(e.render(kFs / 20), 0);
    EXPECT_EQ(before[0], 1.0f) << c.how;
    ASSERT_TRUE(m.setFloat("UserDelay 3", 100.0f));
    ASSERT_TRUE(m.setFloat("UserDelayWet 3", 0.5f));
    const auto after = channel(e.render(kFs / 10), 0);
    const int echo = kFs / 10 - kFs / 20;
    EXPECT_NEAR(after[echo], 0.5f, 0.01f) << c.how;
  }
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  LogCapture log;
  EXPECT_FALSE(m.prepareDelay("UserVol 3"));
  // A name with channel 9 is turned down just like a parameter of another kind.
  EXPECT_FALSE(m.prepareDelay("UserDelay 9"));
  EXPECT_TRUE(log.contains("\"UserVol 3\" is no delay parameter of the mixer"));
}

TEST(AudioMixerDelay, ASteadyFractionalDelaySplitsTheEchoBetweenItsTwoSamples) {
  // 100.01 ms is 4800.48 samples: the echo of a click lands 52 % on sample 4800 and 48 %
  // on 4801, and nothing else sounds until the next echo.
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  ASSERT_TRUE(m.setFloat("UserDelay 4", 100.01f));
  ASSERT_TRUE(m.setFloat("UserDelayWet 4", 0.5f));
  AudioSource s(e);
  s.setClip(makeClip("click", 1, [](std::int64_t, int) { return 1.0f; }));
  s.setOutput(m.findMatchingGroups("User 4").front());
  s.play();
  // Stops well before the second echo, due near frame 9600, so only one pair of samples may differ
  // from zero.
  const auto out = channel(e.render(6000), 0);
  // Computed from the float the mixer receives, since 100.01 has no exact float. The fraction is
  // about 0.48, which gives 0.26 on frame 4800 and 0.24 on 4801.
  const double d = double(100.01f) * kFs / 1000.0, frac = d - std::floor(d);
  EXPECT_NEAR(out[4800], 0.5 * (1 - frac), 1e-5);
  EXPECT_NEAR(out[4801], 0.5 * frac, 1e-5);
  for (int i = 1; i < 6000; ++i)
    if (i != 4800 && i != 4801) {
      ASSERT_EQ(out[i], 0.0f) << i;
    }
}

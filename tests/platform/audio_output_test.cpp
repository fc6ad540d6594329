// What leaves the engine: the safety limiter on the output, and the guards against
// samples gone non-finite.
#include "audio_test_util.h"
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace plat;
using namespace audio_test;

namespace {
// A sine at amp through User 1 at levelDb, rendered for seconds.
std::vector<float> loudTone(float amp, float levelDb, double seconds, int hz = 440) {
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  m.setFloat("UserVol 1", levelDb);
  AudioSource s(e);
  s.setClip(sineClip(hz, amp));
  s.setLoop(true);
  s.setOutput(m.findMatchingGroups("User 1").front());
  s.play();
  return e.render(static_cast<int>(seconds * kFs));
}
}  // namespace

TEST(AudioOutputLimiter, TransparentBelowFullScale) {
  // Up to full scale every sample leaves exactly as the mix made it.
  AudioEngine direct;
  AudioSource ref(direct);
  ref.setClip(sineClip(440, 1.0f));
  ref.setLoop(true);
  ref.play();
  const auto out = direct.render(kFs / 2);
  for (int i = 0; i < kFs / 2; ++i)
    ASSERT_EQ(out[2 * i], static_cast<float>(std::sin(2 * kPi * 440 * double(i % kFs) / kFs))) << i;
  const auto quiet = loudTone(0.5f, 6.0f, 0.5);  // 0.998 at its peaks
  float peak = 0;
  for (float x : quiet) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f * std::pow(10.0f, 6.0f / 20.0f), 1e-4f);
}

TEST(AudioOutputLimiter, NothingAPlayerCanSetGoesPastFullScale) {
  // Five stems at the top of every control: +24 dB each, bands boosted, echoes on.
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  std::vector<std::unique_ptr<AudioSource>> sources;
  for (int n = 1; n <= 5; ++n) {
    const std::string ch = " " + std::to_string(n);
    m.setFloat("UserVol" + ch, 24.0f);
    m.setFloat("UserLowGain" + ch, 4.0f);
    m.setFloat("UserMidGain" + ch, 4.0f);
    m.setFloat("UserHighGain" + ch, 4.0f);
    m.setFloat("UserDelay" + ch, 125.0f * n);
    m.setFloat("UserDelayWet" + ch, 1.0f);
    auto s = std::make_unique<AudioSource>(e);
    s->setClip(sineClip(110 * n, 0.9f));
    s->setLoop(true);
    s->setPanStereo(n == 1 ? -1.0f : 0.0f);
    s->setReverbPreset(ReverbPreset::Bathroom);
    s->setOutput(m.findMatchingGroups("User" + ch).front());
    s->play();
    sources.push_back(std::move(s));
  }
  const auto out = e.render(2 * kFs);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), 1.0f) << i;
}

TEST(AudioOutputLimiter, ALoudToneComesOutCleanAndTheGainComesBack) {
  // A tone 12 dB over full scale: after the first peak it leaves as a clean tone at full
  // scale (harmonics far down), and once it stops the output is exact again.
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  m.setFloat("UserVol 1", 12.0f);
  AudioSource loud(e), after(e);
  loud.setClip(sineClip(440, 1.0f));
  loud.setLoop(true);
  loud.setOutput(m.findMatchingGroups("User 1").front());
  loud.play();
  const auto out = channel(e.render(kFs), 0);
  float peak = 0;
  for (float x : out) peak = std::max(peak, std::fabs(x));
  EXPECT_LE(peak, 1.0f);
  const auto p = powerSpectrum(out, kFs / 2, 16384);
  const double tone = bandEnergy(p, 400, 480);
  EXPECT_LT(10 * std::log10(bandEnergy(p, 800, kFs / 2.0) / tone), -40.0);
  EXPECT_GT(rms(std::vector<float>(out.begin() + kFs / 2, out.end()), 0), 0.6);  // at full scale, not ducked
  // The loud tone stops; a quiet one straight to the output is exact again within a
  // second (12 dB back at 30 dB a second).
  loud.stop();
  after.setClip(sineClip(440, 0.5f));
  after.setLoop(true);
  after.play();
  e.render(kFs);
  const auto later = e.render(256);
  const std::int64_t t0 = after.timeSamples() - 256;
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(later[2 * i], static_cast<float>(0.5 * std::sin(2 * kPi * 440 * double((t0 + i) % kFs) / kFs))) << i;
}

TEST(AudioOutputGuards, ABlownUpSampleIsSilencedAndLeavesNothingBehind) {
  // A finite but absurd sample (what a corrupt float file holds) through +24 dB, every
  // filter, the delay and the longest reverb would overflow to infinity and poison
  // each of them for good. The guards drop the block and start those nodes afresh.
  auto clip = makeClip("spiked", kFs, [](std::int64_t i, int) {
    if (i == kFs / 4) return 3e38f;
    return static_cast<float>(0.1 * std::sin(2 * kPi * 220 * double(i) / kFs));
  });
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  m.setFloat("UserVol 2", 24.0f);
  m.setFloat("UserHP 2", 80.0f);
  m.setFloat("UserLP 2", 9000.0f);
  m.setFloat("UserMidGain 2", 2.0f);
  m.setFloat("UserDelay 2", 50.0f);
  m.setFloat("UserDelayWet 2", 0.3f);
  AudioSource s(e);
  s.setClip(clip);
  s.setReverbPreset(ReverbPreset::Hangar);
  s.setOutput(m.findMatchingGroups("User 2").front());
  s.play();
  const auto out = e.render(kFs);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
  // After the spike the chain plays the tone again, nothing stuck at full scale or silent.
  const double level = rms(std::vector<float>(out.begin() + kFs, out.end()), 0);
  EXPECT_GT(level, 0.1);
  EXPECT_LT(level, 1.0);
  std::vector<float> l(1024);
  ASSERT_TRUE(s.getOutputData(l.data(), 1024, 0));
  for (float x : l) ASSERT_TRUE(std::isfinite(x));
  float big = 0;
  for (float x : l) big = std::max(big, std::fabs(x));
  EXPECT_LT(big, 1.0f);  // the source's own meter shows the tone, not the spike's tail
}

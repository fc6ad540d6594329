#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/audio/dsp.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace audio_test;

namespace {

// Impulse response of a source's reverb filter (dry impulse removed).
std::vector<double> impulseResponse(ReverbPreset preset, double seconds) {
  AudioEngine e;
  AudioSource s(e);
  s.setReverbPreset(preset);
  s.setClip(makeClip("impulse", 1, [](std::int64_t, int) { return 1.0f; }));
  s.play();
  const auto out = e.render(static_cast<int>(seconds * kFs));
  std::vector<double> h(out.size() / 2);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = 0.5 * (out[2 * i] + out[2 * i + 1]);
  h[0] -= 1.0;
  return h;
}

// Decay to -60 dB from the Schroeder backward integral of the response's low band
// (where the presets' decay time is defined), fitted between -5 and -25 dB.
double decayTime(std::vector<double> h) {
  dsp::StereoBiquad lp[2];
  for (auto& f : lp) f.c = dsp::designLowPass(400, kFs, 0.7071);
  for (auto& x : h) {
    float l = static_cast<float>(x), r = 0;
    for (auto& f : lp) f.process(&l, &r, 1);
    x = l;
  }
  std::vector<double> e(h.size() + 1, 0.0);
  for (std::size_t i = h.size(); i-- > 0;) e[i] = e[i + 1] + h[i] * h[i];
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const double level = 10 * std::log10(e[i] / e[0]);
    if (level > -5) continue;
    if (level < -25) break;
    const double t = double(i) / kFs;
    sx += t;
    sy += level;
    sxx += t * t;
    sxy += t * level;
    ++n;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);  // dB per second
  return -60.0 / slope;
}

}  // namespace

TEST(AudioReverb, PresetDecayTimesMatchTheTable) {
  struct Case {
    ReverbPreset preset;
    double decay;  // s, from the environmental-reverb preset table
  } cases[] = {{ReverbPreset::Bathroom, 1.49}, {ReverbPreset::Cave, 2.91},
               {ReverbPreset::Hangar, 10.05}, {ReverbPreset::SewerPipe, 2.81}};
  for (const auto& c : cases) {
    const double t = decayTime(impulseResponse(c.preset, c.decay * 0.6 + 0.5));
    EXPECT_NEAR(t, c.decay, 0.1 * c.decay) << static_cast<int>(c.preset);
  }
}

TEST(AudioReverb, ReflectionsArriveAfterThePresetDelayAndOffIsDry) {
  struct Case {
    ReverbPreset preset;
    double reflectionsDelay;
  } cases[] = {{ReverbPreset::Bathroom, 0.007}, {ReverbPreset::Cave, 0.015},
               {ReverbPreset::Hangar, 0.020}, {ReverbPreset::SewerPipe, 0.014}};
  for (const auto& c : cases) {
    const auto h = impulseResponse(c.preset, 0.2);
    int first = -1;
    for (int i = 0; i < static_cast<int>(h.size()); ++i)
      if (std::fabs(h[i]) > 1e-4) {
        first = i;
        break;
      }
    EXPECT_EQ(first, std::lround(c.reflectionsDelay * kFs)) << static_cast<int>(c.preset);
  }
  const auto dry = impulseResponse(ReverbPreset::Off, 0.5);
  for (double x : dry) ASSERT_EQ(x, 0.0);
}

TEST(AudioReverb, TurningTheKnobWhilePlayingDoesNotClick) {
  AudioEngine e;
  AudioSource s(e);
  s.setClip(makeClip("sine", kFs, [](std::int64_t i, int) {
    return static_cast<float>(0.5 * std::sin(2 * kPi * 220 * double(i) / kFs));
  }));
  s.setLoop(true);
  s.setReverbPreset(ReverbPreset::Cave);
  s.play();
  e.render(kFs);
  std::vector<float> out;
  for (auto p : {ReverbPreset::Hangar, ReverbPreset::Off, ReverbPreset::SewerPipe, ReverbPreset::Bathroom}) {
    s.setReverbPreset(p);
    const auto part = e.render(kFs / 4);
    out.insert(out.end(), part.begin(), part.end());
  }
  // A 220 Hz tone at 0.5 moves at most 0.0145 per sample; reverb adds little on top.
  float worst = 0;
  for (std::size_t i = 2; i < out.size(); i += 2) worst = std::max(worst, std::fabs(out[i] - out[i - 2]));
  EXPECT_LT(worst, 0.05f);
  // Off really is dry once handed over.
  s.setReverbPreset(ReverbPreset::Off);
  e.render(kFs / 10);
  const auto dry = e.render(256);
  const std::int64_t t0 = s.timeSamples() - 256;
  for (int i = 0; i < 256; ++i)
    ASSERT_NEAR(dry[2 * i], 0.5 * std::sin(2 * kPi * 220 * double((t0 + i) % kFs) / kFs), 1e-6) << i;
}

#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/audio/dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace plat;
using namespace audio_test;

namespace {

// Impulse response of a source's reverb filter (dry impulse removed), left and right.
std::pair<std::vector<double>, std::vector<double>> impulseResponses(ReverbPreset preset, double seconds) {
  AudioEngine e;
  AudioSource s(e);
  s.setReverbPreset(preset);
  s.setClip(makeClip("impulse", 1, [](std::int64_t, int) { return 1.0f; }));
  s.play();
  const auto out = e.render(static_cast<int>(seconds * kFs));
  std::vector<double> l(out.size() / 2), r(out.size() / 2);
  for (std::size_t i = 0; i < l.size(); ++i) l[i] = out[2 * i], r[i] = out[2 * i + 1];
  l[0] -= 1.0;
  r[0] -= 1.0;
  return {l, r};
}

// The same, as the mean of the two sides.
std::vector<double> impulseResponse(ReverbPreset preset, double seconds) {
  auto [h, r] = impulseResponses(preset, seconds);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = 0.5 * (h[i] + r[i]);
  return h;
}

// The signal through a fourth-order low-pass at hz.
std::vector<double> lowPassed(const std::vector<double>& x, double hz) {
  dsp::StereoBiquad lp[2];
  dsp::CascadeInput in;
  for (auto& f : lp) f.c = dsp::designLowPass(hz, kFs, 0.7071);
  dsp::StereoBiquad* stages[2] = {&lp[0], &lp[1]};
  std::vector<float> l(x.begin(), x.end()), r(x.size(), 0.0f);
  for (std::size_t i = 0; i < l.size(); i += dsp::kBlock) {
    const int n = static_cast<int>(std::min<std::size_t>(dsp::kBlock, l.size() - i));
    dsp::processCascade(in, stages, 2, l.data() + i, r.data() + i, n);
  }
  return {l.begin(), l.end()};
}

// Decay to -60 dB from the Schroeder backward integral of the response's low band
// (where the presets' decay time is defined), fitted between -5 and -25 dB.
double decayTime(std::vector<double> h) {
  h = lowPassed(h, 400);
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

TEST(AudioReverb, HighFrequencyDecayFollowsTheHfRatio) {
  // Around the presets' HF reference (5 kHz) the tail decays in the decay time times the
  // decay HF ratio (a ratio above 1 is rendered as 1). Measured on the tail alone, as the
  // slope of its 4.7-5.3 kHz energy over its first 30 dB.
  struct Case {
    ReverbPreset preset;
    double decay;
  } cases[] = {{ReverbPreset::Bathroom, 1.49 * 0.54}, {ReverbPreset::Cave, 2.91},
               {ReverbPreset::Hangar, 10.05 * 0.23}, {ReverbPreset::SewerPipe, 2.81 * 0.14}};
  for (const auto& c : cases) {
    const auto& t = dsp::reverbParams(static_cast<int>(c.preset));
    const auto ir = impulseResponse(c.preset, 2.5);
    const std::vector<float> h(ir.begin(), ir.end());
    const int from = static_cast<int>((t.reflectionsDelay + t.reverbDelay + 0.05) * kFs);
    const int to = from + static_cast<int>(std::min(c.decay / 2, 1.5) * kFs);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int at = from; at + 1024 <= to; at += 256, ++n) {
      const double x = double(at) / kFs, y = 10 * std::log10(bandEnergy(powerSpectrum(h, at, 1024), 4700, 5300));
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // A first-order damping filter per line meets the ratio at the reference only
    // roughly where it has to cut hardest (Sewer Pipe).
    EXPECT_NEAR(-60.0 / slope, c.decay, 0.25 * c.decay) << t.name;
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
  // A quiet tone: the wettest presets add about as much again, and the sum must stay
  // below full scale, where the output limiter would step in.
  s.setClip(makeClip("sine", kFs, [](std::int64_t i, int) {
    return static_cast<float>(0.25 * std::sin(2 * kPi * 220 * double(i) / kFs));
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
  // A 220 Hz tone at 0.25 moves at most 0.0073 per sample; reverb adds little on top.
  float worst = 0;
  for (std::size_t i = 2; i < out.size(); i += 2) worst = std::max(worst, std::fabs(out[i] - out[i - 2]));
  EXPECT_LT(worst, 0.025f);
  // Off really is dry once handed over.
  s.setReverbPreset(ReverbPreset::Off);
  e.render(kFs / 10);
  const auto dry = e.render(256);
  const std::int64_t t0 = s.timeSamples() - 256;
  for (int i = 0; i < 256; ++i)
    ASSERT_NEAR(dry[2 * i], 0.25 * std::sin(2 * kPi * 220 * double((t0 + i) % kFs) / kFs), 1e-6) << i;
}

namespace {

struct Preset {
  ReverbPreset preset;
  const char* name;
};
const Preset kPresets[] = {{ReverbPreset::Bathroom, "Bathroom"},
                           {ReverbPreset::Cave, "Cave"},
                           {ReverbPreset::Hangar, "Hangar"},
                           {ReverbPreset::SewerPipe, "Sewer Pipe"}};

// Where the preset table puts the late tail: reflections delay plus reverb delay.
int lateStart(ReverbPreset p) {
  const auto& t = dsp::reverbParams(static_cast<int>(p));
  return static_cast<int>(std::lround((t.reflectionsDelay + t.reverbDelay) * kFs));
}

// Energy of h over [from, from + len).
double energy(const std::vector<double>& h, int from, int len) {
  double e = 0;
  for (int i = from; i < from + len && i < static_cast<int>(h.size()); ++i) e += h[i] * h[i];
  return e;
}

}  // namespace

TEST(AudioReverbTail, StartsOnTimeWithNoGap) {
  for (const auto& p : kPresets) {
    const auto h = impulseResponse(p.preset, 0.6);
    const int late = lateStart(p.preset);
    const int win = kFs / 500;  // 2 ms
    double loudest = 0;
    for (int at = late; at + win <= late + kFs * 3 / 10; at += win) loudest = std::max(loudest, energy(h, at, win));
    // The tail is there from its start (not 25-31 ms later, after exact silence) ...
    EXPECT_GT(10 * std::log10(energy(h, late, 3 * win / 2) / loudest), -30.0) << p.name;
    // ... and no 5 ms from the first reflection on falls silent.
    const int refl = static_cast<int>(std::lround(dsp::reverbParams(static_cast<int>(p.preset)).reflectionsDelay * kFs));
    double quietest = 1e30;
    for (int at = refl; at + 5 * win / 2 <= late + kFs * 3 / 10; at += win)
      quietest = std::min(quietest, energy(h, at, 5 * win / 2));
    EXPECT_GT(10 * std::log10(quietest / loudest), -45.0) << p.name;
  }
}

TEST(AudioReverbTail, EchoDensityIsGaussianWithinAHundredMilliseconds) {
  // Normalised echo density (Abel and Huang): the share of samples in a 20 ms window
  // beyond one standard deviation, against a Gaussian's 0.3173. A few discrete echoes
  // give far less; a diffuse tail gives about 1.
  for (const auto& p : kPresets) {
    const auto h = impulseResponse(p.preset, 0.8);
    const int late = lateStart(p.preset), win = kFs / 50, hop = kFs / 200;
    auto density = [&](int at) {
      double sum2 = 0;
      for (int i = at; i < at + win; ++i) sum2 += h[i] * h[i];
      const double sigma = std::sqrt(sum2 / win);
      int beyond = 0;
      for (int i = at; i < at + win; ++i) beyond += std::fabs(h[i]) > sigma;
      return beyond / double(win) / std::erfc(1 / std::sqrt(2.0));
    };
    // Between 50 and 100 ms into the tail it is Gaussian-like on average ...
    double sum = 0;
    int count = 0;
    for (int at = late + kFs / 20; at + win <= late + kFs / 10; at += hop, ++count) sum += density(at);
    EXPECT_GT(sum / count, 0.9) << p.name;
    // ... and from then on no stretch of it thins out.
    double lowest = 10;
    for (int at = late + kFs / 10; at + win <= late + kFs / 2; at += hop) lowest = std::min(lowest, density(at));
    EXPECT_GT(lowest, 0.7) << p.name;
  }
}

TEST(AudioReverbTail, SpectrumHasNoRingingModes) {
  // The tail's 200 Hz - 2 kHz spectrum, each bin against its neighbourhood's mean: a
  // diffuse tail puts about a third of that energy in its loudest tenth of bins, a tail
  // ringing on isolated modes nearly all of it.
  for (const auto& p : kPresets) {
    const auto h = impulseResponse(p.preset, 1.0);
    const int late = lateStart(p.preset);
    std::vector<float> tail(h.begin() + late + kFs / 10, h.end());
    constexpr std::size_t kSize = 16384;
    const auto power = powerSpectrum(tail, 0, kSize);
    const double binHz = double(kFs) / kSize;
    const int lo = static_cast<int>(200 / binHz), hi = static_cast<int>(2000 / binHz), reach = 20;
    std::vector<double> rel;
    for (int k = lo; k < hi; ++k) {
      double mean = 0;
      for (int j = k - reach; j <= k + reach; ++j) mean += power[j];
      rel.push_back(power[k] / (mean / (2 * reach + 1)));
    }
    std::sort(rel.rbegin(), rel.rend());
    double top = 0, all = 0;
    for (std::size_t i = 0; i < rel.size(); ++i) (i < rel.size() / 10 ? top : all) += rel[i];
    all += top;
    EXPECT_LT(top / all, 0.5) << p.name;
  }
}

TEST(AudioReverbTail, LevelsMatchThePresetTableAtLowFrequencies) {
  // The table's levels are the reflections' and the tail's energy against the direct
  // sound; the room's HF cut leaves the low band alone, so they are measured there.
  for (const auto& p : kPresets) {
    // Named members, not a structured binding: the lambda below captures them.
    auto responses = impulseResponses(p.preset, p.preset == ReverbPreset::Hangar ? 12.0 : 5.0);
    auto& l = responses.first;
    auto& r = responses.second;
    std::vector<double> impulse(l.size(), 0.0);
    impulse[0] = 1;
    l = lowPassed(l, 300);
    r = lowPassed(r, 300);
    impulse = lowPassed(impulse, 300);
    const int size = static_cast<int>(l.size()), late = lateStart(p.preset);
    const auto& t = dsp::reverbParams(static_cast<int>(p.preset));
    const int refl = static_cast<int>(std::lround(t.reflectionsDelay * kFs));
    const double ref = energy(impulse, 0, size);
    auto level = [&](int from, int len) { return 10 * std::log10((energy(l, from, len) + energy(r, from, len)) / 2 / ref); };
    EXPECT_NEAR(level(refl - 50, late - refl + 50), (t.room + t.reflections) / 100.0, 1.5) << p.name;
    EXPECT_NEAR(level(late, size - late), (t.room + t.reverb) / 100.0, 1.5) << p.name;
  }
}

namespace {
// A 220 Hz tone through a source whose preset changes as `steps` say (preset, frames
// to render after it), and the output from the first change on.
std::vector<float> toneThroughPresets(const std::vector<std::pair<ReverbPreset, int>>& steps) {
  AudioEngine e;
  AudioSource s(e);
  s.setClip(sineClip(220, 0.25f));
  s.setLoop(true);
  s.setReverbPreset(steps.front().first);
  s.play();
  e.render(steps.front().second);
  std::vector<float> out;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    s.setReverbPreset(steps[i].first);
    const auto part = channel(e.render(steps[i].second), 0);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}
}  // namespace

TEST(AudioReverbHandOver, PresetChangesLeaveNoTick) {
  // A reverb of a 220 Hz tone is a 220 Hz tone: anything above 3 kHz is the hand-over's.
  using R = ReverbPreset;
  struct Case {
    const char* what;
    std::vector<std::pair<R, int>> steps;
  } cases[] = {
      {"off to bathroom", {{R::Off, kFs}, {R::Bathroom, kFs / 2}}},
      {"off to sewer pipe", {{R::Off, kFs}, {R::SewerPipe, kFs / 2}}},
      {"bathroom to hangar", {{R::Bathroom, kFs}, {R::Hangar, kFs / 2}}},
      {"hangar to off", {{R::Hangar, 2 * kFs}, {R::Off, kFs / 2}}},
      {"cave to sewer pipe", {{R::Cave, kFs}, {R::SewerPipe, kFs / 2}}},
      {"cave, hangar, back to cave within the hand-over", {{R::Cave, kFs}, {R::Hangar, 480}, {R::Cave, kFs / 2}}},
      {"hangar, off, back to hangar within the hand-over", {{R::Hangar, kFs}, {R::Off, 960}, {R::Hangar, kFs / 2}}},
      {"three presets in quick turns", {{R::Cave, kFs}, {R::Hangar, 480}, {R::Bathroom, 480}, {R::SewerPipe, kFs / 2}}},
  };
  for (const auto& c : cases) EXPECT_LT(worstHighBandDb(toneThroughPresets(c.steps), 0, 0.25), -60.0) << c.what;
}

TEST(AudioReverbHandOver, TurningBackFadesTheOldPresetUpFromWhereItWas) {
  // Cave, then Hangar for 10 ms, then Cave again: the wet level never jumps back to
  // full at once, and within the hand-over time it is back.
  using R = ReverbPreset;
  const auto dry = toneThroughPresets({{R::Off, kFs}, {R::Off, kFs / 5}});
  const auto back = toneThroughPresets({{R::Cave, kFs}, {R::Hangar, 480}, {R::Cave, kFs / 5}});
  const auto steady = toneThroughPresets({{R::Cave, kFs}, {R::Cave, 480}, {R::Cave, kFs / 5}});
  auto wetRms = [&](const std::vector<float>& x, int from, int len) {
    double s = 0;
    for (int i = from; i < from + len; ++i) s += std::pow(double(x[i]) - dry[i], 2);
    return std::sqrt(s / len);
  };
  const int ms = kFs / 1000;
  // Right after turning back the wet level is still below the steady one ...
  EXPECT_LT(wetRms(back, 480, 2 * ms), 0.9 * wetRms(steady, 480, 2 * ms));
  // ... and 60 ms later it is the steady one again.
  EXPECT_NEAR(db(wetRms(back, 480 + 60 * ms, 20 * ms) / wetRms(steady, 480 + 60 * ms, 20 * ms)), 0.0, 0.5);
}

TEST(AudioReverb, OutputDoesNotDependOnHowTheBlocksAreCut) {
  // The networks' lines wrap at every length; blocks of every size, and ones that end
  // anywhere in a line, must give what whole blocks give.
  const int frames = 3 * kFs;
  std::vector<float> noise(frames);
  std::uint32_t seed = 7;
  for (auto& x : noise) {
    seed = seed * 1664525u + 1013904223u;
    x = ((seed >> 8) / float(1 << 24) - 0.5f) * 0.5f;
  }
  const int cuts[] = {1, 7, 128, 33, 100, 64, 5, 127, 8, 9, 120, 2};
  for (int preset = 1; preset <= 4; ++preset) {
    auto run = [&](bool whole) {
      dsp::DenormalGuard guard;
      dsp::Reverb rv;
      rv.prepare(kFs);
      rv.setPresetNow(preset);
      std::vector<float> l(noise), r(noise);
      for (int at = 0, k = 0; at < frames; ++k) {
        const int n = std::min(whole ? dsp::kBlock : cuts[k % std::size(cuts)], frames - at);
        rv.process(l.data() + at, r.data() + at, n);
        at += n;
      }
      return std::make_pair(l, r);
    };
    const auto a = run(true), b = run(false);
    double worst = 0, peak = 0;
    for (int i = 0; i < frames; ++i) {
      worst = std::max({worst, std::fabs(double(a.first[i]) - b.first[i]), std::fabs(double(a.second[i]) - b.second[i])});
      peak = std::max(peak, std::fabs(double(a.first[i])));
    }
    EXPECT_LT(worst, 1e-5 * peak) << "preset " << preset;
  }
}

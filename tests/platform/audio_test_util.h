#pragma once
// Signals and measurements shared by the audio tests.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace audio_test {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFs = plat::kAudioSampleRate;

// A stereo clip whose sample (frame, channel) is fn(frame, channel).
inline std::shared_ptr<plat::AudioClip> makeClip(const std::string& name, std::int64_t frames,
                                                 const std::function<float(std::int64_t, int)>& fn,
                                                 int channels = 2, int rate = kFs) {
  std::vector<float> d(static_cast<std::size_t>(frames) * channels);
  for (std::int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) d[i * channels + c] = fn(i, c);
  return plat::AudioClip::fromSamples(name, channels, rate, std::move(d));
}

// One second of a sine at an integer frequency: loops without a seam.
inline std::shared_ptr<plat::AudioClip> sineClip(int hz, float amp = 0.5f) {
  return makeClip("sine", kFs, [=](std::int64_t i, int) {
    return amp * static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(i) / kFs));
  });
}

// A mixer laid out like the game's console (the platform has no layout of its own):
// groups "User 1".."User 5" and "Reference 1".."Reference 5", each exposing
// "<group word><Vol|LP|HP|LowGain|MidGain|HighGain|Delay|DelayWet> n", and "Reference n"
// as the reference groups' trim.
inline const plat::MixerLayout& consoleLayout() {
  static const plat::MixerLayout layout = [] {
    using plat::MixerControl;
    const std::pair<const char*, MixerControl> words[] = {
        {"Vol", MixerControl::Level},       {"LP", MixerControl::LowPass},
        {"HP", MixerControl::HighPass},     {"LowGain", MixerControl::LowShelf},
        {"MidGain", MixerControl::Peak},    {"HighGain", MixerControl::HighShelf},
        {"Delay", MixerControl::DelayTime}, {"DelayWet", MixerControl::DelayWet}};
    plat::MixerLayout l;
    for (const char* mix : {"User", "Reference"})
      for (int n = 1; n <= 5; ++n) l.groups.push_back(std::string(mix) + " " + std::to_string(n));
    for (int n = 1; n <= 5; ++n) {
      const std::string num = " " + std::to_string(n);
      for (const char* mix : {"User", "Reference"})
        for (const auto& [word, control] : words)
          l.parameters.push_back({std::string(mix) + word + num, std::string(mix) + num, control});
      l.parameters.push_back({"Reference" + num, "Reference" + num, MixerControl::Trim});
    }
    return l;
  }();
  return layout;
}

// Channel c of interleaved stereo.
inline std::vector<float> channel(const std::vector<float>& st, int c) {
  std::vector<float> out(st.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = st[2 * i + c];
  return out;
}

inline double rms(const std::vector<float>& st, int c, std::size_t from = 0) {
  double s = 0;
  std::size_t n = 0;
  for (std::size_t i = from; 2 * i + c < st.size(); ++i, ++n) s += double(st[2 * i + c]) * st[2 * i + c];
  return n ? std::sqrt(s / n) : 0.0;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power spectrum (bin k at k * kFs / size Hz) of size samples of x from `from`,
// windowed by a four-term Blackman-Harris window (side lobes below -92 dB, so a full
// scale tone leaks nothing measurable a few dozen bins away).
inline std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, std::size_t size) {
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double t = 2 * kPi * static_cast<double>(i) / static_cast<double>(size);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = from + i < x.size() ? w * x[from + i] : 0.0;
  }
  fft(a);
  std::vector<double> p(size / 2);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
  return p;
}

// Energy of a power spectrum between two frequencies.
inline double bandEnergy(const std::vector<double>& p, double fromHz, double toHz) {
  const double binHz = kFs / (2.0 * static_cast<double>(p.size()));
  double e = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double f = static_cast<double>(k) * binHz;
    if (f >= fromHz && f < toHz) e += p[k];
  }
  return e;
}

// The loudest energy above 3 kHz, relative to a sine of amplitude amp, over windows of
// 2048 samples (hop 256) of x from `from`, in dB. What a moving control may leave on a
// 220 Hz tone: anything up there is an artefact.
inline double worstHighBandDb(const std::vector<float>& x, std::size_t from, double amp) {
  constexpr std::size_t kWin = 2048;
  std::vector<float> ref(kWin);
  for (std::size_t i = 0; i < kWin; ++i) ref[i] = static_cast<float>(amp * std::sin(2 * kPi * 220 * double(i) / kFs));
  const double tone = bandEnergy(powerSpectrum(ref, 0, kWin), 0, kFs / 2.0);
  double worst = 0;
  for (std::size_t at = from; at + kWin <= x.size(); at += 256)
    worst = std::max(worst, bandEnergy(powerSpectrum(x, at, kWin), 3000, kFs / 2.0));
  return 10 * std::log10(std::max(worst, 1e-30) / tone);
}

}  // namespace audio_test

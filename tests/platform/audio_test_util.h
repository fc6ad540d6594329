#pragma once
// Signals and measurements shared by the audio tests.
#include "platform/audio.h"

#include <cmath>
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

}  // namespace audio_test

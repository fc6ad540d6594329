/*
 * Builds the names and the layout of the mixer's groups and parameters. Layout makes the table on
 * its first call and hands out the same one afterwards, so the reference stays valid. Param spells
 * one name the way the table does, and LevelDb turns a linear fader value into the dB that the
 * level parameters use.
 */
#include "console/mixer_scheme.h"

#include <cmath>
#include <limits>

namespace MixerScheme {

std::string Param(const char* word, int channelIndex) { return word + std::to_string(channelIndex + 1); }

float LevelDb(float linear) {
  // log10 of a negative value is NaN, which the mixer refuses and so would leave the
  // old level playing while the strip believes it is silent.
  if (linear <= 0.0f) return -std::numeric_limits<float>::infinity();
  // A value of 1 gives 0 dB, 0.5 about -6.02 dB and 2 about +6.02 dB.
  return 20.0f * std::log10(linear);
}

const plat::MixerLayout& Layout() {
  static const plat::MixerLayout layout = [] {
    using plat::MixerControl;
    struct Word {
      const char* word;
      MixerControl control;
    };
    const Word words[] = {{"Vol", MixerControl::Level},          {"LP", MixerControl::LowPass},
                          {"HP", MixerControl::HighPass},        {"LowGain", MixerControl::LowShelf},
                          {"MidGain", MixerControl::Peak},       {"HighGain", MixerControl::HighShelf},
                          {"Delay", MixerControl::DelayTime},    {"DelayWet", MixerControl::DelayWet}};
    plat::MixerLayout l;
    l.master = "Master";
    for (const char* mix : {kUserGroups, kReferenceGroups})
      for (int n = 1; n <= kChannels; ++n) l.groups.push_back(std::string(mix) + " " + std::to_string(n));
    for (int n = 1; n <= kChannels; ++n) {
      const std::string num = " " + std::to_string(n);
      // For n = 1 the first name is "User" + "Vol" + " 1", the same text as Param("UserVol ", 0);
      // the space comes from num, so the words carry none.
      for (const char* mix : {kUserGroups, kReferenceGroups})
        for (const auto& w : words)
          l.parameters.push_back({std::string(mix) + w.word + num, std::string(mix) + num, w.control});
      l.parameters.push_back({std::string(kReferenceGroups) + num, std::string(kReferenceGroups) + num,
                              MixerControl::Trim});
    }
    return l;
  }();
  return layout;
}

}  // namespace MixerScheme

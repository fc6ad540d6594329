#pragma once
// The game's mixer: a master, one "User n" group per channel for the player's mix and
// one "Reference n" group per channel for the hidden reference, n = 1..5.
//
// Every group exposes "<mix word><parameter word> n" (n = channel index + 1):
//   "UserVol n"       level in dB (0 = unchanged, -inf = silence), neutral 0
//   "UserLP n"        low-pass cut-off in Hz, neutral 22000 (open)
//   "UserHP n"        high-pass cut-off in Hz, neutral 0 (open)
//   "UserLowGain n", "UserMidGain n", "UserHighGain n"
//                     band gains as linear factors, neutral 1 (flat)
//   "UserDelay n"     delay time in ms, neutral 0
//   "UserDelayWet n"  delay wet level 0..1, neutral 0
// the same with "Reference" in place of "User", and "Reference n": a second level in dB
// on reference group n for the daily challenge, neutral 0. Ranges and units are the
// platform's (plat::mixerControlInfo); values read back exactly as written.
//
// The player's mix is pulled down to kMixMuteDb while the reference plays, the
// reference to kReferenceOffDb while the player's mix plays, and a strip silenced by
// another strip's solo sits at kSoloMuteDb.
#include <string>

#include "platform/audio.h"

namespace MixerScheme {
inline constexpr int kChannels = 5;
inline constexpr float kMixMuteDb = -60.0f;
inline constexpr float kReferenceOffDb = -80.0f;
inline constexpr float kSoloMuteDb = -80.0f;

// The names the round engine searches the mixer's groups for.
inline constexpr const char* kUserGroups = "User";
inline constexpr const char* kReferenceGroups = "Reference";

// "UserVol " + "3" for ("UserVol ", 2).
std::string Param(const char* word, int channelIndex);
// dB of a linear fader value; 0 (or below) is silence, minus infinity.
float LevelDb(float linear);

// The layout above, for plat::AudioMixer.
const plat::MixerLayout& Layout();
}  // namespace MixerScheme

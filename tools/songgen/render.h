#pragma once
// Renders one track to a seamless loop (MIDI -> synthesiser -> one loop with its
// own tail wrapped in, mono-compatible), and levels and stores a song's loops as
// lossless stems.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/songgen/pattern.h"

namespace songgen {

constexpr int kSampleRate = 48000;

struct RenderSettings {
  std::filesystem::path fluidsynth;
  std::filesystem::path soundfont;
  std::filesystem::path work;  // scratch folder for MIDI and raw renders
};

// Rendered audio, interleaved stereo at kSampleRate: one loop of a track brought
// to the stem loudness (before the song's own level is set), or a whole sound.
struct Loop {
  std::vector<float> stereo;
  bool folded = false;       // the sides disagreed, so the loop was made mono
  double correlation = 1.0;  // left-right correlation of the synthesiser's render
};

struct StemInfo {
  std::int64_t frames = 0;
  double peakDb = 0.0;
  double rmsDb = 0.0;
};

// Frames in one loop of the song at kSampleRate.
std::int64_t loopFrames(const Song& song);

// Renders one loop of `track`. Throws std::runtime_error with a message that
// names the song and track on any failure.
Loop renderLoop(const Song& song, const Track& track, const RenderSettings& settings);

// Loops kept between the render and the levelling steps (float WAV in the
// scratch folder), so a whole song never has to sit in memory while it renders.
// Only the samples travel.
void saveLoop(const std::filesystem::path& file, const Loop& loop);
Loop loadLoop(const std::filesystem::path& file);

// The common gain for a song's loops (given in track order) that keeps the
// tracks a round plays first, summed at unity, under the headroom ceiling.
double songGain(const Song& song, const std::vector<const Loop*>& loops);

// Stores a loop at `gain` as a stem (see writeFlac), checked against the stem ceiling.
StemInfo writeStem(const Song& song, const Track& track, const Loop& loop, double gain,
                   const std::filesystem::path& outFile);

// Stores interleaved stereo at `gain` as a 16-bit FLAC file (dithered, written to
// a temporary name and renamed), checks the file as decoded (length, peak at most
// peakLimitDb) and returns its levels. `label` names it in messages.
StemInfo writeFlac(const std::vector<float>& stereo, double gain, double peakLimitDb, const std::string& label,
                   const std::filesystem::path& outFile);

// A short game sound (a song file with `sound NAME`): its tracks played once and
// mixed, mono-compatible, cut where it has died away, peaking at the sound level.
Loop renderSound(const Song& sound, const RenderSettings& settings);
constexpr double kMaxSoundSeconds = 4.0;
// The ceiling the stored sounds are checked against.
constexpr double kSoundPeakLimitDb = -3.0;

// Tracks in the order a round loads them: by priority, ties in file order.
std::vector<std::size_t> roundOrder(const Song& song);

// How many of a song's first tracks a round plays at most.
constexpr std::size_t kRoundTracks = 5;

}  // namespace songgen

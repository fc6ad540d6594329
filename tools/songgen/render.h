#pragma once
// Renders one track to a finished stem: MIDI -> synthesiser -> trimmed,
// levelled, loop-length Ogg Vorbis file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/songgen/pattern.h"

namespace songgen {

constexpr int kSampleRate = 48000;

struct RenderSettings {
  std::filesystem::path fluidsynth;
  std::filesystem::path soundfont;
  std::filesystem::path work;  // scratch folder for MIDI and raw renders
};

struct StemInfo {
  std::int64_t frames = 0;
  double peakDb = 0.0;
  double rmsDb = 0.0;
};

// Frames in one loop of the song at kSampleRate.
std::int64_t loopFrames(const Song& song);

// Renders `track` into `outFile`. Throws std::runtime_error with a message
// that names the song and track on any failure.
StemInfo renderStem(const Song& song, const Track& track, const RenderSettings& settings,
                    const std::filesystem::path& outFile);

}  // namespace songgen

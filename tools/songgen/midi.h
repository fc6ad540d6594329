#pragma once
// Standard MIDI File (format 0) writer for one rendered track.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/songgen/pattern.h"

namespace songgen {

// The track's loop played `repeats` times in a row, followed by `tailTicks` of
// silence so the synthesiser lets the last notes and the reverb ring out.
std::vector<std::uint8_t> buildMidi(const Song& song, const Track& track, int repeats,
                                    std::int64_t tailTicks);

}  // namespace songgen

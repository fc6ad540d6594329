/*
 * Builds one track of a song as a single-track MIDI file held in memory. The notes from trackNotes
 * are laid out `repeats` times, one loop length apart, as events with absolute ticks, together
 * with set-up events at tick 0. The events are then sorted, because the file format stores the gap
 * since the previous event and not the time itself.
 */
#include "tools/songgen/midi.h"

#include <algorithm>
#include <cmath>

namespace songgen {
namespace {

struct Event {
  std::int64_t tick;
  int order;  // at equal ticks: set-up first, then note-offs, then note-ons
  std::vector<std::uint8_t> bytes;
};

// Writes seven bits per byte, highest group first, with the top bit set on all bytes but the last:
// 480 is 3 * 128 + 96 and becomes 83 60 in hex. Five bytes are enough for 32 bits.
void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7f;
  while (v >>= 7) buf[n++] = static_cast<std::uint8_t>((v & 0x7f) | 0x80);
  while (n) out.push_back(buf[--n]);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

std::vector<std::uint8_t> buildMidi(const Song& song, const Track& track, int repeats,
                                    std::int64_t tailTicks) {
  const std::uint8_t ch = track.style == Style::Drums ? 9 : 0;
  std::vector<Event> ev;
  const std::uint32_t usPerQuarter = static_cast<std::uint32_t>(std::lround(60'000'000.0 / song.tempo));
  ev.push_back({0, 0, {0xff, 0x51, 0x03, static_cast<std::uint8_t>(usPerQuarter >> 16),
                       static_cast<std::uint8_t>(usPerQuarter >> 8), static_cast<std::uint8_t>(usPerQuarter)}});
  auto cc = [&](std::uint8_t num, int value) {
    ev.push_back({0, 0, {static_cast<std::uint8_t>(0xb0 | ch), num, static_cast<std::uint8_t>(std::clamp(value, 0, 127))}});
  };
  if (ch != 9) {
    cc(0, 0);   // bank select: General MIDI melodic bank
    cc(32, 0);
  }
  ev.push_back({0, 0, {static_cast<std::uint8_t>(0xc0 | ch), static_cast<std::uint8_t>(track.program)}});
  cc(7, 100);
  cc(10, 64);  // stems stay centred: placing them is the player's job
  cc(91, track.reverb);

  const std::int64_t loop = loopTicks(song);
  const auto notes = trackNotes(song, track);
  for (int r = 0; r < repeats; ++r) {
    const std::int64_t base = loop * r;
    for (const Note& n : notes) {
      const auto p = static_cast<std::uint8_t>(n.pitch);
      ev.push_back({base + n.start, 2, {static_cast<std::uint8_t>(0x90 | ch), p, static_cast<std::uint8_t>(n.velocity)}});
      ev.push_back({base + n.start + n.length, 1, {static_cast<std::uint8_t>(0x80 | ch), p, 0}});
    }
  }
  // A note-off goes before a note-on at the same tick, or it would silence a repeat of the same
  // pitch. The stable sort keeps bank select ahead of the program change.
  std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  std::vector<std::uint8_t> trk;
  std::int64_t now = 0;
  for (const Event& e : ev) {
    putVarLen(trk, static_cast<std::uint32_t>(e.tick - now));
    now = e.tick;
    trk.insert(trk.end(), e.bytes.begin(), e.bytes.end());
  }
  // The wait before the end marker holds the tail. A last note-off beyond that point gives a wait
  // of 0.
  const std::int64_t end = loop * repeats + tailTicks;
  putVarLen(trk, static_cast<std::uint32_t>(std::max<std::int64_t>(end - now, 0)));
  trk.insert(trk.end(), {0xff, 0x2f, 0x00});

  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  put32(out, 6);
  out.insert(out.end(), {0, 0, 0, 1, static_cast<std::uint8_t>(kTicksPerQuarter >> 8),
                         static_cast<std::uint8_t>(kTicksPerQuarter & 0xff)});
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  put32(out, static_cast<std::uint32_t>(trk.size()));
  out.insert(out.end(), trk.begin(), trk.end());
  return out;
}

}  // namespace songgen

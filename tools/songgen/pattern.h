#pragma once
// Song pattern files: a small text format that describes one looping song
// (metadata, a chord progression and one pattern block per track), and the
// expansion of those patterns into timed MIDI notes for one loop. A short
// sound (a game effect played once) is written the same way.
//
// Format, one statement per line, '#' starts a comment:
//   folder NAME / title TEXT / genre TEXT / key TEXT / tempo BPM / bars 8|16
//   sound NAME               instead of folder, title, genre and key: a short
//                            sound of 1 to 4 bars with one or more tracks
//   swing 0.5..0.75          off-beat position of swung 8th or 16th pairs
//   chords Am F:2 G/B:2 ...  chord symbols, optional length in beats (4),
//                            cycled over the loop
//   track FILE LABEL PRIORITY STYLE [program=|kit= vel= low= rev= gate=
//         res= voice=close|root|power]
//   pat NAME [content]       a pattern; content may continue on the next lines
//   seq NAME NAME ...        order of patterns, cycled (default: as defined)
// Pattern content by style, on a grid of `res` steps per bar ('.' rest,
// '-' holds the previous note, '|' is ignored):
//   drums   lines "LANE GRID", lane a drum name or note number; x hit,
//           X accent, o ghost
//   bass    R root (or slash bass), 3, 5, 7, 8 octave, v fifth below,
//           a approach a semitone under the next chord's bass
//   chords  x / X / o strike the chord voiced above `low`
//   arp     1-9 chord tone from the bottom of the voicing, wrapping upwards
//   melody  tokens NOTE[:STEPS], NOTE like C#5 or several joined with '+',
//           r a rest, '>' accent or '~' ghost prefix; STEPS defaults to
//           the previous token's
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace songgen {

constexpr int kTicksPerQuarter = 480;

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Style { Drums, Bass, Chords, Arp, Melody };

// One event of a pattern, in steps of the track's grid.
struct Hit {
  int step = 0;
  int steps = 1;
  // Drums: note numbers. Melody: note numbers. Bass: one role code ('R', '3',
  // '5', '7', '8', 'v', 'a'). Arp: the chord-tone index (1-based). Chords: unused.
  std::vector<int> values;
  int accent = 0;  // 1 accent, 0 normal, -1 ghost
};

struct Pattern {
  std::string name;
  int steps = 0;
  std::vector<Hit> hits;
};

struct Track {
  std::string fileName;
  std::string dispName;
  int priority = 0;
  Style style = Style::Melody;
  int program = 0;    // General MIDI program (melodic) or drum kit (drums)
  int velocity = 96;
  int low = 48;       // lowest note of the voicing window (bass, chords, arp)
  // Close folds chord tones into the window above `low`; Root stacks them on
  // the root; Power plays root, fifth and octave only.
  enum class Voicing { Close, Root, Power } voicing = Voicing::Close;
  int reverb = 20;
  double gate = 0.9;  // sounding fraction of the last step of a note
  int res = 16;       // grid steps per bar
  std::vector<Pattern> patterns;
  std::vector<std::string> sequence;  // pattern names, cycled over the loop
  int line = 0;
};

struct Chord {
  int root = 0;  // pitch class
  int bass = 0;  // pitch class of the bass note (root unless a slash chord)
  std::vector<int> intervals;
  int beats = 4;
};

struct Song {
  std::string source;  // pattern file name, for messages
  std::string folder;  // for a sound, its name
  bool sound = false;
  std::string title;
  std::string genre;
  std::string key;
  int tempo = 0;
  int bars = 0;
  double swing = 0.5;  // position of the off-beat step in a pair, 0.5 = straight
  std::vector<Chord> chords;
  std::vector<Track> tracks;
};

struct Note {
  std::int64_t start = 0;   // ticks
  std::int64_t length = 0;  // ticks
  int pitch = 0;
  int velocity = 0;
};

// Parses a pattern file. Throws ParseError with "source:line: message".
Song parseSong(const std::string& text, const std::string& source);

// True for a name that is safe as one path component of the output tree.
bool isPlainName(const std::string& name);

std::int64_t loopTicks(const Song& song);

// The notes of one loop of a track, sorted by start, clipped to the loop.
std::vector<Note> trackNotes(const Song& song, const Track& track);

// Note number of a name like "C4", "F#2" or "Bb5" (C4 = 60); -1 if malformed.
int noteNumber(const std::string& name);

// Parses a chord symbol like "Am7", "C/E" or "F#m7b5"; false if malformed.
bool parseChord(const std::string& symbol, Chord& out);

}  // namespace songgen

/*
 * Turns the text of a pattern file into a checked Song, and a Song's track into timed MIDI notes.
 * parseSong reads the header lines, then gathers each track's patterns as raw text and has
 * buildPattern interpret them by the track's style once the track is complete. It ends by checking
 * what the later code relies on, such as parts that divide the loop. trackNotes then repeats the
 * sequence over the loop and asks chordAt, voicing and bassNote for pitches, so it must be given a
 * Song that parseSong accepted. Bad input is reported as a ParseError with source and line.
 */
#include "tools/songgen/pattern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

namespace songgen {
namespace {

struct Line {
  int number = 0;
  std::vector<std::string> tokens;
};

// A '#' opens a comment only at the start of a token, so F#4 and C7#9 come through whole.
std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) {
    if (tok[0] == '#') break;  // the rest of the line is a comment
    out.push_back(tok);
  }
  return out;
}

[[noreturn]] void fail(const std::string& source, int line, const std::string& message) {
  throw ParseError(source + ":" + std::to_string(line) + ": " + message);
}

// stoi reads "12x" as 12, so the length check insists that the entire token was used. Text without
// digits and values too big for int make stoi throw, which ends in the same message.
int toInt(const std::string& s, const std::string& source, int line, const std::string& what) {
  try {
    std::size_t used = 0;
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  fail(source, line, "bad " + what + " '" + s + "'");
}

double toDouble(const std::string& s, const std::string& source, int line, const std::string& what) {
  try {
    std::size_t used = 0;
    double v = std::stod(s, &used);
    if (used == s.size() && std::isfinite(v)) return v;
  } catch (const std::exception&) {
  }
  fail(source, line, "bad " + what + " '" + s + "'");
}

std::string joinFrom(const std::vector<std::string>& toks, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < toks.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += toks[i];
  }
  return out;
}

const std::map<std::string, int>& drumNames() {
  static const std::map<std::string, int> names = {
      {"kick", 36},   {"kick2", 35},   {"rim", 37},    {"snare", 38},  {"clap", 39},
      {"snare2", 40}, {"ltom", 45},    {"mtom", 47},   {"htom", 50},   {"ftom", 41},
      {"chh", 42},    {"phh", 44},     {"ohh", 46},    {"crash", 49},  {"ride", 51},
      {"china", 52},  {"bell", 53},    {"tamb", 54},   {"splash", 55}, {"cowbell", 56},
      {"crash2", 57}, {"vibra", 80},   {"hbongo", 60}, {"lbongo", 61}, {"mconga", 62},
      {"hconga", 63}, {"lconga", 64},  {"htimb", 65},  {"ltimb", 66},  {"agogo", 67},
      {"cabasa", 69}, {"shaker", 70},  {"claves", 75}, {"hblock", 76}, {"lblock", 77},
      {"mtri", 80},   {"otri", 81},    {"guiro", 73},  {"snap", 39},
  };
  return names;
}

// Semitones above the root, keyed by what remains of the symbol after root and slash bass; the
// empty key is the major triad. A 14 is a ninth, in the next octave. Some chords lack a tone: "13"
// has no fifth and "5" no third, which is why intervalLike takes a fallback.
const std::map<std::string, std::vector<int>>& chordQualities() {
  static const std::map<std::string, std::vector<int>> q = {
      {"", {0, 4, 7}},           {"m", {0, 3, 7}},          {"5", {0, 7}},
      {"7", {0, 4, 7, 10}},      {"maj7", {0, 4, 7, 11}},   {"m7", {0, 3, 7, 10}},
      {"m7b5", {0, 3, 6, 10}},   {"dim", {0, 3, 6}},        {"dim7", {0, 3, 6, 9}},
      {"aug", {0, 4, 8}},        {"sus2", {0, 2, 7}},       {"sus4", {0, 5, 7}},
      {"7sus4", {0, 5, 7, 10}},  {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},
      {"9", {0, 4, 7, 10, 14}},  {"m9", {0, 3, 7, 10, 14}}, {"maj9", {0, 4, 7, 11, 14}},
      {"add9", {0, 4, 7, 14}},   {"madd9", {0, 3, 7, 14}},  {"7#9", {0, 4, 7, 10, 15}},
      {"m11", {0, 3, 7, 10, 17}}, {"13", {0, 4, 10, 21}},
  };
  return q;
}

// Reads a letter and an optional # or b at `pos` and gives 0 to 11 with C as 0, or -1 with `pos`
// unmoved. A flat adds 11 rather than taking 1 away, so the sum stays positive for the modulo: Cb
// is 0 + 11 = 11, and B# is 11 + 1 = 12, which wraps to 0.
int pitchClass(const std::string& s, std::size_t& pos) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (pos >= s.size()) return -1;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos])));
  if (c < 'A' || c > 'G') return -1;
  int pc = base[c - 'A'];
  ++pos;
  if (pos < s.size() && s[pos] == '#') {
    pc += 1;
    ++pos;
  } else if (pos < s.size() && s[pos] == 'b') {
    pc += 11;
    ++pos;
  }
  return pc % 12;
}

Style styleOf(const std::string& s, const std::string& source, int line) {
  if (s == "drums") return Style::Drums;
  if (s == "bass") return Style::Bass;
  if (s == "chords") return Style::Chords;
  if (s == "arp") return Style::Arp;
  if (s == "melody") return Style::Melody;
  fail(source, line, "unknown style '" + s + "' (drums, bass, chords, arp, melody)");
}

// Grid text: '.' rest, '-' holds the previous note, any other symbol is a hit
// that `symbol` turns into values (false = not allowed in this style).
template <typename F>
std::vector<Hit> parseGrid(const std::string& grid, int& steps, F symbol, const std::string& source,
                           int line) {
  std::vector<Hit> hits;
  int step = 0;
  for (char c : grid) {
    if (c == '|') continue;
    if (c == '.') {
      ++step;
      continue;
    }
    if (c == '-') {
      // A hold counts only when it touches the last hit. In "R--." the hit grows to three steps;
      // in "R.-" the hit ended before the dash, which then passes as a rest.
      if (!hits.empty() && hits.back().step + hits.back().steps == step) ++hits.back().steps;
      ++step;
      continue;
    }
    Hit h;
    h.step = step;
    if (!symbol(c, h)) fail(source, line, std::string("unexpected symbol '") + c + "' in grid");
    hits.push_back(h);
    ++step;
  }
  steps = step;
  return hits;
}

struct RawPattern {
  std::string name;
  int line = 0;
  std::vector<Line> content;
};

// Reads the content in one of three ways: drums take one lane per line, melody takes note tokens
// with durations, and the other styles take a grid. Hits are placed in steps; trackNotes turns
// these into ticks.
Pattern buildPattern(const Track& track, const RawPattern& raw, const std::string& source) {
  Pattern p;
  p.name = raw.name;
  if (raw.content.empty()) fail(source, raw.line, "pattern '" + raw.name + "' is empty");

  if (track.style == Style::Drums) {
    int steps = -1;
    for (const Line& l : raw.content) {
      const std::string& lane = l.tokens[0];
      int note = -1;
      auto it = drumNames().find(lane);
      if (it != drumNames().end()) {
        note = it->second;
      } else {
        note = toInt(lane, source, l.number, "drum lane");
      }
      if (note < 0 || note > 127) fail(source, l.number, "drum note out of range");
      if (l.tokens.size() < 2) fail(source, l.number, "drum lane '" + lane + "' has no grid");
      int laneSteps = 0;
      auto hits = parseGrid(
          joinFrom(l.tokens, 1), laneSteps,
          [&](char c, Hit& h) {
            if (c == 'x') h.accent = 0;
            else if (c == 'X') h.accent = 1;
            else if (c == 'o') h.accent = -1;
            else return false;
            h.values = {note};
            return true;
          },
          source, l.number);
      if (steps >= 0 && laneSteps != steps) {
        fail(source, l.number, "lane '" + lane + "' has " + std::to_string(laneSteps) +
                                   " steps, the pattern's first lane " + std::to_string(steps));
      }
      steps = laneSteps;
      p.hits.insert(p.hits.end(), hits.begin(), hits.end());
    }
    p.steps = steps;
  } else if (track.style == Style::Melody) {
    int step = 0;
    // A duration carries over to the following tokens, across lines but not across patterns. "C4:2
    // D4 r" gives three events of 2 steps, 6 in total; before any ':' an event lasts 4.
    int lastDur = 4;
    for (const Line& l : raw.content) {
      for (const std::string& tok : l.tokens) {
        if (tok == "|") continue;
        std::string body = tok;
        int accent = 0;
        if (!body.empty() && body[0] == '>') {
          accent = 1;
          body.erase(0, 1);
        } else if (!body.empty() && body[0] == '~') {
          accent = -1;
          body.erase(0, 1);
        }
        std::string notes = body;
        auto colon = body.find(':');
        if (colon != std::string::npos) {
          notes = body.substr(0, colon);
          lastDur = toInt(body.substr(colon + 1), source, l.number, "duration");
          if (lastDur <= 0) fail(source, l.number, "duration must be above 0");
        }
        if (notes != "r") {
          Hit h;
          h.step = step;
          h.steps = lastDur;
          h.accent = accent;
          std::size_t start = 0;
          // Splits simultaneous notes at '+'. The <= lets an empty last piece through to
          // noteNumber, so "C4+" is rejected instead of being read as C4.
          while (start <= notes.size()) {
            auto plus = notes.find('+', start);
            std::string one = notes.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            int n = noteNumber(one);
            if (n < 0) fail(source, l.number, "bad note '" + one + "'");
            h.values.push_back(n);
            if (plus == std::string::npos) break;
            start = plus + 1;
          }
          p.hits.push_back(h);
        }
        step += lastDur;
      }
    }
    p.steps = step;
  } else {
    std::string grid;
    for (const Line& l : raw.content) grid += joinFrom(l.tokens, 0);
    auto symbol = [&](char c, Hit& h) {
      switch (track.style) {
        case Style::Bass:
          // The role letter itself is stored as the value; bassNote switches on it, so both lists
          // have to change together.
          if (std::string("R3578va").find(c) == std::string::npos) return false;
          h.values = {c};
          return true;
        case Style::Arp:
          // 0 is excluded because trackNotes subtracts 1 to get a chord tone index.
          if (c < '1' || c > '9') return false;
          h.values = {c - '0'};
          return true;
        case Style::Chords:
          if (c == 'x') h.accent = 0;
          else if (c == 'X') h.accent = 1;
          else if (c == 'o') h.accent = -1;
          else return false;
          return true;
        default:
          return false;
      }
    };
    p.hits = parseGrid(grid, p.steps, symbol, source, raw.content.front().number);
  }
  // A pattern of bar lines alone gets here with 0 steps. It must not pass: trackNotes moves on by
  // `steps` and would loop forever, and parseSong divides by the sum.
  if (p.steps <= 0) fail(source, raw.line, "pattern '" + raw.name + "' has no steps");
  return p;
}

void parseTrackOption(Track& t, const std::string& opt, const std::string& source, int line) {
  auto eq = opt.find('=');
  if (eq == std::string::npos) fail(source, line, "track option '" + opt + "' is not name=value");
  std::string name = opt.substr(0, eq);
  std::string value = opt.substr(eq + 1);
  auto ranged = [&](int lo, int hi) {
    int v = toInt(value, source, line, name);
    if (v < lo || v > hi) fail(source, line, name + " out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  };
  if (name == "program" || name == "kit") t.program = ranged(0, 127);
  else if (name == "vel") t.velocity = ranged(1, 127);
  else if (name == "low") t.low = ranged(0, 115);
  else if (name == "rev") t.reverb = ranged(0, 127);
  else if (name == "res") {
    t.res = ranged(1, 64);
    // trackNotes takes res / 4 as the steps per beat, which has to be a whole number.
    if (t.res % 4 != 0) fail(source, line, "res must be a multiple of 4 (steps per bar)");
  } else if (name == "voice") {
    if (value == "root") t.voicing = Track::Voicing::Root;
    else if (value == "close") t.voicing = Track::Voicing::Close;
    else if (value == "power") t.voicing = Track::Voicing::Power;
    else fail(source, line, "voice is close, root or power");
  } else if (name == "gate") {
    t.gate = toDouble(value, source, line, "gate");
    if (t.gate <= 0.0 || t.gate > 1.0) fail(source, line, "gate must be in (0, 1]");
  } else {
    fail(source, line, "unknown track option '" + name + "'");
  }
}

}  // namespace

// Gives the MIDI note number, or -1 for a malformed name or one outside 0 to 127. A4 is 9 + (4 +
// 1) * 12 = 69. The accidental is added without wrapping, so Cb4 is -1 + 60 = 59.
int noteNumber(const std::string& name) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (name.size() < 2) return -1;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (letter < 'A' || letter > 'G') return -1;
  // The written octave counts from the letter, so "Cb4" is B3 and "B#3" is C4.
  int n = base[letter - 'A'];
  std::size_t pos = 1;
  if (name[pos] == '#') {
    ++n;
    ++pos;
  } else if (name[pos] == 'b') {
    --n;
    ++pos;
  }
  const std::string oct = name.substr(pos);
  try {
    std::size_t used = 0;
    const int octave = std::stoi(oct, &used);
    if (used != oct.size() || used == 0) return -1;
    n += (octave + 1) * 12;
  } catch (const std::exception&) {
    return -1;
  }
  return (n < 0 || n > 127) ? -1 : n;
}

// Splits a symbol into root, quality and optional slash bass. "F#m7/C#" gives root 6, intervals 0,
// 3, 7, 10 and bass 1; without a slash the bass is the root. `out` is written only once the whole
// symbol has been accepted, and its beats are left alone.
bool parseChord(const std::string& symbol, Chord& out) {
  std::size_t pos = 0;
  int root = pitchClass(symbol, pos);
  if (root < 0) return false;
  std::string rest = symbol.substr(pos);
  int bass = root;
  auto slash = rest.find('/');
  if (slash != std::string::npos) {
    std::string b = rest.substr(slash + 1);
    std::size_t bp = 0;
    bass = pitchClass(b, bp);
    if (bass < 0 || bp != b.size()) return false;
    rest = rest.substr(0, slash);
  }
  auto it = chordQualities().find(rest);
  if (it == chordQualities().end()) return false;
  out.root = root;
  out.bass = bass;
  out.intervals = it->second;
  return true;
}

bool isPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  }
  return true;
}

// Works in two passes: the text is split into numbered token lines, then read with `track` as the
// state. While it is null, lines are song headers; from the first 'track' line on, a line that is
// not track, pat or seq counts as pattern content, so a header placed later is not read as one.
// The closing checks cover the song as a whole.
Song parseSong(const std::string& text, const std::string& source) {
  Song song;
  song.source = source;
  std::vector<Line> lines;
  {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      auto toks = tokenize(raw);
      if (!toks.empty()) lines.push_back({number, std::move(toks)});
    }
  }

  // Points into song.tracks, which may move its elements when it grows. That is why finishTrack
  // runs before emplace_back and the pointer is set again after it.
  Track* track = nullptr;
  std::vector<RawPattern> rawPatterns;
  // Closes the track in progress: builds its patterns, fills in a missing sequence and checks the
  // names, which later lookups depend on. It runs at each 'track' line and once after the last
  // line; before the first track it returns at once.
  auto finishTrack = [&]() {
    if (!track) return;
    for (const RawPattern& rp : rawPatterns) track->patterns.push_back(buildPattern(*track, rp, source));
    rawPatterns.clear();
    if (track->patterns.empty()) fail(source, track->line, "track '" + track->fileName + "' has no pattern");
    if (track->sequence.empty()) {
      for (const Pattern& p : track->patterns) track->sequence.push_back(p.name);
    }
    for (const std::string& name : track->sequence) {
      bool found = std::any_of(track->patterns.begin(), track->patterns.end(),
                               [&](const Pattern& p) { return p.name == name; });
      if (!found) fail(source, track->line, "track '" + track->fileName + "' sequences unknown pattern '" + name + "'");
    }
  };

  for (const Line& l : lines) {
    const std::string& kw = l.tokens[0];
    if (kw == "track") {
      finishTrack();
      if (l.tokens.size() < 5) fail(source, l.number, "track needs: fileName dispName priority style [options]");
      song.tracks.emplace_back();
      track = &song.tracks.back();
      track->line = l.number;
      track->fileName = l.tokens[1];
      track->dispName = l.tokens[2];
      track->priority = toInt(l.tokens[3], source, l.number, "priority");
      track->style = styleOf(l.tokens[4], source, l.number);
      if (!isPlainName(track->fileName)) fail(source, l.number, "track file name must be letters, digits, '_' or '-'");
      for (std::size_t i = 5; i < l.tokens.size(); ++i) parseTrackOption(*track, l.tokens[i], source, l.number);
      continue;
    }
    if (track) {
      if (kw == "pat") {
        if (l.tokens.size() < 2) fail(source, l.number, "pat needs a name");
        for (const RawPattern& rp : rawPatterns) {
          if (rp.name == l.tokens[1]) fail(source, l.number, "pattern '" + rp.name + "' defined twice");
        }
        RawPattern rp;
        rp.name = l.tokens[1];
        rp.line = l.number;
        if (l.tokens.size() > 2) rp.content.push_back({l.number, {l.tokens.begin() + 2, l.tokens.end()}});
        rawPatterns.push_back(std::move(rp));
      } else if (kw == "seq") {
        track->sequence.insert(track->sequence.end(), l.tokens.begin() + 1, l.tokens.end());
      } else {
        if (rawPatterns.empty()) fail(source, l.number, "pattern content before any 'pat'");
        rawPatterns.back().content.push_back(l);
      }
      continue;
    }
    if (kw == "folder" && l.tokens.size() == 2) song.folder = l.tokens[1];
    else if (kw == "sound" && l.tokens.size() == 2) {
      song.folder = l.tokens[1];
      song.sound = true;
    }
    else if (kw == "title" && l.tokens.size() >= 2) song.title = joinFrom(l.tokens, 1);
    else if (kw == "genre" && l.tokens.size() >= 2) song.genre = joinFrom(l.tokens, 1);
    else if (kw == "key" && l.tokens.size() >= 2) song.key = joinFrom(l.tokens, 1);
    else if (kw == "tempo" && l.tokens.size() == 2) song.tempo = toInt(l.tokens[1], source, l.number, "tempo");
    else if (kw == "bars" && l.tokens.size() == 2) song.bars = toInt(l.tokens[1], source, l.number, "bars");
    else if (kw == "swing" && l.tokens.size() == 2) {
      song.swing = toDouble(l.tokens[1], source, l.number, "swing");
      if (song.swing < 0.5 || song.swing > 0.75) fail(source, l.number, "swing must be in 0.5..0.75");
    } else if (kw == "chords") {
      for (std::size_t i = 1; i < l.tokens.size(); ++i) {
        const std::string& tok = l.tokens[i];
        if (tok == "|") continue;
        Chord c;
        std::string sym = tok;
        auto colon = tok.find(':');
        if (colon != std::string::npos) {
          sym = tok.substr(0, colon);
          c.beats = toInt(tok.substr(colon + 1), source, l.number, "chord length");
          if (c.beats <= 0) fail(source, l.number, "chord length must be above 0");
        }
        int beats = c.beats;
        if (!parseChord(sym, c)) fail(source, l.number, "bad chord '" + sym + "'");
        c.beats = beats;
        song.chords.push_back(c);
      }
    } else {
      fail(source, l.number, "unknown or malformed line '" + kw + "'");
    }
  }
  finishTrack();

  if (!isPlainName(song.folder)) fail(source, 1, "folder must be letters, digits, '_' or '-'");
  if (song.tempo <= 0 || song.tempo > 300) fail(source, 1, "tempo must be 1..300");
  if (song.sound) {
    if (song.bars < 1 || song.bars > 4) fail(source, 1, "a sound lasts 1 to 4 bars");
    if (song.tracks.empty()) fail(source, 1, "a sound needs a track");
  } else {
    if (song.title.empty() || song.genre.empty() || song.key.empty()) fail(source, 1, "title, genre and key are required");
    if (song.bars != 8 && song.bars != 16) fail(source, 1, "bars must be 8 or 16");
    if (song.tracks.size() < 5) fail(source, 1, "a song needs at least five tracks");
  }
  // chordAt takes a remainder by the progression's length, so an empty progression must not reach
  // it. Drums and melody carry their own pitches and can do without chords.
  bool needsChords = std::any_of(song.tracks.begin(), song.tracks.end(), [](const Track& t) {
    return t.style == Style::Bass || t.style == Style::Chords || t.style == Style::Arp;
  });
  if (needsChords && song.chords.empty()) fail(source, 1, "chord-following tracks need a 'chords' line");
  // Parts that do not fit the loop a whole number of times would jump at the
  // loop point; catch that while authoring instead of by ear.
  const long loopBeats = static_cast<long>(song.bars) * 4;
  long chordBeats = 0;
  for (const Chord& c : song.chords) chordBeats += c.beats;
  if (chordBeats > 0 && loopBeats % chordBeats != 0) {
    fail(source, 1, "the chord progression lasts " + std::to_string(chordBeats) + " beats, which does not divide the " +
                        std::to_string(loopBeats) + "-beat loop");
  }
  for (const Track& t : song.tracks) {
    long steps = 0;
    for (const std::string& name : t.sequence) {
      steps += std::find_if(t.patterns.begin(), t.patterns.end(), [&](const Pattern& p) { return p.name == name; })->steps;
    }
    const long loopSteps = static_cast<long>(song.bars) * t.res;
    if (loopSteps % steps != 0) {
      fail(source, t.line, "track '" + t.fileName + "' repeats every " + std::to_string(steps) +
                               " steps, which does not divide the " + std::to_string(loopSteps) + "-step loop");
    }
  }
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    for (std::size_t j = i + 1; j < song.tracks.size(); ++j) {
      if (song.tracks[i].fileName == song.tracks[j].fileName) {
        fail(source, song.tracks[j].line, "track file name '" + song.tracks[j].fileName + "' used twice");
      }
    }
  }
  return song;
}

std::int64_t loopTicks(const Song& song) {
  return static_cast<std::int64_t>(song.bars) * 4 * kTicksPerQuarter;
}

namespace {

// Finds the chord at a tick, repeating the progression as needed; it must not be empty. With two
// chords of 4 beats, beat 13 counted from 0 lies in the second cycle: base is beat 8 and t is 5,
// so the second chord is returned and the next one starts at beat 16. That start can equal the
// loop length, which the caller has to wrap.
const Chord& chordAt(const Song& song, std::int64_t tick, std::int64_t* nextStart) {
  std::int64_t cycle = 0;
  for (const Chord& c : song.chords) cycle += static_cast<std::int64_t>(c.beats) * kTicksPerQuarter;
  std::int64_t base = tick - tick % cycle;
  std::int64_t t = tick % cycle;
  std::int64_t pos = 0;
  for (const Chord& c : song.chords) {
    std::int64_t len = static_cast<std::int64_t>(c.beats) * kTicksPerQuarter;
    if (t < pos + len) {
      if (nextStart) *nextStart = base + pos + len;
      return c;
    }
    pos += len;
  }
  if (nextStart) *nextStart = base + cycle;
  return song.chords.back();
}

// Lowest note of a pitch class that is not below `low`. For pc 0 and low 40: 0 - 4 is -4, plus 12
// is 8, so the note is 48. Adding 12 is needed because % keeps the sign of a negative number.
int lowestAtOrAbove(int pc, int low) {
  int p = low + ((pc - low % 12) % 12 + 12) % 12;
  return p;
}

int intervalLike(const Chord& c, std::initializer_list<int> wanted, int fallback) {
  for (int w : wanted) {
    if (std::find(c.intervals.begin(), c.intervals.end(), w) != c.intervals.end()) return w;
  }
  return fallback;
}

// Gives the pitches in rising order. Root stacks the intervals on the root; Close puts each tone
// at its own lowest place from `low` up. C major with low 55 is 60, 64, 67 as Root and 55, 60, 64
// as Close. Power ignores the other tones and gives root, fifth and octave.
std::vector<int> voicing(const Chord& c, const Track& t) {
  std::vector<int> notes;
  int root = lowestAtOrAbove(c.root, t.low);
  if (t.voicing == Track::Voicing::Power) return {root, root + intervalLike(c, {7, 6, 8}, 7), root + 12};
  for (int iv : c.intervals) {
    if (t.voicing == Track::Voicing::Root) notes.push_back(root + iv);
    else notes.push_back(lowestAtOrAbove((c.root + iv) % 12, t.low));
  }
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return notes;
}

int bassNote(const Song& song, const Track& t, std::int64_t tick, int role) {
  std::int64_t next = 0;
  const Chord& c = chordAt(song, tick, &next);
  // Root and slash bass are placed separately: 'R' plays the bass, while the third, fifth, seventh
  // and octave count from the root. In C/G with low 36, 'R' is 43 and '8' is 48.
  int root = lowestAtOrAbove(c.root, t.low);
  int bass = lowestAtOrAbove(c.bass, t.low);
  switch (role) {
    case 'R': return bass;
    case '3': return root + intervalLike(c, {4, 3}, 4);
    case '5': return root + intervalLike(c, {7, 6, 8}, 7);
    case '7': return root + intervalLike(c, {10, 11, 9}, 10);
    case '8': return root + 12;
    case 'v': return root + intervalLike(c, {7, 6, 8}, 7) - 12;
    case 'a': {
      // The remainder wraps the end of the loop, so the last chord leads into the first one.
      const Chord& n = chordAt(song, next % (static_cast<std::int64_t>(song.bars) * 4 * kTicksPerQuarter), nullptr);
      return lowestAtOrAbove(n.bass, t.low) - 1;  // a semitone under the next bass note
    }
    default: return bass;
  }
}

// A small, repeatable velocity spread so repeated hits do not sound stamped.
int humanise(const std::string& seed, std::int64_t tick, int pitch) {
  // Hashes the seed, tick and pitch with no random source, so the same song gives the same
  // velocities on each run. The remainder by 9 is 0 to 8, and taking 4 away gives -4 to 4.
  std::uint32_t h = 2166136261u;
  for (char ch : seed) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
  h = (h ^ static_cast<std::uint32_t>(tick)) * 16777619u;
  h = (h ^ static_cast<std::uint32_t>(pitch)) * 16777619u;
  h ^= h >> 13;
  return static_cast<int>(h % 9) - 4;
}

}  // namespace

// Plays the track's sequence until the loop is full and returns the notes sorted by start. It
// relies on parseSong for a non-empty sequence of known names.
std::vector<Note> trackNotes(const Song& song, const Track& track) {
  const std::int64_t loop = loopTicks(song);
  const std::int64_t stepTicks = static_cast<std::int64_t>(4) * kTicksPerQuarter / track.res;
  const int stepsPerBeat = track.res / 4;
  const bool swung = song.swing > 0.5 && (stepsPerBeat == 2 || stepsPerBeat == 4);
  auto tickOf = [&](std::int64_t step) {
    std::int64_t t = step * stepTicks;
    // Odd steps come late by a share of a step: swing 0.5 gives nothing, 0.6 a fifth and 0.75
    // half. Starts and ends both go through tickOf, so adjoining notes still meet.
    if (swung && step % 2 == 1) t += static_cast<std::int64_t>(std::lround((song.swing - 0.5) * 2.0 * static_cast<double>(stepTicks)));
    return t;
  };
  const std::int64_t loopSteps = static_cast<std::int64_t>(song.bars) * track.res;

  std::vector<Note> notes;
  std::int64_t cursor = 0;
  std::size_t seqIndex = 0;
  while (cursor < loopSteps) {
    const std::string& name = track.sequence[seqIndex % track.sequence.size()];
    ++seqIndex;
    const Pattern& p = *std::find_if(track.patterns.begin(), track.patterns.end(),
                                     [&](const Pattern& q) { return q.name == name; });
    for (const Hit& h : p.hits) {
      std::int64_t s = cursor + h.step;
      if (s >= loopSteps) continue;
      std::int64_t e = std::min<std::int64_t>(s + h.steps, loopSteps);
      std::int64_t start = tickOf(s);
      std::int64_t end = tickOf(e);
      std::int64_t len = end - start;
      if (track.style != Style::Drums) {
        // The gate shortens a note by part of one step, whatever its length: with gate 0.5 a
        // 4-step note sounds for 3.5 steps.
        len -= static_cast<std::int64_t>(std::lround((1.0 - track.gate) * static_cast<double>(stepTicks)));
      } else {
        len = stepTicks;
      }
      // The floor keeps a note-off after its note-on; at equal ticks buildMidi would put the
      // note-off first.
      len = std::max<std::int64_t>(len, 10);
      int vel = track.velocity;
      if (h.accent > 0) vel += 18;
      if (h.accent < 0) vel = vel * 45 / 100;

      std::vector<int> pitches;
      switch (track.style) {
        case Style::Drums:
        case Style::Melody:
          pitches = h.values;
          break;
        case Style::Bass:
          // The chord is looked up at the unswung step, so a delayed hit still takes the chord of
          // its grid position.
          pitches = {bassNote(song, track, s * stepTicks, h.values[0])};
          break;
        case Style::Chords:
          pitches = voicing(chordAt(song, s * stepTicks, nullptr), track);
          break;
        case Style::Arp: {
          auto tones = voicing(chordAt(song, s * stepTicks, nullptr), track);
          // Numbers beyond the chord's size continue an octave up: for a triad, 5 gives k = 4,
          // which is tone index 1 plus 12 semitones. voicing returns at least one tone, so n is
          // not 0.
          int k = h.values[0] - 1;
          int n = static_cast<int>(tones.size());
          pitches = {tones[k % n] + 12 * (k / n)};
          break;
        }
      }
      for (int pitch : pitches) {
        if (pitch < 0 || pitch > 127) continue;
        Note n;
        n.start = start;
        n.length = std::min<std::int64_t>(len, loop - start);
        n.pitch = pitch;
        // The lower limit is 1 because a MIDI note-on with velocity 0 means note-off.
        n.velocity = std::clamp(vel + humanise(track.fileName, start, pitch), 1, 127);
        notes.push_back(n);
      }
    }
    cursor += p.steps;
  }
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
  if (track.style == Style::Drums) {
    // A drum's note-off starts its release, so let each hit ring until the
    // next hit of the same drum (across the loop point too), at most a bar.
    const std::int64_t bar = static_cast<std::int64_t>(4) * kTicksPerQuarter;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      std::int64_t next = -1;
      // k runs up to notes.size(), which brings the search back to the hit itself, so a drum
      // struck once finds its own repeat one loop later. Hits found past the end of the list get
      // `loop` added.
      for (std::size_t k = 1; k <= notes.size() && next < 0; ++k) {
        const Note& o = notes[(i + k) % notes.size()];
        if (o.pitch != notes[i].pitch) continue;
        next = o.start + (i + k >= notes.size() ? loop : 0);
      }
      notes[i].length = std::clamp<std::int64_t>(next - notes[i].start, 10, bar);
    }
  }
  return notes;
}

}  // namespace songgen

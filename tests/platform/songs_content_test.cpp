// Checks the built-in songs and sounds rendered into the generated content tree
// at build time: lists, metadata and stems must be complete and loop-exact, every
// stem levelled, mono-compatible and seamless, and every sound short and
// levelled, measured on the stored files.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// The folder comes from a macro that must be defined when this file is compiled. The test for
// built-in songs builds its list and metadata paths from here, while stems and sounds are looked
// up through the resource system.
const fs::path kAudio = fs::path(VELMORA_GENERATED_CONTENT_DIR) / "Audio";

// Genres are compared as whole strings, so case, spaces and hyphens in the metadata must match an
// entry exactly: "Hip-hop" passes and "Hip-Hop" does not.
const std::set<std::string> kGenres = {
    "Rock",         "Hip-hop", "Pop",   "RnB",     "House",  "Funk",         "Electronic",
    "Ambience",     "Instrumental",     "Heavy Metal", "Folk", "Country",    "Jazz",
    "Gospel",       "Soul",    "Trance", "Experimental", "Other"};

// A round plays at most this many of a song's tracks, in priority order.
constexpr std::size_t kRoundTracks = 5;

// Binary mode keeps the line endings as stored, so splitLines sees the real bytes on every
// platform. A file that cannot be opened gives an empty string.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at "\r\n", "\r" and "\n", keeping empty pieces so they can be caught.
std::vector<std::string> splitLines(const std::string& text) {
  // Starting with one empty piece means empty text still yields one line. A newline at the end of
  // the text also leaves an empty last piece: "A\n" gives "A" and "". The song list must therefore
  // not end in a line break, as plainName rejects the empty name.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // Skipping the "\n" after a "\r" makes the pair count as one break. Without it, each Windows
      // line ending would add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// A name that passes is a single path component, so joining it to a set or song folder cannot
// climb out of that folder or go deeper into it. Both kinds of slash are refused, whatever the
// platform.
bool plainName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  return s.find_first_of("/\\") == std::string::npos;
}

// Zero maps to -300 dB instead of minus infinity, so silence can still be compared and subtracted.
// For example, 0.5 gives about -6 dB and 1.0 gives 0 dB.
double dB(double lin) { return lin > 0.0 ? 20.0 * std::log10(lin) : -300.0; }

struct Stem {
  bool opened = false;
  int rate = 0;
  int channels = 0;
  long long frames = 0;
  std::vector<float> samples;  // interleaved

  // Reads the audio as an endless loop: frame -1 is the last frame and frame `frames` is the first
  // again. The remainder of a negative number is negative in C++, hence the added length. The
  // channel is clamped, so a mono file answers for both sides. The frame count must not be zero.
  float at(long long frame, int c) const {
    frame %= frames;
    if (frame < 0) frame += frames;
    return samples[static_cast<std::size_t>(frame * channels + std::min(c, channels - 1))];
  }
};

// Reads a whole file into memory as floats. A file that cannot be opened gives a Stem with opened
// false and no samples, so callers check that flag before they measure. Each call works on its own
// file handle and its own result, which lets several run at the same time.
Stem decode(const fs::path& p) {
  Stem st;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return st;
  st.opened = true;
  st.rate = info.samplerate;
  st.channels = std::max(info.channels, 1);
  st.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(st.channels));
  // The header's frame count sizes the buffer, but the count really read is what gets kept.
  // Trimming the buffer to it keeps the samples vector at exactly frames times channels, which the
  // index arithmetic in at() relies on.
  st.frames = sf_readf_float(f, st.samples.data(), info.frames);
  st.samples.resize(static_cast<std::size_t>(st.frames) * static_cast<std::size_t>(st.channels));
  sf_close(f);
  return st;
}

struct Levels {
  double peak = 0.0;
  double rms = 0.0;          // over both sides
  double correlation = 1.0;  // left against right
  double monoDb = 0.0;       // the mono sum's level against the stereo level
};

// Gathers the sums of squares and of cross products in one pass, then turns them into levels. The
// default values come back unchanged for a stem without frames, since the divisions below need at
// least one.
Levels levels(const Stem& s) {
  Levels lv;
  double ll = 0.0, rr = 0.0, lr = 0.0, mm = 0.0;
  for (long long i = 0; i < s.frames; ++i) {
    const double l = s.at(i, 0), r = s.at(i, 1);
    lv.peak = std::max({lv.peak, std::fabs(l), std::fabs(r)});
    ll += l * l;
    rr += r * r;
    lr += l * r;
    // The mono sum is (l + r) / 2, and squaring it gives the factor 0.25.
    mm += 0.25 * (l + r) * (l + r);
  }
  if (s.frames == 0) return lv;
  lv.rms = std::sqrt((ll + rr) / (2.0 * static_cast<double>(s.frames)));
  // A side that is completely silent would make the divisor zero. It counts as correlation 0,
  // which fails the 0.5 limit in the tests.
  lv.correlation = ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : 0.0;
  // Identical sides give 0 dB. With one side silent, the mono level is l/2 against a stereo level
  // of l/sqrt(2), about -3 dB. Opposite sides cancel and fall far below the limit.
  lv.monoDb = dB(std::sqrt(mm / static_cast<double>(s.frames))) - dB(lv.rms);
  return lv;
}

// How much the step into frame i departs from the step its neighbours predict
// (the mean of the steps before and after it): small wherever the wave runs on
// smoothly, large at a click.
double stepExcess(const Stem& s, long long i, int c) {
  // Works on the four samples i-2 to i+1. A straight ramp 0, 1, 2, 3 has equal steps and gives 0,
  // while a jump 0, 0, 1, 1 has steps 0, 1, 0 and gives 1. For i = 0 the wrapping in at() supplies
  // the last two frames of the loop.
  const double step = s.at(i, c) - s.at(i - 1, c);
  const double predicted = 0.5 * ((s.at(i - 1, c) - s.at(i - 2, c)) + (s.at(i + 1, c) - s.at(i, c)));
  return std::fabs(step - predicted);
}

struct Seam {
  double excess = 0.0;  // at the loop point (last frame to first)
  double normal = 0.0;  // the largest anywhere else within about 21 ms of it
};

// Compares the step from the last frame to the first with about a thousand steps on either side,
// taking the worst of both channels. Measuring against the surroundings lets a bright, busy sound
// have larger steps at the loop point than a soft one.
Seam seam(const Stem& s) {
  constexpr long long kAround = 1024;
  Seam out;
  for (int c = 0; c < 2; ++c) {
    out.excess = std::max(out.excess, stepExcess(s, 0, c));
    for (long long k = -kAround; k <= kAround; ++k) {
      if (k >= -2 && k <= 2) continue;  // these steps share samples with the seam's own
      out.normal = std::max(out.normal, stepExcess(s, k, c));
    }
  }
  return out;
}

// Share of 50 ms windows in which the stem sounds within 20 dB of its own level.
double soundingShare(const Stem& s, double rms) {
  // 2400 frames are 50 ms at 48 kHz. A last piece shorter than that is not counted, and a stem
  // shorter than one window gives a share of 0.
  const long long window = 2400;
  long long windows = 0, sounding = 0;
  for (long long start = 0; start + window <= s.frames; start += window) {
    double e = 0.0;
    for (long long i = start; i < start + window; ++i) {
      for (int c = 0; c < 2; ++c) e += static_cast<double>(s.at(i, c)) * s.at(i, c);
    }
    ++windows;
    // A factor of 0.1 in amplitude is 20 dB below the stem's overall level.
    if (std::sqrt(e / (2.0 * window)) > rms * 0.1) ++sounding;
  }
  return windows ? static_cast<double>(sounding) / static_cast<double>(windows) : 0.0;
}

// Assumes four beats to a bar and 48 kHz. Eight bars at 120 BPM are 32 beats, or 16 s, or 768000
// frames. Tempos that do not divide evenly are rounded to the nearest frame: eight bars at 110 BPM
// give 837818.
long long loopFrames(int bars, int tempo) { return std::llround(bars * 4.0 * 60.0 * 48000.0 / tempo); }

struct SongSetCase {
  const char* folder;
  std::size_t minSongs;
  bool distinctGenres;
};

// The values of one TrackMetadata element that the checks need. A lower priority number puts the
// track earlier in a round.
struct Track {
  std::string fileName;
  std::string dispName;
  int priority = 0;
};

class BuiltInSongs : public ::testing::TestWithParam<SongSetCase> {};

TEST_P(BuiltInSongs, ListedSongsAreCompleteLevelledSeamlessLoops) {
  const SongSetCase c = GetParam();
  const fs::path setDir = kAudio / c.folder;
  const fs::path listFile = setDir / "songs.txt";
  ASSERT_TRUE(fs::is_regular_file(listFile)) << listFile << " missing: build the 'songs' target";

  const auto names = splitLines(readText(listFile));
  EXPECT_GE(names.size(), c.minSongs);
  std::set<std::string> genres;
  for (const std::string& name : names) {
    SCOPED_TRACE(std::string(c.folder) + "/" + name);
    // The name is checked before it becomes part of a path. A failed ASSERT ends the test for the
    // whole set, so later songs are not examined.
    ASSERT_TRUE(plainName(name)) << "empty or unsafe line in the song list: '" << name << "'";

    pugi::xml_document doc;
    const fs::path meta = setDir / name / "song_data.xml";
    ASSERT_TRUE(doc.load_file(meta.c_str())) << meta;
    pugi::xml_node root = doc.child("SongMetadata");
    ASSERT_TRUE(root);
    std::vector<std::string> order;
    for (pugi::xml_node n : root.children()) order.push_back(n.name());
    // Comparing the whole list of child names catches a missing, extra, repeated or reordered
    // element in one go.
    EXPECT_EQ(order, (std::vector<std::string>{"loaded", "songTitle", "genre", "tracks", "tempo", "key"}));

    EXPECT_FALSE(std::string(root.child_value("songTitle")).empty());
    EXPECT_FALSE(std::string(root.child_value("key")).empty());
    const std::string genre = root.child_value("genre");
    EXPECT_TRUE(kGenres.count(genre)) << "genre '" << genre << "' is not one of the game's genres";
    if (c.distinctGenres) {
      EXPECT_TRUE(genres.insert(genre).second) << "genre used twice: " << genre;
    }
    const int tempo = root.child("tempo").text().as_int();
    EXPECT_GE(tempo, 70);
    EXPECT_LE(tempo, 160);
    // The range checks above record a failure but carry on. This one stops, because loopFrames
    // divides by the tempo and a missing or unreadable number is read as 0.
    ASSERT_GT(tempo, 0);

    std::vector<Track> tracks;
    for (pugi::xml_node t : root.child("tracks").children("TrackMetadata")) {
      // A missing priority would be read as 0 and could move the track to the front of the round
      // unnoticed.
      ASSERT_TRUE(t.child("priority"));
      tracks.push_back({t.child_value("fileName"), t.child_value("dispName"), t.child("priority").text().as_int()});
    }
    EXPECT_GE(tracks.size(), 6u);

    std::vector<std::future<Stem>> decoding;
    for (const Track& t : tracks) {
      ASSERT_TRUE(plainName(t.fileName)) << "unsafe stem name '" << t.fileName << "'";
      // The game finds a stem as a resource by its path without extension.
      const auto found = plat::Resources::find(std::string("Audio/") + c.folder + "/" + name + "/" + t.fileName,
                                               plat::Resources::audioExtensions());
      ASSERT_TRUE(found) << "no audio resource for " << t.fileName;
      EXPECT_EQ(found->extension(), ".flac") << "stems are stored losslessly";
      // Each file is decoded on its own thread, and the path is copied into the call, so `found`
      // may go out of scope. If an ASSERT leaves this loop early, the futures wait for their
      // threads when they are destroyed.
      decoding.push_back(std::async(std::launch::async, decode, *found));
    }
    std::vector<Stem> stems;
    // Results are collected in the order they were started, so stems[i] belongs to tracks[i]
    // however the threads finish.
    for (auto& d : decoding) stems.push_back(d.get());

    long long songFrames = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& t = tracks[i];
      const Stem& st = stems[i];
      SCOPED_TRACE(t.fileName);
      EXPECT_FALSE(t.dispName.empty());
      ASSERT_TRUE(st.opened) << "stem missing or unreadable";
      EXPECT_EQ(st.rate, 48000);
      ASSERT_EQ(st.channels, 2);
      // The first stem sets the length that the other stems of the song must match to the frame,
      // since any difference would make them drift apart as they loop.
      if (songFrames < 0) songFrames = st.frames;
      EXPECT_EQ(st.frames, songFrames) << "stems of one song differ in length";
      EXPECT_TRUE(st.frames == loopFrames(8, tempo) || st.frames == loopFrames(16, tempo))
          << st.frames << " frames is not 8 or 16 bars at " << tempo << " BPM";
      // The limit is 30.5 s. Eight bars fit it at every tempo allowed above (27.4 s at 70 BPM),
      // but sixteen bars fit from 126 BPM upwards.
      EXPECT_LE(st.frames, 48000LL * 61 / 2) << "stem longer than about 30 s";
      // The seam check looks 1024 frames to both sides of the loop point, and this length keeps
      // those two stretches from overlapping.
      ASSERT_GT(st.frames, 4096);

      const Levels lv = levels(st);
      EXPECT_LE(dB(lv.peak), -1.0) << "stem peaks too close to clipping";
      EXPECT_GT(dB(lv.rms), -40.0) << "stem is nearly silent";
      EXPECT_GE(lv.correlation, 0.5) << "the two sides disagree: the stem thins out in mono";
      EXPECT_GE(lv.monoDb, -3.0) << "the mono sum is much quieter than the stereo stem";

      const Seam sm = seam(st);
      // The step at the loop point may be half as large again as the worst nearby one: with 0.002
      // nearby, up to 0.003 passes. The floor of 1e-4 keeps a stem that is silent around the loop
      // point from failing over a tiny difference.
      EXPECT_LE(sm.excess, std::max(1.5 * sm.normal, 1e-4))
          << "click at the loop point: the step across it departs by " << sm.excess
          << " from its neighbours' steps, where nearby steps depart by at most " << sm.normal;

      if (t.dispName == "Bass") {
        EXPECT_GE(soundingShare(st, lv.rms), 0.75) << "the bass leaves too much of the loop silent";
      }
    }

    // The tracks a round plays (by priority, ties in file order), at unity
    // with any number of faders up to five, must not clip the sum.
    std::vector<std::size_t> round(tracks.size());
    for (std::size_t i = 0; i < round.size(); ++i) round[i] = i;
    // Indices are sorted instead of tracks, so they still point into both tracks and stems.
    // Priorities 2, 1, 2 give the order 1, 0, 2, where the stable sort keeps the tie in file
    // order.
    std::stable_sort(round.begin(), round.end(),
                     [&](std::size_t a, std::size_t b) { return tracks[a].priority < tracks[b].priority; });
    round.resize(std::min(round.size(), kRoundTracks));
    std::vector<double> sum(stems[round[0]].samples.size(), 0.0);
    for (std::size_t k = 0; k < round.size(); ++k) {
      const Stem& st = stems[round[k]];
      // The addition below indexes both buffers together, so their sizes must be equal.
      ASSERT_EQ(st.samples.size(), sum.size());
      double peak = 0.0;
      for (std::size_t i = 0; i < sum.size(); ++i) {
        sum[i] += st.samples[i];
        // The peak is taken again after each added track, so every leading group of one to five is
        // checked. Two stems that both reach 0.5 at the same sample add up to 1.0, or 0 dB, and
        // fail the limit of about 0.891.
        peak = std::max(peak, std::fabs(sum[i]));
      }
      EXPECT_LE(dB(peak), -1.0) << "the first " << (k + 1) << " tracks at unity peak at " << dB(peak) << " dBFS";
    }
  }
}

// The main set needs eight songs with no genre repeated, the tutorial one song. The folder becomes
// part of the test name, so it may hold letters, digits and underscores but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Content, BuiltInSongs,
                         ::testing::Values(SongSetCase{"MainGameSongs", 8, true},
                                           SongSetCase{"MainTutorial", 1, false}),
                         [](const auto& info) { return std::string(info.param.folder); });

// Share of a sound's energy above about 6 kHz (a second-order high-pass on the
// mono sum): bells and arpeggios stay well under it, a buzz or a hiss does not.
double highShare(const Stem& s) {
  // Here w is the cutoff as an angle per sample, pi/4 at 48 kHz. Dividing by 2 * M_SQRT1_2 sets
  // the filter's Q to 0.707, which gives a flat pass band without a bump at the cutoff.
  const double w = 2.0 * M_PI * 6000.0 / 48000.0, alpha = std::sin(w) / (2.0 * M_SQRT1_2), cw = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, b2 = b0, a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, high = 0, all = 0;
  for (long long i = 0; i < s.frames; ++i) {
    const double x = 0.5 * (s.at(i, 0) + s.at(i, 1));
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value must be moved before the newer one overwrites it, otherwise both delays
    // would hold the same sample.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    high += y * y;
    all += x * x;
  }
  return all > 0.0 ? high / all : 0.0;
}

// Names a sound under Audio/Sounds and the range its length must fall in, both ends included.
struct SoundCase {
  const char* name;
  double minSeconds, maxSeconds;
};

class BuiltInSounds : public ::testing::TestWithParam<SoundCase> {};

// The game's short sounds: found where the game looks for them, short, prompt,
// levelled with headroom, ending without a click, mono-compatible and soft.
TEST_P(BuiltInSounds, ShortLevelledAndSoft) {
  const SoundCase c = GetParam();
  const std::string path = std::string("Audio/Sounds/") + c.name;
  auto clip = plat::Resources::loadAudioClip(path);
  ASSERT_TRUE(clip) << path << " missing: build the 'songs' target";
  EXPECT_EQ(clip->name(), c.name);
  // The clip proves that the game's loader accepts the file. The measurements use a separate
  // decode of the file found under the same path and extensions.
  const Stem s = decode(*plat::Resources::find(path, plat::Resources::audioExtensions()));
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.rate, 48000);
  ASSERT_EQ(s.channels, 2);
  const double seconds = static_cast<double>(s.frames) / 48000.0;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);

  const Levels lv = levels(s);
  EXPECT_LE(dB(lv.peak), -3.0) << "a sound keeps 3 dB of headroom";
  // Together with the line above, this holds the peak between about 0.50 and 0.71 of full scale.
  EXPECT_GE(dB(lv.peak), -6.0) << "sounds are levelled alike";
  EXPECT_GT(dB(lv.rms), -35.0);
  EXPECT_GE(lv.correlation, 0.5);
  EXPECT_GE(lv.monoDb, -3.0);

  long long onset = 0;
  // Counts the frames in which both sides stay below 1% of the peak, which is 40 dB down. The
  // sound starts as soon as either side reaches that level, and the limit of 48000 / 50 frames
  // below is 20 ms.
  while (onset < s.frames && std::fabs(s.at(onset, 0)) < 0.01 * lv.peak && std::fabs(s.at(onset, 1)) < 0.01 * lv.peak) {
    ++onset;
  }
  EXPECT_LE(onset, 48000 / 50) << "a feedback sound starts at once";
  double tail = 0.0;
  // The last 48 frames are the final millisecond. With a peak of -4 dB, nothing in them may be
  // louder than -54 dB.
  for (long long i = s.frames - 48; i < s.frames; ++i) tail = std::max({tail, static_cast<double>(std::fabs(s.at(i, 0))), static_cast<double>(std::fabs(s.at(i, 1)))});
  EXPECT_LE(dB(tail), dB(lv.peak) - 50.0) << "the sound is cut off instead of dying away";
  EXPECT_LE(highShare(s), 0.1) << "too much of the sound is above 6 kHz";
}

INSTANTIATE_TEST_SUITE_P(Content, BuiltInSounds,
                         ::testing::Values(SoundCase{"right", 0.3, 1.5}, SoundCase{"wrong", 0.3, 1.5},
                                           SoundCase{"coin", 0.2, 1.5}, SoundCase{"win", 1.0, 3.5},
                                           SoundCase{"lose", 1.0, 3.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clip resource lookup the song loaders use: by path without extension,
// lossless first, never outside the content roots.
TEST(AudioResources, ClipFoundByPathWithoutExtension) {
  const fs::path root = testsupport::uniqueTempFolder("clips");
  fs::create_directories(root / "Audio" / "Song");
  // Writes 0.1 s of a sine, the same on both sides. The ASSERT inside leaves just this lambda when
  // the file cannot be created, and the test goes on.
  auto writeTone = [&](const fs::path& p, int format, double hz) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << p;
    std::vector<float> d(4800 * 2);
    // Samples are interleaved, so i / 2 is the frame number by integer division and both samples
    // of a frame get the same value.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.25f * static_cast<float>(std::sin(hz * 2 * M_PI * (i / 2) / 48000.0));
    sf_writef_float(f, d.data(), 4800);
    sf_close(f);
  };
  // Bass exists in two formats, so the lookup has to choose, while Keys exists as a WAV alone and
  // shows that the other format is still found.
  writeTone(root / "Audio" / "Song" / "Bass.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 110);
  writeTone(root / "Audio" / "Song" / "Bass.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 440);
  writeTone(root / "Audio" / "Song" / "Keys.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 440);
  plat::Resources::setRoots({root});

  auto bass = plat::Resources::loadAudioClip("Audio/Song/Bass");
  ASSERT_TRUE(bass);
  EXPECT_EQ(bass->name(), "Bass");
  // The clip counts frames, not single values: 4800, although 9600 floats were written.
  EXPECT_EQ(bass->samples(), 4800);
  EXPECT_EQ(plat::Resources::find("Audio/Song/Bass", plat::Resources::audioExtensions())->extension(), ".flac");
  EXPECT_TRUE(plat::Resources::loadAudioClip("Audio/Song/Keys"));
  {
    plat::LogCapture log;
    EXPECT_FALSE(plat::Resources::loadAudioClip("Audio/Song/Drums"));
    // The path leads back to a file that exists inside the root, yet it is refused because of the
    // "..".
    EXPECT_FALSE(plat::Resources::loadAudioClip("Audio/Song/../Song/Bass"));
    EXPECT_TRUE(log.contains("Audio/Song/Drums", plat::LogLevel::Error));
  }
  // The roots are shared by later tests in the same process, so they are restored before the
  // folder they point to is deleted.
  plat::Resources::resetRoots();
  fs::remove_all(root);
}

}  // namespace

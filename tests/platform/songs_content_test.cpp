// Checks the built-in songs rendered into the generated content tree at build
// time: lists, metadata and stems must be complete, loop-exact and audible.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kAudio = fs::path(VELMORA_GENERATED_CONTENT_DIR) / "Audio";

const std::set<std::string> kGenres = {
    "Rock",         "Hip-hop", "Pop",   "RnB",     "House",  "Funk",         "Electronic",
    "Ambience",     "Instrumental",     "Heavy Metal", "Folk", "Country",    "Jazz",
    "Gospel",       "Soul",    "Trance", "Experimental", "Other"};

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at "\r\n", "\r" and "\n", keeping empty pieces so they can be caught.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

bool plainName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  return s.find_first_of("/\\") == std::string::npos;
}

struct Stem {
  bool opened = false;
  int rate = 0;
  int channels = 0;
  long long frames = 0;
  double peak = 0.0;
  double rms = 0.0;
};

Stem decode(const fs::path& p) {
  Stem st;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return st;
  st.opened = true;
  st.rate = info.samplerate;
  st.channels = info.channels;
  std::vector<float> buf(8192 * static_cast<std::size_t>(std::max(info.channels, 1)));
  double sum = 0.0;
  sf_count_t n = 0;
  while ((n = sf_readf_float(f, buf.data(), 8192)) > 0) {
    st.frames += n;
    for (sf_count_t i = 0; i < n * info.channels; ++i) {
      double a = std::fabs(static_cast<double>(buf[static_cast<std::size_t>(i)]));
      st.peak = std::max(st.peak, a);
      sum += a * a;
    }
  }
  sf_close(f);
  if (st.frames > 0) st.rms = std::sqrt(sum / static_cast<double>(st.frames * info.channels));
  return st;
}

long long loopFrames(int bars, int tempo) { return std::llround(bars * 4.0 * 60.0 * 48000.0 / tempo); }

struct SongSetCase {
  const char* folder;
  std::size_t minSongs;
  bool distinctGenres;
};

class BuiltInSongs : public ::testing::TestWithParam<SongSetCase> {};

TEST_P(BuiltInSongs, ListedSongsAreCompleteSeamlessLoops) {
  const SongSetCase c = GetParam();
  const fs::path setDir = kAudio / c.folder;
  const fs::path listFile = setDir / "songs.txt";
  ASSERT_TRUE(fs::is_regular_file(listFile)) << listFile << " missing: build the 'songs' target";

  const auto names = splitLines(readText(listFile));
  EXPECT_GE(names.size(), c.minSongs);
  std::set<std::string> genres;
  for (const std::string& name : names) {
    SCOPED_TRACE(std::string(c.folder) + "/" + name);
    ASSERT_TRUE(plainName(name)) << "empty or unsafe line in the song list: '" << name << "'";

    pugi::xml_document doc;
    const fs::path meta = setDir / name / "song_data.xml";
    ASSERT_TRUE(doc.load_file(meta.c_str())) << meta;
    pugi::xml_node root = doc.child("SongMetadata");
    ASSERT_TRUE(root);
    std::vector<std::string> order;
    for (pugi::xml_node n : root.children()) order.push_back(n.name());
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
    ASSERT_GT(tempo, 0);

    std::vector<pugi::xml_node> tracks;
    for (pugi::xml_node t : root.child("tracks").children("TrackMetadata")) tracks.push_back(t);
    EXPECT_GE(tracks.size(), 6u);

    std::vector<std::future<Stem>> decoded;
    for (pugi::xml_node t : tracks) {
      const std::string file = t.child_value("fileName");
      ASSERT_TRUE(plainName(file)) << "unsafe stem name '" << file << "'";
      decoded.push_back(std::async(std::launch::async, decode, setDir / name / (file + ".ogg")));
    }
    long long songFrames = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      pugi::xml_node t = tracks[i];
      SCOPED_TRACE(t.child_value("fileName"));
      EXPECT_FALSE(std::string(t.child_value("dispName")).empty());
      EXPECT_TRUE(t.child("priority"));

      const Stem st = decoded[i].get();
      ASSERT_TRUE(st.opened) << "stem missing or unreadable";
      EXPECT_EQ(st.rate, 48000);
      EXPECT_EQ(st.channels, 2);
      if (songFrames < 0) songFrames = st.frames;
      EXPECT_EQ(st.frames, songFrames) << "stems of one song differ in length";
      EXPECT_TRUE(st.frames == loopFrames(8, tempo) || st.frames == loopFrames(16, tempo))
          << st.frames << " frames is not 8 or 16 bars at " << tempo << " BPM";
      EXPECT_LE(st.frames, 48000LL * 61 / 2) << "stem longer than about 30 s";
      EXPECT_LE(20.0 * std::log10(st.peak), -1.0) << "stem peaks too close to clipping";
      EXPECT_GT(20.0 * std::log10(st.rms), -40.0) << "stem is nearly silent";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Content, BuiltInSongs,
                         ::testing::Values(SongSetCase{"MainGameSongs", 8, true},
                                           SongSetCase{"MainTutorial", 1, false}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace

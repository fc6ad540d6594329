/*
 * Writes small song folders under a temporary content root and checks how `SongMetadata` reads,
 * sorts, writes and refuses them. A song is read first and then sorted or queried, and its log is
 * captured because many failures are told apart only by their message. Lists of song names are
 * split and read without a song object. The last tests need no files: they convert between note
 * values and milliseconds from the tempo alone.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/song_metadata.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace fs = std::filesystem;
using plat::LogCapture;
using plat::LogLevel;

namespace {

void writeAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The values go into the XML unescaped, so they must not contain characters such as "&" or "<".
std::string track(const std::string& file, const std::string& disp, int priority) {
  return "    <TrackMetadata>\n      <fileName>" + file + "</fileName>\n      <dispName>" + disp +
         "</dispName>\n      <priority>" + std::to_string(priority) + "</priority>\n    </TrackMetadata>\n";
}

// Tempo and the loaded flag are strings so that a test can write values that are not valid, such
// as "fast".
std::string songXml(const std::string& tracks, const std::string& tempo = "120", const std::string& loaded = "true") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SongMetadata>\n  <loaded>" + loaded +
         "</loaded>\n  <songTitle>Test Song</songTitle>\n  <genre>Funk</genre>\n  <tracks>\n" + tracks +
         "  </tracks>\n  <tempo>" + tempo + "</tempo>\n  <key>E minor</key>\n</SongMetadata>\n";
}

// A content root of its own holding the built-in song folders the test writes.
class SongMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the counter keeps the tests of one run apart,
    // so no two tests share a root.
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("velmora-console-songs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an earlier process with the same id would bring in foreign songs, so it is
    // cleared first.
    fs::remove_all(root);
    fs::create_directories(root);
    // The temporary folder is the only root, so a song that the test did not write cannot be
    // found.
    plat::Resources::setRoots({root});
  }
  void TearDown() override {
    plat::Resources::resetRoots();
    fs::remove_all(root);
  }
  void builtInSong(const std::string& folder, const std::string& xml) {
    writeAll(root / "Audio" / "MainGameSongs" / folder / "song_data.xml", xml);
  }
  fs::path root;
};

// Drums and Perc share priority 1 and are written in that order with Bass between them. A stable
// sort keeps Drums first; an unstable one could swap them.
TEST_F(SongMetadataTest, BuiltInSongReadsEveryFieldAndSortsStably) {
  builtInSong("Groove", songXml(track("Keys", "Keys", 3) + track("Drums", "Drums", 1) + track("Bass", "Bass", 2) +
                                track("Perc", "Perc", 1) + track("Lead", "Lead", 5)));
  // With 0 as the second argument the folder is a resource path, and the metadata path carries no
  // extension. The device songs below pass 1 and a real folder.
  SongMetadata song("Audio/MainGameSongs/Groove", 0);
  EXPECT_EQ(song.pathToMetadata(), "Audio/MainGameSongs/Groove/song_data");
  ASSERT_TRUE(song.ReadMetadata());
  EXPECT_EQ(song.songTitle, "Test Song");
  EXPECT_EQ(song.genre, "Funk");
  EXPECT_EQ(song.tempo, 120);
  EXPECT_EQ(song.key, "E minor");
  EXPECT_FALSE(song.loaded);  // the flag in the text is not copied

  LogCapture log;
  song.SortTracksByPriority();
  std::vector<std::string> order;
  for (auto& t : song.tracks) order.push_back(t.fileName);
  EXPECT_EQ(order, (std::vector<std::string>{"Drums", "Perc", "Bass", "Keys", "Lead"}));
  EXPECT_TRUE(log.contains("Track 1 Name = Drums"));
  EXPECT_TRUE(log.contains("Track 5 Name = Lead"));
  EXPECT_TRUE(log.contains("Tempo = 120"));
  // Track indices start at 0 while the logged track numbers start at 1, so index 1 is the track
  // logged as number 2.
  EXPECT_EQ(song.GetDispName(1), "Perc");
  EXPECT_TRUE(song.HasTracks(5));
}

TEST_F(SongMetadataTest, ReadingLogsOnlyTheStartOfALargeOrBadFile) {
  const std::string filler(1 << 20, 'n');
  std::string big = songXml(track("A", "Alpha", 1));
  // The unknown `notes` element adds 1 MiB to a song that is otherwise valid, so the read has to
  // succeed and still keep its log short.
  big.insert(big.find("</SongMetadata>"), "  <notes>" + filler + "</notes>\n");
  builtInSong("Big", big);
  // Here the long text is the tempo itself. It is no number, so the read fails, and the error must
  // not quote it in full.
  builtInSong("BadBig", songXml(track("A", "Alpha", 1), filler + "x"));
  for (const char* folder : {"Big", "BadBig"}) {
    SCOPED_TRACE(folder);
    LogCapture log;
    SongMetadata song(std::string("Audio/MainGameSongs/") + folder, 0);
    EXPECT_EQ(song.ReadMetadata(), std::string(folder) == "Big");
    // Without this check the loop below would pass when nothing was logged at all.
    ASSERT_FALSE(log.entries().empty());
    for (const auto& e : log.entries()) EXPECT_LT(e.text.size(), 1000u) << e.text.substr(0, 200);
  }
}

TEST_F(SongMetadataTest, DeviceSongReadsFileWithExtensionAndLoadedFlagDoesNotMatter) {
  for (std::string loaded : {"true", "false"}) {
    fs::path folder = root / ("pack-" + loaded);
    writeAll(folder / "song_data.xml", songXml(track("A", "Alpha", 1), "95", loaded));
    SongMetadata song(folder.string(), 1);
    ASSERT_TRUE(song.ReadMetadata()) << loaded;
    EXPECT_EQ(song.tempo, 95);
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].dispName, "Alpha");
  }
}

TEST_F(SongMetadataTest, WrittenMetadataReadsBack) {
  fs::path folder = root / "written";
  SongMetadata out(folder.string(), 1);
  // The ampersand has to be escaped on writing and restored on reading for the title to survive.
  out.songTitle = "Round & Trip";
  out.tempo = 101;
  // Bass has the lower priority number but is listed second. It is still second after reading,
  // which shows that neither writing nor reading sorts the tracks.
  out.tracks = {{"Drums", "Drums", 2}, {"Bass", "Bass", 1}};
  // The file gets no extension; the reader of a device song asks for ".xml".
  ASSERT_TRUE(out.WriteMetadata());
  fs::rename(folder / "song_data", folder / "song_data.xml");
  SongMetadata in(folder.string(), 1);
  ASSERT_TRUE(in.ReadMetadata());
  EXPECT_EQ(in.songTitle, "Round & Trip");
  EXPECT_EQ(in.tempo, 101);
  ASSERT_EQ(in.tracks.size(), 2u);
  EXPECT_EQ(in.tracks[1].fileName, "Bass");
}

// Songs that cannot be used: each read or check fails with an error and nothing crashes.
TEST_F(SongMetadataTest, UnusableSongsAreLoggedAndRefused) {
  // Each song fails in its own way: XML that breaks off, a tempo that parses but is 0, a tempo
  // that is no number, and a wrong root element. "Missing" is never written.
  builtInSong("Broken", "<SongMetadata><songTitle>Half");
  builtInSong("NoTempo", songXml(track("A", "A", 1), "0"));
  builtInSong("BadTempo", songXml(track("A", "A", 1), "fast"));
  builtInSong("WrongRoot", "<Song><tempo>120</tempo></Song>");
  struct Case {
    const char* folder;
    const char* error;
  } cases[] = {
      {"Missing", "Song metadata not found"},
      {"Broken", "Song metadata unreadable"},
      {"NoTempo", "tempo 0 is not above 0"},
      {"BadTempo", "Song metadata unreadable"},
      {"WrongRoot", "Song metadata unreadable"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    SongMetadata song(std::string("Audio/MainGameSongs/") + c.folder, 0);
    EXPECT_FALSE(song.ReadMetadata()) << c.folder;
    EXPECT_TRUE(log.contains(c.error, LogLevel::Error)) << c.folder;
    // A failed read must leave the fields at their defaults, so that no half-read song is taken
    // for a usable one.
    EXPECT_TRUE(song.songTitle.empty()) << c.folder;
    EXPECT_EQ(song.tempo, 0) << c.folder;
    // The failed song still answers every question without reading past its tracks.
    EXPECT_FALSE(song.HasTracks(3)) << c.folder;  // three unnamed slots
    EXPECT_EQ(song.GetDispName(7), "") << c.folder;
    // The tempo is still 0 here, and both conversions divide by it, so they have to return 0
    // instead of infinity or NaN.
    EXPECT_EQ(song.GetNoteLengthInMs(4), 0.0f) << c.folder;
    EXPECT_EQ(song.GetNoteValInBeats(500.0f), 0) << c.folder;
  }
}

// A short song reads without error. Its lack of tracks shows first as a warning for each empty
// slot when sorting, and becomes an error once `HasTracks` is asked for more than there are.
TEST_F(SongMetadataTest, SongWithFewerTracksThanStripsIsRefusedAndItsLogIsBounded) {
  builtInSong("Short", songXml(track("Drums", "Drums", 1) + track("Bass", "Bass", 2)));
  SongMetadata song("Audio/MainGameSongs/Short", 0);
  ASSERT_TRUE(song.ReadMetadata());
  LogCapture log;
  song.SortTracksByPriority();
  EXPECT_TRUE(log.contains("Track 2 Name = Bass"));
  EXPECT_TRUE(log.contains("Track 3 Name = (none: the song lists 2 tracks)", LogLevel::Warning));
  EXPECT_TRUE(song.HasTracks(2));
  EXPECT_FALSE(song.HasTracks(5));
  EXPECT_TRUE(log.contains("lists 2 tracks, 5 are needed", LogLevel::Error));
  // Index 2 is the first one past the two tracks; it and a negative index give null rather than a
  // read outside the list.
  EXPECT_EQ(song.GetTrack(2), nullptr);
  EXPECT_EQ(song.GetTrack(-1), nullptr);
  EXPECT_EQ(song.GetDispName(4), "");
}

// Each empty line costs one warning, and "\r\n" counts as a single break. In "\nA\n\nB\r\n" the
// lines before A, between A and B, and after B are empty, which makes three.
TEST_F(SongMetadataTest, SongListSplitsAtEveryLineBreakAndSkipsEmptyLines) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    int warnings;
  } cases[] = {
      {"A\r\nB\rC\nD", {"A", "B", "C", "D"}, 0},
      {"A\nB\n", {"A", "B"}, 1},
      {"A\r\n\r\nB", {"A", "B"}, 1},
      {"\nA\n\nB\r\n", {"A", "B"}, 3},
      {"Only", {"Only"}, 0},
      {"", {}, 1},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(SongMetadata::SplitSongList(c.text), c.names) << c.text;
    EXPECT_EQ(log.count("Song list"), static_cast<std::size_t>(c.warnings)) << c.text;
  }
}

TEST_F(SongMetadataTest, SongListIsReadFromTheResourceFolder) {
  writeAll(root / "Audio" / "MainGameSongs" / "songs.txt", "Groove\r\nBallad\n");
  EXPECT_EQ(SongMetadata::ReadSongList("Audio/MainGameSongs"), (std::vector<std::string>{"Groove", "Ballad"}));

  LogCapture log;
  EXPECT_TRUE(SongMetadata::ReadSongList("Audio/MainTutorial").empty());
  EXPECT_TRUE(log.contains("Song list not found: Audio/MainTutorial/songs", LogLevel::Error));
  // A list that exists but holds only a line break gives an empty result, as a missing one does,
  // but with a different error.
  writeAll(root / "Audio" / "Empty" / "songs.txt", "\n");
  EXPECT_TRUE(SongMetadata::ReadSongList("Audio/Empty").empty());
  EXPECT_TRUE(log.contains("Song list names no song", LogLevel::Error));
}

SongMetadata atTempo(int tempo) {
  SongMetadata s;
  s.tempo = tempo;
  return s;
}

// The length is 4 / note / tempo * 60 * 1000. At 120 bpm an eighth is half a beat, so 0.5 / 120 *
// 60000 = 250 ms. Note value 0 gives 0 instead of a division by zero.
TEST(SongNoteLengths, MillisecondsOfEachNoteValueAtSeveralTempos) {
  struct Case {
    int tempo;
    int note;
    float ms;
  } cases[] = {
      {120, 2, 1000.0f}, {120, 4, 500.0f}, {120, 8, 250.0f}, {120, 16, 125.0f}, {60, 4, 1000.0f},
      {90, 2, 4.0f / 2 / 90 * 60 * 1000}, {140, 16, 4.0f / 16 / 140 * 60 * 1000}, {120, 0, 0.0f}, {47, 0, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(atTempo(c.tempo).GetNoteLengthInMs(c.note), c.ms) << c.tempo << " bpm, 1/" << c.note;
}

// Converting to milliseconds and back in floating point can land just beside the whole number, so
// this holds only because the result is rounded and not cut off.
TEST(SongNoteLengths, EveryNoteValueRoundTripsAtEveryTempo) {
  for (int tempo = 40; tempo <= 260; ++tempo)
    for (int note : {2, 4, 8, 16}) {
      auto song = atTempo(tempo);
      EXPECT_EQ(song.GetNoteValInBeats(song.GetNoteLengthInMs(note)), note) << tempo << " bpm, 1/" << note;
    }
  EXPECT_EQ(atTempo(120).GetNoteValInBeats(0.0f), 0);
}

// The way back is 240000 / (tempo * ms). At 120 bpm, 700 ms gives 240000 / 84000 = 2.857, which is
// rounded to 3 and logged. The first five rows return the right note, but their quotient is not
// exactly whole, so they are logged too.
TEST(SongNoteLengths, InexactQuotientsAreLoggedAndRounded) {
  struct Case {
    int tempo;
    float ms;
    int note;
    bool logged;
  } cases[] = {
      {49, atTempo(49).GetNoteLengthInMs(4), 4, true},
      {53, atTempo(53).GetNoteLengthInMs(4), 4, true},
      {81, atTempo(81).GetNoteLengthInMs(4), 4, true},
      {98, atTempo(98).GetNoteLengthInMs(4), 4, true},
      {106, atTempo(106).GetNoteLengthInMs(4), 4, true},
      {120, 500.0f, 4, false},
      {120, 700.0f, 3, true},  // 2.857
      // Exact halves go to the even neighbour.
      {60, 1600.0f, 2, true},  // 2.5
      {40, 4000.0f, 2, true},  // 1.5
      {48, 400.0f, 12, true},  // 12.5
  };
  for (const auto& c : cases) {
    // A new capture for each row keeps an earlier row's message from counting for one that must
    // log nothing.
    LogCapture log;
    EXPECT_EQ(atTempo(c.tempo).GetNoteValInBeats(c.ms), c.note) << c.tempo << " bpm, " << c.ms << " ms";
    EXPECT_EQ(log.contains("Conversion from ms to note value gave a non-integer result"), c.logged)
        << c.tempo << " bpm, " << c.ms << " ms";
  }
}

}  // namespace

// The pro-mix stem-data holder on a bundle made by the bundle tool: song selection by index,
// the stem values the game reads, clean-up and selection again, and refusal of incomplete
// songs and of bundles that cannot be trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/promix_fixture.h"
#include "console/promix_stems.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace {

using namespace promixtest;
using plat::LogCapture;
using plat::LogLevel;

// An empty slot becomes "(none)", so a missing clip shows up as a readable mismatch instead of a
// null dereference.
std::vector<std::string> clipNames(const SongStemDataProMix& h) {
  std::vector<std::string> out;
  for (const auto& c : h.audioClips) out.push_back(c ? c->name() : "(none)");
  return out;
}

// Must follow the naming in the fixture's SetUp, for example "Song3_Stem0" to "Song3_Stem4" for
// song 3.
std::vector<std::string> stemClips(int song) {
  std::vector<std::string> out;
  for (int k = 0; k < 5; ++k) out.push_back("Song" + std::to_string(song) + "_Stem" + std::to_string(k));
  return out;
}

TEST_F(ProMixBundleTest, SongThreeHasItsTempoKeyGenreAndAQuarterNoteOf461Ms) {
  writeBundle();
  auto& h = makeHolder();
  LogCapture log;
  ASSERT_TRUE(h.TorvekSongSelection(3));
  EXPECT_EQ(h.songSelectionIndex, 3);
  EXPECT_EQ(h.GetSongChoice(), 3);
  // The fixture's stem info says BPM 1, key "x", genre "x" and title "Song3", so these
  // expectations hold only if the holder takes them from somewhere other than that text.
  EXPECT_EQ(h.BPM, 130);
  EXPECT_EQ(h.key, "A#min");
  EXPECT_EQ(h.genre, "Trap");
  EXPECT_EQ(h.songTitle, "Night Ferry");
  EXPECT_EQ(h.chosenEngineer, "Torvek");
  // A quarter note is one beat: 60000 / 130 = 461.54 ms. The next check converts that length back
  // to the note value 4.
  EXPECT_NEAR(h.GetNoteLengthInMs(4), 461.54f, 0.005f);
  EXPECT_EQ(h.GetNoteValInBeats(h.GetNoteLengthInMs(4)), 4);
  EXPECT_TRUE(log.contains("Night Ferry selected"));
  EXPECT_TRUE(h.HasSongSelected());
  // Clip i is stem i.
  EXPECT_EQ(clipNames(h), stemClips(3));
  EXPECT_EQ(h.GetDisplayName(2), "Stem 2");
  // The fixture sets stem k's fader to -3 - k, its pan to 0.1 * k, its reverb to k % 5 and its
  // delay to (k + 1) % 5, so stem 4 has volume -7 and delay preset 0.
  EXPECT_FLOAT_EQ(h.GetStemVolume(4), -7.0f);
  EXPECT_FLOAT_EQ(h.GetStemPan(3), 0.3f);
  EXPECT_EQ(h.GetReverbPreset(2), 2);
  EXPECT_EQ(h.GetDelayPreset(4), 0);
  EXPECT_FLOAT_EQ(h.GetReverbWetness(0), -10.0f);
}

TEST_F(ProMixBundleTest, EverySongIndexReadsItsRowAndItsOwnStemInfo) {
  struct Row {
    const char* genre;
    int bpm;
    const char* key;
  };
  // One row for each song index, in order. Songs 2 and 3 share genre and tempo and differ in key,
  // so all three columns are compared.
  const Row rows[] = {{"R&B", 110, "Gmin"},  {"Boom Bap", 90, "Emin"}, {"Trap", 130, "Dmin"}, {"Trap", 130, "A#min"},
                      {"Hip Hop", 100, "Dmin"}, {"Trap", 150, "Emin"},  {"R&B", 85, "Fmin"}};
  writeBundle();
  auto& h = makeHolder();
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(s);
    // In the first round no bundle is held yet and this changes nothing; in later rounds it
    // unloads the bundle, so each selection has to load it again.
    h.CleanupSongData();
    ASSERT_TRUE(h.TorvekSongSelection(s));
    EXPECT_EQ(h.genre, rows[s].genre);
    EXPECT_EQ(h.BPM, rows[s].bpm);
    EXPECT_EQ(h.key, rows[s].key);
    EXPECT_EQ(h.songSelectionIndex, s);
    // The fixture names each song's stems after the song, so the right stem info was read.
    EXPECT_EQ(clipNames(h), stemClips(s));
    EXPECT_EQ(SongStemDataProMix::StemInfoAssetName(s), stemInfoNames()[static_cast<std::size_t>(s)]);
  }
}

// An index outside 0 to 6 is refused without touching the current song. This differs from an
// incomplete song, whose refusal drops the song selected before it.
TEST_F(ProMixBundleTest, AnIndexOutsideTheTableReadsOnlyTheSongList) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(1));
  // 7 is the first index past the end and -1 the last before the start, so both bounds are tested.
  for (int bad : {7, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(h.TorvekSongSelection(bad));
    EXPECT_EQ(h.songSelectionIndex, 1);
    EXPECT_EQ(h.BPM, 90);
    EXPECT_EQ(h.key, "Emin");
    EXPECT_EQ(clipNames(h), stemClips(1));
    EXPECT_EQ(h.songChosen.ProMixSongInfo.size(), 7u);
  }
}

TEST_F(ProMixBundleTest, CleanupWithNoBundleHeldChangesNothing) {
  auto& h = makeHolder();
  // No bundle is written or loaded here, so the clip is made from samples and put into the holder
  // by hand. Clean-up may clear the clips only when there is a bundle to unload.
  auto clip = plat::AudioClip::fromSamples("kept", 1, 48000, std::vector<float>(480, 0.1f));
  h.audioClips.push_back(clip);
  h.CleanupSongData();
  ASSERT_EQ(h.audioClips.size(), 1u);
  EXPECT_EQ(h.audioClips[0], clip);
}

TEST_F(ProMixBundleTest, SelectCleanUpAndSelectAgainWithoutASeparateLoad) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(0));
  // These copies outlast the holder's own references, so the bundle's state and the clip's samples
  // can still be asked for after clean-up has let go of them.
  auto bundle = h.currentAssetBundleSelected;
  ASSERT_TRUE(bundle);
  auto heldClip = h.audioClips[0];

  LogCapture log;
  h.CleanupSongData();
  EXPECT_TRUE(log.contains("Asset Bundle Unload Successfully"));
  EXPECT_FALSE(h.currentAssetBundleSelected) << "the unloaded bundle is not kept";
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_TRUE(h.audioClips.empty());
  EXPECT_FALSE(h.HasSongSelected());
  // A clip a source still holds lives on after the unload.
  EXPECT_GT(heldClip->samples(), 0);

  // Nothing calls LoadEngineerBundle in between, so the selection itself has to notice that no
  // bundle is held and load one.
  ASSERT_TRUE(h.TorvekSongSelection(4));
  ASSERT_TRUE(h.currentAssetBundleSelected);
  EXPECT_TRUE(h.currentAssetBundleSelected->isLoaded());
  EXPECT_EQ(clipNames(h), stemClips(4));
  EXPECT_TRUE(h.HasSongSelected());
}

// No clean-up happens between the two selections. Comparing the whole list catches clips that were
// appended, since ten names would not equal the five of song 5.
TEST_F(ProMixBundleTest, ASecondSelectionReplacesTheFirstSongsClips) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(0));
  ASSERT_TRUE(h.TorvekSongSelection(5));
  EXPECT_EQ(clipNames(h), stemClips(5));
}

// LoadEngineerBundle does not reuse a bundle that is already held: it unloads that one, takes a
// new one and empties the clips of the song selected from the old one.
TEST_F(ProMixBundleTest, LoadingTheBundleAgainUnloadsTheOldOne) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.LoadEngineerBundle());
  auto first = h.currentAssetBundleSelected;
  ASSERT_TRUE(h.TorvekSongSelection(2));
  ASSERT_TRUE(h.LoadEngineerBundle());
  EXPECT_FALSE(first->isLoaded());
  EXPECT_NE(h.currentAssetBundleSelected, first);
  EXPECT_TRUE(h.audioClips.empty());
}

TEST_F(ProMixBundleTest, AnIncompleteSongIsRefusedAndLeavesNoSongSelected) {
  struct Case {
    const char* name;
    int song;
    std::function<void()> spoil;
  };
  // Each entry breaks a single part of one song's data. The functions hold the fixture pointer and
  // read its members only when called, so they work on the data that SetUp has rebuilt for that
  // case. Erasing entry 6 of the song list leaves six entries, so song 5 is still listed and song
  // 6 is not.
  const std::vector<Case> cases = {
      {"stem info missing", 2, [this] { stemInfo.erase(stemInfoNames()[2]); }},
      {"four stems", 3, [this] { stemsOf(3).erase(4); }},
      {"a clip missing", 5, [this] { clips.erase("Song5_Stem2"); }},
      {"a stem without a clip name", 1, [this] { stemsOf(1)[0]["fileName"] = ""; }},
      {"the song list ends early", 6, [this] { songList["ProMixSongInfo"].erase(6); }},
      {"stem info is not JSON", 4, [this] { stemInfo[stemInfoNames()[4]] = "{\"ProMixStemMetadata\": "; }},
      {"a value of the wrong type", 0, [this] { stemsOf(0)[1]["reverbValue"] = "large"; }},
      {"no song list", 0, [this] { songList = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The damage has to go before the next case. SetUp fills the song list again and puts back
    // erased stem info and clip names; the last case is torn down by the test framework.
    TearDown();
    SetUp();
    c.spoil();
    writeBundle();
    auto& h = makeHolder();
    // A good song first, so a failed selection can be seen to drop it.
    const int good = c.song == 6 ? 5 : 6;
    // Without the song list no song can be selected, so this case has no good selection to begin
    // with. Building a string makes the comparison one of text and not of pointers.
    if (c.name != std::string("no song list")) {
      ASSERT_TRUE(h.TorvekSongSelection(good));
    }
    // Capturing starts after the good selection, whose own "selected" message would otherwise fail
    // the check below.
    LogCapture log;
    EXPECT_FALSE(h.TorvekSongSelection(c.song));
    EXPECT_FALSE(h.HasSongSelected());
    EXPECT_TRUE(h.audioClips.empty());
    EXPECT_FALSE(log.contains(" selected"));
    EXPECT_TRUE(log.contains("", LogLevel::Error));
  }
}

TEST_F(ProMixBundleTest, AMissingDamagedOrPathEscapingBundleIsRefused) {
  // The holder is made before any bundle exists and is kept for all the refusals, so each failed
  // load must leave it able to try the next file.
  auto& h = makeHolder();
  {
    LogCapture log;
    EXPECT_FALSE(h.TorvekSongSelection(0)) << "no bundle file";
    EXPECT_TRUE(log.contains("cannot be loaded", LogLevel::Error));
  }
  // This extra clip gives the bundle an entry called "aaaaaa.wav", ten characters long, which can
  // later be overwritten by a name of the same length.
  clips.insert("aaaaaa");
  writeBundle();
  const std::string good = readBytes(bundleFile());

  writeBytes(bundleFile(), good.substr(0, good.size() / 2));
  EXPECT_FALSE(h.TorvekSongSelection(0)) << "truncated";
  EXPECT_FALSE(h.currentAssetBundleSelected);

  std::string flipped = good;
  // XOR with a nonzero value changes the byte whatever it was, so the file is certain to differ
  // while keeping its length.
  flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x5a);
  writeBytes(bundleFile(), flipped);
  EXPECT_FALSE(h.TorvekSongSelection(0)) << "damaged";

  // The same bundle with one entry renamed to climb out of its folder.
  std::string escaping = good;
  std::size_t at = 0;
  int renamed = 0;
  // The new name has the same ten characters in length as the old one, so no offset in the file
  // moves. It does not contain the search text either, so searching again from the same position
  // goes on to the next match and the loop ends.
  while ((at = escaping.find("aaaaaa.wav", at)) != std::string::npos) {
    escaping.replace(at, 10, "../aaa.wav");
    ++renamed;
  }
  ASSERT_GE(renamed, 2) << "the entry's name appears in the local and the central header";
  writeBytes(bundleFile(), escaping);
  EXPECT_FALSE(h.TorvekSongSelection(0)) << "path-escaping";
  EXPECT_FALSE(h.HasSongSelected());
  // From the bundle's folder, "../aaa.wav" would land one level up, so that is where a stray file
  // is looked for.
  EXPECT_FALSE(std::filesystem::exists(bundleFile().parent_path().parent_path() / "aaa.wav"));
}

TEST_F(ProMixBundleTest, ValuesTheGameCannotMapAreClampedWithAWarning) {
  // The field name does double duty: it is the key changed in the stem info and the text the
  // warning must contain. The getter reads the same value back from the holder.
  struct Case {
    const char* field;
    nlohmann::json value;
    const char* eqType;
    std::function<float(const SongStemDataProMix&)> get;
    float expected;
  };
  auto vol = [](const SongStemDataProMix& h) { return h.GetStemVolume(0); };
  auto pan = [](const SongStemDataProMix& h) { return h.GetStemPan(0); };
  // The presets are integers; converting them to float lets one table cover every getter.
  auto rev = [](const SongStemDataProMix& h) { return static_cast<float>(h.GetReverbPreset(0)); };
  auto del = [](const SongStemDataProMix& h) { return static_cast<float>(h.GetDelayPreset(0)); };
  auto freq = [](const SongStemDataProMix& h) { return h.GetEQFrequency(0); };
  auto gain = [](const SongStemDataProMix& h) { return h.GetEQGain(0); };
  // The expected values show the limits: volume -80 to 0, pan -1 to 1, presets 0 to 4, and gain up
  // to 6.0206 dB either way, which is 20 * log10(2), a factor of two. Frequency limits depend on
  // the filter type: 200 to 22000 for "lp" and 0 to 5000 for "hp", so 8000 is too high only as
  // "hp".
  const std::vector<Case> cases = {
      {"faderValue", 6.0, "none", vol, 0.0f},
      {"faderValue", -200.0, "none", vol, -80.0f},
      {"panValue", 1.5, "none", pan, 1.0f},
      {"panValue", -3.0, "none", pan, -1.0f},
      {"reverbValue", 7, "none", rev, 4.0f},
      {"reverbValue", -1, "none", rev, 0.0f},
      {"delayValue", 9, "none", del, 4.0f},
      {"eqFreq", 50.0, "lp", freq, 200.0f},
      {"eqFreq", 30000.0, "lp", freq, 22000.0f},
      {"eqFreq", 8000.0, "hp", freq, 5000.0f},
      {"eqFreq", -20.0, "hp", freq, 0.0f},
      {"eqValue", 12.0, "midBell", gain, 6.0206f},
      {"eqValue", -9.0, "lowBell", gain, -6.0206f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.dump() + " " + c.eqType);
    TearDown();
    SetUp();
    // Both edits come before writeBundle, and the type is set along with the value because it
    // decides which limits apply.
    stemsOf(6)[0][c.field] = c.value;
    stemsOf(6)[0]["eq_type"] = c.eqType;
    writeBundle();
    auto& h = makeHolder();
    LogCapture log;
    ASSERT_TRUE(h.TorvekSongSelection(6));
    EXPECT_NEAR(c.get(h), c.expected, 1e-4f);
    EXPECT_TRUE(log.contains(c.field, LogLevel::Warning));
  }
}

TEST_F(ProMixBundleTest, ValuesInsideTheRangesAreKeptAsTheEngineerSetThem) {
  // An "lp" frequency of 0 lies below the 200 that a value of 50 is raised to, yet it is kept, so
  // zero must be handled before the clamp. The pan of -1 below sits exactly on its limit and must
  // not count as outside it.
  stemsOf(4)[0]["eq_type"] = "lp";
  stemsOf(4)[0]["eqFreq"] = 0.0;  // no filter
  stemsOf(4)[1]["eq_type"] = "hp";
  stemsOf(4)[1]["eqFreq"] = 250.0;
  stemsOf(4)[2]["eq_type"] = "highBell";
  stemsOf(4)[2]["eqValue"] = -4.0;
  stemsOf(4)[3]["panValue"] = -1.0;
  writeBundle();
  auto& h = makeHolder();
  LogCapture log;
  ASSERT_TRUE(h.TorvekSongSelection(4));
  EXPECT_FALSE(log.contains("", LogLevel::Warning));
  EXPECT_EQ(h.GetEQType(0), "lp");
  EXPECT_FLOAT_EQ(h.GetEQFrequency(0), 0.0f);
  EXPECT_FLOAT_EQ(h.GetEQFrequency(1), 250.0f);
  EXPECT_FLOAT_EQ(h.GetEQGain(2), -4.0f);
  EXPECT_FLOAT_EQ(h.GetStemPan(3), -1.0f);
}

TEST_F(ProMixBundleTest, AStemBecomesTheReferenceChannelTheGamePlays) {
  stemsOf(6)[0]["eq_type"] = "lp";
  stemsOf(6)[0]["eqFreq"] = 0.0;
  stemsOf(6)[1]["eq_type"] = "hp";
  stemsOf(6)[1]["eqFreq"] = 0.0;
  stemsOf(6)[2]["eq_type"] = "midBell";
  stemsOf(6)[2]["eqValue"] = -6.0;
  stemsOf(6)[3]["eq_type"] = "lp";
  stemsOf(6)[3]["eqFreq"] = 2380.0;
  stemsOf(6)[4]["eq_type"] = "hp";
  stemsOf(6)[4]["eqFreq"] = 250.0;
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(6));
  struct Band {
    float lp, hp, low, mid, high;
  };
  // The filters map linearly onto 0 to 1. For "lp", (2380 - 200) / (22000 - 200) = 0.1; for "hp",
  // 250 / 5000 = 0.05. A frequency of 0 gives a fully open 1 for "lp" and 0.002 for "hp", the same
  // as 10 / 5000. Bands the stem does not use stay neutral: lp 1, hp 0 and gains of 1.
  const Band want[] = {{1, 0, 1, 1, 1},
                       {1, 0.002f, 1, 1, 1},
                       {1, 0, 1, std::pow(10.0f, -0.3f), 1},
                       {0.1f, 0, 1, 1, 1},
                       {1, 0.05f, 1, 1, 1}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ChannelData a = h.ReferenceChannel(i);
    // Linear from the engineer's dB, as every other reference level.
    EXPECT_NEAR(a.volume, std::pow(10.0f, h.GetStemVolume(i) / 20.0f), 1e-6);
    EXPECT_FLOAT_EQ(a.pan, h.GetStemPan(i));
    EXPECT_EQ(a.vrb, h.GetReverbPreset(i));
    EXPECT_EQ(a.delay, h.GetDelayPreset(i));
    EXPECT_NEAR(a.reverbWetness, std::pow(10.0f, -0.5f), 1e-6);
    EXPECT_NEAR(a.eq.LPFreq, want[i].lp, 1e-6);
    EXPECT_NEAR(a.eq.HPFreq, want[i].hp, 1e-6);
    EXPECT_NEAR(a.eq.lowGain, want[i].low, 1e-6);
    EXPECT_NEAR(a.eq.midGain, want[i].mid, 1e-6);
    EXPECT_NEAR(a.eq.highGain, want[i].high, 1e-6);
  }
  // Checks the formula in the table against a plain number: -6 dB is about half the amplitude.
  EXPECT_NEAR(h.ReferenceChannel(2).eq.midGain, 0.501f, 0.001f);
}

TEST_F(ProMixBundleTest, StemsPastTheListAreLoggedNotRead) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(0));
  LogCapture log;
  EXPECT_EQ(h.GetDisplayName(5), "");
  // Valid stems are 0 to 4. A negative index must be caught as well as one past the end, and it
  // yields preset 0.
  EXPECT_EQ(h.GetReverbPreset(-1), 0);
  EXPECT_TRUE(log.contains("No stem 5", LogLevel::Error));
}

TEST_F(ProMixBundleTest, NoteValuesConvertAtTheSongsTempo) {
  writeBundle();
  auto& h = makeHolder();
  ASSERT_TRUE(h.TorvekSongSelection(1));  // 90 BPM
  EXPECT_FLOAT_EQ(h.GetNoteLengthInMs(0), 0.0f);
  // At 90 BPM a whole note lasts 4 * 60000 / 90 = 2666.67 ms, so note value 2 gives 1333.33 and 16
  // gives 166.67. Note value 0 gives a length of 0, and a length of 0 converts back to 0.
  EXPECT_NEAR(h.GetNoteLengthInMs(2), 1333.33f, 0.01f);
  EXPECT_NEAR(h.GetNoteLengthInMs(16), 166.667f, 0.001f);
  EXPECT_EQ(h.GetNoteValInBeats(0.0f), 0);
  EXPECT_EQ(h.GetNoteValInBeats(h.GetNoteLengthInMs(8)), 8);
  LogCapture log;
  // 2666.67 / 600 = 4.44, which is no whole note value: the result is 4 and the log says so.
  EXPECT_EQ(h.GetNoteValInBeats(600.0f), 4);
  EXPECT_TRUE(log.contains("Conversion from ms to note value gave a non-integer result"));
}

TEST_F(ProMixBundleTest, TheFirstHolderStaysAcrossScenesAndASecondDestroysItself) {
  plat::SceneManager::registerScene("Menu", [](plat::Scene&) {});
  plat::SceneManager::registerScene("Game", [](plat::Scene&) {
    plat::GameObject::create("StageSelection")->addComponent<SongStemDataProMix>();
  });
  auto& engine = plat::Engine::instance();
  auto& first = makeHolder();
  // The instance is checked only after a frame has run, so that the new component has had its
  // start-up.
  engine.step(1.0 / 60);
  ASSERT_EQ(SongStemDataProMix::instance.get(), &first);
  plat::SceneManager::loadScene("Game");
  // "Game" creates a second holder under the same object name. The frames let the load and the
  // removal of that holder finish before the count is taken.
  engine.stepFrames(2);
  EXPECT_EQ(SongStemDataProMix::instance.get(), &first);
  EXPECT_EQ(plat::findObjectsOfType<SongStemDataProMix>().size(), 1u);
  // "Menu" creates nothing, so a holder found afterwards can only be the one that outlived both
  // scene changes.
  plat::SceneManager::loadScene("Menu");
  engine.stepFrames(2);
  EXPECT_EQ(SongStemDataProMix::instance.get(), &first);
  EXPECT_EQ(plat::findObjectOfType<SongStemDataProMix>(), &first);
}

}  // namespace

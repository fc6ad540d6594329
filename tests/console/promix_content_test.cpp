// The built-in content bundles as the build writes them into the streaming assets: the first
// engineer's seven songs (complete, levelled, mono-compatible, seamless loops with settings
// that fit each stage) and the menu music, measured on the decoded clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/answers.h"
#include "console/promix_stems.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStreaming = fs::path(VELMORA_GENERATED_CONTENT_DIR) / "StreamingAssets" / "Android";

// Silence gets a floor of -300, so later sums and comparisons never meet an infinity.
double dB(double lin) { return lin > 0.0 ? 20.0 * std::log10(lin) : -300.0; }

// Treats the clip as an endless loop: frame -1 is the last frame and frame n the first again. A
// mono clip answers with its one channel for both sides. The clip must not be empty, as the frame
// is taken modulo its length.
float at(const plat::AudioClip& c, long long frame, int ch) {
  const long long n = c.samples();
  frame %= n;
  if (frame < 0) frame += n;
  return c.data()[frame * c.channels() + std::min(ch, c.channels() - 1)];
}

struct Levels {
  double peak = 0, rms = 0, correlation = 1, monoDb = 0;
};

// monoDb compares the mix (l + r) / 2 with the stereo level. Equal channels give 0 dB, unrelated
// ones of equal level about -3, and opposite ones cancel to far below. Correlation is 0 when
// either side is silent, which avoids dividing by zero.
Levels levels(const plat::AudioClip& c) {
  Levels lv;
  double ll = 0, rr = 0, lr = 0, mm = 0;
  for (long long i = 0; i < c.samples(); ++i) {
    const double l = at(c, i, 0), r = at(c, i, 1);
    lv.peak = std::max({lv.peak, std::fabs(l), std::fabs(r)});
    ll += l * l;
    rr += r * r;
    lr += l * r;
    mm += 0.25 * (l + r) * (l + r);
  }
  const double n = static_cast<double>(c.samples());
  lv.rms = std::sqrt((ll + rr) / (2 * n));
  lv.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 0;
  lv.monoDb = dB(std::sqrt(mm / n)) - dB(lv.rms);
  return lv;
}

// The step into a frame against the one its neighbours predict: large only at a click.
double stepExcess(const plat::AudioClip& c, long long i, int ch) {
  // The prediction is the mean of the steps before and after. On a straight ramp the excess is 0;
  // a lone jump of 0.5 between two flat stretches gives 0.5.
  const double step = at(c, i, ch) - at(c, i - 1, ch);
  const double predicted = 0.5 * ((at(c, i - 1, ch) - at(c, i - 2, ch)) + (at(c, i + 1, ch) - at(c, i, ch)));
  return std::fabs(step - predicted);
}

// True when the loop point (last frame to first) is no rougher than the music around it.
::testing::AssertionResult seamless(const plat::AudioClip& c) {
  double excess = 0, normal = 0;
  for (int ch = 0; ch < 2; ++ch) {
    excess = std::max(excess, stepExcess(c, 0, ch));
    for (long long k = -1024; k <= 1024; ++k) {
      // Frames -1 to 1 have the step across the loop point in their own sums, so a click there
      // would raise the level it is measured against. The gap keeps them out.
      if (k >= -2 && k <= 2) continue;
      normal = std::max(normal, stepExcess(c, k, ch));
    }
  }
  // The floor of 1e-4 keeps a clip that is nearly silent around the loop from failing over a tiny
  // step.
  if (excess <= std::max(1.5 * normal, 1e-4)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "click at the loop point: " << excess << " against " << normal << " nearby";
}

// Four beats to the bar at 48000 frames a second: 8 bars at 120 BPM last 16 seconds, or 768000
// frames. Rounding covers tempos that don't divide evenly.
long long loopFrames(int bars, int tempo) { return std::llround(bars * 4.0 * 60.0 * 48000.0 / tempo); }

// SetUp() hands the bundle to the holder, and select() then loads a song from it. The other
// helpers and getters answer for the song selected last, so each test has to select before it
// reads.
class TorvekContent : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Engine::reset();
    bundle = plat::AssetBundle::loadFromFile(kStreaming / "torvek");
    ASSERT_TRUE(bundle) << "build the 'content_bundles' target";
    holder = &plat::GameObject::create("StageSelection")->addComponent<SongStemDataProMix>();
    holder->currentAssetBundleSelected = bundle;
  }
  void TearDown() override { plat::Engine::reset(); }

  // Selects song s on the built bundle with no warning about its values.
  void select(int s) {
    plat::LogCapture log;
    ASSERT_TRUE(holder->TorvekSongSelection(s));
    EXPECT_FALSE(log.contains("", plat::LogLevel::Warning)) << "every value is one the game maps as it stands";
  }
  const std::vector<StemMetadata>& stems() const { return holder->stemFiles.ProMixStemMetadata.stems.StemMetadata; }

  std::shared_ptr<plat::AssetBundle> bundle;
  SongStemDataProMix* holder = nullptr;
};

TEST_F(TorvekContent, SevenSongsWithTheirListEntryStemInfoAndClips) {
  EXPECT_TRUE(bundle->contains("torvek_songs_data.json"));
  EXPECT_TRUE(bundle->contains("glassTeeth_stem_info")) << "song 2's stem info is named without .json";
  EXPECT_FALSE(bundle->contains("glassTeeth_stem_info.json"));
  // Declared outside the loop, so a clip may not be shared between songs either; labels have to
  // differ only within one song.
  std::set<std::string> clipNames;
  for (int s = 0; s < SongStemDataProMix::kSongCount; ++s) {
    SCOPED_TRACE(s);
    select(s);
    const auto& row = SongStemDataProMix::TorvekSongs()[static_cast<std::size_t>(s)];
    const auto& meta = holder->stemFiles.ProMixStemMetadata;
    // The text's own fields agree with the song table the game uses.
    EXPECT_EQ(meta.songTitle, row.title);
    EXPECT_EQ(meta.genre, row.genre);
    EXPECT_EQ(meta.BPM, row.bpm);
    EXPECT_EQ(meta.key, row.key);
    EXPECT_EQ(holder->chosenEngineer, "Torvek");
    ASSERT_GE(stems().size(), 5u);
    std::set<std::string> labels;
    for (std::size_t i = 0; i < stems().size(); ++i) {
      EXPECT_TRUE(clipNames.insert(stems()[i].fileName).second) << "clip used twice: " << stems()[i].fileName;
      EXPECT_FALSE(stems()[i].displayName.empty());
      EXPECT_TRUE(labels.insert(stems()[i].displayName).second) << "two strips share a label";
      // Priorities count up from 1 in the order of the list.
      EXPECT_EQ(stems()[i].priority, static_cast<int>(i) + 1);
    }
  }
}

TEST_F(TorvekContent, StemsAreLevelledMonoCompatibleSeamlessLoopsOfTheSongsLength) {
  for (int s = 0; s < SongStemDataProMix::kSongCount; ++s) {
    select(s);
    const int bpm = holder->BPM;
    long long frames = -1;
    std::vector<double> rmsDb;
    for (std::size_t i = 0; i < holder->audioClips.size(); ++i) {
      const plat::AudioClip& c = *holder->audioClips[i];
      SCOPED_TRACE(c.name());
      ASSERT_EQ(c.channels(), 2);
      // The first stem sets the length that the others are compared with. Stems that differ would
      // drift apart as they loop.
      if (frames < 0) frames = c.samples();
      EXPECT_EQ(c.samples(), frames) << "stems of one song differ in length";
      EXPECT_TRUE(c.samples() == loopFrames(8, bpm) || c.samples() == loopFrames(16, bpm))
          << c.samples() << " frames is not 8 or 16 bars at " << bpm << " BPM";
      const Levels lv = levels(c);
      EXPECT_LE(dB(lv.peak), -1.0);
      EXPECT_GT(dB(lv.rms), -40.0);
      EXPECT_GE(lv.correlation, 0.5) << "the stem thins out in mono";
      EXPECT_GE(lv.monoDb, -3.0);
      EXPECT_TRUE(seamless(c));
      rmsDb.push_back(dB(lv.rms));
    }
    // Levelled alike, so the engineer's faders make the balance.
    const auto [lo, hi] = std::minmax_element(rmsDb.begin(), rmsDb.end());
    EXPECT_LE(*hi - *lo, 8.0) << "song " << s;
  }
}

TEST_F(TorvekContent, TheEngineersMixDoesNotClip) {
  for (int s = 0; s < SongStemDataProMix::kSongCount; ++s) {
    SCOPED_TRACE(s);
    select(s);
    const long long n = holder->audioClips[0]->samples();
    // Summed in double precision, where values above 1 survive, so an overload shows as a peak
    // over 0 dB and is not cut off.
    std::vector<double> sum(static_cast<std::size_t>(n) * 2, 0.0);
    for (int i = 0; i < 5; ++i) {
      // Stem volumes are in decibels; -6 becomes a factor of about 0.5. Only the first five stems
      // and their faders count here, with no pan or effects.
      const double g = std::pow(10.0, holder->GetStemVolume(i) / 20.0);
      const plat::AudioClip& c = *holder->audioClips[static_cast<std::size_t>(i)];
      for (long long f = 0; f < n; ++f)
        for (int ch = 0; ch < 2; ++ch) sum[static_cast<std::size_t>(f * 2 + ch)] += g * at(c, f, ch);
    }
    double peak = 0;
    for (double v : sum) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(dB(peak), -1.0);
    EXPECT_GT(dB(peak), -20.0) << "the mix is far too quiet";
  }
}

// What each stage's mix moves: the stage's own effect, and on the full stage every effect.
TEST_F(TorvekContent, EachStageMixMovesWhatItsStageIsAbout) {
  struct Uses {
    bool pan, reverb, delay, eq;
  };
  // Sums up the selected song: a flag is set if at least one of the first five stems departs from
  // neutral. EQ counts by its type name, so a stem with some other type leaves it unset.
  auto uses = [&] {
    Uses u{false, false, false, false};
    for (int i = 0; i < 5; ++i) {
      u.pan |= holder->GetStemPan(i) != 0.0f;
      u.reverb |= holder->GetReverbPreset(i) != 0;
      u.delay |= holder->GetDelayPreset(i) != 0;
      const std::string t = holder->GetEQType(i);
      u.eq |= t == "lp" || t == "hp" || t == "lowBell" || t == "midBell" || t == "highBell";
    }
    return u;
  };
  // Faders alone.
  select(0);
  Uses u = uses();
  EXPECT_FALSE(u.pan || u.reverb || u.delay || u.eq);
  // A set drops repeats, so its size is the number of different fader levels; at most two of the
  // five stems may share one.
  std::set<float> levels;
  for (int i = 0; i < 5; ++i) levels.insert(holder->GetStemVolume(i));
  EXPECT_GE(levels.size(), 4u) << "the faders tell the stems apart";
  // Pan.
  select(1);
  u = uses();
  EXPECT_TRUE(u.pan);
  EXPECT_FALSE(u.reverb || u.delay || u.eq);
  // The stage named DELAY is scored on reverb and the one named REVERB on delay: both use both.
  for (int s : {2, 3}) {
    select(s);
    u = uses();
    EXPECT_TRUE(u.reverb && u.delay) << s;
    EXPECT_FALSE(u.eq) << s;
  }
  // EQ: one move on every stem, each within reach of the console.
  select(4);
  for (int i = 0; i < 5; ++i) {
    const std::string t = holder->GetEQType(i);
    EXPECT_TRUE(t == "lp" || t == "hp" || t == "lowBell" || t == "midBell" || t == "highBell") << i;
    // Filters are described by a cut-off and bells by a gain, so each is checked on the value that
    // makes it audible: a cut-off of 0 or a gain of 0 would be no move.
    if (t == "lp" || t == "hp") {
      EXPECT_GT(holder->GetEQFrequency(i), 0.0f) << i;
    } else {
      EXPECT_NE(holder->GetEQGain(i), 0.0f) << i;
    }
  }
  EXPECT_FALSE(uses().reverb || uses().delay);
  // Compression: set per stem; the scored mix is the faders.
  select(5);
  // Pan is left free on this stage, unlike on the faders stage, where it must be unused.
  u = uses();
  EXPECT_FALSE(u.reverb || u.delay || u.eq);
  std::set<float> thresholds;
  for (const auto& st : stems()) {
    EXPECT_LT(st.compressionThreshold, 0.0f);
    EXPECT_GT(st.attackValue, 0);
    // Release must be longer than attack on each stem, and the thresholds must not be alike across
    // the song.
    EXPECT_GT(st.releaseValue, st.attackValue);
    thresholds.insert(st.compressionThreshold);
  }
  EXPECT_GE(thresholds.size(), 3u);
  // Full.
  select(6);
  u = uses();
  EXPECT_TRUE(u.pan && u.reverb && u.delay && u.eq);
}

// The holder's song as scoring sees it.
class HolderStems : public plat::Component, public ProMixStemInfo {
 public:
  // Borrowed from the fixture and null until the test sets it, which has to happen before scoring
  // asks for anything.
  const SongStemDataProMix* h = nullptr;
  int songSelectionIndex() const override { return h->songSelectionIndex; }
  std::string eqType(int i) const override { return h->GetEQType(i); }
  float eqFreq(int i) const override { return h->GetEQFrequency(i); }
  int stemCount() const override { return h->StemCount(); }
};

// An untouched console never passes a stage, and the engineer's own settings always do:
// the stage's pass mark (75 %) sits between the two.
TEST_F(TorvekContent, AnUntouchedConsoleFailsEveryStageAndTheEngineersMixScoresFull) {
  // The game type is global, so it is kept here and put back at the end for the tests that follow.
  const std::string before = CurrentGame::gameType;
  CurrentGame::gameType = "ProMixMode";
  Upgrades::SetTiers(1, 4, 4, 4, 4);
  auto& stems = plat::GameObject::create("Stems")->addComponent<HolderStems>();
  stems.h = holder;
  auto& scorer = plat::GameObject::create("Scoring")->addComponent<AnswersManager>();
  scorer.songStemData = &stems;
  for (int s = 0; s < SongStemDataProMix::kSongCount; ++s) {
    SCOPED_TRACE(s);
    select(s);
    std::array<ChannelData, 5> ref, untouched;
    for (int i = 0; i < 5; ++i) {
      ref[static_cast<std::size_t>(i)] = holder->ReferenceChannel(i);
      // What the player leaves by touching nothing: faders at their default, the low-pass open at
      // 1, the high-pass at 0. Pan, reverb and delay keep the values ChannelData starts with.
      ChannelData& u = untouched[static_cast<std::size_t>(i)];
      u.volume = GameConstants::DEFAULT_FADER_LEVEL;
      u.eq.LPFreq = 1.0f;
      u.eq.HPFreq = 0.0f;
      u.eq.lowGain = u.eq.midGain = u.eq.highGain = 1.0f;  // band sliders at their middle
    }
    // The player's channels come first and the engineer's second. The song has to be selected
    // before this, because the scorer also asks for its EQ types through HolderStems.
    scorer.Init(5, 75, untouched, ref);
    scorer.CalculateAccuracy();
    // Stricter than the pass mark of 75, so a small change to a song's settings can't quietly
    // bring an untouched console close to passing.
    EXPECT_LT(scorer.accuracy, 60.0f);
    // The reference scored against itself: less than 100 would mean that some setting can't be
    // matched even when it is copied exactly.
    scorer.Init(5, 75, ref, ref);
    scorer.CalculateAccuracy();
    EXPECT_NEAR(scorer.accuracy, 100.0f, 1e-3);
  }
  CurrentGame::gameType = before;
}

// Each asset in the bundle must load as an audio clip, so nothing else can be stored beside the
// music. The peaks have to fall between -4 and -2.5 dB, which keeps the tracks at a similar level
// when one follows another.
TEST(MenuMusicContent, OstrelHoldsFullMixLoopsOfBuiltInSongs) {
  auto b = plat::AssetBundle::loadFromFile(kStreaming / "ostrel");
  ASSERT_TRUE(b) << "build the 'content_bundles' target";
  const auto names = b->getAllAssetNames();
  EXPECT_GE(names.size(), 3u);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    auto clip = b->loadAudioClip(n);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->channels(), 2);
    EXPECT_GE(clip->length(), 10.0);
    const Levels lv = levels(*clip);
    EXPECT_LE(dB(lv.peak), -2.5);
    EXPECT_GE(dB(lv.peak), -4.0);
    EXPECT_GE(lv.monoDb, -3.0);
    EXPECT_TRUE(seamless(*clip));
  }
}

}  // namespace

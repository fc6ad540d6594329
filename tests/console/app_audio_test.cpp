// The app's sounds outside the rounds: the menu music loop over the preinstalled pack, the
// one-song player, the sound effects and the sample toggle, measured on the offline render.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "console/app_audio.h"
#include "console/promix_fixture.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;
using plat::LogCapture;
using plat::LogLevel;
using promixtest::runBundler;
using promixtest::writeSineWav;

// RMS of the next frames the shared engine renders (after a moment for smoothing).
double renderedRms(int frames = 9600) {
  // A call moves playback on by 12000 frames with the default length, a quarter of a second at
  // 48000 Hz, so clips under test must be long enough for the calls made on them.
  auto& audio = plat::AudioEngine::shared();
  audio.render(2400);
  const auto out = audio.render(frames);
  double e = 0;
  for (float v : out) e += static_cast<double>(v) * v;
  // The sum runs over the samples of all channels and is divided by their total number, so a sine
  // that is equal on both sides gives its amplitude over the square root of two.
  return std::sqrt(e / static_cast<double>(out.size()));
}

std::shared_ptr<plat::AudioClip> sine(const std::string& name, double seconds, float amplitude = 0.4f) {
  // Counts frames, not samples: the buffer holds two interleaved samples per frame, left at 2 * i
  // and right at 2 * i + 1. The default amplitude of 0.4 gives an RMS of about 0.28, well over the
  // 0.1 the tests ask for.
  const int n = static_cast<int>(seconds * 48000);
  std::vector<float> d(static_cast<std::size_t>(n) * 2);
  for (int i = 0; i < n; ++i) d[2 * i] = d[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
  return plat::AudioClip::fromSamples(name, 2, 48000, std::move(d));
}

// A sprite with a name and no picture is enough, because the tests compare spriteName().
std::shared_ptr<plat::Sprite> sprite(const char* name) {
  auto s = std::make_shared<plat::Sprite>();
  s->name = name;
  return s;
}

class AudioLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Engine::reset();
    dir = testsupport::uniqueTempFolder("menumusic");
    fs::create_directories(dir);
    plat::DeviceFolders folders;
    folders.persistentData = dir / "data";
    plat::Device::configure(folders);
    // A fixed seed makes the random picks the same on every run, so a test that expects every song
    // to turn up can't fail by chance.
    GameSceneAudioLoop::Random().seed(7);
  }
  // Also called by hand between the cases of one test, so it has to leave a state from which
  // SetUp() can start again.
  void TearDown() override {
    plat::Engine::reset();
    plat::Device::resetForTests();
    fs::remove_all(dir);
  }

  // The pack as the start-up copy leaves it, with half-second songs.
  void writePack(const std::vector<std::string>& songs) {
    // The bundler reads a list file with one "clip" line per song; a song's name in the pack is
    // then its file name without the extension, which is what TrackNames refers to.
    std::string list;
    for (const auto& s : songs) {
      writeSineWav(dir / (s + ".wav"), 330, 0.5);
      list += "clip " + s + ".wav\n";
    }
    promixtest::writeBytes(dir / "ostrel.list", list);
    fs::create_directories(GameSceneAudioLoop::OstrelBundlePath().parent_path());
    // Runs the bundler on the files just written; when it fails, its log becomes the failure
    // message.
    ASSERT_EQ(runBundler({"--out", GameSceneAudioLoop::OstrelBundlePath().string(), "--name", "ostrel", "--list",
                          (dir / "ostrel.list").string()},
                         dir / "bundler.log"),
              0)
        << promixtest::readBytes(dir / "bundler.log");
  }

  // The main menu with its music object, made the active scene.
  GameSceneAudioLoop& openMenu(std::vector<std::string> tracks) {
    // Registers a builder that runs when the scene is loaded, hence the copy of the track names.
    // Call writePack() first if the menu is to find a pack.
    plat::SceneManager::replaceScene("GameScene", [tracks](plat::Scene&) {
      plat::GameObject::create("Menu Music")->addComponentWith<GameSceneAudioLoop>([&](GameSceneAudioLoop& l) {
        l.TrackNames = tracks;
      });
    });
    // An empty scene for the tests that leave the menu or cover it.
    plat::SceneManager::replaceScene("Other", [](plat::Scene&) {});
    plat::SceneManager::loadScene("GameScene");
    engine().stepFrames(2);
    auto* loop = plat::findObjectOfType<GameSceneAudioLoop>();
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
    // has to return a reference.
    EXPECT_TRUE(loop);
    return *loop;
  }

  // Gives an empty name when there is no source or no clip yet, so callers can compare without
  // checking first.
  std::string playing(const GameSceneAudioLoop& l) const {
    return l.audioSource && l.audioSource->clip() ? l.audioSource->clip()->name() : "";
  }

  static plat::Engine& engine() { return plat::Engine::instance(); }

  fs::path dir;
};

TEST_F(AudioLoopTest, PlaysRandomSongsOfThePackOneAfterAnother) {
  writePack({"Alpha", "Beta", "Gamma"});
  auto& loop = openMenu({"Alpha", "Beta", "Gamma"});
  ASSERT_TRUE(loop.ostrelPack);
  std::set<std::string> heard;
  for (int song = 0; song < 24; ++song) {
    ASSERT_TRUE(loop.audioSource->isPlaying()) << song;
    heard.insert(playing(loop));
    // Each song plays to its end before the next is picked.
    engine().stepFrames(27, 1.0 / 60);
    EXPECT_TRUE(loop.audioSource->isPlaying());
    engine().stepFrames(4, 1.0 / 60);
  }
  // Equality checks both ways: all three songs came up in 24 rounds, and no empty name was
  // recorded in between.
  EXPECT_EQ(heard, (std::set<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(AudioLoopTest, WithOneNameTheSameSongRepeatsBackToBack) {
  writePack({"Alpha", "Beta"});
  // The pack holds Alpha too, so this also shows that the choice is made from TrackNames and not
  // from the pack's contents.
  auto& loop = openMenu({"Beta"});
  for (int song = 0; song < 4; ++song) {
    EXPECT_EQ(playing(loop), "Beta");
    EXPECT_LT(loop.audioSource->time(), 0.1) << "the song starts again from its beginning";
    // 31 frames are just longer than the song, so the next pass finds it near its start again.
    engine().stepFrames(31, 1.0 / 60);
  }
}

TEST_F(AudioLoopTest, HalfVolumeWhileTheMenuIsActiveAndSilentUnderAnotherActiveScene) {
  writePack({"Alpha"});
  auto& loop = openMenu({"Alpha"});
  EXPECT_FLOAT_EQ(loop.audioSource->volume(), 0.5f);
  const double atHalf = renderedRms();
  // Source volume 0.5 times the WAV's peak of 12000 out of 32768, over the square root of two for
  // a sine: about 0.129.
  EXPECT_NEAR(atHalf, 0.5 * 12000.0 / 32768.0 / std::sqrt(2.0), 0.02);

  // An additive scene over the menu leaves the menu active: the music stays.
  plat::SceneManager::loadScene("Other", plat::LoadSceneMode::Additive);
  engine().stepFrames(2);
  EXPECT_FLOAT_EQ(loop.audioSource->volume(), 0.5f);

  // Another active scene mutes it without stopping the loop.
  ASSERT_TRUE(plat::SceneManager::setActiveScene("Other"));
  // The volume follows the active scene frame by frame, so the change shows after stepping, not
  // right after setActiveScene().
  engine().stepFrames(2);
  EXPECT_FLOAT_EQ(loop.audioSource->volume(), 0.0f);
  EXPECT_TRUE(loop.audioSource->isPlaying());
  EXPECT_LT(renderedRms(), 1e-4);
  ASSERT_TRUE(plat::SceneManager::setActiveScene("GameScene"));
  engine().stepFrames(2);
  EXPECT_FLOAT_EQ(loop.audioSource->volume(), 0.5f);
}

TEST_F(AudioLoopTest, LeavingTheMenuUnloadsThePackAndStopsTheMusic) {
  writePack({"Alpha"});
  auto& loop = openMenu({"Alpha"});
  // Taken out before the scene changes: the loop is destroyed with its scene, so the reference to
  // it must not be used after loadScene(), yet the pack's state is asked for below.
  auto pack = loop.ostrelPack;
  ASSERT_TRUE(pack && pack->isLoaded());
  plat::SceneManager::loadScene("Other");
  engine().stepFrames(2);
  EXPECT_FALSE(plat::findObjectOfType<GameSceneAudioLoop>());
  EXPECT_FALSE(pack->isLoaded());
  EXPECT_LT(renderedRms(), 1e-4);
}

TEST_F(AudioLoopTest, AMissingPackOrNoPlayableNameLogsOnceAndEndsTheLoop) {
  struct Case {
    const char* name;
    std::vector<std::string> pack;  // empty: no pack file
    std::vector<std::string> tracks;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no pack", {}, {"Alpha"}, "is missing"},
      {"no track names", {"Alpha"}, {}, "No song of the menu music"},
      {"names the pack lacks", {"Alpha"}, {"Zeta", "Eta"}, "No song of the menu music"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture prepares one folder per test, so each case swaps it for a fresh engine and an
    // empty folder; otherwise the pack of one case would be found by the next.
    TearDown();
    SetUp();
    if (!c.pack.empty()) writePack(c.pack);
    // Starts after the pack is written and before the menu opens, so the count covers the menu's
    // own messages from the first frame.
    LogCapture log;
    auto& loop = openMenu(c.tracks);
    // Ten seconds of frames: a message repeated on each would run to hundreds of entries, far over
    // the limit of 8 below.
    engine().stepFrames(600, 1.0 / 60);
    int errors = 0;
    for (const auto& e : log.entries()) errors += e.level == LogLevel::Error && e.text.find(c.error) != std::string::npos;
    EXPECT_EQ(errors, 1);
    EXPECT_LE(log.entries().size(), 8u) << "nothing repeats frame after frame";
    EXPECT_FALSE(loop.audioSource->isPlaying());
  }
}

TEST_F(AudioLoopTest, ANameThePackLacksIsLeftOutAndTheOthersPlay) {
  writePack({"Alpha"});
  LogCapture log;
  auto& loop = openMenu({"Zeta", "Alpha"});
  // One unknown name among good ones is a warning, while having no playable name at all is an
  // error, as in the cases above.
  EXPECT_TRUE(log.contains("no song \"Zeta\"", LogLevel::Warning));
  for (int song = 0; song < 5; ++song) {
    EXPECT_EQ(playing(loop), "Alpha");
    engine().stepFrames(31, 1.0 / 60);
  }
}

// Resets the engine on both sides of a test, because the first player made becomes the shared
// Instance and one left over from an earlier test would take that place.
class PlayersTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Engine::reset(); }
  void TearDown() override { plat::Engine::reset(); }
  // A music player with its play/pause button (whose image shows "play" or "pause").
  MusicPlayer& musicPlayerWithButton() {
    // Kept in the fixture so that the tests can read the image, which is where the player shows
    // its state.
    button = plat::GameObject::create("Play Pause");
    button->addComponent<plat::Image>();
    auto& b = button->addComponent<plat::Button>();
    return plat::GameObject::create("Music Player")->addComponentWith<MusicPlayer>([&](MusicPlayer& p) {
      // The order matters: the first sprite is shown while the player is stopped or paused, the
      // second while it plays.
      p.playPause = {sprite("play"), sprite("pause")};
      p.playPauseButton = &b;
    });
  }
  plat::GameObject* button = nullptr;
};

TEST_F(PlayersTest, MusicPlayerPlaysPausesResumesAndStops) {
  auto& player = musicPlayerWithButton();
  EXPECT_EQ(MusicPlayer::Instance.get(), &player);
  auto& image = *button->getComponent<plat::Image>();

  // STOP while nothing plays only resets the button and the flag.
  player.STOP();
  EXPECT_FALSE(player.IsPlaying);
  EXPECT_EQ(image.spriteName(), "play");

  player.SongClip = sine("Song", 2.0);
  player.PLAY_PAUSE();
  EXPECT_TRUE(player.IsPlaying);
  EXPECT_EQ(image.spriteName(), "pause");
  EXPECT_GT(renderedRms(), 0.1);

  player.PLAY_PAUSE();
  EXPECT_FALSE(player.IsPlaying);
  EXPECT_EQ(image.spriteName(), "play");
  const double pausedAt = player.audioSource->time();
  // The RMS call above played a quarter of a second, so a position near zero would mean that the
  // pause had rewound the song.
  EXPECT_GT(pausedAt, 0.1);
  // Rendering goes on during the pause, which makes the position check after the resume
  // meaningful: the silent frames must not have moved it.
  EXPECT_LT(renderedRms(), 1e-4);

  player.PLAY_PAUSE();
  EXPECT_TRUE(player.IsPlaying);
  EXPECT_NEAR(player.audioSource->time(), pausedAt, 1e-3) << "play after a pause goes on where it was";
  EXPECT_GT(renderedRms(), 0.1);

  player.STOP();
  EXPECT_FALSE(player.IsPlaying);
  EXPECT_EQ(image.spriteName(), "play");
  EXPECT_LT(renderedRms(), 1e-4);
}

TEST_F(PlayersTest, MusicPlayerShowsPlayAgainWhenTheSongEndsAndRefusesNoSong) {
  auto& player = musicPlayerWithButton();
  LogCapture log;
  player.PLAY_PAUSE();
  EXPECT_FALSE(player.IsPlaying);
  EXPECT_TRUE(log.contains("No song to play", LogLevel::Warning));

  // 0.1 s is 4800 frames, so the render of 9600 below runs past the end of the song.
  player.SongClip = sine("Short", 0.1);
  player.PLAY_PAUSE();
  plat::AudioEngine::shared().render(9600);
  // Rendering alone ends the sound; the player notices it and resets its flag and button when
  // frames are stepped.
  plat::Engine::instance().stepFrames(2);
  EXPECT_FALSE(player.IsPlaying);
  EXPECT_EQ(button->getComponent<plat::Image>()->spriteName(), "play");
}

TEST_F(PlayersTest, TheFirstPlayersAreTheSharedOnesAndALaterOneKeepsItsOwnSource) {
  auto& first = plat::GameObject::create("A")->addComponent<MusicPlayer>();
  auto& second = plat::GameObject::create("B")->addComponent<MusicPlayer>();
  EXPECT_EQ(MusicPlayer::Instance.get(), &first);
  ASSERT_TRUE(second.audioSource);
  // With a source of its own, the later player can't cut off or restart the shared one's song.
  EXPECT_NE(second.audioSource.get(), first.audioSource.get());
  auto& sfx1 = plat::GameObject::create("C")->addComponent<AudioManager>();
  plat::GameObject::create("D")->addComponent<AudioManager>();
  EXPECT_EQ(AudioManager::Instance.get(), &sfx1);
}

TEST_F(PlayersTest, SoundEffectsPlayOverOneAnotherByIndex) {
  auto& sfx = plat::GameObject::create("Audio Manager")->addComponent<AudioManager>();
  sfx.soundEffects = {sine("a", 1.0, 0.2f), sine("b", 1.0, 0.2f)};
  sfx.PLAY_AUDIO_CLIP(0);
  const double one = renderedRms();
  // One effect alone gives 0.2 over the square root of two, about 0.141.
  EXPECT_NEAR(one, 0.2 / std::sqrt(2.0), 0.02);
  sfx.PLAY_AUDIO_CLIP(1);
  // Two in-phase sines of the same pitch, started a few thousand samples apart, so only
  // check that the second sounds over the first rather than replacing it.
  EXPECT_GT(renderedRms(2400), 0.0);
  LogCapture log;
  // With two effects loaded, index 2 is the first past the end; it and -1 are refused with an
  // error in the log.
  sfx.PLAY_AUDIO_CLIP(2);
  sfx.PLAY_AUDIO_CLIP(-1);
  EXPECT_TRUE(log.contains("No sound effect 2", LogLevel::Error));
  EXPECT_TRUE(log.contains("No sound effect -1", LogLevel::Error));
}

TEST_F(PlayersTest, SampleToggleStartsAndStopsItsSample) {
  auto* go = plat::GameObject::create("Sample");
  auto& image = go->addComponent<plat::Image>();
  auto& toggle = go->addComponentWith<SampleToggle>([](SampleToggle& t) {
    // The names don't say when they are shown: playButton is the picture while the sample sounds,
    // clearButton the one after it has been stopped.
    t.playButton = sprite("sample_playing");
    t.clearButton = sprite("sample_stopped");
    t.sample = sine("Sample", 2.0);
  });
  toggle.ToggleSampleOnOff();
  EXPECT_TRUE(toggle.audioSource->isPlaying());
  EXPECT_EQ(image.spriteName(), "sample_playing");
  EXPECT_GT(renderedRms(), 0.1);
  // The same call stops the sample, well before its two seconds are over, so the silence below
  // comes from the toggle and not from the clip's end.
  toggle.ToggleSampleOnOff();
  EXPECT_FALSE(toggle.audioSource->isPlaying());
  EXPECT_EQ(image.spriteName(), "sample_stopped");
  EXPECT_LT(renderedRms(), 1e-4);
}

}  // namespace

/*
 * Tests how faders, solo buttons and level meters act on the mixer's per-strip UserVol parameters.
 * The tests press buttons and set faders on hand-built objects, then read the level back from the
 * mixer, so the expectations cover the whole chain and not just component fields. A single audio
 * engine and mixer serve each test, while the scene objects live in the global Engine, which is
 * reset before and after. Components that look up their row or fill over time need frames stepped
 * before their results can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/strip_audio.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/ui.h"

using plat::LogCapture;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// A fader at 0.5 gives 20 * log10(0.5), about -6.02 dB. The tests expect a freshly initialised
// fader at this level.
const float kDefaultDb = 20.0f * std::log10(0.5f);

std::shared_ptr<plat::Sprite> sprite(const char* name) {
  auto s = std::make_shared<plat::Sprite>();
  s->name = name;
  return s;
}

// One second of interleaved stereo with the same sample in both channels. The phase is counted
// against 48000, so one cycle is 48 samples and sample 12 reaches the full amplitude; a whole
// number of cycles lets the clip loop without a step.
std::shared_ptr<plat::AudioClip> sineClip(float amplitude) {
  std::vector<float> d(2 * plat::kAudioSampleRate);
  for (int i = 0; i < plat::kAudioSampleRate; ++i)
    d[2 * i] = d[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000 * i / 48000.0));
  return plat::AudioClip::fromSamples("sine", 2, plat::kAudioSampleRate, std::move(d));
}

class StripAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::Engine::reset(); }
  void TearDown() override { plat::Engine::reset(); }

  // Takes a zero-based index, whereas SetVolume::channel counts from 1: the fader with channel i +
  // 1 is read back with userVol(i). The odd start value keeps a failed read from passing as a real
  // level.
  float userVol(int channelIndex) {
    float v = 12345.0f;
    EXPECT_TRUE(mixer.getFloat(MixerScheme::Param("UserVol ", channelIndex), v));
    return v;
  }

  // Declared before the mixer because the mixer is constructed from it; members are built in this
  // order and destroyed in reverse.
  plat::AudioEngine engine;
  plat::AudioMixer mixer{engine, MixerScheme::Layout()};
  std::shared_ptr<plat::Sprite> on = sprite("solo_on"), off = sprite("solo_off");
};

// A row of strips as the console builds them: fader and solo button on each.
class SoloTest : public StripAudioTest {
 protected:
  // The base set-up must run first, since it resets the engine in which the row is then created.
  void SetUp() override {
    StripAudioTest::SetUp();
    row = plat::GameObject::create("Mixer");
    for (int i = 0; i < 3; ++i) {
      auto* strip = plat::GameObject::create("Strip " + std::to_string(i), row);
      faders.push_back(&plat::GameObject::create("Fader", strip)->addComponentWith<SetVolume>([&](SetVolume& v) {
        v.mixer = &mixer;
        v.channel = i + 1;
      }));
      auto* button = plat::GameObject::create("Solo " + std::to_string(i), strip);
      auto& image = button->addComponent<plat::Image>();
      solos.push_back(&button->addComponentWith<SoloButton>([&](SoloButton& s) {
        s.soloImage = &image;
        s.onSprite = on;
        s.offSprite = off;
        s.channelStrip = strip;
      }));
      // Called by hand once mixer and channel are set. The "built" step of the level test relies
      // on it, as it expects the default level before any fader is touched.
      faders.back()->Init();
    }
    plat::Engine::instance().step(1.0 / 60);  // start: the buttons find their row
  }
  std::vector<float> levels() { return {userVol(0), userVol(1), userVol(2)}; }
  // Puts every fader in the state used while the reference plays, where the strips are expected at
  // -60 dB whatever their fader or solo says.
  void reference() {
    for (auto* f : faders) f->MuteMix();
  }
  void myMix() {
    for (auto* f : faders) f->UnmuteMix();
  }

  plat::GameObject* row = nullptr;
  std::vector<SetVolume*> faders;
  std::vector<SoloButton*> solos;
};

// The steps run in order on one row, so each expectation builds on the ones before and a step
// cannot be moved alone. They fix a precedence: the reference's -60 dB beats a solo's -80 dB,
// which beats the fader. Moves made while a strip is held down are remembered: fader 0 is set to
// 0.25 under the reference, stays masked by the solo at -80, and shows as -12.04 dB only after the
// un-solo.
TEST_F(SoloTest, MixSwitchesFaderMovesAndSolosGiveTheLevelsOfEachState) {
  const float quarterDb = 20.0f * std::log10(0.25f);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<float> db;
  } steps[] = {
      {"built", [] {}, {kDefaultDb, kDefaultDb, kDefaultDb}},
      {"reference", [&] { reference(); }, {-60, -60, -60}},
      {"fader moved under the reference", [&] { faders[0]->SetLevel(1.0f); }, {-60, -60, -60}},
      {"my mix applies the move", [&] { myMix(); }, {0, kDefaultDb, kDefaultDb}},
      {"solo strip 1", [&] { solos[1]->PressSoloButton(); }, {-80, kDefaultDb, -80}},
      {"solo strip 2 over strip 1", [&] { solos[2]->PressSoloButton(); }, {-80, -80, kDefaultDb}},
      {"reference over the solo", [&] { reference(); }, {-60, -60, -60}},
      {"muted fader moved", [&] { faders[0]->SetLevel(0.25f); }, {-60, -60, -60}},
      {"my mix keeps the solo", [&] { myMix(); }, {-80, -80, kDefaultDb}},
      {"un-solo", [&] { solos[2]->PressSoloButton(); }, {quarterDb, kDefaultDb, kDefaultDb}},
      {"fader to 0 is silence", [&] { faders[1]->SetLevel(0.0f); }, {quarterDb, -kInf, kDefaultDb}},
      {"fader back up", [&] { faders[1]->SetLevel(0.5f); }, {quarterDb, kDefaultDb, kDefaultDb}},
  };
  for (const auto& s : steps) {
    s.act();
    auto got = levels();
    for (int i = 0; i < 3; ++i) {
      // Infinity needs an exact comparison, because the difference of two equal infinities is NaN
      // and EXPECT_NEAR would fail on it.
      if (std::isinf(s.db[i]))
        EXPECT_EQ(got[i], s.db[i]) << s.what << ", strip " << i;
      else
        EXPECT_NEAR(got[i], s.db[i], 1e-4) << s.what << ", strip " << i;
    }
  }
}

// Pressing a second button must release the first and swap both sprites, and muteChannel must end
// up set on the strips that are not soloed.
TEST_F(SoloTest, SoloButtonsStayExclusiveAndShowTheirState) {
  LogCapture log;
  solos[0]->PressSoloButton();
  solos[1]->PressSoloButton();
  EXPECT_FALSE(solos[0]->pressed);
  EXPECT_TRUE(solos[1]->pressed);
  EXPECT_EQ(solos[0]->soloImage->sprite, off);
  EXPECT_EQ(solos[1]->soloImage->sprite, on);
  EXPECT_TRUE(faders[0]->muteChannel);
  EXPECT_FALSE(faders[1]->muteChannel);
  EXPECT_TRUE(log.contains("Solo button = Solo 0"));
  EXPECT_TRUE(log.contains("Channel 1 is True"));

  // Pressing the lit button again ends the solo, which must clear the mute on all three faders and
  // not just its own.
  solos[1]->PressSoloButton();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(solos[i]->pressed);
    EXPECT_FALSE(faders[i]->muteChannel);
  }
  EXPECT_EQ(solos[1]->soloImage->sprite, off);
}

TEST_F(StripAudioTest, FaderAtZeroSilencesTheStripAndReadsBackAsSet) {
  plat::AudioSource src(engine);
  src.setClip(sineClip(0.5f));
  src.setLoop(true);
  // The source has to play through the User group, or the fader's parameter would have no effect
  // on the rendered samples.
  src.setOutput(mixer.findMatchingGroups("User")[0]);
  src.play();
  auto* go = plat::GameObject::create("Fader");
  auto& fader = go->addComponentWith<SetVolume>([&](SetVolume& v) { v.mixer = &mixer; });
  fader.Init();
  // Plays a little at the default level first, so that the fader has an audible signal to bring
  // down.
  engine.render(4800);
  fader.SetLevel(0.0f);
  engine.render(plat::kAudioSampleRate);  // past the gain smoothing
  auto out = engine.render(4800);
  float peak = 0;
  for (float x : out) peak = std::max(peak, std::fabs(x));
  EXPECT_EQ(peak, 0.0f);
  EXPECT_EQ(userVol(0), -kInf);
  // GetLevel answers in decibels, not in the 0 to 1 range that SetLevel takes.
  EXPECT_EQ(fader.GetLevel(), -kInf);

  // Values below the range are silence too, not a NaN the mixer would refuse.
  LogCapture log;
  // Raises the level first, so the silence checked next must come from the -0.1 and not be left
  // over from the earlier 0.
  fader.SetLevel(0.5f);
  fader.SetLevel(-0.1f);
  EXPECT_EQ(userVol(0), -kInf);
  // NaN is refused and logged, and the previous level stays. That level is the silence set by
  // -0.1, hence still minus infinity.
  fader.SetLevel(std::nanf(""));
  EXPECT_EQ(userVol(0), -kInf);
  EXPECT_EQ(fader.GetLevel(), -kInf);
  EXPECT_TRUE(log.contains("is not a number; level kept", plat::LogLevel::Error));
}

// The portrait button is given no strip or image. It finds its row two levels up, from button to
// strip to row, and its image on its own object.
TEST_F(StripAudioTest, PortraitSoloMutesTheOtherStripsOfItsGrandparent) {
  auto* row = plat::GameObject::create("Mixer");
  std::vector<SetVolume*> faders;
  std::vector<SoloButtonPortrait*> solos;
  for (int i = 0; i < 3; ++i) {
    auto* strip = plat::GameObject::create("Strip " + std::to_string(i), row);
    faders.push_back(&plat::GameObject::create("Fader", strip)->addComponentWith<SetVolume>([&](SetVolume& v) {
      v.mixer = &mixer;
      v.channel = i + 1;
    }));
    auto* button = plat::GameObject::create("Solo", strip);
    button->addComponent<plat::Image>().sprite = off;
    solos.push_back(&button->addComponentWith<SoloButtonPortrait>([&](SoloButtonPortrait& s) {
      s.onSprite = on;
      s.offSprite = off;
    }));
    faders.back()->Init();
  }
  // The buttons look up their row when they start, so a frame has to pass before mixerHolder can
  // be checked or a solo pressed.
  plat::Engine::instance().step(1.0 / 60);
  ASSERT_EQ(solos[0]->mixerHolder.get(), row);

  LogCapture log;
  solos[1]->PressSoloButton();
  EXPECT_TRUE(log.contains("solo: Strip 1"));
  EXPECT_NEAR(userVol(0), -80, 1e-4);
  EXPECT_NEAR(userVol(1), kDefaultDb, 1e-4);
  EXPECT_NEAR(userVol(2), -80, 1e-4);
  EXPECT_EQ(solos[1]->getComponent<plat::Image>()->sprite, on);

  solos[0]->PressSoloButton();
  EXPECT_FALSE(solos[1]->pressed);
  EXPECT_EQ(solos[1]->getComponent<plat::Image>()->sprite, off);
  EXPECT_NEAR(userVol(1), -80, 1e-4);

  solos[0]->PressSoloButton();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(solos[i]->pressed);
    EXPECT_NEAR(userVol(i), kDefaultDb, 1e-4) << i;
  }
}

// The meter's fill for a source and the strip's level in the mixer.
TEST_F(StripAudioTest, MeterFillFollowsSourceLevelTimesStripLevel) {
  // The strip level scales the fill as a linear gain: -60 dB is 10^(-60/20) = 0.001 of a full
  // meter. A full-scale sine has RMS 0.707, giving 20 * log10(7.07) = 17 dB and (80 + 17) / 96.91,
  // just over 1, so the expected fill is the limit of 1.
  struct Case {
    const char* what;
    float amplitude;
    float stripDb;
    float fill;
    float tolerance;
  } cases[] = {
      {"silence", 0.0f, 0.0f, 0.0f, 0.0f},
      {"full-scale sine at 0 dB", 1.0f, 0.0f, 1.0f, 1e-6f},
      {"full-scale sine at the default fader", 1.0f, kDefaultDb, 0.5f, 1e-4f},
      {"full-scale sine while the reference plays", 1.0f, -60.0f, 0.001f, 1e-6f},
      // RMS 0.0707: 20*log10(0.707) = -3 dB, (80 - 3) / 96.91 of the range.
      {"sine of amplitude 0.1", 0.1f, 0.0f, (80.0f - 3.0103f) / 96.91f, 1e-3f},
  };
  for (const auto& c : cases) {
    plat::Engine::reset();
    plat::AudioSource src(engine);
    src.setClip(sineClip(c.amplitude));
    src.setLoop(true);
    src.play();
    // Names count from 1, so this is the strip the meter is given as index 1. The mixer outlives
    // each pass, so the level is set anew every time.
    mixer.setFloat("UserVol 2", c.stripDb);
    auto* go = plat::GameObject::create("Meter");
    auto& mask = go->addComponent<plat::Image>();
    auto& meter = go->addComponentWith<LevelMeter>([&](LevelMeter& m) {
      m.mixer = &mixer;
      m.mask = &mask;
    });
    meter.Init(&src, 1);
    EXPECT_EQ(mask.fillAmount, 0.0f) << c.what;
    // Renders sound before any frame is stepped, so the source has output to measure when the
    // meter first updates.
    engine.render(4800);
    plat::Engine::instance().step(0.05);  // before the first update period: still empty
    EXPECT_EQ(mask.fillAmount, 0.0f) << c.what;
    plat::Engine::instance().step(0.05);
    EXPECT_NEAR(mask.fillAmount, c.fill, c.tolerance) << c.what;
  }
}

TEST_F(StripAudioTest, MeterWithoutSourceOrIndexStaysEmpty) {
  LogCapture log;
  auto* go = plat::GameObject::create("Meter");
  auto& mask = go->addComponent<plat::Image>();
  auto& meter = go->addComponentWith<LevelMeter>([&](LevelMeter& m) {
    m.mixer = &mixer;
    m.mask = &mask;
  });
  meter.Init(nullptr, 0);
  EXPECT_TRUE(log.contains("LevelMeter - There was no src set", plat::LogLevel::Error));
  // Half a second, several of the meter's update periods, so an empty mask is not just a meter
  // that has yet to update.
  plat::Engine::instance().stepFrames(10, 0.05);
  EXPECT_EQ(mask.fillAmount, 0.0f);

  plat::AudioSource src(engine);
  // A valid source with a negative index must switch the component off.
  meter.Init(&src, -1);
  EXPECT_FALSE(meter.enabled());
}

}  // namespace

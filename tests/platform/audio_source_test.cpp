#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace audio_test;

namespace {
// Frame i holds (i + 1) / 65536 on both channels: every frame is recognisable.
std::shared_ptr<AudioClip> rampClip(std::int64_t frames) {
  return makeClip("ramp", frames, [](std::int64_t i, int) { return static_cast<float>(i + 1) / 65536.0f; });
}
std::int64_t frameOf(float v) { return std::llround(v * 65536.0f) - 1; }
}  // namespace

TEST(AudioSourceTransport, TimeSetBeforePlayStartsExactlyThere) {
  for (std::int64_t start : {std::int64_t{0}, std::int64_t{1}, std::int64_t{127}, std::int64_t{128},
                             std::int64_t{12345}, std::int64_t{47999}}) {
    AudioEngine e;
    AudioSource s(e);
    s.setClip(rampClip(48000));
    e.render(300);  // the engine has been running a while
    s.setTimeSamples(start);
    EXPECT_EQ(s.timeSamples(), start);
    EXPECT_FALSE(s.isPlaying());
    s.play();
    const auto out = e.render(1);
    EXPECT_EQ(frameOf(out[0]), start);
    EXPECT_EQ(s.timeSamples(), start + 1 == 48000 ? 0 : start + 1);
  }
  AudioEngine e;
  AudioSource s(e);
  s.setClip(rampClip(48000));
  s.setTime(0.25);
  EXPECT_DOUBLE_EQ(s.time(), 0.25);
  s.play();
  EXPECT_EQ(frameOf(e.render(1)[0]), 12000);
}

TEST(AudioSourceTransport, PauseResumesStopRewindsAndTheEndStops) {
  AudioEngine e;
  AudioSource s(e);
  s.setClip(rampClip(1000));
  s.play();
  e.render(300);
  s.pause();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.timeSamples(), 300);
  for (float x : e.render(100)) ASSERT_EQ(x, 0.0f);  // paused: silent, position held
  s.play();
  EXPECT_EQ(frameOf(e.render(1)[0]), 300);
  s.stop();
  EXPECT_EQ(s.timeSamples(), 0);
  s.play();
  EXPECT_EQ(frameOf(e.render(1)[0]), 0);
  e.render(2000);  // past the end of a non-looping clip
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.timeSamples(), 0);
  // play() on a playing source restarts it.
  s.play();
  e.render(50);
  s.play();
  EXPECT_EQ(frameOf(e.render(1)[0]), 0);
}

TEST(AudioSourceTransport, TwoSourcesStayAlignedAcrossLoopWraps) {
  AudioEngine e;
  // 1000 frames: loop wraps fall inside render blocks.
  auto clip = makeClip("tick", 1000, [](std::int64_t i, int) { return i % 250 == 0 ? 1.0f : 0.01f * (i % 7); });
  AudioSource a(e), b(e), c(e);
  for (AudioSource* s : {&a, &b, &c}) {
    s->setClip(clip);
    s->setLoop(true);
  }
  a.setPanStereo(-1.0f);
  b.setPanStereo(1.0f);
  a.play();
  b.play();
  auto out = e.render(5321);
  for (std::size_t i = 0; i < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;

  // A source started later at another's time joins it sample for sample.
  b.stop();
  c.setPanStereo(1.0f);
  c.setTimeSamples(a.timeSamples());
  c.play();
  out = e.render(4444);
  for (std::size_t i = 0; i < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
}

TEST(AudioSourceSettings, PanVolumeAndReverbReadBackAsSet) {
  AudioEngine e;
  AudioSource s(e);
  for (float p : {-1.0f, -0.75f, -0.5f, 0.0f, 0.25f, 1.0f}) {
    s.setPanStereo(p);
    EXPECT_EQ(s.panStereo(), p);
  }
  for (float v : {0.0f, 0.5f, 1.0f}) {
    s.setVolume(v);
    EXPECT_EQ(s.volume(), v);
  }
  for (auto p : {ReverbPreset::Bathroom, ReverbPreset::Cave, ReverbPreset::Hangar, ReverbPreset::SewerPipe,
                 ReverbPreset::Off}) {
    s.setReverbPreset(p);
    EXPECT_EQ(s.reverbPreset(), p);
  }
}

TEST(AudioSourceSettings, PanKeepsPowerAndVolumeScales) {
  // Constant power with unity at the centre: sqrt(2) cos and sqrt(2) sin of (pan + 1) pi / 4.
  const double s2 = std::sqrt(2.0);
  struct Case {
    float pan, volume;
    double left, right;  // expected gains
  } cases[] = {{0, 1, 1, 1},
               {-1, 1, s2, 0},
               {1, 1, 0, s2},
               {0.5f, 1, s2 * std::cos(0.375 * kPi), s2 * std::sin(0.375 * kPi)},
               {-0.25f, 0.5f, 0.5 * s2 * std::cos(0.1875 * kPi), 0.5 * s2 * std::sin(0.1875 * kPi)}};
  for (const auto& c : cases) EXPECT_NEAR(c.left * c.left + c.right * c.right, 2 * c.volume * c.volume, 1e-9);
  for (const auto& c : cases) {
    AudioEngine e;
    AudioSource s(e);
    s.setClip(makeClip("dc", 4800, [](std::int64_t, int) { return 0.5f; }));
    s.setPanStereo(c.pan);
    s.setVolume(c.volume);
    s.play();
    const auto out = e.render(1000);
    EXPECT_NEAR(out[1998], 0.5 * c.left, 1e-6) << c.pan;
    EXPECT_NEAR(out[1999], 0.5 * c.right, 1e-6) << c.pan;
  }
}

TEST(AudioSourceMeter, SilenceAndAFullScaleSine) {
  AudioEngine e;
  AudioSource s(e);
  std::vector<float> l(1024, 9.0f), r(1024, 9.0f);
  ASSERT_TRUE(s.getOutputData(l.data(), 1024, 0));
  for (float x : l) ASSERT_EQ(x, 0.0f);
  EXPECT_FALSE(s.getOutputData(l.data(), 1024, 2));
  EXPECT_FALSE(s.getOutputData(l.data(), AudioSource::kMaxOutputData + 1, 0));

  s.setClip(makeClip("sine", kFs, [](std::int64_t i, int) {
    return static_cast<float>(std::sin(2 * kPi * 1000 * double(i) / kFs));
  }));
  s.setLoop(true);
  s.play();
  e.render(kFs / 10);
  ASSERT_TRUE(s.getOutputData(l.data(), 1024, 0));
  ASSERT_TRUE(s.getOutputData(r.data(), 1024, 1));
  // What a strip meter computes: RMS of the channel mean, in dB against 0.1.
  double sum = 0;
  for (int i = 0; i < 1024; ++i) sum += std::pow((l[i] + r[i]) / 2, 2);
  const double level = db(std::sqrt(sum / 1024) / 0.1);
  EXPECT_NEAR(level, 16.99, 0.1);
  // The samples are the latest ones, oldest first: the last equals the last rendered.
  const auto out = e.render(256);
  s.getOutputData(l.data(), 1024, 0);
  EXPECT_EQ(l[1023], out[2 * 255]);

  s.stop();
  e.render(256);
  s.getOutputData(l.data(), 1024, 0);
  for (float x : l) ASSERT_EQ(x, 0.0f);
}

TEST(AudioSourceOneShot, PlaysOverTheClipWithoutTouchingIt) {
  AudioEngine e;
  AudioSource s(e);
  auto clip = rampClip(48000);
  s.setClip(clip);
  s.setLoop(true);
  s.play();
  e.render(1000);
  s.playOneShot(makeClip("click", 3, [](std::int64_t, int) { return 0.25f; }), 2.0f);
  const auto out = e.render(4);
  EXPECT_EQ(s.clip(), clip);
  EXPECT_TRUE(s.loop());
  EXPECT_EQ(s.timeSamples(), 1004);
  for (int i = 0; i < 4; ++i) {
    const float clipPart = static_cast<float>(1000 + i + 1) / 65536.0f;
    EXPECT_FLOAT_EQ(out[2 * i], clipPart + (i < 3 ? 0.5f : 0.0f)) << i;
  }
  // A one-shot on an idle source plays; stop() ends it.
  AudioSource fx(e);
  fx.playOneShot(makeClip("tone", 48000, [](std::int64_t, int) { return 0.1f; }));
  EXPECT_FALSE(fx.isPlaying());
  s.stop();
  auto o2 = e.render(10);
  EXPECT_FLOAT_EQ(o2[0], 0.1f);
  fx.stop();
  o2 = e.render(10);
  EXPECT_EQ(o2[0], 0.0f);
}

TEST(AudioSourceRouting, ChangingGroupsAndClipsWhilePlaying) {
  AudioEngine e;
  AudioSource s(e);
  {
    AudioMixer m(e, consoleLayout());
    m.setFloat("UserVol 1", -std::numeric_limits<float>::infinity());
    s.setClip(makeClip("dc", 4800, [](std::int64_t, int) { return 0.5f; }));
    s.setLoop(true);
    s.setOutput(m.findMatchingGroups("User 1").front());
    s.play();
    for (float x : e.render(500)) ASSERT_EQ(x, 0.0f);
  }
  // The mixer object is gone but the source still routes to its group: still silent.
  for (float x : e.render(500)) ASSERT_EQ(x, 0.0f);
  s.setOutput(nullptr);
  EXPECT_EQ(e.render(10)[0], 0.5f);
  s.setClip(nullptr);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(e.render(10)[0], 0.0f);
}

TEST(AudioSourceSettings, ARestartedSourceStartsOnItsNewSettings) {
  AudioEngine e;
  AudioSource s(e);
  s.setClip(makeClip("dc", 4800, [](std::int64_t, int) { return 0.5f; }));
  s.play();
  e.render(500);
  s.stop();
  e.render(128);
  s.setVolume(0.0f);
  s.setPanStereo(1.0f);
  s.play();
  for (float x : e.render(256)) ASSERT_EQ(x, 0.0f);
  s.setVolume(1.0f);
  s.stop();
  e.render(128);
  s.play();
  const auto out = e.render(4);
  EXPECT_EQ(out[0], 0.0f);  // hard right from the first sample
  EXPECT_FLOAT_EQ(out[1], 0.5f * std::sqrt(2.0f));
}

TEST(AudioSourceOneShot, PauseHoldsTheOnesUnderWayAndLaterOnesPlay) {
  AudioEngine e;
  AudioSource s(e);
  auto tone = makeClip("tone", 1000, [](std::int64_t i, int) { return (i + 1) / 65536.0f; });
  s.playOneShot(tone);
  e.render(100);
  s.pause();
  for (float x : e.render(100)) ASSERT_EQ(x, 0.0f);
  s.playOneShot(tone);  // a player pressing play again on a paused source
  auto out = e.render(1);
  EXPECT_EQ(frameOf(out[0]), 0);
  s.stop();
  s.playOneShot(tone);
  s.pause();
  s.play();  // resumes the held one-shot where it was
  out = e.render(1);
  EXPECT_EQ(frameOf(out[0]), 0);
}

TEST(AudioSourceSettings, PanMovesAMonoStemAtConstantPowerAlikeInBothMixes) {
  // A mono stem panned from left to right keeps its power; a user and a reference
  // source at the same pan sound the same, whatever groups they go through.
  AudioEngine e;
  AudioMixer m(e, consoleLayout());
  auto stem = makeClip("mono", kFs, [](std::int64_t i, int) {
    return static_cast<float>(0.3 * std::sin(2 * kPi * 330 * double(i) / kFs));
  });
  const double centre = 2 * std::pow(0.3 / std::sqrt(2.0), 2);
  for (float pan : {-1.0f, -0.6f, -0.2f, 0.0f, 0.35f, 0.8f, 1.0f}) {
    std::vector<float> outs[2];
    for (int mix = 0; mix < 2; ++mix) {
      AudioEngine e1;
      AudioMixer m1(e1, consoleLayout());
      AudioSource s(e1);
      s.setClip(stem);
      s.setLoop(true);
      s.setPanStereo(pan);
      s.setOutput(m1.findMatchingGroups(mix == 0 ? "User 1" : "Reference 1").front());
      s.play();
      outs[mix] = e1.render(kFs / 2);
    }
    EXPECT_EQ(outs[0], outs[1]) << pan;
    const double power = std::pow(rms(outs[0], 0), 2) + std::pow(rms(outs[0], 1), 2);
    EXPECT_NEAR(10 * std::log10(power / centre), 0.0, 0.01) << pan;
  }
}

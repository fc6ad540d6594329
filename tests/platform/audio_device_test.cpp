/*
 * Lets an audio device drive an AudioEngine in place of explicit render calls and checks that
 * sources advance and stop. The tests change sources and mixer on the main thread, then wait in
 * eventually until the device has rendered enough frames or ten seconds have passed. Exact checks
 * follow such a wait, because the device renders at its own pace.
 */
#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/sdl/audio_device.h"
#include "platform/task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace plat;
using namespace audio_test;

namespace {
// Polls cond once per simulated frame (main-thread queue drained) for up to 10 s.
template <class F>
bool eventually(F cond) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    // Drained before cond looks, so results queued for the main thread are in place when it is
    // evaluated.
    MainThread::drain();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
}  // namespace

TEST(AudioDevice, DummyDevicePullsSoSourcesAdvanceThroughTheQueue) {
  MainThread::markCurrent();
  AudioEngine engine;
  AudioMixer mixer(engine, consoleLayout());
  AudioSource a(engine), b(engine);
  LogCapture log;
  {
    // The inner scope destroys the device before the offline render further down, so the two never
    // pull from the engine at once.
    AudioDevice device(engine, AudioDeviceOptions{512, true});
    EXPECT_TRUE(device.isDummy());
    EXPECT_TRUE(log.contains("dummy audio device", LogLevel::Warning));
    auto clip = makeClip("loop", 700, [](std::int64_t i, int) { return float(i) / 700; });
    for (AudioSource* s : {&a, &b}) {
      s->setClip(clip);
      s->setLoop(true);
    }
    a.setOutput(mixer.findMatchingGroups("Reference").front());
    b.setOutput(mixer.findMatchingGroups("User").front());
    a.play();
    EXPECT_TRUE(a.isPlaying());
    ASSERT_TRUE(eventually([&] { return engine.renderedFrames() > 4096; }));
    // Started from the other's time in a later frame: the two stay in step.
    b.setTimeSamples(a.timeSamples());
    b.play();
    ASSERT_TRUE(eventually([&] { return engine.renderedFrames() > 16384; }));
    EXPECT_EQ(a.timeSamples(), b.timeSamples());
    EXPECT_TRUE(mixer.setFloat("UserVol 1", -80.0f));
    a.stop();
    ASSERT_TRUE(eventually([&] { return !a.isPlaying(); }));
    EXPECT_TRUE(b.isPlaying());
  }
  // Device gone: offline rendering works again and the queue has been drained.
  EXPECT_FALSE(a.isPlaying());
  // Taken only now that nothing else advances the source. The position wraps at the clip's 700
  // frames: 650 before the render gives 50 after it.
  const auto before = b.timeSamples();
  engine.render(100);
  EXPECT_EQ(b.timeSamples(), (before + 100) % 700);
}

TEST(AudioDevice, SdlDeviceRendersThroughItsCallback) {
  MainThread::markCurrent();
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's silent driver: its callback thread still runs
  AudioEngine engine;
  AudioSource s(engine);
  LogCapture log;
  {
    AudioDevice device(engine, AudioDeviceOptions{256, false});
    EXPECT_EQ(device.bufferFrames(), 512);  // never below 512
    if (device.isDummy()) GTEST_SKIP() << "SDL opened no audio device here";
    EXPECT_TRUE(log.contains("Audio device: SDL dummy", LogLevel::Log));
    // A constant clip makes the metered value independent of how far the callback has got.
    s.setClip(makeClip("dc", 4800, [](std::int64_t, int) { return 0.25f; }));
    s.setLoop(true);
    s.play();
    ASSERT_TRUE(eventually([&] { return engine.renderedFrames() > 8192 && s.timeSamples() > 0; }));
    float meter[16];
    s.getOutputData(meter, 16, 0);
    EXPECT_EQ(meter[15], 0.25f);
  }
  unsetenv("SDL_AUDIODRIVER");
}

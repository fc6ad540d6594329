#pragma once
// The sound device: pulls float stereo 48 kHz from an AudioEngine through SDL2. When
// no device opens, a dummy device pulls at the same pace on a timer thread and
// discards the audio, so sources still advance and the game runs unchanged.
// The app keeps one for its whole run (the engine must outlive it); while it lives,
// AudioEngine::render is not available and the frame loop's main-thread queue drain
// moves the engine's per-frame clock on.
#include "platform/audio.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace plat {

struct AudioDeviceOptions {
  int bufferFrames = 1024;  // at least 512
  bool forceDummy = false;  // skip SDL (tests, headless runs)
};

class AudioDevice {
 public:
  explicit AudioDevice(AudioEngine& engine = AudioEngine::shared(), AudioDeviceOptions options = {});
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  bool isDummy() const { return sdlDevice_ == 0; }
  // "SDL <driver>: <device>" or "dummy".
  const std::string& description() const { return description_; }
  int bufferFrames() const { return bufferFrames_; }

 private:
  static void callback(void* user, unsigned char* stream, int len);
  void runDummy();

  AudioEngine& engine_;
  unsigned sdlDevice_ = 0;
  bool sdlInited_ = false;
  int bufferFrames_ = 1024;
  std::string description_;
  std::atomic<bool> stop_{false};
  std::thread dummy_;
};

}  // namespace plat

/*
 * Opens an SDL output device whose callback asks the engine for audio, or starts a thread that
 * does the same at real-time pace. Both paths end in renderFromDevice, and one attachDevice stays
 * in force until the destructor detaches. Audio is rendered on a thread other than the
 * constructor's, so that source must be stopped before the engine is detached.
 */
#include "platform/sdl/audio_device.h"

#include "platform/log.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace plat {

AudioDevice::AudioDevice(AudioEngine& engine, AudioDeviceOptions options) : engine_(engine) {
  bufferFrames_ = std::max(512, options.bufferFrames);
  std::string why = "forced";
  if (!options.forceDummy) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
    } else {
      sdlInited_ = true;
      SDL_AudioSpec want{};
      want.freq = kAudioSampleRate;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = static_cast<Uint16>(bufferFrames_);
      want.callback = &AudioDevice::callback;
      want.userdata = this;
      SDL_AudioSpec have{};
      // SDL converts to whatever the hardware wants; we always render 48 kHz float stereo.
      engine_.attachDevice();
      // The device opens paused, so the callback starts with SDL_PauseAudioDevice below. A failed
      // open undoes the attach, since the dummy path attaches again.
      sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (sdlDevice_ == 0) {
        engine_.detachDevice();
        why = SDL_GetError();
      } else {
        const char* driver = SDL_GetCurrentAudioDriver();
        description_ = std::string("SDL ") + (driver ? driver : "?");
        SDL_PauseAudioDevice(sdlDevice_, 0);
        logInfo("Audio device: " + description_ + ", 48000 Hz float stereo, " +
                std::to_string(have.samples) + "-frame buffers");
        return;
      }
    }
  }
  if (sdlInited_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlInited_ = false;
  }
  description_ = "dummy";
  logWarning("Audio device unavailable (" + why + "); using the dummy audio device");
  engine_.attachDevice();
  dummy_ = std::thread([this] { runDummy(); });
}

AudioDevice::~AudioDevice() {
  if (sdlDevice_ != 0) {
    SDL_CloseAudioDevice(sdlDevice_);  // returns once the callback has finished
  } else {
    stop_.store(true);
    // Joining first means no render call is running when the engine is detached.
    if (dummy_.joinable()) dummy_.join();
  }
  engine_.detachDevice();
  if (sdlInited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* user, unsigned char* stream, int len) {
  auto* self = static_cast<AudioDevice*>(user);
  // len counts bytes: 8192 bytes / 8 per stereo frame = 1024 frames.
  const int frames = len / static_cast<int>(2 * sizeof(float));
  self->engine_.renderFromDevice(reinterpret_cast<float*>(stream), frames);
}

void AudioDevice::runDummy() {
  std::vector<float> buffer(2 * static_cast<std::size_t>(bufferFrames_));
  const auto period = std::chrono::duration<double>(static_cast<double>(bufferFrames_) / kAudioSampleRate);
  auto next = std::chrono::steady_clock::now();
  while (!stop_.load()) {
    engine_.renderFromDevice(buffer.data(), bufferFrames_);
    // Deadlines advance from the previous deadline, not from the wake-up time, so late wake-ups do
    // not add up to drift.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
}

}  // namespace plat

// Clip decoding (libsndfile) and resampling to the engine rate.
#include "platform/audio.h"
#include "platform/audio/audio_resample.h"
#include "platform/log.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace plat {

namespace {

// Turns audio files, byte buffers and raw samples into clips at the engine rate. load and
// loadFromMemory differ only in how they open a libsndfile handle; decode takes the handle over,
// checks the header, lets readAll collect the samples and closes it. The samples then go through
// fromSamples, the one place where a clip is built, so decoded and ready-made audio get the same
// size limits, silencing of non-finite values and resampling. Failures handled here are logged and
// give null. MemoryFile is the cursor that the mem callbacks share while libsndfile reads from a
// buffer.
struct MemoryFile {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

// Returns the new position, or -1 with the cursor unmoved when the target is outside the buffer.
// Landing exactly on size is allowed; the next read then returns 0.
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  const sf_count_t to = base + offset;
  if (to < 0 || to > m->size) return -1;
  m->pos = to;
  return m->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  // Clamped to what is left: with size 100 and pos 90, a request for 64 bytes copies 10.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m->size - m->pos));
  if (n > 0) std::memcpy(ptr, m->data + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}

// Fills the write slot of the callback table; the handle is opened with SFM_READ.
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Why a clip of this shape (frames at rate) may not be made; empty when it may.
std::string beyondLimits(int channels, int rate, double frames) {
  const double seconds = frames / rate;
  // Measured after resampling, so a 96 kHz file counts about half its frames. Stereo takes 8 bytes
  // a frame, so 256 MiB is 33,554,432 frames or about 699 s: long stereo hits this limit before
  // the 900 s one.
  const double bytes = std::ceil(seconds * kAudioSampleRate) * channels * sizeof(float);
  if (channels > AudioClip::kMaxChannels)
    return std::to_string(channels) + " channels (at most " + std::to_string(AudioClip::kMaxChannels) + ")";
  if (seconds > AudioClip::kMaxSeconds)
    return std::to_string(static_cast<long long>(seconds)) + " s long (at most " +
           std::to_string(static_cast<int>(AudioClip::kMaxSeconds)) + " s)";
  if (bytes > static_cast<double>(AudioClip::kMaxBytes))
    return std::to_string(static_cast<long long>(bytes / (1 << 20))) + " MiB decoded (at most " +
           std::to_string(AudioClip::kMaxBytes >> 20) + " MiB)";
  return {};
}

// Reads every frame of an open file; the frame count in the header is not trusted, so
// the limits are checked again as the frames arrive. why says what went wrong.
bool readAll(SNDFILE* f, const SF_INFO& info, std::vector<float>& out, std::string& why) {
  const int ch = info.channels;
  std::vector<float> chunk(static_cast<std::size_t>(ch) * 65536);
  // The header's length only sizes the first allocation, and only when plausible.
  if (info.frames > 0 && info.frames <= (sf_count_t(1) << 26))
    out.reserve(static_cast<std::size_t>(info.frames) * ch);
  sf_count_t frames = 0;
  for (;;) {
    // Counts frames, not floats: a full stereo chunk returns 65536 and fills 131072 floats.
    const sf_count_t got = sf_readf_float(f, chunk.data(), 65536);
    if (got < 0) {
      why = sf_strerror(f);
      return false;
    }
    if (got == 0) break;
    frames += got;
    // Checked before the chunk is appended, so out never grows past the limits by even one chunk.
    why = beyondLimits(ch, info.samplerate, static_cast<double>(frames));
    if (!why.empty()) {
      why = "longer than its header says and too large: " + why;
      return false;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * ch);
  }
  // A read of 0 frames can mean the end or a decoding error; only the handle's error state tells
  // them apart.
  if (sf_error(f) != SF_ERR_NO_ERROR) {
    why = sf_strerror(f);
    return false;
  }
  return true;
}

// Replaces non-finite samples by silence; returns how many there were.
std::size_t sanitise(std::vector<float>& d) {
  std::size_t bad = 0;
  for (float& x : d)
    if (!std::isfinite(x)) {
      x = 0.0f;
      ++bad;
    }
  return bad;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, int channels, int sampleRate,
                                                  std::vector<float> interleaved) {
  // The channel test must come first, since it keeps the modulo from dividing by zero. Passing the
  // modulo means the later divisions give whole frames.
  if (channels <= 0 || sampleRate <= 0 || interleaved.empty() ||
      interleaved.size() % static_cast<std::size_t>(channels) != 0) {
    logError("AudioClip \"" + name + "\": malformed sample buffer");
    return nullptr;
  }
  const std::string why = beyondLimits(channels, sampleRate, double(interleaved.size() / channels));
  if (!why.empty()) {
    logError("AudioClip \"" + name + "\": refused, " + why);
    return nullptr;
  }
  // One bad sample would poison every filter and reverb it passes through.
  if (const std::size_t bad = sanitise(interleaved))
    logWarning("AudioClip \"" + name + "\": " + std::to_string(bad) + " non-finite samples replaced by silence");
  // The constructor is private, which std::make_shared could not reach.
  auto clip = std::shared_ptr<AudioClip>(new AudioClip());
  clip->name_ = std::move(name);
  clip->channels_ = channels;
  std::int64_t frames = static_cast<std::int64_t>(interleaved.size() / channels);
  if (sampleRate != kAudioSampleRate) {
    // frames goes in by value and comes back as the new count: 44100 frames at 44.1 kHz become
    // 48000.
    interleaved = audio_detail::resample(interleaved.data(), frames, channels, sampleRate,
                                         kAudioSampleRate, frames);
  }
  // memoryBytes() reports capacity, so spare room left from decoding would count as clip memory.
  interleaved.shrink_to_fit();
  clip->frames_ = frames;
  clip->data_ = std::move(interleaved);
  return clip;
}

static std::shared_ptr<AudioClip> decode(SNDFILE* f, SF_INFO& info, const std::string& name,
                                         const std::string& what) {
  if (!f) {
    // With no handle, sf_strerror(nullptr) gives the reason the last open failed.
    logError("AudioClip: cannot decode " + what + ": " + sf_strerror(nullptr));
    return nullptr;
  }
  if (info.channels < 1 || info.channels > AudioClip::kMaxChannels || info.samplerate < 1000 ||
      info.samplerate > 384000) {
    logError("AudioClip: cannot decode " + what + ": unsupported format (" +
             std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) + " Hz)");
    sf_close(f);
    return nullptr;
  }
  // Refused on the header's word before anything is allocated; the reader checks again.
  if (info.frames > 0 && info.frames != SF_COUNT_MAX) {
    // A count of zero or SF_COUNT_MAX says nothing usable about the length, so such files are
    // judged only as readAll goes.
    const std::string why = beyondLimits(info.channels, info.samplerate, static_cast<double>(info.frames));
    if (!why.empty()) {
      logError("AudioClip: cannot decode " + what + ": too large, " + why);
      sf_close(f);
      return nullptr;
    }
  }
  try {
    std::vector<float> data;
    std::string why;
    const bool ok = readAll(f, info, data, why);
    sf_close(f);
    // Cleared so that the handler below does not close the handle a second time if fromSamples
    // runs out of memory.
    f = nullptr;
    if (!ok || data.empty()) {
      logError("AudioClip: cannot decode " + what + ": " + (ok ? "no audio frames" : why));
      return nullptr;
    }
    return AudioClip::fromSamples(name, info.channels, info.samplerate, std::move(data));
  } catch (const std::bad_alloc&) {
    if (f) sf_close(f);
    logError("AudioClip: cannot decode " + what + ": out of memory");
    return nullptr;
  }
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
  // libsndfile expects a zeroed format field when opening for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  return decode(f, info, std::filesystem::path(path).stem().string(), "\"" + path + "\"");
}

std::shared_ptr<AudioClip> AudioClip::loadFromMemory(std::string name, const void* data,
                                                     std::size_t size) {
  if (!data || size == 0) {
    logError("AudioClip: cannot decode \"" + name + "\" from memory: empty buffer");
    return nullptr;
  }
  // The handle keeps a pointer to this local and to the caller's bytes; both outlive it because
  // decode closes it before returning.
  MemoryFile mem{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
  return decode(f, info, name, "\"" + name + "\" from memory");
}

}  // namespace plat

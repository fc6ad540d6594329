#pragma once
// Audio: decoded clips, sources that play them, and a mixer of named groups with
// exposed float parameters. Everything renders at 48 kHz float stereo, offline
// (AudioEngine::render) or to the sound device (platform/sdl/audio_device.h).
//
// Threads: the API is for the main thread only. The audio thread renders; it sees
// changes through atomics and a lock-free command queue, never through a lock.
// Positions read and starts made during one frame (until the next MainThread::drain)
// refer to one clock, so sources started in the same frame stay sample-aligned.
// Engine order of a block: sources (clip and one-shots, volume, reverb filter, pan)
// -> mixer group chain (level, high-pass, low-pass, low shelf, peak, high shelf,
// delay) -> mixer master -> safety limiter -> device. The limiter leaves every sample
// within full scale untouched and keeps anything louder from clipping the device.
//
// The platform knows no mixer layout: whoever makes a mixer names its groups and the
// parameters it exposes (MixerLayout).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr int kAudioSampleRate = 48000;

namespace detail {
struct EngineCore;
struct MixerCore;
struct Voice;
}  // namespace detail

// Decoded audio, 48 kHz float, interleaved frames. Immutable once made.
// Non-finite samples (NaN, infinity) are replaced by silence when a clip is made.
class AudioClip {
 public:
  // What a clip may decode to, checked before the samples are allocated: a file beyond
  // it is refused with a logged error. Generous for stems and packs: 8 channels, 15
  // minutes, 256 MiB of 48 kHz float samples (a stereo clip of about 11 minutes).
  static constexpr int kMaxChannels = 8;
  static constexpr double kMaxSeconds = 900.0;
  static constexpr std::size_t kMaxBytes = std::size_t(256) << 20;

  // Decodes a file (WAV, FLAC, Ogg Vorbis/Opus, MP3, ... whatever libsndfile reads),
  // resampled to 48 kHz. Returns null and logs an error when it cannot be decoded.
  // The clip's name is the file name without folder and extension.
  static std::shared_ptr<AudioClip> load(const std::string& path);
  // The same from bytes in memory (bundle entries). The bytes are not kept.
  static std::shared_ptr<AudioClip> loadFromMemory(std::string name, const void* data,
                                                   std::size_t size);
  // A clip from samples already in memory (interleaved; resampled when sampleRate
  // is not 48 kHz). Null (with a logged error) for an empty or malformed buffer.
  static std::shared_ptr<AudioClip> fromSamples(std::string name, int channels, int sampleRate,
                                                std::vector<float> interleaved);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return kAudioSampleRate; }
  // Frames (samples per channel).
  std::int64_t samples() const { return frames_; }
  // Seconds.
  double length() const { return static_cast<double>(frames_) / kAudioSampleRate; }
  const float* data() const { return data_.data(); }
  // Bytes held by the sample data.
  std::size_t memoryBytes() const { return data_.capacity() * sizeof(float); }

 private:
  AudioClip() = default;
  std::string name_;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> data_;
};

// The reverb filter presets of a source, in the game's preset-list order.
enum class ReverbPreset { Off = 0, Bathroom = 1, Cave = 2, Hangar = 3, SewerPipe = 4 };

// Owns the render graph. One shared engine serves the game; tests make their own.
class AudioEngine {
 public:
  AudioEngine();
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // The engine of the game (made on first use, never destroyed).
  static AudioEngine& shared();

  int sampleRate() const { return kAudioSampleRate; }
  // Renders frames of interleaved stereo into out (2 * frames floats). Offline use:
  // main thread, no device attached (otherwise it logs an error and writes silence).
  void render(float* out, int frames);
  std::vector<float> render(int frames);
  // Frames rendered so far.
  std::int64_t renderedFrames() const;

  // Device back ends only. attach before the device starts pulling, detach after it
  // has stopped; renderFromDevice is the audio thread's pull.
  void attachDevice();
  void detachDevice();
  void renderFromDevice(float* out, int frames);

  std::shared_ptr<detail::EngineCore> core() const { return core_; }

 private:
  std::shared_ptr<detail::EngineCore> core_;
};

class AudioMixer;

// One group of a mixer. Sources output to it; the mixer sums its groups to master.
class AudioMixerGroup {
 public:
  const std::string& name() const { return name_; }
  // Index in the mixer's group list (0 is the master).
  int index() const { return index_; }

 private:
  friend class AudioMixer;
  friend class AudioSource;
  AudioMixerGroup(std::shared_ptr<detail::MixerCore> core, std::string name, int index)
      : core_(std::move(core)), name_(std::move(name)), index_(index) {}
  std::shared_ptr<detail::MixerCore> core_;
  std::string name_;
  int index_;
};

// What a parameter drives in its group's chain. Every group other than the master runs
// the same chain: level and trim, high-pass, low-pass, low shelf (250 Hz), peak (1 kHz,
// Q 1), high shelf (4 kHz), then a delay with fixed feedback 0.3.
enum class MixerControl {
  Level,       // dB; -inf is silence
  Trim,        // a second level in dB, stacked on Level
  HighPass,    // cut-off in Hz
  LowPass,     // cut-off in Hz
  LowShelf,    // band gain, linear factor
  Peak,        // band gain, linear factor
  HighShelf,   // band gain, linear factor
  DelayTime,   // ms
  DelayWet,    // wet level 0..1
};
inline constexpr int kMixerControlCount = 9;

// How the chain reads a control's values.
struct MixerControlInfo {
  const char* unit;  // "dB", "Hz", "x" (linear factor), "ms" or "" (a plain 0..1 level)
  float minValue;    // the chain limits values to minValue..maxValue
  float maxValue;
  float neutral;     // the value before anything is set: the control changes nothing
  const char* note;  // what the ends of the range mean
};
const MixerControlInfo& mixerControlInfo(MixerControl control);

// A mixer's groups and the names its parameters are exposed under.
struct MixerLayout {
  struct Parameter {
    std::string name;
    std::string group;  // the name of a group of the layout (not the master)
    MixerControl control;
  };
  std::string master = "Master";
  std::vector<std::string> groups;  // in mixer order, after the master
  std::vector<Parameter> parameters;
};

// One exposed parameter of a mixer, with the range, unit and neutral value of its
// control.
struct MixerParameter {
  std::string name;
  int group;  // index in AudioMixer::groups()
  MixerControl control;
  MixerControlInfo info;
};

// A mixer of named groups with exposed named float parameters, laid out by its owner.
// A layout error (an empty or repeated group name, a parameter on an unknown group or
// on the master, a name or a group control exposed twice) is logged and the offending
// entry left out.
class AudioMixer {
 public:
  explicit AudioMixer(const MixerLayout& layout);  // on AudioEngine::shared()
  AudioMixer(AudioEngine& engine, const MixerLayout& layout);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // At most this many groups, the master included.
  static constexpr int kMaxGroups = 64;

  // Groups whose name contains text, in mixer order.
  std::vector<std::shared_ptr<AudioMixerGroup>> findMatchingGroups(std::string_view text) const;
  const std::vector<std::shared_ptr<AudioMixerGroup>>& groups() const { return groups_; }
  std::shared_ptr<AudioMixerGroup> masterGroup() const { return groups_.front(); }

  // The exposed parameters in layout order, and one by name (null when unknown).
  const std::vector<MixerParameter>& parameters() const;
  const MixerParameter* parameter(std::string_view name) const;

  // Sets an exposed parameter. False (and an error logged) for an unknown name or a
  // NaN value. The value reads back exactly as given; out-of-range values are
  // limited only inside the signal path.
  bool setFloat(std::string_view name, float value);
  // Reads an exposed parameter. False (and an error logged) for an unknown name.
  bool getFloat(std::string_view name, float& value) const;

  // A group's delay line is made the first time one of its delay parameters is set to
  // anything but neutral; until then the group keeps no history. This readies it now,
  // for the group of the named DelayTime or DelayWet parameter, so a delay switched on
  // later also echoes what went in from now on. False (and an error logged) for an
  // unknown name or a parameter of another control.
  bool prepareDelay(std::string_view name);

 private:
  std::shared_ptr<detail::MixerCore> core_;
  std::vector<std::shared_ptr<AudioMixerGroup>> groups_;
};

// Plays a clip (and one-shots) through volume, a reverb filter and stereo pan into a
// mixer group, or straight to the engine's output when it has none.
class AudioSource {
 public:
  AudioSource();  // on AudioEngine::shared()
  explicit AudioSource(AudioEngine& engine);
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Setting a clip stops the source and rewinds it.
  void setClip(std::shared_ptr<const AudioClip> clip);
  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
  void setLoop(bool loop);
  bool loop() const { return loop_; }

  // Starts the clip at time(): a stopped source from the time set (0 by default), a
  // paused one where it paused; a playing one restarts from 0 unless a time was set
  // since it started. Sources started in the same frame stay sample-aligned.
  void play();
  // Holds the clip and the one-shots under way where they are; play() resumes them.
  // One-shots started while paused still play.
  void pause();
  // Ends the clip and the one-shots and rewinds to 0.
  void stop();
  // True while the clip plays (one-shots do not count).
  bool isPlaying() const;

  // Playback position of the clip, in seconds and in frames. Writable at any time;
  // a source that is not playing starts exactly there. Looping sources wrap a time
  // past the end; others are limited to the clip's length.
  double time() const;
  void setTime(double seconds);
  std::int64_t timeSamples() const;
  void setTimeSamples(std::int64_t frames);

  // -1 full left .. +1 full right (limited to that range). Constant power with unity at
  // the centre: the sides get sqrt(2) cos and sqrt(2) sin of (pan + 1) pi / 4.
  void setPanStereo(float pan);
  float panStereo() const { return pan_; }
  // 0..1 (limited to that range).
  void setVolume(float volume);
  float volume() const { return volume_; }
  // Null sends the source straight to the engine output.
  void setOutput(std::shared_ptr<AudioMixerGroup> group);
  const std::shared_ptr<AudioMixerGroup>& output() const { return output_; }

  // Plays clip once from its start over whatever the source plays, without touching
  // the source's clip or time. Up to 8 at once; a ninth replaces the oldest.
  void playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);

  void setReverbPreset(ReverbPreset preset);
  ReverbPreset reverbPreset() const { return reverb_; }

  // The most recent count output samples of channel (0 left, 1 right), oldest first,
  // after volume, reverb and pan. False for a channel other than 0 or 1 or a count
  // outside 1..kMaxOutputData (out is then left untouched).
  static constexpr int kMaxOutputData = 4096;
  bool getOutputData(float* out, int count, int channel) const;

 private:
  void sendTransport(int state, std::int64_t pos, bool clearShots);
  std::int64_t clipFrames() const;

  std::shared_ptr<detail::EngineCore> engine_;
  detail::Voice* voice_ = nullptr;
  std::shared_ptr<const AudioClip> clip_;
  std::shared_ptr<AudioMixerGroup> output_;
  bool loop_ = false;
  float pan_ = 0.0f;
  float volume_ = 1.0f;
  ReverbPreset reverb_ = ReverbPreset::Off;
  // What the main thread last asked of the transport, until the audio thread has it.
  int state_ = 0;  // 0 stopped, 1 paused, 2 playing
  std::int64_t pos_ = 0;
  std::int64_t posClock_ = 0;
  std::uint64_t transportSeq_ = 0;
  bool timeSetSincePlay_ = false;
  bool reverbSent_ = false;
};

}  // namespace plat

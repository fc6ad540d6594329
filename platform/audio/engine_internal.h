#pragma once
// Render-side state of the audio engine. The main thread owns the public objects; it
// allocates the render-side objects, hands them over through the command queue and
// frees them when the audio thread gives them back through the garbage queue.
#include "platform/audio.h"
#include "platform/audio/dsp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace plat::detail {

// Single-producer single-consumer ring of trivially copyable items.
template <class T, std::size_t N>
class SpscQueue {
  static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

 public:
  bool push(const T& v) {
    const auto h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) >= N) return false;
    items_[h & (N - 1)] = v;
    head_.store(h + 1, std::memory_order_release);
    return true;
  }
  bool pop(T& v) {
    const auto t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return false;
    v = items_[t & (N - 1)];
    tail_.store(t + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, N> items_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

using ClipHolder = std::shared_ptr<const AudioClip>;

enum class TransportState : int { Stopped = 0, Paused = 1, Playing = 2 };

// Parameters of one mixer group, in slot order: the order of MixerControl.
enum GroupParam : int { kVol, kLevel2, kHP, kLP, kLow, kMid, kHigh, kDelay, kWet, kParamCount };
static_assert(kParamCount == kMixerControlCount);

inline constexpr double kLowShelfHz = 250.0;
inline constexpr double kPeakHz = 1000.0;
inline constexpr double kPeakQ = 1.0;
inline constexpr double kHighShelfHz = 4000.0;
inline constexpr double kMaxDelayMs = 4000.0;
inline constexpr double kMaxLevelDb = 24.0;

// One mixer group's chain: level, high-pass, low-pass, three EQ bands, delay.
struct GroupDsp {
  std::atomic<float> param[kParamCount];
  bool master = false;
  bool hasInput = false;
  alignas(32) float inL[dsp::kBlock];
  alignas(32) float inR[dsp::kBlock];

  // One filter of the chain. Its position glides (in log frequency or log gain) in
  // steps of kGlideStep samples; the coefficients move linearly in between.
  struct Stage {
    dsp::Smoother pos;
    dsp::StereoBiquad f;
    bool on = false;        // in the chain (off only when steady at its neutral position)
    bool dropping = false;  // back at neutral: leaves the chain over the next block
    int kind = 0;     // 0 high-pass, 1 low-pass, 2 low shelf, 3 peak, 4 high shelf
  };
  static constexpr int kStages = 5;
  static constexpr int kGlideStep = 16;
  static constexpr int kLeaveFade = 1024;  // 21 ms
  Stage stage[kStages];
  dsp::CascadeInput cascadeIn;
  // While a stage leaves: the chain without it, run alongside, and how far the
  // cross-fade to it has come.
  Stage rest[kStages];
  dsp::CascadeInput restIn;
  int leavePos = -1;
  dsp::Smoother gain;
  // The delay's line (2 MiB) exists only for a group that uses a delay: the main thread
  // makes it the first time one is asked for and publishes it here once; it is freed
  // with the group. Without it the group is dry, and its silence is counted as the
  // line would count it, so the group sleeps at the same moment.
  std::atomic<dsp::FeedbackDelay*> delay{nullptr};
  std::unique_ptr<dsp::FeedbackDelay> delayOwned;  // main thread
  std::int64_t dryFor = 0;  // without a line: samples since the last input
  // The parameters the targets were last worked out from (the conversions cost logs and
  // powers; most blocks see the same values).
  float seen[kParamCount];
  double gainTarget = 1.0, stageTarget[kStages] = {};
  std::int64_t quietFrames = 0;
  bool asleep = true;

  GroupDsp();
  void prepare(double fs);
  // Main thread: makes and publishes the delay's line unless the group has one.
  void readyDelay(double fs);
  void reset();
  // The chain in place on inL/inR, in two halves around the filters (which the mixer
  // runs for two groups at once when neither glides): begin applies the level, readies
  // the filters and runs them when they glide (false when the group is silent and
  // asleep); finish runs the delay and decides whether the group may sleep.
  bool begin(int n, double fs);
  void finish(int n, double fs);
  dsp::StereoBiquad* active[kStages] = {};  // the steady chain: cut-offs, then bands
  int activeCount = 0;
  int cutCount = 0;  // of which cut-offs
  bool filtered = false;  // begin already ran the filters

 private:
  void glide(int n, double fs);
};

struct MixerState {
  explicit MixerState(int count) : groups(new GroupDsp[count]), groupCount(count) {}
  std::unique_ptr<GroupDsp[]> groups;  // [0] is the master
  int groupCount;
};

struct Voice {
  // Written by the main thread, read once per block.
  std::atomic<float> volume{1.0f};
  std::atomic<float> pan{0.0f};
  std::atomic<int> reverbPreset{0};

  // Render side.
  ClipHolder* clipHolder = nullptr;
  const AudioClip* clip = nullptr;
  bool loop = false;
  TransportState state = TransportState::Stopped;
  std::int64_t pos = 0;
  GroupDsp* out = nullptr;
  struct Shot {
    ClipHolder* holder = nullptr;
    std::int64_t pos = 0;
    float gain = 1.0f;
    std::uint64_t order = 0;
    bool held = false;  // paused with the source
  };
  static constexpr int kShots = 8;
  Shot shots[kShots];
  std::uint64_t shotOrder = 0;
  dsp::Smoother gain, gainL, gainR;
  double panSet = 0.0, panL = 1.0, panR = 1.0;  // the pan law's gains for panSet
  dsp::Reverb* reverb = nullptr;  // made by the main thread when a preset is first set
  std::int64_t tailFrames = 0;
  std::uint64_t applied = 0;  // seq of the last transport command applied

  // Published after every block and every transport change (seqlock).
  std::atomic<std::uint32_t> seq{0};
  std::atomic<std::int64_t> pubPos{0};
  std::atomic<std::int64_t> pubClock{0};
  std::atomic<int> pubState{0};
  std::atomic<std::uint64_t> pubApplied{0};

  // The latest output samples for meters.
  static constexpr int kRing = AudioSource::kMaxOutputData;
  // One frame per slot: left in the low, right in the high 32 bits.
  std::atomic<std::uint64_t> ring[kRing];
  std::atomic<std::uint32_t> ringWrite{0};
  bool ringSilent = true;

  Voice();
  ~Voice();
};

inline std::uint64_t packFrame(float l, float r) {
  std::uint32_t a, b;
  std::memcpy(&a, &l, 4);
  std::memcpy(&b, &r, 4);
  return a | (static_cast<std::uint64_t>(b) << 32);
}
inline float unpackFrame(std::uint64_t frame, int channel) {
  const auto bits = static_cast<std::uint32_t>(channel ? frame >> 32 : frame);
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}

struct Published {
  std::int64_t pos, clock;
  TransportState state;
  std::uint64_t applied;
};
Published readPublished(const Voice& v);

enum class CmdType : std::uint8_t {
  AddVoice, RemoveVoice, SetClip, SetLoop, Transport, SetOutput, OneShot, AddMixer, RemoveMixer, SetReverb
};

struct Command {
  CmdType type{};
  Voice* voice = nullptr;
  void* ptr = nullptr;
  std::int64_t a = 0;
  std::int64_t b = 0;
  float f = 0;
  int i = 0;
  std::uint64_t seq = 0;
};

enum class GarbageType : std::uint8_t { Voice, Clip, Mixer, Reverb };
struct GarbageItem {
  GarbageType type{};
  void* ptr = nullptr;
};

struct EngineCore {
  static constexpr int kMaxVoices = 1024;
  static constexpr int kMaxMixers = 64;

  EngineCore();
  ~EngineCore();

  // Main thread.
  void push(const Command& c);
  void collect();
  void flushOverflow();
  std::int64_t latch();
  void invalidateLatch() { latchValid->store(false, std::memory_order_relaxed); }

  // Audio thread (or the main thread when no device runs).
  void consume();
  void renderBlock(float* out, int n);

  SpscQueue<Command, 4096> commands;
  SpscQueue<GarbageItem, 16384> garbage;
  std::atomic<bool> deviceActive{false};
  std::atomic<std::int64_t> pubClock{0};
  std::atomic<std::uint64_t> lostGarbage{0};

  // Main side.
  std::deque<Command> overflow;
  int voiceCount = 0;
  int mixerCount = 0;
  std::int64_t latched = 0;
  std::shared_ptr<std::atomic<bool>> latchValid;
  std::shared_ptr<std::atomic<bool>> latchPosted;

  // Render side.
  std::vector<Voice*> voices;
  std::vector<MixerState*> mixers;
  std::int64_t clock = 0;
  alignas(32) float outL[dsp::kBlock];
  alignas(32) float outR[dsp::kBlock];
  alignas(32) float vL[dsp::kBlock];
  alignas(32) float vR[dsp::kBlock];
  dsp::SafetyLimiter limiter;

 private:
  void apply(const Command& c);
  void dispose(GarbageType t, void* p);
  bool renderVoice(Voice& v, int n);
  void publish(Voice& v, std::uint64_t applied);
};

struct MixerCore {
  std::shared_ptr<EngineCore> engine;
  MixerState* state = nullptr;
  std::vector<MixerParameter> parameters;
  std::map<std::string, int, std::less<>> byName;  // index in parameters
  std::vector<float> values;                       // exact values as set, by parameter
  ~MixerCore();
};

}  // namespace plat::detail

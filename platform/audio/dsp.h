#pragma once
// DSP nodes of the render graph. Every node follows prepare (allocates, main thread)
// / process (audio thread: no allocation, lock or log) / reset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The hot loops are also built for CPUs with AVX2 and FMA and picked at load time,
// and vectorised even where the block length is not a multiple of the vector width.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)  // resolvers run before sanitizers
#define VELMORA_DSP_CLONES                                                                 \
  __attribute__((target_clones("arch=x86-64-v3", "default"),                               \
                 optimize("vect-cost-model=dynamic", "fp-contract=fast")))
#else
#define VELMORA_DSP_CLONES
#endif

namespace plat::dsp {

inline constexpr int kBlock = 128;  // frames per render block

// The first cache-line boundary in a buffer of floats allocated 16 floats longer: whole
// blocks written at block positions are then whole vectors, none split across lines.
inline float* cacheAligned(std::vector<float>& v) {
  const auto p = reinterpret_cast<std::uintptr_t>(v.data());
  return v.data() + ((64 - p % 64) % 64) / sizeof(float);
}

// Flush-to-zero and denormals-are-zero for the current thread while alive.
class DenormalGuard {
 public:
  DenormalGuard();
  ~DenormalGuard();
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned long saved_ = 0;
};

// One-pole smoothing towards a target, stepped once per block (or sub-block). It lands
// exactly on the target, so a steady parameter gives steady (bit-identical)
// coefficients.
struct Smoother {
  double value = 0.0;
  double target = 0.0;
  double coef = 0.0;  // per-step retention
  bool fresh = true;

  // timeSeconds: time constant; block: samples per step.
  void prepare(double timeSeconds, double sampleRate, int block = kBlock) {
    coef = std::exp(-static_cast<double>(block) / (timeSeconds * sampleRate));
  }
  void setTarget(double t) {
    target = t;
    if (fresh) {
      value = t;
      fresh = false;
    }
  }
  // Advances one step; true when the value changed.
  bool step(double absEpsilon) {
    if (value == target) return false;
    value = target + (value - target) * coef;
    if (std::fabs(value - target) <= absEpsilon) value = target;
    return true;
  }
  bool moving() const { return value != target; }
  void snap() { value = target; }
};

// Biquad coefficients, normalised (a0 = 1).
struct BiquadCoefs {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  bool identity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }
};

// Second-order designs from the bilinear transform with pre-warping (the usual audio
// cookbook forms). f in Hz, fs sample rate. A low-pass at fs / 2 and a high-pass at 0 Hz
// come out as exact identities, so a cut-off can glide out of and into the open state.
BiquadCoefs designLowPass(double f, double fs, double q);
BiquadCoefs designHighPass(double f, double fs, double q);
BiquadCoefs designLowShelf(double f, double fs, double gain);   // gain linear
BiquadCoefs designHighShelf(double f, double fs, double gain);  // gain linear
BiquadCoefs designPeak(double f, double fs, double q, double gain);
// |H| at frequency f (for tests and tools).
double magnitude(const BiquadCoefs& c, double f, double fs);

// A stereo biquad in direct form I, double precision: its state is the signal itself
// (the last two inputs and outputs), so coefficients may change from one sample to the
// next without the bursts a transposed form gives. Used alone and in cascades, where
// each stage's input history is the previous stage's output history.
struct StereoBiquad {
  BiquadCoefs c;
  // Last two outputs, left and right.
  double yl1 = 0, yl2 = 0, yr1 = 0, yr2 = 0;
  void reset() { yl1 = yl2 = yr1 = yr2 = 0; }
  bool finite() const {
    return std::isfinite(yl1) && std::isfinite(yl2) && std::isfinite(yr1) && std::isfinite(yr2);
  }
};

// The input history of a cascade (its last two input samples, left and right).
struct CascadeInput {
  double xl1 = 0, xl2 = 0, xr1 = 0, xr2 = 0;
  void reset() { xl1 = xl2 = xr1 = xr2 = 0; }
};

// Runs count (1..5) stereo biquads in series over the block.
void processCascade(CascadeInput& in, StereoBiquad* const* stages, int count, float* l, float* r, int n);

// The same for a chain whose coefficients hold still, faster: one group, or two with as
// many stages at once. The stages keep the same direct-form-I histories, so a chain can
// go from one way of running to the other between any two blocks.
void processSteady(CascadeInput& in, StereoBiquad* const* stages, int count, float* l, float* r, int n);
void processSteadyPair(CascadeInput& ina, StereoBiquad* const* a, CascadeInput& inb, StereoBiquad* const* b,
                       int count, float* al, float* ar, float* bl, float* br, int n);

// A cascade whose coefficients glide: stage k moves linearly, sample by sample, from
// its coefficients c to to[k] across the n samples (to[k] may equal c); on return each
// stage holds its to[k].
void processCascadeGliding(CascadeInput& in, StereoBiquad* const* stages, const BiquadCoefs* to,
                           int count, float* l, float* r, int n);
// Keeps a cascade's input history current while no stage runs.
inline void trackCascadeInput(CascadeInput& in, const float* l, const float* r, int n) {
  if (n >= 2) {
    in.xl1 = l[n - 1], in.xl2 = l[n - 2], in.xr1 = r[n - 1], in.xr2 = r[n - 2];
  } else if (n == 1) {
    in.xl2 = in.xl1, in.xr2 = in.xr1, in.xl1 = l[0], in.xr1 = r[0];
  }
}

// Coefficient of y = (1 - a) x + a y[-1] whose gain at angular frequency w is g
// (0 < g < 1); 0 (no filtering) for g >= 1.
double onePoleForGain(double g, double w);

// y[i] = b x[i] + a y[i-1] over a block, computed eight samples at a time (the
// recursion is unrolled so that no sample waits on the one before). In place allowed.
struct OnePole {
  float a = 0, b = 1;
  float state = 0;                // the last output
  alignas(32) float yHist[8] = {};  // the last eight outputs
  float hist[7] = {};             // the last seven inputs
  void design(float a, float b);
  void clear();
  // n at most a block. x is read where it lies: x[-7..-1] and x[n..n + 3] must be room
  // it may overwrite (the history goes in front, silence behind).
  void process(float* x, float* y, int n);
};

// A feedback delay ("echo"): the input plus wet times the delayed signal, with fixed
// feedback. A new delay time is reached by a cross-fade from the old read position to
// the new one (no pitch-shifted slide). At wet 0 it only records its input, so raising
// the wet brings the echoes back at once. A time below one sample means no echo.
class FeedbackDelay {
 public:
  static constexpr int kCapacity = 1 << 18;  // 5.46 s at 48 kHz
  static constexpr double kFeedback = 0.3;
  static constexpr int kFade = 1920;  // 40 ms cross-fade between delay times

  FeedbackDelay() = default;
  FeedbackDelay(const FeedbackDelay&) = delete;  // it points into its own lines
  FeedbackDelay& operator=(const FeedbackDelay&) = delete;
  void prepare(double fs);
  // Forgets the line (its content is treated as silence) and the time glide.
  void reset();
  // In place. timeSamples and wet are the block's targets. watch: the input is silent;
  // keep silentFor() current (it costs a pass over the echoes).
  void process(float* l, float* r, int n, double timeSamples, double wet, bool watch);
  // Samples since anything but silence went into the line (counted while watched): past
  // the longest delay time, nothing in it can be heard again.
  std::int64_t silentFor() const { return silentFor_; }

 private:
  double read(const float* line, int w, double d) const;
  static float fadeAt(int i);
  std::vector<float> lineL_, lineR_;  // the lines' memory
  float* L_ = nullptr;
  float* R_ = nullptr;  // the lines, cache aligned
  int write_ = 0;
  int valid_ = 0;  // samples written since the line was last forgotten
  double head_ = 0, next_ = 0;  // delay times being faded from and to (samples)
  double pending_ = 0;
  int fadePos_ = -1;  // -1: no fade under way
  bool timeFresh_ = true;  // the next time is taken at once
  Smoother wet_;
  std::int64_t silentFor_ = 0;
};

// A safety limiter for the output: exactly transparent while every sample stays within
// the ceiling; a louder peak is met at once (no sample exceeds the ceiling), held for
// 5 ms, and the gain then comes back at 30 dB a second. No look-ahead, so nothing is
// delayed.
class SafetyLimiter {
 public:
  static constexpr float kCeiling = 1.0f;  // full scale: what the device can play
  static constexpr double kReleaseDbPerSecond = 30.0;
  void prepare(double fs);
  void reset() { gain_ = 1.0f; hold_ = 0; }
  // Interleaved stereo, in place. A non-finite sample silences the block.
  void process(float* interleaved, int n);
  float gain() const { return gain_; }

 private:
  float gain_ = 1.0f;
  float release_ = 1.0f;  // per-sample recovery factor
  int holdSamples_ = 0, hold_ = 0;
};

// The reverb presets' parameters, in the environmental-reverb table's units.
struct ReverbParams {
  const char* name;
  int room;             // mB, level of the whole effect
  int roomHF;           // mB at the HF reference
  double decayTime;     // s, low-frequency decay to -60 dB
  double decayHFRatio;  // decay at the HF reference / decay time
  int reflections;      // mB, relative to room
  double reflectionsDelay;  // s
  int reverb;           // mB, late reverberation, relative to room
  double reverbDelay;   // s, after the first reflection
  double diffusion;     // %
  double density;       // %
  double hfReference;   // Hz
};
// Index by ReverbPreset - 1 (Bathroom, Cave, Hangar, Sewer Pipe).
const ReverbParams& reverbParams(int preset);

// One preset's reverb: early reflections from a pre-delay line, and a late tail from an
// eight-line feedback delay network (mutually prime lines of 33-74 ms at full density,
// a Hadamard mix, per-line damping for the HF decay) fed through four allpass
// diffusers. The network is fed early by its shortest line, so that its first echo, and
// with it the tail, starts right at the preset's reflections delay plus reverb delay.
class ReverbNetwork {
 public:
  static constexpr int kLines = 8;
  static constexpr int kTaps = 4;  // early reflections per side
  static constexpr int kDiffusers = 6;

  void prepare(double sampleRate);  // allocates
  // Sets a preset (1..4) on clean lines. No allocation.
  void load(int preset);
  void clear();
  int preset() const { return preset_; }
  // Adds the wet signal for the mono input x to wl / wr, its level moving from g0 to g1
  // across the block.
  // x has room around it as OnePole::process needs.
  void process(float* x, float* wl, float* wr, int n, float g0, float g1);

  // A ring buffer of any size up to its capacity, read at a distance behind its write
  // position. Sized just beyond its farthest read, the place it writes is one the
  // farthest read has just left, so writing finds it in the cache. Its first kMirror
  // samples are kept again past its end, so that any read or write of up to kMirror
  // samples is one straight run of memory (no copy where it wraps).
  struct Ring {
    static constexpr int kMirror = kBlock + 24;
    float* data = nullptr;
    int size = 0, pos = 0;  // data holds size + kMirror samples
    int wrap(int i) const { return i < 0 ? i + size : i >= size ? i - size : i; }
    // Up to kMirror samples starting distance behind the write position.
    const float* view(int distance) const { return data + wrap(pos - distance); }
    // Where up to kMirror samples are written.
    float* target() { return data + pos; }
    // After n samples were written at target(): what ran past the end goes to the
    // start, what was written at the start goes past the end.
    void commit(int n) {
      const int end = pos + n;
      if (end > size) std::memcpy(data, data + size, sizeof(float) * (end - size));
      if (pos < kMirror) std::memcpy(data + size + pos, data + pos, sizeof(float) * (std::min(end, kMirror) - pos));
    }
    void advance(int n) { pos = wrap(pos + n); }
  };

 private:
  static constexpr int kLineCapacity = 4096, kPreCapacity = 4096, kApCapacity = 1024;
  double fs_ = 48000;
  int preset_ = 0;
  std::vector<float> mem_;  // every ring, each starting at a different offset in a page
  Ring pre_, lines_[kLines], ap_[kDiffusers];
  OnePole inCut_;  // the room's HF cut on the input
  int lineLen_[kLines] = {}, apLen_[kDiffusers] = {};
  float apCoef_ = 0;
  // Per-line damping: where it can, a symmetric three-tap FIR (gain and HF loss per pass
  // as the preset asks, one sample of delay); else a one-pole.
  bool fir_ = false;
  float firC0_[kLines] = {}, firC1_[kLines] = {};  // the outer and the middle tap
  float dampA_[kLines] = {}, dampB_[kLines] = {};  // the one-pole and its gain
  alignas(32) float dampHist_[kLines][8] = {};     // the last eight damped outputs
  int lateRead_ = 0;                               // pre-delay read distance of the tail
  float lateGain_ = 0;
  int erL_[kTaps] = {}, erR_[kTaps] = {};
  float erGain_[kTaps] = {};
};

// The reverb filter of a source: dry signal plus the wet signal of its preset. A preset
// change hands over: the new preset starts on clean lines with its input fading in (so
// nothing in it starts abruptly) while the old one's output fades out; turning back
// during the hand-over fades the old one back up from where it is.
class Reverb {
 public:
  static constexpr int kFade = 1920;  // 40 ms

  void prepare(double sampleRate);  // allocates
  void reset();
  // Asks for a preset (0 off, 1..4), once per block on the audio thread.
  void setPreset(int preset);
  // The same for a filter with nothing ringing: no hand-over.
  void setPresetNow(int preset);
  // The preset asked for.
  int preset() const { return target_; }
  // Something is (or is becoming) audible.
  bool active() const { return live_[0] || live_[1] || target_ != 0; }
  // The longest decay of what is audible, in seconds.
  double decayTime() const;
  // In place; the dry signal passes at unity.
  void process(float* l, float* r, int n);

 private:
  void claim();
  static float fadeShape(float v);
  ReverbNetwork net_[2];
  float in_[2] = {0, 0};   // input level of each network, 0..1
  float out_[2] = {0, 0};  // output level of each network, 0..1
  bool live_[2] = {false, false};  // running (audible or fading)
  int target_ = 0;
  double fs_ = 48000;
};

}  // namespace plat::dsp

#pragma once
// DSP nodes of the render graph. Every node follows prepare (allocates, main thread)
// / process (audio thread: no allocation, lock or log) / reset.
#include <cmath>
#include <cstdint>
#include <vector>

// The hot loops are also built for CPUs with AVX2 and FMA and picked at load time,
// and vectorised even where the block length is not a multiple of the vector width.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)  // resolvers run before sanitizers
#define VELMORA_DSP_CLONES \
  __attribute__((target_clones("arch=x86-64-v3", "default"), optimize("vect-cost-model=dynamic")))
#else
#define VELMORA_DSP_CLONES
#endif

namespace plat::dsp {

inline constexpr int kBlock = 128;  // frames per render block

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

// One-pole smoothing towards a target, stepped once per block. It lands exactly on
// the target, so a steady parameter gives steady (bit-identical) coefficients.
struct Smoother {
  double value = 0.0;
  double target = 0.0;
  double coef = 0.0;  // per-block retention
  bool fresh = true;

  // timeSeconds: time constant.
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
  // Advances one block; true when the value changed.
  bool step(double absEpsilon) {
    if (value == target) return false;
    value = target + (value - target) * coef;
    if (std::fabs(value - target) <= absEpsilon) value = target;
    return true;
  }
  void snap() { value = target; }
};

// Biquad coefficients, normalised (a0 = 1).
struct BiquadCoefs {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  bool identity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }
};

// Second-order designs from the bilinear transform with pre-warping (the usual audio
// cookbook forms). f in Hz, fs sample rate.
BiquadCoefs designLowPass(double f, double fs, double q);
BiquadCoefs designHighPass(double f, double fs, double q);
BiquadCoefs designLowShelf(double f, double fs, double gain);   // gain linear
BiquadCoefs designHighShelf(double f, double fs, double gain);  // gain linear
BiquadCoefs designPeak(double f, double fs, double q, double gain);
// |H| at frequency f (for tests and tools).
double magnitude(const BiquadCoefs& c, double f, double fs);

// A stereo biquad, transposed direct form II in double precision (stable down to
// 10 Hz at 48 kHz).
struct StereoBiquad {
  BiquadCoefs c;
  double sL1 = 0, sL2 = 0, sR1 = 0, sR2 = 0;

  void reset() { sL1 = sL2 = sR1 = sR2 = 0; }
  void process(float* l, float* r, int n) {
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    double l1 = sL1, l2 = sL2, r1 = sR1, r2 = sR2;
    for (int i = 0; i < n; ++i) {
      const double xl = l[i], xr = r[i];
      const double yl = b0 * xl + l1;
      const double yr = b0 * xr + r1;
      l1 = b1 * xl - a1 * yl + l2;
      r1 = b1 * xr - a1 * yr + r2;
      l2 = b2 * xl - a2 * yl;
      r2 = b2 * xr - a2 * yr;
      l[i] = static_cast<float>(yl);
      r[i] = static_cast<float>(yr);
    }
    sL1 = l1;
    sL2 = l2;
    sR1 = r1;
    sR2 = r2;
  }
};

// Runs n active stereo biquads in series in one pass over the block: the stages'
// recursions overlap instead of waiting on each other. n is 1..5.
void processCascade(StereoBiquad* const* stages, int count, float* l, float* r, int n);
// The same for two chains of equal length at once.
void processCascadePair(StereoBiquad* const* a, StereoBiquad* const* b, int count, float* al,
                        float* ar, float* bl, float* br, int n);

// Coefficient of y = (1 - a) x + a y[-1] whose gain at angular frequency w is g
// (0 < g < 1); 0 (no filtering) for g >= 1.
double onePoleForGain(double g, double w);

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

// A stereo reverb filter: dry signal plus early reflections and a four-line feedback
// delay network for the late tail.
class Reverb {
 public:
  void prepare(double sampleRate);
  void reset();
  // Asks for a preset (1..4; 0 turns the effect off), once per block on the audio
  // thread. A running preset first fades its wet signal out (15 ms), then the new one
  // starts on clean lines: no click when the knob turns.
  void setPreset(int preset);
  // The same without the hand-over, for a filter with nothing ringing.
  void setPresetNow(int preset);
  // The preset being rendered.
  int preset() const { return preset_; }
  bool active() const { return preset_ != 0; }
  // In place; the dry signal passes at unity.
  void process(float* l, float* r, int n);

 private:
  static constexpr int kLines = 4;
  static constexpr int kPreMask = 8191;
  static constexpr int kLineMask = 4095;
  static constexpr int kApMask = 1023;
  static constexpr int kTaps = 3;

  void apply(int preset);

  double fs_ = 48000;
  int preset_ = 0;
  int target_ = 0;
  float fade_ = 1.0f;  // wet level of the running preset while it hands over
  std::vector<float> pre_;                 // pre-delay line (input after the HF cut)
  std::vector<float> lines_[kLines];
  std::vector<float> ap_[2];
  int prePos_ = 0, linePos_ = 0, apPos_[2] = {0, 0};
  int lineLen_[kLines] = {};
  int apLen_[2] = {};
  int lateDelay_ = 0;
  int tapDelayL_[kTaps] = {}, tapDelayR_[kTaps] = {};
  float tapGain_[kTaps] = {};
  float inCoef_ = 0, inState_ = 0;         // room HF cut
  float lineGain_[kLines] = {}, dampCoef_[kLines] = {}, dampState_[kLines] = {};
  float apCoef_ = 0;
  float lateGain_ = 0;
};

}  // namespace plat::dsp

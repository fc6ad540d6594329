#include "platform/audio/dsp.h"

#include <algorithm>
#include <complex>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace plat::dsp {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

DenormalGuard::DenormalGuard() {
#if defined(__SSE__) || defined(__x86_64__)
  saved_ = _mm_getcsr();
  _mm_setcsr(static_cast<unsigned>(saved_) | 0x8040u);  // FTZ | DAZ
#elif defined(__aarch64__)
  unsigned long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  saved_ = fpcr;
  fpcr |= (1ul << 24);  // FZ
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

DenormalGuard::~DenormalGuard() {
#if defined(__SSE__) || defined(__x86_64__)
  _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
  __asm__ volatile("msr fpcr, %0" : : "r"(saved_));
#endif
}

static BiquadCoefs normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
  BiquadCoefs c;
  c.b0 = b0 / a0;
  c.b1 = b1 / a0;
  c.b2 = b2 / a0;
  c.a1 = a1 / a0;
  c.a2 = a2 / a0;
  return c;
}

BiquadCoefs designLowPass(double f, double fs, double q) {
  const double w = 2 * kPi * f / fs, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalise((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefs designHighPass(double f, double fs, double q) {
  const double w = 2 * kPi * f / fs, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalise((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefs designLowShelf(double f, double fs, double gain) {
  const double A = std::sqrt(gain), w = 2 * kPi * f / fs, cw = std::cos(w);
  const double alpha = std::sin(w) / 2 * std::sqrt(2.0), sa = 2 * std::sqrt(A) * alpha;
  return normalise(A * ((A + 1) - (A - 1) * cw + sa), 2 * A * ((A - 1) - (A + 1) * cw),
                   A * ((A + 1) - (A - 1) * cw - sa), (A + 1) + (A - 1) * cw + sa,
                   -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - sa);
}

BiquadCoefs designHighShelf(double f, double fs, double gain) {
  const double A = std::sqrt(gain), w = 2 * kPi * f / fs, cw = std::cos(w);
  const double alpha = std::sin(w) / 2 * std::sqrt(2.0), sa = 2 * std::sqrt(A) * alpha;
  return normalise(A * ((A + 1) + (A - 1) * cw + sa), -2 * A * ((A - 1) + (A + 1) * cw),
                   A * ((A + 1) + (A - 1) * cw - sa), (A + 1) - (A - 1) * cw + sa,
                   2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - sa);
}

BiquadCoefs designPeak(double f, double fs, double q, double gain) {
  const double A = std::sqrt(gain), w = 2 * kPi * f / fs, cw = std::cos(w);
  const double alpha = std::sin(w) / (2 * q);
  return normalise(1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A);
}

double magnitude(const BiquadCoefs& c, double f, double fs) {
  const std::complex<double> z = std::polar(1.0, -2 * kPi * f / fs);
  const auto num = c.b0 + c.b1 * z + c.b2 * z * z;
  const auto den = 1.0 + c.a1 * z + c.a2 * z * z;
  return std::abs(num / den);
}

namespace {
typedef double v2d __attribute__((vector_size(16)));

template <int N>
__attribute__((always_inline)) inline void cascade(StereoBiquad* const* st, float* l, float* r, int n) {
  v2d b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
  for (int k = 0; k < N; ++k) {
    const BiquadCoefs& c = st[k]->c;
    b0[k] = v2d{c.b0, c.b0};
    b1[k] = v2d{c.b1, c.b1};
    b2[k] = v2d{c.b2, c.b2};
    a1[k] = v2d{c.a1, c.a1};
    a2[k] = v2d{c.a2, c.a2};
    s1[k] = v2d{st[k]->sL1, st[k]->sR1};
    s2[k] = v2d{st[k]->sL2, st[k]->sR2};
  }
  for (int i = 0; i < n; ++i) {
    v2d x = {l[i], r[i]};
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      const v2d y = b0[k] * x + s1[k];
      s1[k] = b1[k] * x - a1[k] * y + s2[k];
      s2[k] = b2[k] * x - a2[k] * y;
      x = y;
    }
    l[i] = static_cast<float>(x[0]);
    r[i] = static_cast<float>(x[1]);
  }
  for (int k = 0; k < N; ++k) {
    st[k]->sL1 = s1[k][0];
    st[k]->sR1 = s1[k][1];
    st[k]->sL2 = s2[k][0];
    st[k]->sR2 = s2[k][1];
  }
}
typedef double v4d __attribute__((vector_size(32)));

template <int N>
__attribute__((always_inline)) inline void cascadePair(StereoBiquad* const* sa, StereoBiquad* const* sb,
                                                       float* al, float* ar, float* bl, float* br, int n) {
  v4d b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
  for (int k = 0; k < N; ++k) {
    const BiquadCoefs& c = sa[k]->c;
    const BiquadCoefs& d = sb[k]->c;
    b0[k] = v4d{c.b0, c.b0, d.b0, d.b0};
    b1[k] = v4d{c.b1, c.b1, d.b1, d.b1};
    b2[k] = v4d{c.b2, c.b2, d.b2, d.b2};
    a1[k] = v4d{c.a1, c.a1, d.a1, d.a1};
    a2[k] = v4d{c.a2, c.a2, d.a2, d.a2};
    s1[k] = v4d{sa[k]->sL1, sa[k]->sR1, sb[k]->sL1, sb[k]->sR1};
    s2[k] = v4d{sa[k]->sL2, sa[k]->sR2, sb[k]->sL2, sb[k]->sR2};
  }
  for (int i = 0; i < n; ++i) {
    v4d x = {al[i], ar[i], bl[i], br[i]};
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      const v4d y = b0[k] * x + s1[k];
      s1[k] = b1[k] * x - a1[k] * y + s2[k];
      s2[k] = b2[k] * x - a2[k] * y;
      x = y;
    }
    al[i] = static_cast<float>(x[0]);
    ar[i] = static_cast<float>(x[1]);
    bl[i] = static_cast<float>(x[2]);
    br[i] = static_cast<float>(x[3]);
  }
  for (int k = 0; k < N; ++k) {
    sa[k]->sL1 = s1[k][0];
    sa[k]->sR1 = s1[k][1];
    sb[k]->sL1 = s1[k][2];
    sb[k]->sR1 = s1[k][3];
    sa[k]->sL2 = s2[k][0];
    sa[k]->sR2 = s2[k][1];
    sb[k]->sL2 = s2[k][2];
    sb[k]->sR2 = s2[k][3];
  }
}
}  // namespace

VELMORA_DSP_CLONES void processCascadePair(StereoBiquad* const* a, StereoBiquad* const* b, int count,
                                           float* al, float* ar, float* bl, float* br, int n) {
  switch (count) {
    case 1: cascadePair<1>(a, b, al, ar, bl, br, n); break;
    case 2: cascadePair<2>(a, b, al, ar, bl, br, n); break;
    case 3: cascadePair<3>(a, b, al, ar, bl, br, n); break;
    case 4: cascadePair<4>(a, b, al, ar, bl, br, n); break;
    case 5: cascadePair<5>(a, b, al, ar, bl, br, n); break;
    default: break;
  }
}

VELMORA_DSP_CLONES void processCascade(StereoBiquad* const* stages, int count, float* l, float* r,
                                       int n) {
  switch (count) {
    case 1: cascade<1>(stages, l, r, n); break;
    case 2: cascade<2>(stages, l, r, n); break;
    case 3: cascade<3>(stages, l, r, n); break;
    case 4: cascade<4>(stages, l, r, n); break;
    case 5: cascade<5>(stages, l, r, n); break;
    default: break;
  }
}

double onePoleForGain(double g, double w) {
  if (g >= 1.0) return 0.0;
  g = std::max(g, 1e-4);
  // |(1 - a) / (1 - a e^{-jw})| = g  ->  (1 - g^2) a^2 - 2 (1 - g^2 cos w) a + (1 - g^2) = 0
  const double g2 = g * g, c = std::cos(w);
  const double A = 1 - g2, B = 1 - g2 * c;
  const double disc = std::max(0.0, B * B - A * A);
  return std::clamp((B - std::sqrt(disc)) / A, 0.0, 0.999);
}

// The four presets come from the I3DL2 (Interactive 3D Audio Level 2) environmental
// reverb preset table, the one the EAX-style preset lists share:
//                room  roomHF decay  HFratio refl  reflDelay reverb revDelay diff dens  HFref
//   Bathroom    -1000  -1200  1.49   0.54    -370  0.007     1030   0.011    100  60   5000
//   Cave        -1000      0  2.91   1.30    -602  0.015     -302   0.022    100  100  5000
//   Hangar      -1000  -1000 10.05   0.23    -602  0.020      198   0.030    100  100  5000
//   Sewer Pipe  -1000  -1000  2.81   0.14     429  0.014      648   0.021     80  60   5000
// Levels in millibels, times in seconds. A decay HF ratio above 1 (Cave) is rendered
// as 1: the tail's high end decays like its low end.
const ReverbParams& reverbParams(int preset) {
  static const ReverbParams table[4] = {
      {"Bathroom", -1000, -1200, 1.49, 0.54, -370, 0.007, 1030, 0.011, 100.0, 60.0, 5000.0},
      {"Cave", -1000, 0, 2.91, 1.30, -602, 0.015, -302, 0.022, 100.0, 100.0, 5000.0},
      {"Hangar", -1000, -1000, 10.05, 0.23, -602, 0.020, 198, 0.030, 100.0, 100.0, 5000.0},
      {"Sewer Pipe", -1000, -1000, 2.81, 0.14, 429, 0.014, 648, 0.021, 80.0, 60.0, 5000.0},
  };
  return table[std::clamp(preset - 1, 0, 3)];
}

namespace {
inline double mB(int millibels) { return std::pow(10.0, millibels / 2000.0); }
constexpr int kBaseLines[4] = {1493, 1789, 2027, 2381};
constexpr int kBaseAp[2] = {227, 347};
constexpr double kTapMsL[3] = {0.0, 5.3, 11.7};
constexpr double kTapMsR[3] = {2.1, 7.9, 14.3};
constexpr float kTapShape[3] = {1.0f, 0.75f, 0.55f};
}  // namespace

void Reverb::prepare(double sampleRate) {
  fs_ = sampleRate;
  pre_.assign(kPreMask + 1, 0.0f);
  for (auto& l : lines_) l.assign(kLineMask + 1, 0.0f);
  for (auto& a : ap_) a.assign(kApMask + 1, 0.0f);
  preset_ = 0;
}

void Reverb::reset() {
  std::fill(pre_.begin(), pre_.end(), 0.0f);
  for (auto& l : lines_) std::fill(l.begin(), l.end(), 0.0f);
  for (auto& a : ap_) std::fill(a.begin(), a.end(), 0.0f);
  inState_ = 0;
  for (float& d : dampState_) d = 0;
}

void Reverb::setPreset(int preset) {
  if (preset < 0 || preset > 4) preset = 0;
  target_ = preset;
  if (target_ == preset_) {
    fade_ = 1.0f;  // asked back before the hand-over finished
    return;
  }
  if (preset_ == 0 || fade_ <= 0.0f) apply(target_);
}

void Reverb::setPresetNow(int preset) {
  if (preset < 0 || preset > 4) preset = 0;
  target_ = preset;
  if (preset != preset_) apply(preset);
}

void Reverb::apply(int preset) {
  reset();  // a fresh start, no stale tail
  preset_ = preset;
  fade_ = 1.0f;
  if (preset == 0) return;
  const ReverbParams& p = reverbParams(preset);
  const double room = mB(p.room);
  const double wRef = 2 * kPi * p.hfReference / fs_;
  inCoef_ = static_cast<float>(onePoleForGain(mB(p.roomHF), wRef));

  const double scale = 0.5 + 0.5 * p.density / 100.0;
  const double hfRatio = std::min(p.decayHFRatio, 1.0);
  double energy = 0;
  for (int k = 0; k < kLines; ++k) {
    lineLen_[k] = std::max(kBlock, static_cast<int>(kBaseLines[k] * scale));
    const double g = std::pow(10.0, -3.0 * lineLen_[k] / (p.decayTime * fs_));
    const double gHf = std::pow(10.0, -3.0 * lineLen_[k] / (p.decayTime * hfRatio * fs_));
    lineGain_[k] = static_cast<float>(g);
    dampCoef_[k] = static_cast<float>(onePoleForGain(gHf / g, wRef));
    energy += 1.0 / (1.0 - g * g);
  }
  for (int k = 0; k < 2; ++k) apLen_[k] = kBaseAp[k];
  apCoef_ = static_cast<float>(0.7 * p.diffusion / 100.0);

  const int refl = static_cast<int>(std::lround(p.reflectionsDelay * fs_));
  lateDelay_ = std::max(kBlock, refl + static_cast<int>(std::lround(p.reverbDelay * fs_)));
  double shape = 0;
  for (float s : kTapShape) shape += s * s;
  const double reflGain = room * mB(p.reflections) / std::sqrt(shape);
  for (int k = 0; k < kTaps; ++k) {
    tapDelayL_[k] = std::max(kBlock, refl + static_cast<int>(std::lround(kTapMsL[k] * fs_ / 1000)));
    tapDelayR_[k] = std::max(kBlock, refl + static_cast<int>(std::lround(kTapMsR[k] * fs_ / 1000)));
    tapGain_[k] = static_cast<float>(reflGain * kTapShape[k]);
  }
  // Each output sums two lines; normalise the tail's energy to the late level.
  lateGain_ = static_cast<float>(room * mB(p.reverb) / std::sqrt(0.5 * energy));
}

namespace {
typedef float v4sf __attribute__((vector_size(16)));

// Copies n samples of a ring buffer starting at index start (masked) into out.
inline void readRing(const float* ring, int mask, int start, int n, float* out) {
  start &= mask;
  const int first = std::min(n, mask + 1 - start);
  std::memcpy(out, ring + start, sizeof(float) * first);
  if (first < n) std::memcpy(out + first, ring, sizeof(float) * (n - first));
}
inline void writeRing(float* ring, int mask, int start, int n, const float* in) {
  start &= mask;
  const int first = std::min(n, mask + 1 - start);
  std::memcpy(ring + start, in, sizeof(float) * first);
  if (first < n) std::memcpy(ring, in + first, sizeof(float) * (n - first));
}
}  // namespace

// Adds g * ring[start + i] (masked) to out[i] for i < n.
inline void addRing(const float* __restrict ring, int mask, int start, int n, float g,
                    float* __restrict out) {
  start &= mask;
  const int first = std::min(n, mask + 1 - start);
  const float* a = ring + start;
  for (int i = 0; i < first; ++i) out[i] += g * a[i];
  for (int i = first; i < n; ++i) out[i] += g * ring[i - first];
}

// Block-wise: every delay in the network is at least a block long, so the whole block
// is read before anything of it is written back, and only the input cut, the damping
// filters and the feedback mix run sample by sample (four lines in one vector).
// n samples of a ring from start: in place when they do not wrap, else copied to tmp.
inline const float* ringView(const float* ring, int mask, int start, int n, float* tmp) {
  start &= mask;
  if (start + n <= mask + 1) return ring + start;
  readRing(ring, mask, start, n, tmp);
  return tmp;
}
// Where n samples for a ring at start are written: in place, or tmp (then ringFlush).
inline float* ringTarget(float* ring, int mask, int start, int n, float* tmp) {
  start &= mask;
  return start + n <= mask + 1 ? ring + start : tmp;
}
inline void ringFlush(float* ring, int mask, int start, int n, const float* p) {
  if (p != ring + (start & mask)) writeRing(ring, mask, start, n, p);
}

// Block-wise: every delay in the network is at least a block long, so the samples a
// block reads and the ones it writes never overlap; only the input cut, the damping
// filters and the feedback mix run sample by sample (four lines in one vector).
VELMORA_DSP_CLONES void Reverb::process(float* l, float* r, int n) {
  if (preset_ == 0) return;
  alignas(16) float li[kBlock], tIn[kBlock], tAp[kBlock], tOut[kBlock], tPre[kBlock];
  alignas(16) float wl[kBlock], wr[kBlock];
  alignas(16) float tV[kLines][kBlock], tW[kLines][kBlock];

  // Late input from the pre-delay line, smeared by two allpass diffusers.
  const float* in = ringView(pre_.data(), kPreMask, prePos_ - lateDelay_, n, tIn);
  for (int k = 0; k < 2; ++k) {
    const float* v = ringView(ap_[k].data(), kApMask, apPos_[k] - apLen_[k], n, tAp);
    float* o = ringTarget(ap_[k].data(), kApMask, apPos_[k], n, tOut);
    const float g = apCoef_;
    for (int i = 0; i < n; ++i) {
      const float y = v[i] - g * in[i];
      o[i] = in[i] + g * y;  // what goes into the allpass line
      li[i] = y;
    }
    ringFlush(ap_[k].data(), kApMask, apPos_[k], n, o);
    apPos_[k] = (apPos_[k] + n) & kApMask;
    in = li;
  }
  const float* v[kLines];
  float* w[kLines];
  for (int k = 0; k < kLines; ++k) {
    v[k] = ringView(lines_[k].data(), kLineMask, linePos_ - lineLen_[k], n, tV[k]);
    w[k] = ringTarget(lines_[k].data(), kLineMask, linePos_, n, tW[k]);
  }
  float* x = ringTarget(pre_.data(), kPreMask, prePos_, n, tPre);

  // Sample by sample: the input's HF cut and the network, two independent recursions.
  float inS = inState_;
  const float inC = inCoef_, inK = 0.5f * (1.0f - inCoef_);
  v4sf d = {dampState_[0], dampState_[1], dampState_[2], dampState_[3]};
  const v4sf a = {dampCoef_[0], dampCoef_[1], dampCoef_[2], dampCoef_[3]};
  const v4sf kg = {(1 - dampCoef_[0]) * lineGain_[0], (1 - dampCoef_[1]) * lineGain_[1],
                   (1 - dampCoef_[2]) * lineGain_[2], (1 - dampCoef_[3]) * lineGain_[3]};
  const v4sf sign = {1.0f, -1.0f, 1.0f, -1.0f};
  const float late = lateGain_;
  for (int i = 0; i < n; ++i) {
    inS = inK * (l[i] + r[i]) + inC * inS;
    x[i] = inS;
    const v4sf vin = {v[0][i], v[1][i], v[2][i], v[3][i]};
    d = kg * vin + a * d;
    // Householder feedback matrix: lossless, every line feeds every other.
    const float s = 0.5f * (d[0] + d[1] + d[2] + d[3]);
    const v4sf f = d - s + sign * li[i];
    w[0][i] = f[0];
    w[1][i] = f[1];
    w[2][i] = f[2];
    w[3][i] = f[3];
    wl[i] = late * (d[0] + d[2]);
    wr[i] = late * (d[1] - d[3]);
  }
  inState_ = inS;
  for (int k = 0; k < kLines; ++k) {
    dampState_[k] = d[k];
    ringFlush(lines_[k].data(), kLineMask, linePos_, n, w[k]);
  }
  ringFlush(pre_.data(), kPreMask, prePos_, n, x);

  // Early reflections (taps at least a block back: none reads this block's input).
  for (int k = 0; k < kTaps; ++k) {
    addRing(pre_.data(), kPreMask, prePos_ - tapDelayL_[k], n, tapGain_[k], wl);
    addRing(pre_.data(), kPreMask, prePos_ - tapDelayR_[k], n, tapGain_[k], wr);
  }
  prePos_ = (prePos_ + n) & kPreMask;
  linePos_ = (linePos_ + n) & kLineMask;

  if (target_ == preset_) {
    for (int i = 0; i < n; ++i) {
      l[i] += wl[i];
      r[i] += wr[i];
    }
    return;
  }
  // Handing over: fade this preset's wet signal out, then start the next one.
  const float f0 = fade_, step = static_cast<float>(1.0 / (0.015 * fs_));
  for (int i = 0; i < n; ++i) {
    const float g = std::max(0.0f, f0 - step * (i + 1));
    l[i] += g * wl[i];
    r[i] += g * wr[i];
  }
  fade_ = std::max(0.0f, f0 - step * n);
  if (fade_ <= 0.0f) apply(target_);
}

}  // namespace plat::dsp

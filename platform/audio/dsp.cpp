#include "platform/audio/dsp.h"

#include <algorithm>
#include <complex>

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
  if (preset == preset_) return;
  if (preset_ == 0) reset();  // a fresh start, no stale tail
  preset_ = preset;
  if (preset == 0) return;
  const ReverbParams& p = reverbParams(preset);
  const double room = mB(p.room);
  const double wRef = 2 * kPi * p.hfReference / fs_;
  inCoef_ = static_cast<float>(onePoleForGain(mB(p.roomHF), wRef));

  const double scale = 0.5 + 0.5 * p.density / 100.0;
  const double hfRatio = std::min(p.decayHFRatio, 1.0);
  double energy = 0;
  for (int k = 0; k < kLines; ++k) {
    lineLen_[k] = std::max(64, static_cast<int>(kBaseLines[k] * scale));
    const double g = std::pow(10.0, -3.0 * lineLen_[k] / (p.decayTime * fs_));
    const double gHf = std::pow(10.0, -3.0 * lineLen_[k] / (p.decayTime * hfRatio * fs_));
    lineGain_[k] = static_cast<float>(g);
    dampCoef_[k] = static_cast<float>(onePoleForGain(gHf / g, wRef));
    energy += 1.0 / (1.0 - g * g);
  }
  for (int k = 0; k < 2; ++k) apLen_[k] = kBaseAp[k];
  apCoef_ = static_cast<float>(0.7 * p.diffusion / 100.0);

  const int refl = static_cast<int>(std::lround(p.reflectionsDelay * fs_));
  lateDelay_ = refl + static_cast<int>(std::lround(p.reverbDelay * fs_));
  double shape = 0;
  for (float s : kTapShape) shape += s * s;
  const double reflGain = room * mB(p.reflections) / std::sqrt(shape);
  for (int k = 0; k < kTaps; ++k) {
    tapDelayL_[k] = refl + static_cast<int>(std::lround(kTapMsL[k] * fs_ / 1000));
    tapDelayR_[k] = refl + static_cast<int>(std::lround(kTapMsR[k] * fs_ / 1000));
    tapGain_[k] = static_cast<float>(reflGain * kTapShape[k]);
  }
  // Each output sums two lines; normalise the tail's energy to the late level.
  lateGain_ = static_cast<float>(room * mB(p.reverb) / std::sqrt(0.5 * energy));
}

void Reverb::process(float* l, float* r, int n) {
  if (preset_ == 0) return;
  float* pre = pre_.data();
  float* ln[kLines] = {lines_[0].data(), lines_[1].data(), lines_[2].data(), lines_[3].data()};
  float* ap0 = ap_[0].data();
  float* ap1 = ap_[1].data();
  const float inC = inCoef_, inK = 1.0f - inCoef_, apG = apCoef_, late = lateGain_;
  float inS = inState_;
  float d[kLines], dk[kLines], a[kLines], g[kLines];
  for (int k = 0; k < kLines; ++k) {
    d[k] = dampState_[k];
    a[k] = dampCoef_[k];
    dk[k] = 1.0f - dampCoef_[k];
    g[k] = lineGain_[k];
  }
  int pp = prePos_, lp = linePos_, a0p = apPos_[0], a1p = apPos_[1];
  for (int i = 0; i < n; ++i) {
    const float x = 0.5f * (l[i] + r[i]);
    inS = inK * x + inC * inS;
    pre[pp] = inS;
    float erL = 0, erR = 0;
    for (int k = 0; k < kTaps; ++k) {
      erL += tapGain_[k] * pre[(pp - tapDelayL_[k]) & kPreMask];
      erR += tapGain_[k] * pre[(pp - tapDelayR_[k]) & kPreMask];
    }
    float li = pre[(pp - lateDelay_) & kPreMask];
    // Two allpass diffusers smear the input before it enters the network.
    {
      const float v = ap0[(a0p - apLen_[0]) & kApMask];
      const float y = v - apG * li;
      ap0[a0p] = li + apG * y;
      li = y;
    }
    {
      const float v = ap1[(a1p - apLen_[1]) & kApMask];
      const float y = v - apG * li;
      ap1[a1p] = li + apG * y;
      li = y;
    }
    for (int k = 0; k < kLines; ++k) {
      const float v = ln[k][(lp - lineLen_[k]) & kLineMask];
      d[k] = dk[k] * (g[k] * v) + a[k] * d[k];
    }
    // Householder feedback matrix: lossless, every line feeds every other.
    const float s = 0.5f * (d[0] + d[1] + d[2] + d[3]);
    ln[0][lp] = d[0] - s + li;
    ln[1][lp] = d[1] - s - li;
    ln[2][lp] = d[2] - s + li;
    ln[3][lp] = d[3] - s - li;
    l[i] += erL + late * (d[0] + d[2]);
    r[i] += erR + late * (d[1] - d[3]);
    pp = (pp + 1) & kPreMask;
    lp = (lp + 1) & kLineMask;
    a0p = (a0p + 1) & kApMask;
    a1p = (a1p + 1) & kApMask;
  }
  inState_ = inS;
  for (int k = 0; k < kLines; ++k) dampState_[k] = d[k];
  prePos_ = pp;
  linePos_ = lp;
  apPos_[0] = a0p;
  apPos_[1] = a1p;
}

}  // namespace plat::dsp

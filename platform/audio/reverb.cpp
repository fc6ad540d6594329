// The reverb filter: early reflections and a dense late tail per preset, and the
// hand-over between presets.
#include "platform/audio/dsp.h"
#include "platform/audio/simd.h"

#include <algorithm>
#include <cstring>

namespace plat::dsp {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kInvSqrt8 = 0.35355339059327373f;

inline double mB(int millibels) { return std::pow(10.0, millibels / 2000.0); }

// Line lengths at full density (33-74 ms), mutually prime; scaled by the preset's
// density and moved to the next prime.
constexpr int kBaseLines[ReverbNetwork::kLines] = {1601, 1867, 2129, 2399, 2687, 2953, 3251, 3559};
// Input diffusers: allpasses of 3-16 ms, each at least a block long.
constexpr int kBaseAp[ReverbNetwork::kDiffusers] = {149, 211, 293, 401, 547, 743};
// Early reflections: where they fall between the preset's reflections delay and the
// start of its tail (0 and 1), and their shape.
constexpr double kErPosL[ReverbNetwork::kTaps] = {0.0, 0.27, 0.55, 0.86};
constexpr double kErPosR[ReverbNetwork::kTaps] = {0.09, 0.41, 0.70, 0.96};
constexpr float kErShape[ReverbNetwork::kTaps] = {1.0f, 0.8f, 0.63f, 0.5f};
// Room a ring needs beyond its farthest read: a block, and the damping's look-back.
constexpr int kRingSlack = kBlock + 24;
// Rings hold whole blocks, so a block's write never runs over the end of its ring (it
// would go through a copy).
constexpr int wholeBlocks(int v) { return (v + kBlock - 1) / kBlock * kBlock; }

bool isPrime(int v) {
  if (v < 2) return false;
  for (int d = 2; d * d <= v; ++d)
    if (v % d == 0) return false;
  return true;
}
int primeAtLeast(int v) {
  while (!isPrime(v)) ++v;
  return v;
}

// out[i] = sum of g[k] in[k][i] over N inputs, in one pass.
template <int N>
inline void sumTaps(float* __restrict out, const float* const* in, const float* g, int n) {
  const float* p[N];
  float k[N];
  for (int j = 0; j < N; ++j) p[j] = in[j], k[j] = g[j];
  for (int i = 0; i < n; i += 8) {
    v8sf a0 = k[0] * load8(p[0] + i), a1 = k[1] * load8(p[1] + i);
#pragma GCC unroll 16
    for (int j = 2; j < N; j += 2) {
      a0 += k[j] * load8(p[j] + i);
      a1 += k[j + 1] * load8(p[j + 1] + i);
    }
    store8(out + i, a0 + a1);
  }
}
}  // namespace

// ---------------------------------------------------------------- one preset

void ReverbNetwork::prepare(double sampleRate) {
  fs_ = sampleRate;
  constexpr int kStagger = 48;  // floats: 192 bytes more per ring
  int at = 0, count = 0;
  std::vector<std::pair<Ring*, int>> rings{{&pre_, kPreCapacity}};
  for (auto& l : lines_) rings.push_back({&l, kLineCapacity});
  for (auto& a : ap_) rings.push_back({&a, kApCapacity});
  std::vector<int> offsets;
  for (auto& [ring, cap] : rings) {
    offsets.push_back(at);
    at += cap + Ring::kMirror + kStagger * (++count);
  }
  mem_.assign(static_cast<std::size_t>(at) + 16, 0.0f);
  float* base = cacheAligned(mem_);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    Ring& r = *rings[i].first;
    r.data = base + offsets[i];
    r.size = rings[i].second;
    r.pos = 0;
  }
  preset_ = 0;
}

void ReverbNetwork::clear() {
  std::fill(mem_.begin(), mem_.end(), 0.0f);
  inCut_.clear();
  for (auto& h : dampHist_) std::fill(h, h + 8, 0.0f);
}

void ReverbNetwork::load(int preset) {
  clear();
  preset_ = std::clamp(preset, 0, 4);
  if (preset_ == 0) return;
  const ReverbParams& p = reverbParams(preset_);
  const double room = mB(p.room);
  const double wRef = 2 * kPi * p.hfReference / fs_;
  const float cut = static_cast<float>(onePoleForGain(mB(p.roomHF), wRef));
  inCut_.design(cut, 1.0f - cut);

  // The tail starts at the reflections delay plus the reverb delay. The network's first
  // echo comes out of its shortest line, so it is fed that much earlier; a room whose
  // tail starts sooner than that gets shorter lines.
  const int refl = static_cast<int>(std::lround(p.reflectionsDelay * fs_));
  const int late = std::max(2 * kBlock, refl + static_cast<int>(std::lround(p.reverbDelay * fs_)));
  double scale = 0.5 + 0.5 * p.density / 100.0;
  scale = std::min(scale, double(late - kBlock - 32) / kBaseLines[0]);  // primes lie close

  // Lines: the decay time sets each line's gain per pass, the HF ratio its loss at the
  // HF reference per pass on top. A symmetric FIR g (b, 1 - 2b, b) has gain g at DC and
  // g (1 - 2b (1 - cos w)) at w; it serves while b stays small enough that no frequency
  // above the reference decays slower than the reference (|1 - 4b| <= the loss there).
  const double hfRatio = std::min(p.decayHFRatio, 1.0);
  double loss[kLines];
  for (int k = 0; k < kLines; ++k) {
    int len = primeAtLeast(static_cast<int>(std::lround(kBaseLines[k] * scale)));
    for (int j = 0; j < k; ++j)
      if (lineLen_[j] >= len) len = primeAtLeast(lineLen_[j] + 1);
    lineLen_[k] = len;
    lines_[k].size = std::min(kLineCapacity, wholeBlocks(len + kRingSlack));
    lines_[k].pos = 0;
    loss[k] = std::pow(10.0, -3.0 * (len + 1) * (1.0 / hfRatio - 1.0) / (p.decayTime * fs_));
  }
  fir_ = true;
  for (int k = 0; k < kLines; ++k) {
    const double b = (1.0 - loss[k]) / (2.0 * (1.0 - std::cos(wRef)));
    fir_ = fir_ && b <= 0.45 && std::fabs(1.0 - 4.0 * b) <= loss[k];
  }
  double g2 = 0;
  for (int k = 0; k < kLines; ++k) {
    const int loop = lineLen_[k] + (fir_ ? 1 : 0);  // the FIR's one sample of delay
    const double g = std::pow(10.0, -3.0 * loop / (p.decayTime * fs_));
    if (fir_) {
      const double b = (1.0 - loss[k]) / (2.0 * (1.0 - std::cos(wRef)));
      firC0_[k] = static_cast<float>(g * b) * kInvSqrt8;  // the mix's 1/sqrt(8) folded in
      firC1_[k] = static_cast<float>(g * (1.0 - 2.0 * b)) * kInvSqrt8;
    } else {
      const double a = onePoleForGain(loss[k], wRef);
      dampA_[k] = static_cast<float>(a);
      dampB_[k] = static_cast<float>((1.0 - a) * g) * kInvSqrt8;
    }
    g2 += g * g / kLines;
  }
  lateRead_ = std::max(kBlock, late - lineLen_[0]);
  for (int k = 0; k < kDiffusers; ++k) {
    apLen_[k] = kBaseAp[k];
    ap_[k].size = std::min(kApCapacity, wholeBlocks(apLen_[k] + kRingSlack));
    ap_[k].pos = 0;
  }
  apCoef_ = static_cast<float>(0.7 * p.diffusion / 100.0);
  // Each side is one Hadamard row of the eight damped line outputs: per unit of input
  // energy it carries (1 / 8) / (1 - g^2). Scale that to the late level.
  lateGain_ = static_cast<float>(room * mB(p.reverb) * std::sqrt(8.0 * (1.0 - g2)));

  double shape = 0;
  for (float sh : kErShape) shape += sh * sh;
  const double reflGain = room * mB(p.reflections) / std::sqrt(shape);
  int farthest = lateRead_;
  for (int k = 0; k < kTaps; ++k) {
    erL_[k] = std::max(kBlock, refl + static_cast<int>(std::lround(kErPosL[k] * (late - refl))));
    erR_[k] = std::max(kBlock, refl + static_cast<int>(std::lround(kErPosR[k] * (late - refl))));
    erGain_[k] = static_cast<float>(reflGain * kErShape[k]);
    farthest = std::max({farthest, erL_[k], erR_[k]});
  }
  pre_.size = std::min(kPreCapacity, wholeBlocks(farthest + kRingSlack));
  pre_.pos = 0;
}

// Block-wise throughout: every delay in the network is at least a block long, so what a
// block reads was written by earlier blocks and everything runs as vector loops. The
// only recursions inside a block, the input's HF cut and the lines' damping, are
// unrolled eight samples at a time.
VELMORA_DSP_CLONES void ReverbNetwork::process(float* x, float* wl, float* wr, int n, float g0,
                                               float g1) {
  if (preset_ == 0 || n <= 0) return;
  const int n8 = (n + 7) & ~7;  // vector loops run whole groups of eight

  // Input: the room's HF cut, into the pre-delay line.
  inCut_.process(x, pre_.target(), n);
  pre_.commit(n);

  // Where this block reads: the early reflections, the tail's input and the diffusers'
  // lines (each at least a block behind what this block writes).
  const float* erl[kTaps];
  const float* err[kTaps];
  for (int k = 0; k < kTaps; ++k) {
    erl[k] = pre_.view(erL_[k]);
    err[k] = pre_.view(erR_[k]);
  }
  const float* in = pre_.view(lateRead_);
  const float* apv[kDiffusers];
  float* apw[kDiffusers];
  for (int k = 0; k < kDiffusers; ++k) {
    apv[k] = ap_[k].view(apLen_[k]);
    apw[k] = ap_[k].target();
  }

  // Damping. FIR: d[i] = c0 (v[i] + v[i-2]) + c1 v[i-1], straight from each line.
  // One-pole: d[i] = b v[i] + a d[i-1], unrolled as d[i] = (w[i] + a^4 w[i-4]) + a^8 d[i-8]
  // with w[i] = b (v[i] + a v[i-1] + a^2 v[i-2] + a^3 v[i-3]).
  alignas(32) float w4[kLines][kBlock + 16];
  const float* fv[kLines];
  if (fir_)
    for (int k = 0; k < kLines; ++k) fv[k] = lines_[k].view(lineLen_[k] + 2);  // fv[j] = v(j - 2)
  for (int k = 0; k < kLines && !fir_; ++k) {
    const float* v = lines_[k].view(lineLen_[k] + 7);  // v[j] = v(j - 7)
    const float a = dampA_[k], b = dampB_[k];
    onePoleTaps(w4[k], v, a, b, n8 + 8);  // w[j] = w(j - 4)
  }

  // Then, eight samples at a time: the input through the diffusers; the eight lines'
  // damping; the Hadamard mix (lossless: every line feeds every other) with the input on
  // every line, written back; and the output, the early reflections plus two Hadamard
  // rows of the damped lines.
  float* f[kLines];
  for (int k = 0; k < kLines; ++k) f[k] = lines_[k].target();
  v8sf dv[kLines];
  alignas(32) float a4[kLines], a8[kLines];
  for (int k = 0; k < kLines; ++k) {
    dv[k] = load8(dampHist_[k]);
    const float a = dampA_[k], q = a * a * a * a;
    a4[k] = q;
    a8[k] = q * q;
  }
  alignas(32) float last[kLines][8];  // the damped outputs of the group of eight before the last
  const float inj = kInvSqrt8, lg = lateGain_, apg = apCoef_;
  // First the input through the diffusers, two at a time over the whole block (a
  // group of eight waits on each allpass in turn, so groups must not wait on each
  // other), and the early reflections.
  alignas(32) float u[kBlock + 8], tl[kBlock + 8], tr[kBlock + 8];
  static_assert(kDiffusers % 2 == 0);
  for (int k = 0; k < kDiffusers; k += 2) {
    const float* src = k == 0 ? in : u;
    const float* v0 = apv[k];
    const float* v1 = apv[k + 1];
    float* w0 = apw[k];
    float* w1 = apw[k + 1];
    const float out = k + 2 == kDiffusers ? inj : 1.0f;
    for (int i = 0; i < n8; i += 8) {
      const v8sf x = load8(src + i);
      const v8sf y0 = load8(v0 + i) - apg * x;
      store8(w0 + i, x + apg * y0);
      const v8sf y1 = load8(v1 + i) - apg * y0;
      store8(w1 + i, y0 + apg * y1);
      store8(u + i, out * y1);  // exact where out is 1
    }
  }
  for (int i = 0; i < n8; i += 8) {
    v8sf ol = erGain_[0] * load8(erl[0] + i), orr = erGain_[0] * load8(err[0] + i);
#pragma GCC unroll 4
    for (int k = 1; k < kTaps; ++k) {
      ol += erGain_[k] * load8(erl[k] + i);
      orr += erGain_[k] * load8(err[k] + i);
    }
    store8(tl + i, ol);
    store8(tr + i, orr);
  }
  // Then the network: damping, the Hadamard mix with the input on every line, the write,
  // and two Hadamard rows of the damped lines for the output, which goes straight onto
  // wl / wr at a steady level.
  const bool onto = g0 == g1 && n == n8;
  // The damping and where the output goes are the same for the whole block: one loop
  // for each, with no test inside.
  auto network = [&]<bool Fir, bool Onto>() __attribute__((always_inline)) {
    for (int i = 0; i < n8; i += 8) {
      if constexpr (Fir) {
#pragma GCC unroll 8
        for (int k = 0; k < kLines; ++k)
          dv[k] = firC0_[k] * (load8(fv[k] + i + 2) + load8(fv[k] + i)) + firC1_[k] * load8(fv[k] + i + 1);
      } else {
        if (i + 16 >= n8) {
#pragma GCC unroll 8
          for (int k = 0; k < kLines; ++k) store8(last[k], dv[k]);
        }
#pragma GCC unroll 8
        for (int k = 0; k < kLines; ++k)
          dv[k] = (load8(w4[k] + i + 4) + a4[k] * load8(w4[k] + i)) + a8[k] * dv[k];
      }
      const v8sf xin = load8(u + i);
      const v8sf s0 = dv[0] + xin;
      const v8sf t0 = s0 + dv[1], t1 = s0 - dv[1], t2 = dv[2] + dv[3], t3 = dv[2] - dv[3];
      const v8sf t4 = dv[4] + dv[5], t5 = dv[4] - dv[5], t6 = dv[6] + dv[7], t7 = dv[6] - dv[7];
      const v8sf q0 = t0 + t2, q2 = t0 - t2, q1 = t1 + t3, q3 = t1 - t3;
      const v8sf q4 = t4 + t6, q6 = t4 - t6, q5 = t5 + t7, q7 = t5 - t7;
      const v8sf f1 = q1 + q5, f2 = q2 + q6;
      store8(f[0] + i, q0 + q4);
      store8(f[1] + i, f1);
      store8(f[2] + i, f2);
      store8(f[3] + i, q3 + q7);
      store8(f[4] + i, q0 - q4);
      store8(f[5] + i, q1 - q5);
      store8(f[6] + i, q2 - q6);
      store8(f[7] + i, q3 - q7);
      const v8sf ol = load8(tl + i) + lg * (f1 - xin), orr = load8(tr + i) + lg * (f2 - xin);
      if constexpr (Onto) {
        store8(wl + i, load8(wl + i) + g0 * ol);
        store8(wr + i, load8(wr + i) + g0 * orr);
      } else {
        store8(tl + i, ol);
        store8(tr + i, orr);
      }
    }
  };
  if (fir_) {
    if (onto) network.template operator()<true, true>();
    else network.template operator()<true, false>();
  } else {
    if (onto) network.template operator()<false, true>();
    else network.template operator()<false, false>();
  }
  // Else the wet signal at its level.
  if (!onto && g0 == g1) {
    for (int i = 0; i < n; ++i) {
      wl[i] += g0 * tl[i];
      wr[i] += g0 * tr[i];
    }
  } else if (!onto) {
    const float step = (g1 - g0) / n;
    for (int i = 0; i < n; ++i) {
      const float g = g0 + step * (i + 1);
      wl[i] += g * tl[i];
      wr[i] += g * tr[i];
    }
  }
  // The last eight damped outputs carry into the next block.
  const int tail = n8 - n;  // lanes of the last group beyond the block
  for (int k = 0; k < kLines; ++k) {
    if (tail == 0) {
      store8(dampHist_[k], dv[k]);
    } else {
      alignas(32) float cur[8];
      store8(cur, dv[k]);
      std::memcpy(dampHist_[k], last[k] + (8 - tail), sizeof(float) * tail);
      std::memcpy(dampHist_[k] + tail, cur, sizeof(float) * (8 - tail));
    }
    lines_[k].commit(n);
    lines_[k].advance(n);
  }
  for (int k = 0; k < kDiffusers; ++k) {
    ap_[k].commit(n);
    ap_[k].advance(n);
  }
  pre_.advance(n);
}

// ---------------------------------------------------------------- the source's filter

void Reverb::prepare(double sampleRate) {
  fs_ = sampleRate;
  for (auto& net : net_) net.prepare(sampleRate);
  reset();
}

void Reverb::reset() {
  for (auto& net : net_) net.load(0);
  for (int k = 0; k < 2; ++k) in_[k] = out_[k] = 0, live_[k] = false;
  target_ = 0;
}

double Reverb::decayTime() const {
  double t = 0;
  for (int k = 0; k < 2; ++k)
    if (live_[k] && net_[k].preset() != 0) t = std::max(t, reverbParams(net_[k].preset()).decayTime);
  return t;
}

void Reverb::setPresetNow(int preset) {
  target_ = (preset < 0 || preset > 4) ? 0 : preset;
  for (int k = 0; k < 2; ++k) in_[k] = out_[k] = 0, live_[k] = false;
  if (target_ == 0) return;
  const int k = net_[1].preset() == target_ ? 1 : 0;
  if (net_[k].preset() != target_) net_[k].load(target_);
  in_[k] = out_[k] = 1;
  live_[k] = true;
}

void Reverb::setPreset(int preset) {
  target_ = (preset < 0 || preset > 4) ? 0 : preset;
  claim();
}

// Puts the asked-for preset on a network: the one already running it, else a free one
// on clean lines, fed from silence up. With both busy fading out, the first to fall
// silent takes it.
void Reverb::claim() {
  if (target_ == 0) return;
  for (int k = 0; k < 2; ++k)
    if (live_[k] && net_[k].preset() == target_) return;
  for (int k = 0; k < 2; ++k)
    if (!live_[k]) {
      net_[k].load(target_);
      live_[k] = true;
      in_[k] = 0;
      out_[k] = 1;
      return;
    }
}

// Smooth at both ends: sin^2 from one level to the other.
float Reverb::fadeShape(float v) {
  if (v == 1.0f || v == 0.0f) return v;
  const float s = static_cast<float>(std::sin(0.5 * kPi * v));
  return s * s;
}

VELMORA_DSP_CLONES void Reverb::process(float* l, float* r, int n) {
  if (!live_[0] && !live_[1]) return;
  // The wet signal goes straight onto the dry one: each network reads the mono input
  // taken before either has added anything.
  // Each with room around it for the networks' input filter.
  alignas(32) float xPad[8 + kBlock + 16], xsPad[8 + kBlock + 16];
  float* x = xPad + 8;
  float* xs = xsPad + 8;
  for (int i = 0; i < n; ++i) x[i] = 0.5f * (l[i] + r[i]);
  const float step = static_cast<float>(n) / kFade;
  for (int k = 0; k < 2; ++k) {
    if (!live_[k]) continue;
    const bool wanted = net_[k].preset() == target_;
    // The input rises to full and stays there (a network fading out keeps being fed, so
    // it can come back where it was); the output follows whether it is wanted.
    const float i0 = in_[k], i1 = std::min(1.0f, i0 + step);
    const float o0 = out_[k], o1 = wanted ? std::min(1.0f, o0 + step) : std::max(0.0f, o0 - step);
    float* xin = x;
    if (i0 != 1.0f) {
      const float s = (i1 - i0) / n;
      for (int i = 0; i < n; ++i) xs[i] = x[i] * (i0 + s * (i + 1));
      xin = xs;
    }
    net_[k].process(xin, l, r, n, fadeShape(o0), fadeShape(o1));
    in_[k] = i1;
    out_[k] = o1;
    if (o1 == 0.0f && !wanted) live_[k] = false;
  }
  claim();
}

}  // namespace plat::dsp

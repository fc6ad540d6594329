#include "platform/audio/dsp.h"
#include "platform/audio/simd.h"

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
  const double w = 2 * kPi * std::min(f, fs / 2) / fs, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalise((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

BiquadCoefs designHighPass(double f, double fs, double q) {
  const double w = 2 * kPi * std::max(f, 0.0) / fs, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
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
// Packs the channels of a block into one double vector per sample, and back.
inline void pack(v4d* buf, float* const* ch, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v4sf a = load4(ch[0] + i), b = load4(ch[1] + i), c = load4(ch[2] + i), d = load4(ch[3] + i);
    const v4sf ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const v4sf cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    buf[i] = __builtin_convertvector(__builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), v4d);
    buf[i + 1] = __builtin_convertvector(__builtin_shufflevector(ab0, cd0, 2, 3, 6, 7), v4d);
    buf[i + 2] = __builtin_convertvector(__builtin_shufflevector(ab1, cd1, 0, 1, 4, 5), v4d);
    buf[i + 3] = __builtin_convertvector(__builtin_shufflevector(ab1, cd1, 2, 3, 6, 7), v4d);
  }
  for (; i < n; ++i) buf[i] = v4d{ch[0][i], ch[1][i], ch[2][i], ch[3][i]};
}
inline void unpack(float* const* ch, const v4d* buf, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v4sf r0 = __builtin_convertvector(buf[i], v4sf), r1 = __builtin_convertvector(buf[i + 1], v4sf);
    const v4sf r2 = __builtin_convertvector(buf[i + 2], v4sf), r3 = __builtin_convertvector(buf[i + 3], v4sf);
    const v4sf t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const v4sf t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    store4(ch[0] + i, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    store4(ch[1] + i, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    store4(ch[2] + i, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    store4(ch[3] + i, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
  }
  for (; i < n; ++i)
    for (int c = 0; c < 4; ++c) ch[c][i] = static_cast<float>(buf[i][c]);
}
inline void pack(v2d* buf, float* const* ch, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v4sf a = load4(ch[0] + i), b = load4(ch[1] + i);
    const v4sf lo = __builtin_shufflevector(a, b, 0, 4, 1, 5), hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    buf[i] = __builtin_convertvector(__builtin_shufflevector(lo, lo, 0, 1), v2d);
    buf[i + 1] = __builtin_convertvector(__builtin_shufflevector(lo, lo, 2, 3), v2d);
    buf[i + 2] = __builtin_convertvector(__builtin_shufflevector(hi, hi, 0, 1), v2d);
    buf[i + 3] = __builtin_convertvector(__builtin_shufflevector(hi, hi, 2, 3), v2d);
  }
  for (; i < n; ++i) buf[i] = v2d{ch[0][i], ch[1][i]};
}
inline void unpack(float* const* ch, const v2d* buf, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v2sf r0 = __builtin_convertvector(buf[i], v2sf), r1 = __builtin_convertvector(buf[i + 1], v2sf);
    const v2sf r2 = __builtin_convertvector(buf[i + 2], v2sf), r3 = __builtin_convertvector(buf[i + 3], v2sf);
    const v4sf a = __builtin_shufflevector(r0, r1, 0, 1, 2, 3), b = __builtin_shufflevector(r2, r3, 0, 1, 2, 3);
    store4(ch[0] + i, __builtin_shufflevector(a, b, 0, 2, 4, 6));
    store4(ch[1] + i, __builtin_shufflevector(a, b, 1, 3, 5, 7));
  }
  for (; i < n; ++i) ch[0][i] = static_cast<float>(buf[i][0]), ch[1][i] = static_cast<float>(buf[i][1]);
}

// Direct form I cascades over a block of packed samples (one vector per sample: the left
// and right of one or two groups). h1[k], h2[k] hold the last two samples of signal k
// (0 the input, k the output of stage k), so a stage's input history is the previous
// stage's output history. Stages run two at a time over the block, which keeps their
// coefficients and histories in registers.
template <int S, class V>
__attribute__((always_inline)) inline void df1Pass(V* buf, int n, const V* b0, const V* b1, const V* b2,
                                                   const V* a1, const V* a2, V* h1, V* h2) {
  V c0[S], c1[S], c2[S], d1[S], d2[S], p1[S + 1], p2[S + 1];
  for (int k = 0; k < S; ++k) c0[k] = b0[k], c1[k] = b1[k], c2[k] = b2[k], d1[k] = a1[k], d2[k] = a2[k];
  for (int k = 0; k <= S; ++k) p1[k] = h1[k], p2[k] = h2[k];
  for (int i = 0; i < n; ++i) {
    V x = buf[i];
#pragma GCC unroll 4
    for (int k = 0; k < S; ++k) {
      // What depends on this sample's input and on the last output comes last, so the
      // recursion waits on one multiply-add only.
      V t = c1[k] * p1[k] + c2[k] * p2[k];
      t = t - d2[k] * p2[k + 1];
      t = c0[k] * x + t;
      const V y = t - d1[k] * p1[k + 1];
      p2[k] = p1[k];
      p1[k] = x;
      x = y;
    }
    p2[S] = p1[S];
    p1[S] = x;
    buf[i] = x;
  }
  for (int k = 0; k <= S; ++k) h1[k] = p1[k], h2[k] = p2[k];
}

// The stages of W cascades side by side in vectors, the left and right of cascade g in
// lanes 2g and 2g + 1: their coefficients, and the histories (x1, x2 the cascade's last
// two inputs, y1[k], y2[k] the last two outputs of stage k) in and back out.
template <class V, int W>
__attribute__((always_inline)) inline void loadStages(CascadeInput* const* in, StereoBiquad* const* const* st,
                                                      int count, V* b0, V* b1, V* b2, V* a1, V* a2, V& x1, V& x2,
                                                      V* y1, V* y2) {
  for (int g = 0; g < W; ++g) {
    x1[2 * g] = in[g]->xl1, x1[2 * g + 1] = in[g]->xr1;
    x2[2 * g] = in[g]->xl2, x2[2 * g + 1] = in[g]->xr2;
    for (int k = 0; k < count; ++k) {
      const StereoBiquad& s = *st[g][k];
      b0[k][2 * g] = b0[k][2 * g + 1] = s.c.b0;
      b1[k][2 * g] = b1[k][2 * g + 1] = s.c.b1;
      b2[k][2 * g] = b2[k][2 * g + 1] = s.c.b2;
      a1[k][2 * g] = a1[k][2 * g + 1] = s.c.a1;
      a2[k][2 * g] = a2[k][2 * g + 1] = s.c.a2;
      y1[k][2 * g] = s.yl1, y1[k][2 * g + 1] = s.yr1;
      y2[k][2 * g] = s.yl2, y2[k][2 * g + 1] = s.yr2;
    }
  }
}

template <class V, int W>
__attribute__((always_inline)) inline void storeHistories(CascadeInput* const* in, StereoBiquad* const* const* st,
                                                          int count, const V& x1, const V& x2, const V* y1,
                                                          const V* y2) {
  for (int g = 0; g < W; ++g) {
    in[g]->xl1 = x1[2 * g], in[g]->xr1 = x1[2 * g + 1];
    in[g]->xl2 = x2[2 * g], in[g]->xr2 = x2[2 * g + 1];
    for (int k = 0; k < count; ++k) {
      StereoBiquad& s = *st[g][k];
      s.yl1 = y1[k][2 * g], s.yr1 = y1[k][2 * g + 1];
      s.yl2 = y2[k][2 * g], s.yr2 = y2[k][2 * g + 1];
    }
  }
}

template <class V, int W>
__attribute__((always_inline)) inline void cascadeDf1(int count, CascadeInput* const* in, StereoBiquad* const* const* st,
                                                      float* const* ch, int n) {
  V b0[5], b1[5], b2[5], a1[5], a2[5], h1[6], h2[6];
  loadStages<V, W>(in, st, count, b0, b1, b2, a1, a2, h1[0], h2[0], h1 + 1, h2 + 1);
  alignas(32) V buf[kBlock];
  pack(buf, ch, n);
  for (int k = 0; k < count;) {
    if (count - k >= 2) {
      df1Pass<2>(buf, n, b0 + k, b1 + k, b2 + k, a1 + k, a2 + k, h1 + k, h2 + k);
      k += 2;
    } else {
      df1Pass<1>(buf, n, b0 + k, b1 + k, b2 + k, a1 + k, a2 + k, h1 + k, h2 + k);
      k += 1;
    }
  }
  unpack(ch, buf, n);
  storeHistories<V, W>(in, st, count, h1[0], h2[0], h1 + 1, h2 + 1);
}

template <int N>
__attribute__((always_inline)) inline void cascadeGliding(CascadeInput& in, StereoBiquad* const* st,
                                                          const BiquadCoefs* to, float* l, float* r, int n) {
  v2d b0[N], b1[N], b2[N], a1[N], a2[N], d0[N], d1[N], d2[N], e1[N], e2[N], h1[N + 1], h2[N + 1];
  const double inv = 1.0 / n;
  h1[0] = v2d{in.xl1, in.xr1};
  h2[0] = v2d{in.xl2, in.xr2};
  for (int k = 0; k < N; ++k) {
    const BiquadCoefs& c = st[k]->c;
    const BiquadCoefs& t = to[k];
    b0[k] = v2d{c.b0, c.b0}, b1[k] = v2d{c.b1, c.b1}, b2[k] = v2d{c.b2, c.b2};
    a1[k] = v2d{c.a1, c.a1}, a2[k] = v2d{c.a2, c.a2};
    const double s0 = (t.b0 - c.b0) * inv, s1 = (t.b1 - c.b1) * inv, s2 = (t.b2 - c.b2) * inv;
    const double s3 = (t.a1 - c.a1) * inv, s4 = (t.a2 - c.a2) * inv;
    d0[k] = v2d{s0, s0}, d1[k] = v2d{s1, s1}, d2[k] = v2d{s2, s2}, e1[k] = v2d{s3, s3}, e2[k] = v2d{s4, s4};
    h1[k + 1] = v2d{st[k]->yl1, st[k]->yr1};
    h2[k + 1] = v2d{st[k]->yl2, st[k]->yr2};
  }
  for (int i = 0; i < n; ++i) {
    v2d x = {l[i], r[i]};
    for (int k = 0; k < N; ++k) {
      b0[k] += d0[k], b1[k] += d1[k], b2[k] += d2[k], a1[k] += e1[k], a2[k] += e2[k];
      v2d t = b1[k] * h1[k] + b2[k] * h2[k];
      t = t - a2[k] * h2[k + 1];
      t = b0[k] * x + t;
      const v2d y = t - a1[k] * h1[k + 1];
      h2[k] = h1[k];
      h1[k] = x;
      x = y;
    }
    h2[N] = h1[N];
    h1[N] = x;
    l[i] = static_cast<float>(x[0]);
    r[i] = static_cast<float>(x[1]);
  }
  in.xl1 = h1[0][0], in.xr1 = h1[0][1], in.xl2 = h2[0][0], in.xr2 = h2[0][1];
  for (int k = 0; k < N; ++k) {
    st[k]->c = to[k];  // exactly the target, not the sum of the steps
    st[k]->yl1 = h1[k + 1][0], st[k]->yr1 = h1[k + 1][1];
    st[k]->yl2 = h2[k + 1][0], st[k]->yr2 = h2[k + 1][1];
  }
}
}  // namespace

VELMORA_DSP_CLONES void processCascade(CascadeInput& in, StereoBiquad* const* stages, int count, float* l,
                                       float* r, int n) {
  if (count < 1 || count > 5) return;
  CascadeInput* ins[1] = {&in};
  StereoBiquad* const* st[1] = {stages};
  float* ch[2] = {l, r};
  cascadeDf1<v2d, 1>(count, ins, st, ch, n);
}


namespace {
// The body of a steady cascade with each stage's b0 taken out: the first U stages have
// b2 = b0 (their c2 is 1).
template <int N, int U, class V>
__attribute__((always_inline)) inline void scaledRun(V* buf, int n, const V* c1, const V* c2, const V* a1,
                                                     const V* a2, V* s1, V* s2, V out) {
  for (int i = 0; i < n; ++i) {
    V x = buf[i];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      const V y = x + s1[k];
      s1[k] = (c1[k] * x + s2[k]) - a1[k] * y;
      s2[k] = k < U ? x - a2[k] * y : c2[k] * x - a2[k] * y;
      x = y;
    }
    buf[i] = out * x;
  }
}

// Steady cascades in transposed direct form II, the fastest form while nothing moves:
// its states come from the direct-form-I histories the stages keep (exactly, for fixed
// coefficients), and go back to them at the end of the block.
template <int N, class V, int W>
__attribute__((always_inline)) inline void steadyCascade(CascadeInput* const* in, StereoBiquad* const* const* st,
                                                         float* const* ch, int n) {
  V b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N], y1[N], y2[N];
  V x1, x2;
  loadStages<V, W>(in, st, N, b0, b1, b2, a1, a2, x1, x2, y1, y2);
  {
    V i1 = x1, i2 = x2;  // each stage's input history
    for (int k = 0; k < N; ++k) {
      s1[k] = b1[k] * i1 - a1[k] * y1[k] + b2[k] * i2 - a2[k] * y2[k];
      s2[k] = b2[k] * i1 - a2[k] * y1[k];
      i1 = y1[k], i2 = y2[k];
    }
  }
  alignas(32) V buf[kBlock];
  pack(buf, ch, n);
  // All but the last two samples, then those two keeping the histories. The first part
  // runs with each stage's b0 taken out (one multiply less a stage): stage k then works
  // on its signal divided by g[k], the product of the b0 up to it, and the cascade's
  // output is scaled back once.
  const int plain = n >= 2 ? n - 2 : 0;
  bool scalable = true;
  for (int g = 0; g < W; ++g)
    for (int k = 0; k < N; ++k) scalable = scalable && st[g][k]->c.b0 != 0.0;
  if (scalable && plain > 0) {
    V g[N], c1[N], c2[N];
    V acc = b0[0] - b0[0] + 1.0;
    for (int k = 0; k < N; ++k) {
      acc = acc * b0[k];
      g[k] = acc;
      c1[k] = b1[k] / b0[k];
      c2[k] = b2[k] / b0[k];
      s1[k] = s1[k] / g[k];
      s2[k] = s2[k] / g[k];
    }
    // A high- or low-pass has b2 = b0 exactly: with b0 out, its x term in s2 needs no
    // multiply. The cut-offs come first in a chain.
    int unit = 0;
    for (int k = 0; k < N && k < 2; ++k) {
      bool one = true;
      for (int c = 0; c < 2 * W; ++c) one = one && c2[k][c] == 1.0;
      if (!one) break;
      unit = k + 1;
    }
    switch (unit) {
      case 0: scaledRun<N, 0>(buf, plain, c1, c2, a1, a2, s1, s2, g[N - 1]); break;
      case 1: scaledRun<N, 1>(buf, plain, c1, c2, a1, a2, s1, s2, g[N - 1]); break;
      default: scaledRun<N, 2>(buf, plain, c1, c2, a1, a2, s1, s2, g[N - 1]); break;
    }
    for (int k = 0; k < N; ++k) s1[k] = s1[k] * g[k], s2[k] = s2[k] * g[k];
  } else {
    for (int i = 0; i < plain; ++i) {
      V x = buf[i];
#pragma GCC unroll 8
      for (int k = 0; k < N; ++k) {
        const V y = b0[k] * x + s1[k];
        s1[k] = (b1[k] * x + s2[k]) - a1[k] * y;
        s2[k] = b2[k] * x - a2[k] * y;
        x = y;
      }
      buf[i] = x;
    }
  }
  for (int i = plain; i < n; ++i) {
    V x = buf[i];
    x2 = x1, x1 = x;
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      const V y = b0[k] * x + s1[k];
      s1[k] = (b1[k] * x + s2[k]) - a1[k] * y;
      s2[k] = b2[k] * x - a2[k] * y;
      y2[k] = y1[k], y1[k] = y;
      x = y;
    }
    buf[i] = x;
  }
  unpack(ch, buf, n);
  storeHistories<V, W>(in, st, N, x1, x2, y1, y2);
}

template <class V, int W>
__attribute__((always_inline)) inline void steadyDispatch(int count, CascadeInput* const* in,
                                                          StereoBiquad* const* const* st, float* const* ch, int n) {
  switch (count) {
    case 1: steadyCascade<1, V, W>(in, st, ch, n); break;
    case 2: steadyCascade<2, V, W>(in, st, ch, n); break;
    case 3: steadyCascade<3, V, W>(in, st, ch, n); break;
    case 4: steadyCascade<4, V, W>(in, st, ch, n); break;
    case 5: steadyCascade<5, V, W>(in, st, ch, n); break;
    default: break;
  }
}
}  // namespace

VELMORA_DSP_CLONES void processSteady(CascadeInput& in, StereoBiquad* const* stages, int count, float* l, float* r,
                                      int n) {
  CascadeInput* ins[1] = {&in};
  StereoBiquad* const* st[1] = {stages};
  float* ch[2] = {l, r};
  steadyDispatch<v2d, 1>(count, ins, st, ch, n);
}

VELMORA_DSP_CLONES void processSteadyPair(CascadeInput& ina, StereoBiquad* const* a, CascadeInput& inb,
                                          StereoBiquad* const* b, int count, float* al, float* ar, float* bl,
                                          float* br, int n) {
  CascadeInput* ins[2] = {&ina, &inb};
  StereoBiquad* const* st[2] = {a, b};
  float* ch[4] = {al, ar, bl, br};
  steadyDispatch<v4d, 2>(count, ins, st, ch, n);
}

VELMORA_DSP_CLONES void processCascadeGliding(CascadeInput& in, StereoBiquad* const* stages,
                                              const BiquadCoefs* to, int count, float* l, float* r, int n) {
  if (n <= 0) return;
  switch (count) {
    case 1: cascadeGliding<1>(in, stages, to, l, r, n); break;
    case 2: cascadeGliding<2>(in, stages, to, l, r, n); break;
    case 3: cascadeGliding<3>(in, stages, to, l, r, n); break;
    case 4: cascadeGliding<4>(in, stages, to, l, r, n); break;
    case 5: cascadeGliding<5>(in, stages, to, l, r, n); break;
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

// ---------------------------------------------------------------- one-pole

void OnePole::design(float na, float nb) {
  a = na;
  b = nb;
}

void OnePole::clear() {
  state = 0;
  std::fill(hist, hist + 7, 0.0f);
  std::fill(yHist, yHist + 8, 0.0f);
}

VELMORA_DSP_CLONES void OnePole::process(float* x, float* y, int n) {
  if (a == 0.0f) {
    for (int i = 0; i < n; ++i) y[i] = b * x[i];
    if (n > 0) state = y[n - 1];
    return;
  }
  // y[i] = b x[i] + a y[i-1], eight at a time: y[i] = (w[i] + a^4 w[i-4]) + a^8 y[i-8]
  // with w[i] = b (x[i] + a x[i-1] + a^2 x[i-2] + a^3 x[i-3]).
  int i = 0;
  if (n >= 8) {
    const int n8 = n & ~7;
    std::memcpy(x - 7, hist, sizeof(float) * 7);  // the last seven inputs go in front
    for (int j = n; j < n8 + 4; ++j) x[j] = 0.0f;  // what the last group reads beyond the block
    const float* xe = x - 7;                       // xe[j] = x(j - 7)
    alignas(32) float w[kBlock + 16];
    onePoleTaps(w, xe, a, b, n8 + 4);  // w[j] = w(j - 4)
    std::memcpy(hist, x + n8 - 7, sizeof(float) * 7);  // before y may overwrite x
    v8sf prev = load8(yHist);
    const v8sf q4 = splat8(a * a * a * a), q8 = q4 * q4;
    for (; i < n8; i += 8) {
      prev = (load8(w + i + 4) + q4 * load8(w + i)) + q8 * prev;
      store8(y + i, prev);
    }
    store8(yHist, prev);
  }
  float s = i > 0 ? y[i - 1] : state;
  for (; i < n; ++i) {
    const float xi = x[i];
    y[i] = s = b * xi + a * s;
    // keep the eight-at-a-time history current
    for (int j = 0; j < 6; ++j) hist[j] = hist[j + 1];
    hist[6] = xi;
    for (int j = 0; j < 7; ++j) yHist[j] = yHist[j + 1];
    yHist[7] = s;
  }
  state = s;
}

// ---------------------------------------------------------------- feedback delay

void FeedbackDelay::prepare(double fs) {
  lineL_.assign(kCapacity + 16, 0.0f);
  lineR_.assign(kCapacity + 16, 0.0f);
  L_ = cacheAligned(lineL_);
  R_ = cacheAligned(lineR_);
  wet_.prepare(0.010, fs);
  reset();
}

void FeedbackDelay::reset() {
  valid_ = 0;
  fadePos_ = -1;
  timeFresh_ = true;
  wet_.fresh = true;
  silentFor_ = 0;
}

namespace {
// x + fb e into the line, x + wet e out (the wet ramping from w0 by ws a sample). What is
// read, written and passed through are three places (the line is read a block back).
inline void mixEcho(const float* __restrict e, float* __restrict x, float* __restrict into, int n, float fb,
                    float w0, float ws) {
  if (ws == 0.0f) {
    for (int i = 0; i < n; ++i) {
      into[i] = x[i] + fb * e[i];
      x[i] += w0 * e[i];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      into[i] = x[i] + fb * e[i];
      x[i] += (w0 + ws * (i + 1)) * e[i];
    }
  }
}
}  // namespace

// The cross-fade's weight of the new read position after i of kFade samples.
inline float FeedbackDelay::fadeAt(int i) {
  if (i >= kFade) return 1.0f;
  return static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * i / kFade));
}

// The line at distance d (>= 1, fractional) before position w; silence where the line
// holds nothing written since it was last forgotten.
inline double FeedbackDelay::read(const float* line, int w, double d) const {
  if (d < 1.0) return 0.0;
  constexpr int mask = kCapacity - 1;
  const int di = static_cast<int>(d);
  const double fr = d - di;
  const float s0 = di <= valid_ ? line[(w - di) & mask] : 0.0f;
  if (fr == 0.0) return s0;
  const float s1 = di + 1 <= valid_ ? line[(w - di - 1) & mask] : 0.0f;
  return s0 + (s1 - s0) * fr;
}

namespace {
// n samples of the ring at start (masked): in place, or copied into tmp when they wrap.
inline const float* view(const float* ring, int mask, int start, int n, float* tmp) {
  start &= mask;
  if (start + n <= mask + 1) return ring + start;
  const int first = mask + 1 - start;
  std::memcpy(tmp, ring + start, sizeof(float) * first);
  std::memcpy(tmp + first, ring, sizeof(float) * (n - first));
  return tmp;
}
inline float* target(float* ring, int mask, int start, int n, float* tmp) {
  start &= mask;
  return start + n <= mask + 1 ? ring + start : tmp;
}
inline void flush(float* ring, int mask, int start, int n, const float* p) {
  start &= mask;
  if (p == ring + start) return;
  const int first = std::min(n, mask + 1 - start);
  std::memcpy(ring + start, p, sizeof(float) * first);
  if (first < n) std::memcpy(ring, p + first, sizeof(float) * (n - first));
}
// A copy that goes past the caches.
inline void streamCopy(float* dst, const float* src, int n) {
#if defined(__SSE__) || defined(__x86_64__)
  int i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15u) != 0; ++i) dst[i] = src[i];
  for (; i + 4 <= n; i += 4) _mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
  for (; i < n; ++i) dst[i] = src[i];
#else
  std::memcpy(dst, src, sizeof(float) * n);
#endif
}
// n samples recorded at start: the line is read again, if ever, a delay time later, and
// where they go was last touched seconds ago, so fetching it into the caches first (what
// a plain store does) only costs a trip to memory.
inline void record(float* ring, int mask, int start, int n, const float* p) {
  start &= mask;
  const int first = std::min(n, mask + 1 - start);
  streamCopy(ring + start, p, first);
  if (first < n) streamCopy(ring, p + first, n - first);
}
}  // namespace

VELMORA_DSP_CLONES void FeedbackDelay::process(float* l, float* r, int n, double timeSamples, double wet,
                                              bool watch) {
  constexpr int mask = kCapacity - 1;
  const double d = timeSamples < 1.0 ? 0.0 : std::min(timeSamples, double(kCapacity - 2 * kBlock));
  pending_ = d;
  if (timeFresh_) {
    head_ = d;
    timeFresh_ = false;
  }
  wet_.setTarget(std::clamp(wet, 0.0, 1.0));
  const double w0 = wet_.value;
  wet_.step(1e-7);
  const double w1 = wet_.value;
  float* L = L_;
  float* R = R_;
  int w = write_;

  if (w0 == 0.0 && w1 == 0.0) {
    // Nothing is heard: record the input only (the echoes drain away), and take a new
    // time at once.
    head_ = pending_;
    fadePos_ = -1;
    record(L, mask, w, n, l);
    record(R, mask, w, n, r);
    write_ = (w + n) & mask;
    valid_ = std::min(valid_ + n, kCapacity);
    silentFor_ = watch ? silentFor_ + n : 0;
    return;
  }
  if (fadePos_ < 0 && pending_ != head_) {
    next_ = pending_;
    fadePos_ = 0;
  }
  const float fb = static_cast<float>(kFeedback);
  const double wStep = (w1 - w0) / n;
  const bool fading = fadePos_ >= 0;
  const bool headFar = head_ == 0.0 || (head_ >= kBlock + 1 && std::ceil(head_) + 1 <= valid_);
  const bool nextFar = !fading || next_ == 0.0 || (next_ >= kBlock + 1 && std::ceil(next_) + 1 <= valid_);
  float peak = 0.0f;
  // The next block's writes land where the line was last touched seconds ago, and its
  // reads a delay time back: ask for both now, so neither waits on memory then.
  {
    const int back = static_cast<int>(fading ? next_ : head_) + 1;
    for (int i = 0; i < n + 16; i += 16) {
      __builtin_prefetch(L + ((w + n + i) & mask), 1, 3);
      __builtin_prefetch(R + ((w + n + i) & mask), 1, 3);
      __builtin_prefetch(L + ((w + n + i - back) & mask), 0, 3);
      __builtin_prefetch(R + ((w + n + i - back) & mask), 0, 3);
    }
  }
  if (headFar && nextFar) {
    // What the block reads never overlaps what it writes: plain vector loops. A steady
    // whole-sample delay is a copy, a fractional one a two-tap interpolation.
    alignas(32) float t[4][kBlock + 1], ol[kBlock], orr[kBlock];
    const float* va[2] = {nullptr, nullptr};
    const float* vb[2] = {nullptr, nullptr};
    float ka0 = 0, ka1 = 0, kb0 = 0, kb1 = 0;
    // v[i + 1] is at distance di from sample i.
    for (int h = 0; h < (fading ? 2 : 1); ++h) {
      const double d = h == 0 ? head_ : next_;
      if (d == 0.0) continue;
      const int di = static_cast<int>(d);
      const float fr = static_cast<float>(d - di);
      const float** v = h == 0 ? va : vb;
      v[0] = view(L, mask, w - di - 1, n + 1, t[2 * h]);
      v[1] = view(R, mask, w - di - 1, n + 1, t[2 * h + 1]);
      (h == 0 ? ka0 : kb0) = 1.0f - fr;
      (h == 0 ? ka1 : kb1) = fr;
    }
    alignas(32) float e[2][kBlock], fadeShape[kBlock];
    if (fading)
      for (int i = 0; i < n; ++i) fadeShape[i] = fadeAt(fadePos_ + i + 1);
    const float* echo[2] = {e[0], e[1]};
    for (int c = 0; c < 2; ++c) {
      float* ec = e[c];
      if (va[c] && ka1 == 0.0f && !fading) {
        echo[c] = va[c] + 1;  // a whole-sample delay reads the line as it is
        continue;
      }
      if (va[c]) {
        const float* v = va[c];
        if (ka1 == 0.0f) std::memcpy(ec, v + 1, sizeof(float) * n);
        else
          for (int i = 0; i < n; ++i) ec[i] = ka0 * v[i + 1] + ka1 * v[i];
      } else {
        std::fill(ec, ec + n, 0.0f);
      }
      if (fading) {
        // Raised-cosine cross-fade from the old head to the new one.
        const float* v = vb[c];
        for (int i = 0; i < n; ++i) {
          const float eb = v ? kb0 * v[i + 1] + kb1 * v[i] : 0.0f;
          ec[i] += fadeShape[i] * (eb - ec[i]);
        }
      }
    }
    float* nl = target(L, mask, w, n, ol);
    float* nr = target(R, mask, w, n, orr);
    const float* el = echo[0];
    const float* er = echo[1];
    mixEcho(el, l, nl, n, fb, static_cast<float>(w0), static_cast<float>(wStep));
    mixEcho(er, r, nr, n, fb, static_cast<float>(w0), static_cast<float>(wStep));
    flush(L, mask, w, n, nl);
    flush(R, mask, w, n, nr);
    if (watch) {
      const float wt = static_cast<float>(std::max(w0, w1));
      for (int i = 0; i < n; ++i) peak = std::max(peak, wt * std::max(std::fabs(el[i]), std::fabs(er[i])));
    }
    valid_ = std::min(valid_ + n, kCapacity);
  } else {
    // Short delays read what this block writes, and a line still filling reads silence
    // beyond what it holds: sample by sample.
    for (int i = 0; i < n; ++i) {
      double el = read(L, w, head_), er = read(R, w, head_);
      if (fading) {
        const double k = fadeAt(fadePos_ + i + 1);
        el += k * (read(L, w, next_) - el);
        er += k * (read(R, w, next_) - er);
      }
      const float x = l[i], y = r[i];
      L[w] = x + fb * static_cast<float>(el);
      R[w] = y + fb * static_cast<float>(er);
      const double wt = w0 + wStep * (i + 1);
      const float ql = static_cast<float>(wt * el), qr = static_cast<float>(wt * er);
      peak = std::max(peak, std::max(std::fabs(ql), std::fabs(qr)));
      l[i] = x + ql;
      r[i] = y + qr;
      w = (w + 1) & mask;
      valid_ = std::min(valid_ + 1, kCapacity);
    }
  }
  write_ = (write_ + n) & mask;
  if (fading) {
    fadePos_ += n;
    if (fadePos_ >= kFade) {
      head_ = next_;
      fadePos_ = -1;
    }
  }
  silentFor_ = watch && peak < 1e-8f ? silentFor_ + n : 0;
}

// ---------------------------------------------------------------- safety limiter

void SafetyLimiter::prepare(double fs) {
  release_ = static_cast<float>(std::pow(10.0, kReleaseDbPerSecond / 20.0 / fs));
  holdSamples_ = static_cast<int>(0.005 * fs);
  reset();
}

VELMORA_DSP_CLONES void SafetyLimiter::process(float* x, int n) {
  // The largest magnitude as a bit pattern: for floats without their sign the patterns
  // order as the values do, infinities and NaN above every finite one, and an integer
  // maximum vectorises where a float one (NaN-aware) does not.
  std::uint32_t top = 0;
  for (int i = 0; i < 2 * n; ++i) {
    std::uint32_t b;
    std::memcpy(&b, x + i, 4);
    b &= 0x7fffffffu;
    top = b > top ? b : top;
  }
  if (top >= 0x7f800000u) {  // a NaN or an infinity
    std::fill(x, x + 2 * n, 0.0f);
    reset();
    return;
  }
  float peak;
  std::memcpy(&peak, &top, 4);
  if (gain_ == 1.0f && peak <= kCeiling) return;
  float g = gain_;
  int hold = hold_;
  for (int i = 0; i < n; ++i) {
    const float p = std::max(std::fabs(x[2 * i]), std::fabs(x[2 * i + 1]));
    if (p * g > kCeiling) {
      g = kCeiling / p;
      hold = holdSamples_;
    } else if (hold > 0) {
      --hold;
    } else if (g < 1.0f) {
      g = std::min(1.0f, g * release_);  // back up at a steady rate, and exactly to 1
      if (p * g > kCeiling) g = kCeiling / p;
    }
    x[2 * i] *= g;
    x[2 * i + 1] *= g;
  }
  gain_ = g;
  hold_ = hold;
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

}  // namespace plat::dsp

#pragma once
// Vector types and unaligned loads and stores for the DSP's hot loops. They are inlined
// into functions built for each instruction set; the ABI note about passing AVX vectors
// does not apply to them.
#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace plat::dsp {

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef float v2sf __attribute__((vector_size(8)));
typedef float v4sf __attribute__((vector_size(16)));
typedef float v8sf __attribute__((vector_size(32)));

__attribute__((always_inline)) inline v4sf load4(const float* p) {
  v4sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
__attribute__((always_inline)) inline void store4(float* p, v4sf v) { std::memcpy(p, &v, sizeof v); }

__attribute__((always_inline)) inline v8sf load8(const float* p) {
  v8sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
__attribute__((always_inline)) inline void store8(float* p, v8sf v) { std::memcpy(p, &v, sizeof v); }
__attribute__((always_inline)) inline v8sf splat8(float x) { return v8sf{} + x; }

// Four frames of a left and a right channel as interleaved pairs: lo holds frames 0 and
// 1 (l0 r0 l1 r1), hi frames 2 and 3.
__attribute__((always_inline)) inline void interleave4(const float* l, const float* r, v4sf& lo, v4sf& hi) {
  const v4sf a = load4(l), b = load4(r);
  lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
}

// The first half of a one-pole y[i] = b x[i] + a y[i-1] run eight samples at a time:
// w[j] = b x[j+3] + a b x[j+2] + a^2 b x[j+1] + a^3 b x[j], for j from 0 up to end (a
// multiple of eight). The run is then y[i] = (w[i+4] + a^4 w[i]) + a^8 y[i-8].
__attribute__((always_inline)) inline void onePoleTaps(float* w, const float* x, float a, float b, int end) {
  const v8sf c0 = splat8(b), c1 = splat8(a * b), c2 = splat8(a * a * b), c3 = splat8(a * a * a * b);
  for (int j = 0; j < end; j += 8)
    store8(w + j, (c0 * load8(x + j + 3) + c1 * load8(x + j + 2)) + (c2 * load8(x + j + 1) + c3 * load8(x + j)));
}

}  // namespace plat::dsp

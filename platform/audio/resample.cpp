/*
 * Converts interleaved float audio from one sample rate to another by windowed-sinc interpolation.
 * For each output frame, resample finds its position in the input and sums the input frames around
 * it, weighted by a kernel that kernelTable builds once from besselI0 and shares between calls.
 * Both rates must be positive, and zero input frames give an empty result.
 */
#include "platform/audio/audio_resample.h"

#include <algorithm>
#include <cmath>

namespace plat::audio_detail {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kZeroCrossings = 32;  // kernel half-width, in zero crossings
constexpr int kTableSteps = 512;    // table entries per zero crossing
constexpr double kBeta = 9.0;       // Kaiser window: about -90 dB side lobes

double besselI0(double x) {
  // Power series for I0: each term is the one before times (x / 2k)^2, until a term no longer
  // matters to the sum.
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

const std::vector<double>& kernelTable() {
  static const std::vector<double> table = [] {
    // Indices 0 to 16384 are filled, so a lookup at 16383, the highest index resample accepts, can
    // still read its right-hand neighbour.
    std::vector<double> t(kZeroCrossings * kTableSteps + 2, 0.0);
    const double norm = besselI0(kBeta);
    for (int i = 0; i <= kZeroCrossings * kTableSteps; ++i) {
      const double x = static_cast<double>(i) / kTableSteps;
      const double u = x / kZeroCrossings;
      const double sinc = i == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      t[i] = sinc * besselI0(kBeta * std::sqrt(std::max(0.0, 1 - u * u))) / norm;
    }
    return t;
  }();
  return table;
}
}  // namespace

std::vector<float> resample(const float* in, std::int64_t frames, int channels, int inRate,
                            int outRate, std::int64_t& outFrames) {
  outFrames = static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * outRate / inRate));
  std::vector<float> out(static_cast<std::size_t>(outFrames) * channels, 0.0f);
  if (frames == 0) return out;
  const auto& table = kernelTable();
  const double step = static_cast<double>(inRate) / outRate;
  // Cut a little below the lower Nyquist so the transition band stays clear of it.
  const double cutoff = std::min(1.0, static_cast<double>(outRate) / inRate) * 0.96;
  // The kernel widens as the cutoff falls: halving the rate gives cutoff 0.48 and width ceil(32 /
  // 0.48) = 67 input frames a side.
  const int width = static_cast<int>(std::ceil(kZeroCrossings / cutoff));
  std::vector<double> w(2 * width + 1);
  std::vector<double> acc(channels);
  for (std::int64_t n = 0; n < outFrames; ++n) {
    const double centre = n * step;
    const std::int64_t i0 = static_cast<std::int64_t>(std::floor(centre));
    // Clamping to the clip makes frames beyond either end count as silence.
    const std::int64_t first = std::max<std::int64_t>(0, i0 - width + 1);
    const std::int64_t last = std::min<std::int64_t>(frames - 1, i0 + width);
    std::fill(acc.begin(), acc.end(), 0.0);
    for (std::int64_t k = first; k <= last; ++k) {
      const double x = std::fabs(centre - static_cast<double>(k)) * cutoff * kTableSteps;
      const int xi = static_cast<int>(x);
      if (xi >= kZeroCrossings * kTableSteps) continue;
      const double fr = x - xi;
      // Interpolates linearly between table entries; the factor cutoff makes up for the wider
      // kernel, so the level holds.
      const double h = cutoff * (table[xi] + (table[xi + 1] - table[xi]) * fr);
      const float* src = in + k * channels;
      for (int c = 0; c < channels; ++c) acc[c] += h * src[c];
    }
    float* dst = out.data() + n * channels;
    for (int c = 0; c < channels; ++c) dst[c] = static_cast<float>(acc[c]);
  }
  return out;
}

}  // namespace plat::audio_detail

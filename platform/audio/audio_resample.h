#pragma once
// Band-limited resampling (Kaiser-windowed sinc) of interleaved float audio.
#include <cstdint>
#include <vector>

namespace plat::audio_detail {

// Converts frames of interleaved audio from inRate to outRate. outFrames receives
// round(frames * outRate / inRate): the duration is kept.
std::vector<float> resample(const float* in, std::int64_t frames, int channels, int inRate,
                            int outRate, std::int64_t& outFrames);

}  // namespace plat::audio_detail

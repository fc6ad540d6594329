// mixdown: sums the stems of one rendered song into a full-mix loop.
//
//   mixdown --out FILE.flac --peak DBFS STEM...
//
// A STEM that is a folder stands for every ".flac" file in it (a rendered song's folder).
// The stems are loops of one song (same rate, channel count and length), so their sum is a
// loop too: the mix keeps the song's balance as rendered, is brought to the given peak and
// stored as 16-bit FLAC (dithered, written to a temporary name, checked as decoded, then
// renamed, so a failed run never leaves a half-written mix).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Audio {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
};

Audio read(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("cannot read " + file.string() + ": " + sf_strerror(nullptr));
  Audio a;
  a.rate = info.samplerate;
  a.channels = info.channels;
  if (info.frames <= 0 || info.channels < 1 || info.channels > 2 || info.frames > (std::int64_t{1} << 28)) {
    sf_close(f);
    throw std::runtime_error(file.string() + ": not a stem (channels or length out of range)");
  }
  a.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, a.samples.data(), info.frames);
  sf_close(f);
  if (got != info.frames) throw std::runtime_error(file.string() + ": short read");
  return a;
}

// Repeatable noise for the dither, so two builds store the same bytes.
struct Noise {
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

void write(const fs::path& out, const std::vector<double>& stereo, int rate, double gain) {
  const fs::path tmp = out.string() + ".tmp.flac";
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + tmp.string() + ": " + sf_strerror(nullptr));
  Noise noise;
  std::vector<short> pcm(stereo.size());
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    // The same dither on both sides keeps a centred part centred.
    const double d = noise.next() - noise.next();
    for (std::size_t c = 0; c < 2; ++c) {
      const double v = stereo[i + c] * gain * 32768.0 + d;
      pcm[i + c] = static_cast<short>(std::clamp(std::lround(v), -32768l, 32767l));
    }
  }
  const sf_count_t frames = static_cast<sf_count_t>(stereo.size() / 2);
  const bool ok = sf_writef_short(f, pcm.data(), frames) == frames;
  if (sf_close(f) != 0 || !ok) {
    fs::remove(tmp);
    throw std::runtime_error("cannot write " + tmp.string());
  }
  const Audio back = read(tmp);
  if (back.channels != 2 || back.rate != rate || back.samples.size() != stereo.size()) {
    fs::remove(tmp);
    throw std::runtime_error(tmp.string() + " does not read back as written");
  }
  fs::rename(tmp, out);
}

int usage() {
  std::fprintf(stderr, "usage: mixdown --out FILE.flac --peak DBFS STEM...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out;
  double peakDb = 1.0;
  std::vector<fs::path> stems;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--peak" && i + 1 < argc) {
      char* end = nullptr;
      peakDb = std::strtod(argv[++i], &end);
      if (!end || *end || !std::isfinite(peakDb)) return usage();
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else if (fs::is_directory(a)) {
      std::vector<fs::path> inFolder;
      for (const auto& e : fs::directory_iterator(a)) {
        if (e.is_regular_file() && e.path().extension() == ".flac") inFolder.push_back(e.path());
      }
      if (inFolder.empty()) {
        std::fprintf(stderr, "mixdown: no stems in %s\n", a.c_str());
        return 1;
      }
      std::sort(inFolder.begin(), inFolder.end());
      stems.insert(stems.end(), inFolder.begin(), inFolder.end());
    } else {
      stems.emplace_back(a);
    }
  }
  if (out.empty() || stems.empty() || peakDb > 0.0 || peakDb < -40.0) return usage();

  try {
    int rate = 0;
    std::size_t frames = 0;
    std::vector<double> sum;
    for (const fs::path& p : stems) {
      const Audio a = read(p);
      const std::size_t n = a.samples.size() / static_cast<std::size_t>(a.channels);
      if (sum.empty()) {
        rate = a.rate;
        frames = n;
        sum.assign(frames * 2, 0.0);
      } else if (a.rate != rate || n != frames) {
        throw std::runtime_error(p.string() + " is not a stem of the same song (rate or length differs)");
      }
      for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
          sum[i * 2 + c] += a.samples[i * static_cast<std::size_t>(a.channels) +
                                      std::min<std::size_t>(c, static_cast<std::size_t>(a.channels) - 1)];
        }
      }
    }
    double peak = 0.0;
    for (double v : sum) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0) throw std::runtime_error("the stems are silent");
    const double gain = std::pow(10.0, peakDb / 20.0) / peak;
    write(out, sum, rate, gain);
    std::printf("mixdown: %s  %zu stems  %.1f s  gain %.1f dB\n", out.filename().c_str(), stems.size(),
                static_cast<double>(frames) / rate, 20.0 * std::log10(gain));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mixdown: %s\n", e.what());
    return 1;
  }
  return 0;
}

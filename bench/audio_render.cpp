// Offline render of the full console (10 sources, every effect on) and the memory of a
// loaded round (5 stems of 30 s stereo).
#include "console/mixer_scheme.h"
#include "platform/audio.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr int kFs = kAudioSampleRate;

// A stereo 30 s "stem": a few partials with a slow tremolo and a little noise.
std::vector<float> stemSamples(int index, int seconds) {
  const int frames = seconds * kFs;
  std::vector<float> d(2 * static_cast<std::size_t>(frames));
  std::uint32_t seed = 12345u + index;
  const double base = 110.0 * (index + 1);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kFs;
    seed = seed * 1664525u + 1013904223u;
    const double noise = ((seed >> 8) / double(1 << 24) - 0.5) * 0.05;
    const double s = 0.3 * std::sin(2 * M_PI * base * t) + 0.1 * std::sin(2 * M_PI * base * 2.01 * t);
    const double trem = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
    d[2 * i] = static_cast<float>(s * trem + noise);
    d[2 * i + 1] = static_cast<float>(s * (1.4 - trem) - noise);
  }
  return d;
}

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kB on Linux
}

void BM_LoadedRoundMemory(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "velmora_bench_stems";
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    const std::string p = (dir / ("stem" + std::to_string(i) + ".ogg")).string();
    SF_INFO info{};
    info.samplerate = kFs;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (!fs::exists(p)) {
      SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
      if (!f) {
        state.SkipWithError("cannot write the stems");
        return;
      }
      const auto d = stemSamples(i, 30);
      sf_writef_float(f, d.data(), static_cast<sf_count_t>(d.size() / 2));
      sf_close(f);
    }
    paths.push_back(p);
  }
  const double rssBefore = peakRssMb();
  double clipBytes = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<AudioClip>> round;
    for (const auto& p : paths) round.push_back(AudioClip::load(p));
    clipBytes = 0;
    for (const auto& c : round) clipBytes += c ? static_cast<double>(c->memoryBytes()) : 0;
    benchmark::DoNotOptimize(round.data());
  }
  state.counters["clips_MB"] = clipBytes / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = peakRssMb();
  state.counters["peak_rss_growth_MB"] = peakRssMb() - rssBefore;
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadedRoundMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The five stems of a round, 30 s each.
std::vector<std::shared_ptr<AudioClip>> stemClips() {
  std::vector<std::shared_ptr<AudioClip>> clips;
  for (int i = 0; i < 5; ++i)
    clips.push_back(AudioClip::fromSamples("stem" + std::to_string(i), 2, kFs, stemSamples(i, 30)));
  return clips;
}

// The ten sources of a round: each stem looping into its user strip and into its reference
// strip. dress, when given, sets a source up further (with its stem's index).
std::vector<std::unique_ptr<AudioSource>> roundSources(AudioEngine& engine, AudioMixer& mixer,
                                                       const std::vector<std::shared_ptr<AudioClip>>& clips,
                                                       const std::function<void(AudioSource&, int)>& dress = {}) {
  auto users = mixer.findMatchingGroups("User");
  auto refs = mixer.findMatchingGroups("Reference");
  std::vector<std::unique_ptr<AudioSource>> sources;
  for (int i = 0; i < 5; ++i)
    for (int mix = 0; mix < 2; ++mix) {
      auto s = std::make_unique<AudioSource>(engine);
      s->setClip(clips[i]);
      s->setLoop(true);
      s->setOutput(mix == 0 ? users[i] : refs[i]);
      if (dress) dress(*s, i);
      sources.push_back(std::move(s));
    }
  return sources;
}

// Starts the sources, lets the engine settle, then times renders of 1024 frames.
void timeRenders(benchmark::State& state, AudioEngine& engine, std::vector<std::unique_ptr<AudioSource>>& sources) {
  for (auto& s : sources) s->play();
  const int frames = 1024;
  std::vector<float> out(2 * frames);
  for (int i = 0; i < 48; ++i) engine.render(out.data(), frames);  // settle
  for (auto _ : state) {
    engine.render(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Seconds of audio per second of wall time: times real time on this core.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kFs, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FullConsole(benchmark::State& state) {
  AudioEngine engine;
  AudioMixer mixer(engine, MixerScheme::Layout());
  const auto clips = stemClips();
  auto sources = roundSources(engine, mixer, clips, [](AudioSource& s, int i) {
    s.setPanStereo(-0.8f + 0.4f * i);
    s.setReverbPreset(ReverbPreset::Hangar);
  });
  for (int i = 0; i < 5; ++i)
    for (const char* word : {"User", "Reference"}) {
      const std::string n = " " + std::to_string(i + 1);
      const std::string w = word;
      mixer.setFloat(w + "Vol" + n, -6.0f);
      mixer.setFloat(w + "HP" + n, 120.0f);
      mixer.setFloat(w + "LP" + n, 8000.0f);
      mixer.setFloat(w + "LowGain" + n, 1.5f);
      mixer.setFloat(w + "MidGain" + n, 0.7f);
      mixer.setFloat(w + "HighGain" + n, 1.3f);
      mixer.setFloat(w + "Delay" + n, 250.0f);
      mixer.setFloat(w + "DelayWet" + n, 0.5f);
    }
  timeRenders(state, engine, sources);
}
BENCHMARK(BM_FullConsole)->Unit(benchmark::kMicrosecond);

// The same ten sources with every control at its neutral value and no reverb: what a
// round costs before the player touches anything.
void BM_NeutralConsole(benchmark::State& state) {
  AudioEngine engine;
  AudioMixer mixer(engine, MixerScheme::Layout());
  const auto clips = stemClips();
  auto sources = roundSources(engine, mixer, clips);
  timeRenders(state, engine, sources);
}
BENCHMARK(BM_NeutralConsole)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

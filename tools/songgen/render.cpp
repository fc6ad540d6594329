#include "tools/songgen/render.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sndfile.h>

#include "tools/songgen/midi.h"

extern char** environ;

namespace songgen {
namespace fs = std::filesystem;
namespace {

// Loudness every stem is brought to before the song's level is set, and the
// ceiling no single stem may pass, so a stem at full fader is clearly audible.
constexpr double kRmsTargetDb = -20.0;
constexpr double kPeakCeilingDb = -1.5;
// The tracks a round plays, summed at unity, stay under this peak (with room
// for the dither of the stored stems) ...
constexpr double kSumCeilingDb = -1.3;
// ... and no stored stem passes this one.
constexpr double kPeakLimitDb = -1.0;
constexpr int kRepeats = 2;
constexpr std::int64_t kSeamFrames = 1024;  // about 21 ms
// A render whose sides agree at least this well stays stereo; anything less is
// made mono, as a phone speaker would play it anyway.
constexpr double kKeepStereoCorrelation = 0.8;
// Game sounds sit a little lower than the songs, peaking here.
constexpr double kSoundPeakDb = -4.0;

double toDb(double lin) { return lin > 0.0 ? 20.0 * std::log10(lin) : -300.0; }
double fromDb(double db) { return std::pow(10.0, db / 20.0); }

[[noreturn]] void fail(const Song& song, const Track& track, const std::string& what) {
  throw std::runtime_error(song.folder + "/" + track.fileName + ": " + what);
}

std::string readSmall(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (text.size() > 2000) text = text.substr(text.size() - 2000);
  return text;
}

// Runs the synthesiser with an argument vector (no shell), its output going to
// `logFile`. Returns the exit status, or throws if it could not start.
int runSynth(const std::vector<std::string>& args, const fs::path& logFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

struct Audio {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
};

bool readAudio(const fs::path& p, Audio& out, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) {
    error = sf_strerror(nullptr);
    return false;
  }
  out.channels = info.channels;
  out.rate = info.samplerate;
  out.samples.assign(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels), 0.0f);
  sf_count_t got = sf_readf_float(f, out.samples.data(), info.frames);
  sf_close(f);
  out.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
  return true;
}

void measure(const std::vector<float>& s, double& peak, double& rms) {
  peak = 0.0;
  double sum = 0.0;
  for (float v : s) {
    double a = std::fabs(static_cast<double>(v));
    peak = std::max(peak, a);
    sum += a * a;
  }
  rms = s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

double correlation(const std::vector<float>& stereo) {
  double ll = 0.0, rr = 0.0, lr = 0.0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    const double l = stereo[i], r = stereo[i + 1];
    ll += l * l;
    rr += r * r;
    lr += l * r;
  }
  return ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : 1.0;
}

// A small, repeatable generator for the dither, so two builds store the same bytes.
struct Noise {
  std::uint64_t state;
  double next() {  // uniform in [0, 1)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

std::uint64_t seedOf(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

std::int64_t loopFrames(const Song& song) {
  return std::llround(static_cast<double>(song.bars) * 4.0 * 60.0 * kSampleRate / song.tempo);
}

std::vector<std::size_t> roundOrder(const Song& song) {
  std::vector<std::size_t> order(song.tracks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return song.tracks[a].priority < song.tracks[b].priority;
  });
  return order;
}

namespace {

// Renders `repeats` loops of a track and `tailTicks` after them with the
// synthesiser; the raw render, checked for rate and channels.
Audio synthesise(const Song& song, const Track& track, const RenderSettings& settings, int repeats,
                 std::int64_t tailTicks) {
  const fs::path dir = settings.work / (song.sound ? "sound_" + song.folder : song.folder);
  fs::create_directories(dir);
  const fs::path midi = fs::absolute(dir / (track.fileName + ".mid"));
  const fs::path wav = fs::absolute(dir / (track.fileName + ".wav"));
  const fs::path log = dir / (track.fileName + ".log");

  {
    auto bytes = buildMidi(song, track, repeats, tailTicks);
    std::ofstream out(midi, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(song, track, "cannot write " + midi.string());
  }
  fs::remove(wav);

  // Absolute paths cannot be mistaken for options by the synthesiser. The
  // chorus stays off: its two sides are far apart in phase and would make
  // the stem vanish in mono.
  const std::vector<std::string> args = {
      fs::absolute(settings.fluidsynth).string(), "-n", "-i", "-q", "-R", "1", "-C", "0",
      "-g", "0.5", "-r", std::to_string(kSampleRate), "-T", "wav", "-O", "float",
      "-F", wav.string(), fs::absolute(settings.soundfont).string(), midi.string()};
  int status = runSynth(args, log);
  const std::string synthLog = readSmall(log);
  if (status != 0 || !fs::exists(wav)) {
    fail(song, track, "fluidsynth failed (status " + std::to_string(status) + "): " + synthLog);
  }
  // A program missing from the soundfont is replaced silently by another
  // instrument; that is an authoring mistake, not a usable stem.
  if (synthLog.find("not found") != std::string::npos) fail(song, track, synthLog);

  Audio raw;
  std::string error;
  if (!readAudio(wav, raw, error)) fail(song, track, "cannot read render " + wav.string() + ": " + error);
  fs::remove(wav);
  if (raw.rate != kSampleRate) fail(song, track, "render has rate " + std::to_string(raw.rate));
  if (raw.channels != 1 && raw.channels != 2) fail(song, track, "render has " + std::to_string(raw.channels) + " channels");
  return raw;
}

// Several of the soundfont's instruments barely agree left and right (its
// stereo pianos and strings, detuned layers): such a sound disappears on a
// phone speaker and gives the player no image to pan. Those are made mono,
// summing the sides with the sign that adds them up. Returns the render's
// correlation; sets folded.
double foldIfWide(std::vector<float>& stereo, bool& folded) {
  const double corr = correlation(stereo);
  folded = corr < kKeepStereoCorrelation;
  if (folded) {
    const float sign = corr < 0.0 ? -1.0f : 1.0f;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
      const float m = 0.5f * (stereo[i] + sign * stereo[i + 1]);
      stereo[i] = m;
      stereo[i + 1] = m;
    }
  }
  return corr;
}

}  // namespace

Loop renderLoop(const Song& song, const Track& track, const RenderSettings& settings) {
  // Two loops in a row: the second one starts with the first one's tails
  // and reverb already ringing, which is exactly what a repeating loop
  // hears, so cutting it out gives a seamless loop.
  const std::int64_t tail = static_cast<std::int64_t>(kTicksPerQuarter) * song.tempo / 60;  // about 1 s
  const Audio raw = synthesise(song, track, settings, kRepeats, tail);

  const std::int64_t frames = loopFrames(song);
  Loop loop;
  loop.stereo.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
  std::vector<float>& stereo = loop.stereo;
  const std::int64_t have = static_cast<std::int64_t>(raw.samples.size()) / raw.channels;
  if (have < frames * kRepeats) {
    fail(song, track, "render has " + std::to_string(have) + " frames, fewer than two loops");
  }
  auto sample = [&](std::int64_t frame, int c) {
    return raw.samples[static_cast<std::size_t>(frame * raw.channels + std::min(c, raw.channels - 1))];
  };
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) stereo[static_cast<std::size_t>(i * 2 + c)] = sample(frames + i, c);
  }

  // At the seam the second loop's end meets its own start, whose held notes
  // and tails came from the first loop and are out of phase with it. Fading
  // the end over into the first loop's end, which leads into that start
  // without a break, removes the click.
  const std::int64_t fade = std::min<std::int64_t>(kSeamFrames, frames);
  for (std::int64_t k = 0; k < fade; ++k) {
    const std::int64_t i = frames - fade + k;  // frame i of the first loop is the same moment
    const float w = static_cast<float>(k + 1) / static_cast<float>(fade);
    for (int c = 0; c < 2; ++c) {
      float& out = stereo[static_cast<std::size_t>(i * 2 + c)];
      out = (1.0f - w) * out + w * sample(i, c);
    }
  }

  loop.correlation = foldIfWide(stereo, loop.folded);

  double peak = 0.0, rms = 0.0;
  measure(stereo, peak, rms);
  if (rms < fromDb(-80.0)) fail(song, track, "rendered stem is silent");
  const float gain = static_cast<float>(std::min(fromDb(kRmsTargetDb) / rms, fromDb(kPeakCeilingDb) / peak));
  for (float& v : stereo) v *= gain;
  return loop;
}

void saveLoop(const fs::path& file, const Loop& loop) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(loop.stereo.size() / 2);
  const bool ok = sf_writef_float(f, loop.stereo.data(), frames) == frames;
  if (sf_close(f) != 0 || !ok) throw std::runtime_error("cannot write " + file.string());
}

Loop loadLoop(const fs::path& file) {
  Audio a;
  std::string error;
  if (!readAudio(file, a, error)) throw std::runtime_error("cannot read " + file.string() + ": " + error);
  if (a.channels != 2 || a.rate != kSampleRate) throw std::runtime_error(file.string() + " is not a stereo loop");
  Loop loop;
  loop.stereo = std::move(a.samples);
  return loop;
}

double songGain(const Song& song, const std::vector<const Loop*>& loops) {
  const auto order = roundOrder(song);
  const std::size_t n = std::min(order.size(), kRoundTracks);
  std::size_t len = 0;
  for (std::size_t k = 0; k < n; ++k) len = std::max(len, loops[order[k]]->stereo.size());
  // A round may use fewer faders than five, so every prefix of the order counts.
  std::vector<double> sum(len, 0.0);
  double peak = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<float>& s = loops[order[k]]->stereo;
    for (std::size_t i = 0; i < s.size(); ++i) {
      sum[i] += s[i];
      peak = std::max(peak, std::fabs(sum[i]));
    }
  }
  return peak > fromDb(kSumCeilingDb) ? fromDb(kSumCeilingDb) / peak : 1.0;
}

StemInfo writeFlac(const std::vector<float>& stereo, double gain, double peakLimitDb, const std::string& label,
                   const fs::path& outFile) {
  auto fail = [&](const std::string& what) { throw std::runtime_error(label + ": " + what); };
  const fs::path tmp = outFile.string() + ".tmp.flac";
  const std::int64_t frames = static_cast<std::int64_t>(stereo.size() / 2);
  {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) fail("cannot write " + tmp.string() + ": " + sf_strerror(nullptr));
    // Triangular dither, the same on both sides so a mono stem stays mono.
    Noise noise{seedOf(label)};
    std::vector<short> block;
    const std::int64_t chunk = 8192;
    bool ok = true;
    for (std::int64_t at = 0; at < frames && ok; at += chunk) {
      const std::int64_t n = std::min(chunk, frames - at);
      block.resize(static_cast<std::size_t>(n) * 2);
      for (std::int64_t i = 0; i < n; ++i) {
        const double d = noise.next() - noise.next();
        for (int c = 0; c < 2; ++c) {
          const double v = stereo[static_cast<std::size_t>((at + i) * 2 + c)] * gain * 32768.0 + d;
          block[static_cast<std::size_t>(i * 2 + c)] =
              static_cast<short>(std::clamp(std::lround(v), -32768l, 32767l));
        }
      }
      ok = sf_writef_short(f, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    }
    const std::string writeError = ok ? "" : sf_strerror(f);
    if (sf_close(f) != 0 || !ok) fail("cannot write " + tmp.string() + ": " + writeError);
  }
  Audio back;
  std::string error;
  if (!readAudio(tmp, back, error)) fail("cannot decode " + tmp.string() + ": " + error);
  const std::int64_t backFrames = static_cast<std::int64_t>(back.samples.size()) / std::max(back.channels, 1);
  if (back.channels != 2 || back.rate != kSampleRate || backFrames != frames) {
    fail("stored file has " + std::to_string(backFrames) + " frames, wanted " + std::to_string(frames));
  }
  double peak = 0.0, rms = 0.0;
  measure(back.samples, peak, rms);
  StemInfo info{frames, toDb(peak), toDb(rms)};
  if (info.peakDb > peakLimitDb) fail("stored file peaks at " + std::to_string(info.peakDb) + " dBFS");
  fs::rename(tmp, outFile);
  return info;
}

StemInfo writeStem(const Song& song, const Track& track, const Loop& loop, double gain, const fs::path& outFile) {
  return writeFlac(loop.stereo, gain, kPeakLimitDb, song.folder + "/" + track.fileName, outFile);
}

Loop renderSound(const Song& song, const RenderSettings& settings) {
  // Room for the last notes and the reverb to ring out; the silence is trimmed.
  const std::int64_t tail = static_cast<std::int64_t>(kTicksPerQuarter) * song.tempo / 60 * 3;  // about 3 s
  Loop sound;
  for (const Track& track : song.tracks) {
    const Audio raw = synthesise(song, track, settings, 1, tail);
    const std::size_t frames = raw.samples.size() / static_cast<std::size_t>(raw.channels);
    if (sound.stereo.size() < frames * 2) sound.stereo.resize(frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        sound.stereo[i * 2 + c] += raw.samples[i * raw.channels + std::min(c, raw.channels - 1)];
      }
    }
  }
  const std::string label = "sound " + song.folder;
  sound.correlation = foldIfWide(sound.stereo, sound.folded);
  double peak = 0.0, rms = 0.0;
  measure(sound.stereo, peak, rms);
  if (peak < fromDb(-80.0)) throw std::runtime_error(label + ": rendered sound is silent");

  // Ends where it has died away to 45 dB under its peak, with a short fade so
  // the cut is not heard: a feedback sound must be over before the next one.
  const double floor = peak * fromDb(-45.0);
  std::size_t last = 0;
  for (std::size_t i = 0; i < sound.stereo.size(); ++i) {
    if (std::fabs(sound.stereo[i]) > floor) last = i / 2;
  }
  const std::size_t end = std::min(sound.stereo.size() / 2, last + kSampleRate / 50);
  sound.stereo.resize(end * 2);
  const std::size_t fade = std::min<std::size_t>(kSampleRate * 8 / 100, end / 4);
  for (std::size_t k = 0; k < fade; ++k) {
    const double w = 0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(k + 1) / static_cast<double>(fade)));
    for (int c = 0; c < 2; ++c) sound.stereo[(end - fade + k) * 2 + c] *= static_cast<float>(w);
  }
  const double seconds = static_cast<double>(end) / kSampleRate;
  if (seconds > kMaxSoundSeconds) {
    throw std::runtime_error(label + ": lasts " + std::to_string(seconds) + " s; a game sound should be short");
  }
  measure(sound.stereo, peak, rms);
  const float gain = static_cast<float>(fromDb(kSoundPeakDb) / peak);
  for (float& v : sound.stereo) v *= gain;
  return sound;
}

}  // namespace songgen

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
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sndfile.h>

#include "tools/songgen/midi.h"

extern char** environ;

namespace songgen {
namespace fs = std::filesystem;
namespace {

// Loudness every stem is brought to, and the ceiling no stem may pass, so a
// stem at full fader is clearly audible and never clips.
constexpr double kRmsTargetDb = -20.0;
constexpr double kPeakCeilingDb = -1.5;  // before encoding
constexpr double kPeakLimitDb = -1.0;    // after decoding
constexpr int kRepeats = 2;
constexpr std::int64_t kSeamFrames = 1024;  // about 21 ms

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

bool writeOgg(const fs::path& p, const std::vector<float>& stereo, double gain, std::string& error) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) {
    error = sf_strerror(nullptr);
    return false;
  }
  double quality = 0.3;
  sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  std::vector<float> block;
  const std::size_t frames = stereo.size() / 2;
  const std::size_t chunk = 8192;
  bool ok = true;
  for (std::size_t at = 0; at < frames && ok; at += chunk) {
    std::size_t n = std::min(chunk, frames - at);
    block.assign(stereo.begin() + static_cast<std::ptrdiff_t>(at * 2),
                 stereo.begin() + static_cast<std::ptrdiff_t>((at + n) * 2));
    for (float& v : block) v = static_cast<float>(v * gain);
    ok = sf_writef_float(f, block.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
  }
  if (!ok) error = sf_strerror(f);
  if (sf_close(f) != 0 && ok) {
    error = "close failed";
    ok = false;
  }
  return ok;
}

}  // namespace

std::int64_t loopFrames(const Song& song) {
  return std::llround(static_cast<double>(song.bars) * 4.0 * 60.0 * kSampleRate / song.tempo);
}

StemInfo renderStem(const Song& song, const Track& track, const RenderSettings& settings,
                    const fs::path& outFile) {
  const fs::path dir = settings.work / song.folder;
  fs::create_directories(dir);
  const fs::path midi = fs::absolute(dir / (track.fileName + ".mid"));
  const fs::path wav = fs::absolute(dir / (track.fileName + ".wav"));
  const fs::path log = dir / (track.fileName + ".log");

  {
    // Two loops in a row: the second one starts with the first one's tails
    // and reverb already ringing, which is exactly what a repeating loop
    // hears, so cutting it out gives a seamless loop.
    const std::int64_t tail = static_cast<std::int64_t>(kTicksPerQuarter) * song.tempo / 60;  // about 1 s
    auto bytes = buildMidi(song, track, kRepeats, tail);
    std::ofstream out(midi, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(song, track, "cannot write " + midi.string());
  }
  fs::remove(wav);

  // Absolute paths cannot be mistaken for options by the synthesiser.
  const std::vector<std::string> args = {
      fs::absolute(settings.fluidsynth).string(), "-n", "-i", "-q", "-R", "1", "-C", "1",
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
  if (raw.rate != kSampleRate) fail(song, track, "render has rate " + std::to_string(raw.rate));
  if (raw.channels != 1 && raw.channels != 2) fail(song, track, "render has " + std::to_string(raw.channels) + " channels");

  const std::int64_t frames = loopFrames(song);
  std::vector<float> stereo(static_cast<std::size_t>(frames) * 2, 0.0f);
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

  double peak = 0.0, rms = 0.0;
  measure(stereo, peak, rms);
  if (rms < fromDb(-80.0)) fail(song, track, "rendered stem is silent");
  double gain = std::min(fromDb(kRmsTargetDb) / rms, fromDb(kPeakCeilingDb) / peak);

  // Lossy coding can overshoot the peak a little: check the decoded file and
  // encode again a bit quieter until it stays under the limit.
  const fs::path tmp = outFile.string() + ".tmp.ogg";
  StemInfo info;
  for (int attempt = 0;; ++attempt) {
    if (!writeOgg(tmp, stereo, gain, error)) fail(song, track, "cannot write " + tmp.string() + ": " + error);
    Audio back;
    if (!readAudio(tmp, back, error)) fail(song, track, "cannot decode " + tmp.string() + ": " + error);
    const std::int64_t backFrames = static_cast<std::int64_t>(back.samples.size()) / std::max(back.channels, 1);
    if (back.channels != 2 || back.rate != kSampleRate || backFrames != frames) {
      fail(song, track, "encoded stem has " + std::to_string(backFrames) + " frames, wanted " + std::to_string(frames));
    }
    double bp = 0.0, br = 0.0;
    measure(back.samples, bp, br);
    info = {frames, toDb(bp), toDb(br)};
    if (info.peakDb <= kPeakLimitDb) break;
    if (attempt == 4) fail(song, track, "peak stays above the limit after encoding");
    gain *= fromDb(kPeakLimitDb - info.peakDb - 0.3);
  }
  fs::rename(tmp, outFile);
  fs::remove(wav);
  return info;
}

}  // namespace songgen

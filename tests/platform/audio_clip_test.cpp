/*
 * Tests how AudioClip turns encoded files, memory buffers and raw samples into interleaved float
 * clips at the rate kFs, and which input it refuses. The fixture writes tones through libsndfile
 * into a directory made for the test, and the tests load them by path, from bytes in memory, or
 * both ways. Lossless results are compared with the generating sine sample by sample, while lossy
 * ones are judged by measured frequency and level. Refusals show as an empty result plus a logged
 * error, so a LogCapture has to exist before the load it observes.
 */
#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

using namespace plat;
using namespace audio_test;
namespace fs = std::filesystem;

namespace {

class AudioClipFiles : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The test name in the path keeps tests of this fixture from overwriting or deleting one
    // another's files, several of which share a name such as tone.wav.
    dir = fs::temp_directory_path() /
          ("velmora_audio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes a stereo sine (left hz, right 2*hz) with libsndfile; false if the format
  // cannot be written on this system.
  bool write(const fs::path& p, int format, int rate, int frames, int hz, float amp = 0.5f) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    // Returned as a plain false so that the caller decides: the MP3 test skips, the others fail.
    if (!f) return false;
    std::vector<float> d(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      d[2 * i] = amp * static_cast<float>(std::sin(2 * kPi * hz * double(i) / rate));
      d[2 * i + 1] = amp * static_cast<float>(std::sin(2 * kPi * 2 * hz * double(i) / rate));
    }
    // Counts frames, not floats: the buffer holds two floats for each. The file must be closed
    // before it is read back, since closing flushes the data and completes the header.
    sf_writef_float(f, d.data(), frames);
    sf_close(f);
    return true;
  }
  static std::vector<char> bytes(const fs::path& p) {
    // Binary mode and stream buffer iterators keep the bytes unchanged, including those that
    // formatted reading would skip as white space.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Positive-going zero crossings of channel c per second, over the middle of the clip.
double frequencyOf(const AudioClip& clip, int c) {
  // Uses the middle half, away from edge effects of codecs and resampling. For 24000 samples this
  // is 6000 to 18000, which also keeps the read of sample i + 1 inside the clip.
  const std::int64_t from = clip.samples() / 4, to = 3 * clip.samples() / 4;
  int crossings = 0;
  std::int64_t firstX = -1, lastX = -1;
  for (std::int64_t i = from; i < to; ++i) {
    const float a = clip.data()[i * clip.channels() + c], b = clip.data()[(i + 1) * clip.channels() + c];
    if (a < 0 && b >= 0) {
      if (firstX < 0) firstX = i;
      lastX = i;
      ++crossings;
    }
  }
  // N crossings enclose N - 1 whole periods, so the first and last crossing give the time span.
  // This needs at least two crossings; 440 Hz over a quarter of a second gives about 110. Dividing
  // by kFs relies on the clip being at that rate already.
  return (crossings - 1) / (double(lastX - firstX) / kFs);
}

// Root mean square of one channel. A sine of amplitude 0.5 gives 0.5 / sqrt(2), about 0.354, which
// is the reference for the level checks.
double clipRms(const AudioClip& clip, int c) {
  double s = 0;
  for (std::int64_t i = 0; i < clip.samples(); ++i) s += std::pow(clip.data()[i * clip.channels() + c], 2);
  return std::sqrt(s / clip.samples());
}

}  // namespace

TEST_F(AudioClipFiles, DecodesWavFlacAndOggFromFilesAndMemory) {
  struct Case {
    const char* file;
    // The lossless formats may be off by one 16-bit step, 1/32768. The negative value for Vorbis
    // is a marker that selects the frequency and level checks instead.
    int format;
    double tolerance;  // largest sample error
  } cases[] = {{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
               {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
               {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1}};
  for (const auto& c : cases) {
    const fs::path p = dir / c.file;
    ASSERT_TRUE(write(p, c.format, kFs, 24000, 440)) << c.file;
    const auto data = bytes(p);
    // Both ways of loading must give the same clip, name included: the path yields "tone" without
    // its extension, and the memory variant is handed that name.
    for (auto clip : {AudioClip::load(p.string()), AudioClip::loadFromMemory("tone", data.data(), data.size())}) {
      ASSERT_TRUE(clip) << c.file;
      EXPECT_EQ(clip->name(), "tone");
      EXPECT_EQ(clip->channels(), 2);
      EXPECT_EQ(clip->frequency(), kFs);
      EXPECT_EQ(clip->samples(), 24000) << c.file;
      EXPECT_DOUBLE_EQ(clip->length(), 0.5);
      if (c.tolerance > 0) {
        double worst = 0;
        for (int i = 0; i < 24000; ++i)
          worst = std::max(worst, std::fabs(clip->data()[2 * i] - 0.5 * std::sin(2 * kPi * 440 * i / double(kFs))));
        EXPECT_LE(worst, c.tolerance) << c.file;
      } else {  // lossy: the tones survive
        EXPECT_NEAR(frequencyOf(*clip, 0), 440, 2) << c.file;
        EXPECT_NEAR(frequencyOf(*clip, 1), 880, 4) << c.file;
        EXPECT_NEAR(db(clipRms(*clip, 0) / (0.5 / std::sqrt(2.0))), 0, 0.5) << c.file;
      }
    }
  }
}

TEST_F(AudioClipFiles, Mp3WhenTheLibraryHasIt) {
  const fs::path p = dir / "tone.mp3";
  // MP3 support depends on how libsndfile was built, so failure to write is a skip. The length is
  // not compared, because MP3 encoders pad the signal.
  if (!write(p, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kFs, 48000, 440))
    GTEST_SKIP() << "this libsndfile cannot write MP3";
  auto clip = AudioClip::load(p.string());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_NEAR(frequencyOf(*clip, 0), 440, 2);
}

TEST_F(AudioClipFiles, ResamplingKeepsLengthPitchAndLevel) {
  const fs::path p = dir / "cd.wav";
  // 88200 frames at 44100 Hz last 2 s, which becomes 96000 frames at 48000 Hz. Float samples keep
  // 16-bit rounding out of the error measured below.
  ASSERT_TRUE(write(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 88200, 1000));
  auto clip = AudioClip::load(p.string());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 96000);
  EXPECT_DOUBLE_EQ(clip->length(), 2.0);
  EXPECT_NEAR(frequencyOf(*clip, 0), 1000, 0.5);
  EXPECT_NEAR(frequencyOf(*clip, 1), 2000, 1.0);
  EXPECT_NEAR(db(clipRms(*clip, 0) / (0.5 / std::sqrt(2.0))), 0, 0.05);
  // Band-limited: a tone well inside the band keeps its shape sample by sample.
  double worst = 0;
  // Leaves out 1000 frames at either end, where a resampling filter reaches past the signal and
  // the shape may differ.
  for (int i = 1000; i < 95000; ++i)
    worst = std::max(worst, std::fabs(clip->data()[2 * i] - 0.5 * std::sin(2 * kPi * 1000 * i / double(kFs))));
  EXPECT_LT(worst, 1e-3);
}

TEST_F(AudioClipFiles, BadInputReturnsNoneWithAnError) {
  {
    // A capture in its own block keeps an error from one case from satisfying the check of the
    // next.
    LogCapture log;
    EXPECT_FALSE(AudioClip::load((dir / "missing.wav").string()));
    EXPECT_TRUE(log.contains("cannot decode", LogLevel::Error));
  }
  {
    LogCapture log;
    const std::string junk(5000, 'x');
    EXPECT_FALSE(AudioClip::loadFromMemory("junk", junk.data(), junk.size()));
    EXPECT_TRUE(log.contains("cannot decode \"junk\"", LogLevel::Error));
  }
  {
    // A truncated file: the header promises more than there is.
    const fs::path p = dir / "cut.wav";
    ASSERT_TRUE(write(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFs, 1000, 440));
    auto data = bytes(p);
    // After the usual 44-byte WAV header, 16 bytes remain, which is four stereo frames of 16 bits.
    data.resize(60);
    LogCapture log;
    auto clip = AudioClip::loadFromMemory("cut", data.data(), data.size());
    // Two outcomes are accepted, a shorter clip or a refusal with an error. A clip that still
    // claims the promised 1000 frames fails.
    if (clip) EXPECT_LT(clip->samples(), 1000);
    else EXPECT_TRUE(log.contains("cannot decode", LogLevel::Error));
  }
  {
    // A header claiming an absurd rate is refused, not resampled into gigabytes.
    const fs::path p = dir / "rate.wav";
    ASSERT_TRUE(write(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFs, 1000, 440));
    auto data = bytes(p);
    const std::uint32_t rate = 5;  // fmt chunk: sample rate at byte 24
    // Copies in host byte order, which matches the little-endian WAV field on a little-endian
    // machine. At 5 Hz one source frame would grow to 9600 frames at 48000 Hz.
    std::memcpy(data.data() + 24, &rate, 4);
    LogCapture log;
    EXPECT_FALSE(AudioClip::loadFromMemory("rate", data.data(), data.size()));
    EXPECT_TRUE(log.contains("unsupported format", LogLevel::Error));
  }
  LogCapture log;
  // Three samples cannot be divided into whole stereo frames.
  EXPECT_FALSE(AudioClip::fromSamples("odd", 2, kFs, {0.1f, 0.2f, 0.3f}));
  EXPECT_FALSE(AudioClip::loadFromMemory("empty", nullptr, 0));
  EXPECT_EQ(log.count("AudioClip"), 2u);
}

namespace {
// Writes frames of silence (channels, rate) in format; false when it cannot.
bool writeSilence(const fs::path& p, int format, int channels, int rate, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // One block of zeros is written repeatedly, so memory use stays the same however long the file
  // is.
  std::vector<float> chunk(static_cast<std::size_t>(channels) * 4096, 0.0f);
  for (sf_count_t done = 0; done < frames;) {
    // The last block is usually shorter: 600000 frames are 146 blocks of 4096 and one of 1984.
    const sf_count_t n = std::min<sf_count_t>(4096, frames - done);
    sf_writef_float(f, chunk.data(), n);
    done += n;
  }
  sf_close(f);
  return true;
}
}  // namespace

TEST_F(AudioClipFiles, ClipsBeyondTheSizeLimitsAreRefusedWithAnError) {
  // The two cases reach different limits. Eight channels for 600 s at 48000 Hz and 4 bytes a
  // sample need about 879 MiB. Mono for 960 s needs only about 176 MiB, so it is refused for its
  // length. The low source rate keeps the files quick to write.
  struct Case {
    const char* what;
    int channels, rate;
    double seconds;
    const char* expect;  // in the logged error
  } cases[] = {
      // A small file that would decode to almost a gigabyte.
      {"8 channels of 10 minutes", 8, 1000, 600, "MiB decoded"},
      {"mono of 16 minutes", 1, 1000, 960, "s long"},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / "big.flac";
    ASSERT_TRUE(writeSilence(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, c.channels, c.rate,
                             static_cast<sf_count_t>(c.seconds * c.rate)))
        << c.what;
    // Shows that the size on disk says little about the decoded size: silence packs into less than
    // 4 MiB.
    EXPECT_LT(fs::file_size(p), 4u << 20) << c.what;
    for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
      LogCapture log;
      const auto data = bytes(p);
      auto clip = fromMemory ? AudioClip::loadFromMemory("big", data.data(), data.size())
                             : AudioClip::load(p.string());
      EXPECT_FALSE(clip) << c.what;
      EXPECT_TRUE(log.contains("too large", LogLevel::Error)) << c.what;
      EXPECT_TRUE(log.contains(c.expect, LogLevel::Error)) << c.what;
    }
  }
  // Samples already in memory meet the same limits.
  LogCapture log;
  // Ten frames are tiny, so the ninth channel is the reason for this refusal; eight channels pass
  // below. The next clip is mono and lasts 901 s, so it is refused for its length.
  EXPECT_FALSE(AudioClip::fromSamples("wide", 9, kFs, std::vector<float>(9 * 10, 0.0f)));
  EXPECT_FALSE(AudioClip::fromSamples("long", 1, 1000, std::vector<float>(901 * 1000, 0.0f)));
  EXPECT_EQ(log.count("refused"), 2u);
  // Within them a clip is made.
  EXPECT_TRUE(AudioClip::fromSamples("eight", 8, kFs, std::vector<float>(8 * 10, 0.0f)));
}

TEST_F(AudioClipFiles, NonFiniteSamplesAreSilencedAtLoad) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Four of the eight values are not finite, at indices 1, 2, 4 and 7. They fall in both channels,
  // and their finite neighbours must come through unchanged.
  const std::vector<float> raw = {0.25f, nan, -inf, 0.5f, inf, -0.25f, 1e-3f, nan};
  const std::vector<float> clean = {0.25f, 0.0f, 0.0f, 0.5f, 0.0f, -0.25f, 1e-3f, 0.0f};
  {
    LogCapture log;
    auto clip = AudioClip::fromSamples("bad", 2, kFs, raw);
    ASSERT_TRUE(clip);
    // Exact equality is possible because the clip is already at kFs and no resampling touches the
    // values.
    EXPECT_EQ(std::vector<float>(clip->data(), clip->data() + raw.size()), clean);
    EXPECT_TRUE(log.contains("4 non-finite samples", LogLevel::Warning));
  }
  // The same from a float WAV file.
  const fs::path p = dir / "nan.wav";
  SF_INFO info{};
  info.samplerate = kFs;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f);
  // Asks libsndfile not to clip, so that the float values go into the file as they are.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  sf_writef_float(f, raw.data(), static_cast<sf_count_t>(raw.size() / 2));
  sf_close(f);
  LogCapture log;
  auto clip = AudioClip::load(p.string());
  ASSERT_TRUE(clip);
  // Stops the test if the count is wrong, since the loop below reads eight values, four frames of
  // two channels.
  ASSERT_EQ(clip->samples(), 4);
  for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(clip->data()[i], clean[i]) << i;
  EXPECT_TRUE(log.contains("non-finite", LogLevel::Warning));
}

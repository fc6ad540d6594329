#include "audio_test_util.h"
#include "platform/audio.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace plat;
using namespace audio_test;
namespace fs = std::filesystem;

namespace {

class AudioClipFiles : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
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
    if (!f) return false;
    std::vector<float> d(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      d[2 * i] = amp * static_cast<float>(std::sin(2 * kPi * hz * double(i) / rate));
      d[2 * i + 1] = amp * static_cast<float>(std::sin(2 * kPi * 2 * hz * double(i) / rate));
    }
    sf_writef_float(f, d.data(), frames);
    sf_close(f);
    return true;
  }
  static std::vector<char> bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Positive-going zero crossings of channel c per second, over the middle of the clip.
double frequencyOf(const AudioClip& clip, int c) {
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
  return (crossings - 1) / (double(lastX - firstX) / kFs);
}

double clipRms(const AudioClip& clip, int c) {
  double s = 0;
  for (std::int64_t i = 0; i < clip.samples(); ++i) s += std::pow(clip.data()[i * clip.channels() + c], 2);
  return std::sqrt(s / clip.samples());
}

}  // namespace

TEST_F(AudioClipFiles, DecodesWavFlacAndOggFromFilesAndMemory) {
  struct Case {
    const char* file;
    int format;
    double tolerance;  // largest sample error
  } cases[] = {{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
               {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
               {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1}};
  for (const auto& c : cases) {
    const fs::path p = dir / c.file;
    ASSERT_TRUE(write(p, c.format, kFs, 24000, 440)) << c.file;
    const auto data = bytes(p);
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
  if (!write(p, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kFs, 48000, 440))
    GTEST_SKIP() << "this libsndfile cannot write MP3";
  auto clip = AudioClip::load(p.string());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_NEAR(frequencyOf(*clip, 0), 440, 2);
}

TEST_F(AudioClipFiles, ResamplingKeepsLengthPitchAndLevel) {
  const fs::path p = dir / "cd.wav";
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
  for (int i = 1000; i < 95000; ++i)
    worst = std::max(worst, std::fabs(clip->data()[2 * i] - 0.5 * std::sin(2 * kPi * 1000 * i / double(kFs))));
  EXPECT_LT(worst, 1e-3);
}

TEST_F(AudioClipFiles, BadInputReturnsNoneWithAnError) {
  {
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
    data.resize(60);
    LogCapture log;
    auto clip = AudioClip::loadFromMemory("cut", data.data(), data.size());
    if (clip) EXPECT_LT(clip->samples(), 1000);
    else EXPECT_TRUE(log.contains("cannot decode", LogLevel::Error));
  }
  {
    // A header claiming an absurd rate is refused, not resampled into gigabytes.
    const fs::path p = dir / "rate.wav";
    ASSERT_TRUE(write(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFs, 1000, 440));
    auto data = bytes(p);
    const std::uint32_t rate = 5;  // fmt chunk: sample rate at byte 24
    std::memcpy(data.data() + 24, &rate, 4);
    LogCapture log;
    EXPECT_FALSE(AudioClip::loadFromMemory("rate", data.data(), data.size()));
    EXPECT_TRUE(log.contains("unsupported format", LogLevel::Error));
  }
  LogCapture log;
  EXPECT_FALSE(AudioClip::fromSamples("odd", 2, kFs, {0.1f, 0.2f, 0.3f}));
  EXPECT_FALSE(AudioClip::loadFromMemory("empty", nullptr, 0));
  EXPECT_EQ(log.count("AudioClip"), 2u);
}

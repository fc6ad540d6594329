/*
 * Checks that the mixer built from MixerScheme::Layout() offers the names the console writes to.
 * The fixture gives each test a fresh engine and mixer, so neutral values can be read before
 * anything is set. Names are put together from a mix, a control word and a channel number from 1
 * to 5, then used to set values, read them back and look up the control and group behind them.
 * Other tests cover names that must be refused, the order in which group searches answer, and the
 * helpers that build names and turn levels into decibels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/mixer_scheme.h"
#include "platform/audio.h"
#include "platform/log.h"

using plat::LogCapture;

namespace {

const char* const kWords[] = {"Vol", "LP", "HP", "LowGain", "MidGain", "HighGain", "Delay", "DelayWet"};

// Per channel there are 8 words for each of the 2 mixes plus one "Reference n" trim, 17 names, so
// five channels make the 85 the tests expect.
std::vector<std::string> allParameterNames() {
  std::vector<std::string> names;
  for (int n = 1; n <= 5; ++n) {
    for (const char* mix : {"User", "Reference"})
      for (const char* w : kWords) names.push_back(std::string(mix) + w + " " + std::to_string(n));
    names.push_back("Reference " + std::to_string(n));
  }
  return names;
}

class MixerSchemeTest : public ::testing::Test {
 protected:
  // The engine is declared first because the mixer is built on it; members are destroyed in
  // reverse order, so it also outlives the mixer.
  plat::AudioEngine engine;
  plat::AudioMixer mixer{engine, MixerScheme::Layout()};
};

}  // namespace

TEST_F(MixerSchemeTest, TheLayoutBuildsWithoutErrors) {
  LogCapture log;
  plat::AudioMixer again(engine, MixerScheme::Layout());
  EXPECT_EQ(log.count("left out"), 0u);
  EXPECT_EQ(again.parameters().size(), 85u);
  // Five groups for each mix, and the master.
  EXPECT_EQ(again.groups().size(), 11u);
}

TEST_F(MixerSchemeTest, EveryNameReadsBackExactlyWhatWasSet) {
  const auto names = allParameterNames();
  ASSERT_EQ(names.size(), 85u);
  // Negative infinity is included because LevelDb() returns it for silence, and it has to come
  // back unchanged.
  const float values[] = {-std::numeric_limits<float>::infinity(), -80.0f, -60.0f, -6.0206f,
                          0.0f, 0.3333333f, 1.0f, 2.5f, 22000.0f, 1234.567f};
  for (const auto& name : names) {
    for (float v : values) {
      ASSERT_TRUE(mixer.setFloat(name, v)) << name;
      float got = 12345.0f;
      ASSERT_TRUE(mixer.getFloat(name, got)) << name;
      EXPECT_EQ(got, v) << name;  // exact, -inf included
    }
  }
}

TEST_F(MixerSchemeTest, NamesDriveTheirChannelsControlAndStartNeutral) {
  struct Case {
    const char* word;
    plat::MixerControl control;
    float neutral;
  } cases[] = {{"Vol", plat::MixerControl::Level, 0.0f},
               {"LP", plat::MixerControl::LowPass, 22000.0f},
               {"HP", plat::MixerControl::HighPass, 0.0f},
               {"LowGain", plat::MixerControl::LowShelf, 1.0f},
               {"MidGain", plat::MixerControl::Peak, 1.0f},
               {"HighGain", plat::MixerControl::HighShelf, 1.0f},
               {"Delay", plat::MixerControl::DelayTime, 0.0f},
               {"DelayWet", plat::MixerControl::DelayWet, 0.0f}};
  for (int n = 1; n <= 5; ++n)
    for (const char* mix : {"User", "Reference"}) {
      const std::string group = std::string(mix) + " " + std::to_string(n);
      for (const auto& c : cases) {
        const std::string name = std::string(mix) + c.word + " " + std::to_string(n);
        const plat::MixerParameter* p = mixer.parameter(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->control, c.control) << name;
        EXPECT_EQ(mixer.groups()[p->group]->name(), group) << name;
        float v = -1;
        ASSERT_TRUE(mixer.getFloat(name, v)) << name;
        EXPECT_EQ(v, c.neutral) << name;
      }
    }
  // "Reference n" without a control word is a parameter of its own, a trim on the group of the
  // same name, apart from "ReferenceVol n".
  for (int n = 1; n <= 5; ++n) {
    const std::string name = "Reference " + std::to_string(n);
    const plat::MixerParameter* p = mixer.parameter(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->control, plat::MixerControl::Trim);
    EXPECT_EQ(mixer.groups()[p->group]->name(), name);
    float level = -1;
    ASSERT_TRUE(mixer.getFloat(name, level));
    EXPECT_EQ(level, 0.0f);
  }
}

// Names must match to the letter: case, a missing or doubled space, a trailing space and channels
// outside 1..5 all fail, and so do plain group names such as "User 1". A failed read leaves the
// caller's variable as it was.
TEST_F(MixerSchemeTest, UnknownNamesAndNaNFailWithAnError) {
  for (const char* bad : {"UserVol1", "UserVol 6", "UserVol 0", "uservol 1", "UserVol  1",
                          "User 1", "Master", "", "UserReverb 1", "ReferenceVol 1 "}) {
    LogCapture log;
    float v = 7.0f;
    EXPECT_FALSE(mixer.setFloat(bad, 1.0f)) << bad;
    EXPECT_FALSE(mixer.getFloat(bad, v)) << bad;
    EXPECT_EQ(v, 7.0f);
    // One error from the write and one from the read.
    EXPECT_EQ(log.count("no exposed parameter"), 2u) << bad;
  }
  LogCapture log;
  EXPECT_FALSE(mixer.setFloat("UserLP 1", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(log.contains("NaN", plat::LogLevel::Error));
  float v = 0;
  mixer.getFloat("UserLP 1", v);
  // The refused NaN leaves the neutral value in place.
  EXPECT_EQ(v, 22000.0f);
}

TEST_F(MixerSchemeTest, SearchesReturnFiveGroupsInChannelOrder) {
  for (const char* mix : {MixerScheme::kUserGroups, MixerScheme::kReferenceGroups}) {
    auto found = mixer.findMatchingGroups(mix);
    ASSERT_EQ(found.size(), 5u) << mix;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(found[i]->name(), std::string(mix) + " " + std::to_string(i + 1));
  }
  EXPECT_EQ(mixer.masterGroup()->name(), "Master");
  EXPECT_TRUE(mixer.findMatchingGroups("Nothing").empty());
}

// Param() takes a channel counted from zero and adds one; the prefix brings its own space. Zero
// and negative levels both become negative infinity, where a plain logarithm of -0.5 would give
// NaN.
TEST(MixerSchemeNames, ParamAndLevelDb) {
  EXPECT_EQ(MixerScheme::Param("UserVol ", 2), "UserVol 3");
  EXPECT_EQ(MixerScheme::Param("ReferenceDelayWet ", 0), "ReferenceDelayWet 1");
  EXPECT_NEAR(MixerScheme::LevelDb(0.5f), -6.0206f, 1e-4f);
  EXPECT_EQ(MixerScheme::LevelDb(1.0f), 0.0f);
  EXPECT_EQ(MixerScheme::LevelDb(0.0f), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(MixerScheme::LevelDb(-0.5f), -std::numeric_limits<float>::infinity());
}

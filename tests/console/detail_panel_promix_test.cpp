// The pro-mix EQ detail panel's band outlines: the reference holds a linear gain, and its
// outline sits where the band slider itself puts that gain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/detail_panels.h"
#include "frame/state.h"

namespace {

// The band outline of the pro-mix EQ panel sits where the slider itself would put that gain.
TEST(ProMixDetailPanel, BandOutlinesUseTheSlidersOwnInverse) {
  const std::string before = CurrentGame::gameType;
  CurrentGame::gameType = "ProMixMode";
  struct C {
    float gain, position;
  };
  for (C c : {C{0.5f, 0.0f}, C{1.0f, 0.5f}, C{std::sqrt(2.0f), 0.75f}, C{2.0f, 1.0f}, C{std::pow(10.0f, -0.15f), 0.25f}}) {
    SCOPED_TRACE(c.gain);
    const float p = EQChannelDetailsManager::ReferencePosition(c.gain);
    EXPECT_NEAR(p, c.position, 0.01f);
    // Back through the slider's mapping, 2^(2p - 1), to the same gain.
    EXPECT_NEAR(std::pow(2.0f, 2 * p - 1), c.gain, 1e-3f);
  }
  CurrentGame::gameType = "training module";
  EXPECT_FLOAT_EQ(EQChannelDetailsManager::ReferencePosition(0.3f), 0.3f);
  CurrentGame::gameType = before;
}

}  // namespace

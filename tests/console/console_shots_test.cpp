// The console rendered at three window sizes: the same picture at each (probed at fixed
// reference points on flat parts of the desk), with the meters lit by the sound. With
// VELMORA_SHOT_DIR set, the frames are saved there as PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console_rig.h"
#include "platform/display.h"
#include "platform/sdl/bitmap.h"
#include "platform/sdl/target.h"
#include "support/support.h"

namespace {

using plat::sdl::Rgba;

struct Probe {
  const char* what;
  float x, y;  // reference units, y down from the top
};

// Flat places of the desk, away from edges and text.
const Probe kProbes[] = {
    {"screen background", 274, 1066},  {"left panel", 144, 980},       {"board panel", 920, 1040},
    {"song card", 1200, 100},          {"strip title", 452, 207},      {"strip backplate", 339, 990},
    {"reverb-delay panel", 418, 445},  {"volume panel", 590, 1000},    {"meter glass top", 481, 640},
    {"right panel", 1736, 1045},       {"effect button", 1620, 235},   {"zoom hint area", 1630, 470},
};

class ConsoleShotsTest : public rig::ConsoleTest {
 protected:
  plat::sdl::Bitmap shoot(int w, int h, const std::string& name) {
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    EXPECT_TRUE(plat::installDisplay({true, w, h, "test"}));
    Upgrades::SetTiers(1, 4, 4, 4, 4);
    auto& c = make();
    c.addStrips(5);
    for (int i = 0; i < 40; ++i) {  // past the slide-in, with sound for the meters
      c.engine.render(800);
      c.ui.step();
    }
    const char* keep = std::getenv("VELMORA_SHOT_DIR");
    std::filesystem::path dir = keep ? std::filesystem::path(keep) : testsupport::uniqueTempFolder("shots");
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / (name + ".png");
    EXPECT_TRUE(plat::saveFramePng(file));
    plat::shutdownDisplay();
    auto frame = plat::sdl::readPngFile(file);
    EXPECT_TRUE(frame.has_value());
    if (!keep) std::filesystem::remove_all(dir);
    return frame ? *frame : plat::sdl::Bitmap();
  }
  static Rgba at(const plat::sdl::Bitmap& b, float x, float y) {
    plat::sdl::ScreenFit f = plat::sdl::fitReference(b.width, b.height);
    int px = static_cast<int>(f.offsetX + x * f.scale), py = static_cast<int>(f.offsetY + y * f.scale);
    return b.pixel(px, py);
  }
  static int distance(Rgba a, Rgba b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }
};

TEST_F(ConsoleShotsTest, TheDeskLooksTheSameAtEveryWindowSize) {
  plat::sdl::Bitmap hd = shoot(1920, 1080, "console_1920x1080");
  plat::sdl::Bitmap small = shoot(1280, 720, "console_1280x720");
  plat::sdl::Bitmap large = shoot(2560, 1440, "console_2560x1440");
  ASSERT_EQ(hd.width, 1920);
  for (const Probe& p : kProbes) {
    Rgba ref = at(hd, p.x, p.y);
    EXPECT_LE(distance(at(small, p.x, p.y), ref), 12) << p.what << " at 1280x720";
    EXPECT_LE(distance(at(large, p.x, p.y), ref), 12) << p.what << " at 2560x1440";
  }
  // Not a blank frame: the panels stand out from the background, the meters are lit.
  EXPECT_GT(distance(at(hd, 144, 980), at(hd, 274, 1066)), 6) << "left panel against the background";
  Rgba meter = at(hd, 482, 925);
  EXPECT_GT(meter.g, meter.r) << "a lit meter is green at the bottom";
  EXPECT_GT(meter.g, 90);
}

}  // namespace

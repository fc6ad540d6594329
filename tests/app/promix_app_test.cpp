// The pro-mix mode in the shipped binary, driven by a script as a guest would play it: the
// start-up copies the built-in engineer bundle, the stage selection opens, stage 0 is played
// with the faders dragged to the engineer's levels and won, and the next stage is offered.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "console/promix_stems.h"
#include "frame/local_account.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/record.h"
#include "support/support.h"
#include "tests/app/app_run.h"

namespace fs = std::filesystem;
using apptest::headlessArgs;
using apptest::runGame;

namespace {

const fs::path kBuiltBundle = fs::path(VELMORA_GENERATED_CONTENT_DIR) / "StreamingAssets" / "Android" / "torvek";

std::string slider(int strip) {
  return "Main Canvas/Mixing Board Panel/Mixer/Channel Strip(Clone)[" + std::to_string(strip) +
         "]/Vertical Layout Group/Volume Panel/Panel Contents/Fader Area/Fader/Slider";
}

// The rectangle ("x,y,w,h") the dump gives for a path.
bool rectOf(const std::string& dump, const std::string& path, float r[4]) {
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(path + "\t", 0) != 0) continue;
    std::istringstream cols(line);
    std::string col;
    for (int i = 0; i < 4 && std::getline(cols, col, '\t'); ++i) {
      if (i == 3) return std::sscanf(col.c_str(), "%f,%f,%f,%f", &r[0], &r[1], &r[2], &r[3]) == 4;
    }
  }
  return false;
}

class ProMixApp : public ::testing::Test {
 protected:
  fs::path dir = testsupport::uniqueTempFolder("promixapp");
  void SetUp() override {
    fs::create_directories(dir / "data");
    LocalAccountData guest;
    guest.numCoins = 50;
    ASSERT_TRUE(plat::writeFileAtomic(dir / "data" / "local_account_data.xml",
                                      plat::record::toXml(guest, "LocalAccountData")));
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }
  fs::path script(const std::string& name, const std::string& text) const {
    fs::path p = dir / name;
    std::ofstream(p) << text;
    return p;
  }
  apptest::Run drive(const fs::path& file) {
    auto args = headlessArgs(dir);
    args.insert(args.end(), {"--drive", file.string()});
    return runGame(args, dir);
  }
};

const char* const kToTheGame =
    "wait 2\n"
    "expect-scene GameScene\n"
    "click Main Canvas/Modes/Training Button\n"
    "click Main Canvas/Modes/Ear Training Sub Menu/Pro Mix Button\n"
    "frames 5\n"
    "expect-scene ProMixMenu\n"
    "click Main Canvas/Engineers/Engineer 0/Photo\n"
    "expect-text Main Canvas/Stage Sub Menu 0/Stage Text FADERS\n"
    "click Main Canvas/Stage Sub Menu 0/Play Button\n"
    "wait 9\n"
    "expect-scene ProMixModuleGame\n";

TEST_F(ProMixApp, AGuestWinsStageZeroAtTheEngineersLevelsAndIsOfferedTheNextStage) {
  // The engineer's levels, from the bundle the build wrote.
  auto bundle = plat::AssetBundle::loadFromFile(kBuiltBundle);
  ASSERT_TRUE(bundle) << "build the 'content_bundles' target";
  ProMixStems stems;
  auto text = bundle->loadText(SongStemDataProMix::StemInfoAssetName(0));
  ASSERT_TRUE(text && plat::record::fromJsonText(*text, stems));
  const auto& list = stems.ProMixStemMetadata.stems.StemMetadata;
  ASSERT_GE(list.size(), 5u);

  // Where the faders lie on the screen.
  auto look = drive(script("look.txt", std::string(kToTheGame) + "dump\n"));
  ASSERT_EQ(look.exitCode, 0) << look.describe();
  std::ostringstream steps;
  steps << kToTheGame;
  for (int i = 0; i < 5; ++i) {
    float area[4], track[4];
    ASSERT_TRUE(rectOf(look.out, slider(i) + "/Handle Slide Area", area)) << slider(i);
    ASSERT_TRUE(rectOf(look.out, slider(i) + "/Background", track)) << slider(i);
    // The slide area's height is the fader's travel; the press lands on the track's centre,
    // which is the middle of the travel, where the handle starts (0.5).
    ASSERT_NEAR(track[1] + track[3] / 2, area[1] + area[3] / 2, 0.5f);
    const float target = std::pow(10.0f, list[static_cast<std::size_t>(i)].faderValue / 20.0f);
    steps << "drag " << slider(i) << "/Background 0 " << (target - 0.5f) * area[3] << "\n";
  }
  steps << "frames 3\n"
           "png shots/promix-set.png\n"
           "click Submit Button\n"
           "wait 1\n"
           "expect-log increasing torvek stages by one\n"
           "png shots/promix-won.png\n"
           "click Answers Layer/Answers Overlay/First Answer Window/Continue Button\n"
           "frames 3\n"
           "click Answers Layer/Answers Overlay/Answers Feedback Overlay/Next Button\n"
           "wait 2\n"
           "expect-scene ProMixMenu\n"
           "click Main Canvas/Engineers/Engineer 0/Photo\n"
           "expect-text Main Canvas/Stage Sub Menu 0/Stage Text PAN\n"
           "png shots/promix-next.png\n";
  auto run = drive(script("play.txt", steps.str()));
  ASSERT_EQ(run.exitCode, 0) << run.describe();

  // The stage count in the guest file.
  auto saved = plat::readFile(dir / "data" / "local_account_data.xml");
  ASSERT_TRUE(saved);
  LocalAccountData back;
  ASSERT_TRUE(plat::record::fromXml(*saved, "LocalAccountData", back));
  EXPECT_EQ(back.proMixProgress.torvekStagesComplete, 1);
  EXPECT_GT(back.numCoins, 50);
}

}  // namespace

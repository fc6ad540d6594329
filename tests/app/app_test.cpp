// The shipped binary, started as a player would start it: headless boots, saved frames,
// drive scripts and backend faults at start-up. Every test runs in a fresh folder of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "frame/local_account.h"
#include "platform/embedded/embedded_services.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/services/services.h"
#include "support/support.h"
#include "tests/app/app_run.h"

namespace fs = std::filesystem;
using apptest::headlessArgs;
using apptest::runGame;

namespace {

// GoogleTest builds a new fixture object for each test, so the initialiser of dir gives each one
// its own folder. The helpers work inside that folder, which is also where runGame() puts the
// game's output.
class App : public ::testing::Test {
 protected:
  fs::path dir = testsupport::uniqueTempFolder("app");
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);  // kept for a look when something failed
  }

  std::vector<std::string> args(std::initializer_list<std::string> more) const {
    auto a = headlessArgs(dir);
    a.insert(a.end(), more);
    return a;
  }
  fs::path script(const std::string& name, const std::string& text) const {
    fs::path p = dir / name;
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the game is started. A second script of the same name replaces the first.
    std::ofstream(p) << text;
    return p;
  }
  static bool isPng(const fs::path& p) {
    auto bytes = plat::readFile(p);
    // Checks the eight signature bytes, and asks for more than 1000 bytes so that a file with
    // little beyond its header does not pass.
    return bytes && bytes->size() > 1000 && bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
  }
  // Counts lines and not occurrences: a line that holds part twice counts once.
  static std::size_t countLines(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(App, HeadlessBootSavesSplashFrame) {
  auto run = runGame(args({"--save-png", (dir / "splash.png").string(), "--save-after", "30", "--frames", "60"}), dir);
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(isPng(dir / "splash.png"));
}

TEST_F(App, HeadlessWidgetGallerySavesFrame) {
  // No --frames is given, so the game has to end by itself after saving. If it kept running,
  // runGame() would kill it and exitCode would stay -1.
  auto run = runGame(args({"--scene", "WidgetGallery", "--save-png", (dir / "gallery.png").string(), "--save-after", "5"}),
                     dir);
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(isPng(dir / "gallery.png"));
}

TEST_F(App, SavedFramesTakeTheGivenWindowSize) {
  // The PNG header's width and height, big-endian, after the signature and chunk head.
  auto sizeOf = [](const fs::path& p) {
    auto bytes = plat::readFile(p).value_or("");
    // Each byte shifts the earlier ones up by eight bits: 00 00 05 00 becomes 5 * 256 = 1280. A
    // file too short to hold the field gives a smaller number or 0, which fails the comparison.
    auto be = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at
    // 16 and the height at 20.
    return std::pair{be(16), be(20)};
  };
  for (auto [arg, w, h] : {std::tuple{"1280x720", 1280u, 720u}, std::tuple{"1024x768", 1024u, 768u}}) {
    const fs::path png = dir / (std::string(arg) + ".png");
    auto run = runGame(args({"--size", arg, "--save-png", png.string(), "--save-after", "5"}), dir);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(sizeOf(png), (std::pair{w, h})) << arg;
  }
  // These lack a part, have one too many, are too small, or use a capital X; each must be refused
  // with exit code 2.
  for (const char* bad : {"1280", "1280x", "x720", "1280x720x2", "100x100", "1280X720"}) {
    auto run = runGame(args({"--size", bad, "--frames", "1"}), dir);
    EXPECT_EQ(run.exitCode, 2) << bad << ": " << run.describe();
  }
}

TEST_F(App, ASeedIsAWholeUnsignedNumber) {
  // 4294967295 is the largest 32-bit unsigned number. The list below holds the next one up, which
  // must be refused and not wrap round to 0, along with signs, a fraction, trailing letters and an
  // empty value.
  auto ok = runGame(args({"--seed", "4294967295", "--frames", "1"}), dir);
  EXPECT_EQ(ok.exitCode, 0) << ok.describe();
  for (const char* bad : {"", "-1", "+1", "x", "12x", "4294967296", "1.5"}) {
    auto run = runGame(args({"--seed", bad, "--frames", "1"}), dir);
    EXPECT_EQ(run.exitCode, 2) << "\"" << bad << "\": " << run.describe();
  }
}

TEST_F(App, UnknownFirstSceneFails) {
  auto run = runGame(args({"--scene", "Nowhere", "--frames", "5"}), dir);
  // In these tests 1 stands for a run that failed on its way, such as a missing scene or a step
  // that does not hold, and 2 for options or scripts that were refused.
  EXPECT_EQ(run.exitCode, 1) << run.describe();
  EXPECT_NE(run.err.find("Scene \"Nowhere\" couldn't be loaded"), std::string::npos) << run.err;
}

TEST_F(App, ARunStartsFromItsOwnEmptyDataFolder) {
  // The event log of the data folder holds this run's "Game Opened" and nothing older.
  auto run = runGame(args({"--frames", "30"}), dir);
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  auto events = plat::readFile(plat::embedded::servicesFolder(dir / "data") / "tracked_events.jsonl");
  ASSERT_TRUE(events);
  // A count of 2 would mean that the event was sent twice or that the folder held another run's
  // log.
  EXPECT_EQ(countLines(*events, "Game Opened"), 1u) << *events;
}

TEST_F(App, DriveScriptPlaysTheRealScenes) {
  auto good = script("boot.txt",
                     "# A first launch: the splash hands over to the start screen.\n"
                     "expect-scene SplashScreen\n"
                     "wait 1.5\n"
                     "expect-scene StartScreen\n"
                     "expect-log going to start screen\n"
                     "expect-text Main Canvas/Title VELMORA\n"
                     "png shots/start.png\n"
                     "dump\n");
  auto run = runGame(args({"--drive", good.string()}), dir);
  ASSERT_EQ(run.exitCode, 0) << run.describe();
  // The script names a relative path. It ends up under dir because runGame() makes that the
  // child's working folder, and the png step creates "shots" itself.
  EXPECT_TRUE(isPng(dir / "shots" / "start.png"));
  // The dump shows the title with its markup, while the expect-text step above matched it without.
  EXPECT_NE(run.out.find("Main Canvas/Title\tactive=1\tinteractable=0\t360,500,1200,200\t<b>VELMORA</b>\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("SceneLoader/Content\tactive=0\t"), std::string::npos) << "the cover is gone";

  // A step that does not hold: the run stops there, with one line naming it and why.
  auto bad = script("bad.txt", "wait 1.5\n# the guest menu is not where a fresh player goes\nexpect-scene GameScene\n"
                               "expect-scene StartScreen\n");
  run = runGame(args({"--drive", bad.string()}), dir);
  EXPECT_EQ(run.exitCode, 1) << run.describe();
  // Only the first failing step may be reported; the expectation after it would hold, but must not
  // be reached.
  EXPECT_EQ(countLines(run.err, "velmora: "), 1u) << run.err;
  EXPECT_NE(run.err.find("bad.txt:3: expect-scene GameScene: \"GameScene\" is not open; open scenes: \"StartScreen\" "
                         "(active)\n"),
            std::string::npos)
      << run.err;

  // A malformed script does not start the game.
  auto broken = script("broken.txt", "wait 1\nclik Play\n");
  run = runGame(args({"--drive", broken.string()}), dir);
  EXPECT_EQ(run.exitCode, 2) << run.describe();
  EXPECT_NE(run.err.find("broken.txt:2: clik Play: unknown step \"clik\""), std::string::npos) << run.err;
  // Nothing about the data folder in the error output shows that the script was refused before the
  // game began to start.
  EXPECT_EQ(run.err.find("Data folder"), std::string::npos);

  // So does a bad fault list.
  run = runGame(args({"--faults", "database.get=explode", "--drive", good.string()}), dir);
  // The script is the one that passed above, so only the fault list can be the cause of the exit
  // code.
  EXPECT_EQ(run.exitCode, 2) << run.describe();
  EXPECT_NE(run.err.find("--faults: fault entry \"database.get=explode\": the kind must be fail or hang"),
            std::string::npos)
      << run.err;
}

// Who starts the game: each gets the start-up calls their route makes.
enum class Player { Fresh, Guest, Member };

// Runs the same faults for each kind of player, since the calls made at start-up and the scene
// reached depend on who is playing.
class StartUpFaults : public App, public ::testing::WithParamInterface<Player> {
 protected:
  // Writes into the data folder what an earlier run would have left; a fresh player gets nothing.
  // It returns void because the ASSERT macros leave the function with a plain return.
  void prepare(Player p) {
    if (p == Player::Guest) {
      LocalAccountData guest;
      guest.numCoins = 75;
      ASSERT_TRUE(plat::writeFileAtomic(dir / "data" / "local_account_data.xml",
                                        plat::record::toXml(guest, "LocalAccountData")));
    }
    if (p == Player::Member) {
      // A member still signed in from an earlier run.
      auto services = plat::embedded::installEmbeddedServices(dir / "data");
      auto& auth = plat::services::Services::auth();
      // The user is not signed out afterwards, as this case needs the session to be there when the
      // game starts.
      auto user = testsupport::waitResult(auth.createUserWithEmailAndPasswordAsync("ada@example.com", "correct horse"));
      testsupport::waitResult(plat::services::Services::database()
                                  .rootReference()
                                  .child("users")
                                  .child(user.userId)
                                  .child("quavels")
                                  .setValueAsync(250));
      // The balance has to be written and the services taken down before the game opens the same
      // folder from its own process.
      plat::Workers::waitIdle();
      plat::embedded::uninstallServices();
    }
  }
};

TEST_P(StartUpFaults, NoStartUpCallThatFailsOrHangsCrashesTheGameOrKeepsTheSplash) {
  const Player player = GetParam();
  struct Call {
    std::string operation;
    // True when losing this call sends a member to the start screen instead of the game. A guest
    // is expected in GameScene and a fresh player in StartScreen whichever call fails.
    bool routesLikeAFailedCheck;
  };
  std::vector<Call> calls = {
      {"auth.checkDependencies", true},
      {"analytics.checkDependencies", false},
      {"trackedAnalytics.trackEvent", false},
  };
  // Only for a member are these two calls put to the test.
  if (player == Player::Member) {
    calls.push_back({"database.get", false});  // the balance and the flags
    calls.push_back({"analytics.logEvent", false});
  }
  for (const auto& call : calls) {
    for (const std::string kind : {"fail", "hang"}) {
      // Gives entries such as "auth.checkDependencies=hang"; database.get alone takes the suffix,
      // as in "database.get=fail*8".
      std::string fault = call.operation + ("=" + kind) + (call.operation == std::string("database.get") ? "*8" : "");
      SCOPED_TRACE(fault);
      // Where the player must be once the ten seconds of time-out and the fade are over.
      const char* scene = player == Player::Guest ? "GameScene"
                          : player == Player::Fresh || call.routesLikeAFailedCheck ? "StartScreen"
                                                                                    : "GameScene";
      // Eleven seconds cover the 10 s that a hanging call is given, with one more for the change
      // of scene.
      auto drive = script("startup.txt", std::string("wait 11\nexpect-scene ") + scene + "\ndump\n");
      // The folder is emptied before prepare() fills it, so nothing from the previous fault
      // carries over and the prepared account survives.
      fs::remove_all(dir / "data");
      prepare(player);
      auto run = runGame(args({"--faults", fault, "--drive", drive.string()}), dir);
      // A hang, a crash and a failed script are told apart in this order. After a timeout exitCode
      // is just -1, so checking it first would hide the cause.
      ASSERT_FALSE(run.timedOut) << run.describe();
      ASSERT_EQ(run.signal, 0) << run.describe();
      ASSERT_EQ(run.exitCode, 0) << run.describe();
      EXPECT_NE(run.out.find("SceneLoader/Content\tactive=0\t"), std::string::npos) << "the cover is gone\n" << run.out;
      // A call that fails answers at once, so the time-out message is expected only for one that
      // hangs.
      if (call.routesLikeAFailedCheck && kind == "hang") {
        EXPECT_NE(run.err.find("did not answer within 10 s"), std::string::npos) << run.err;
      }
    }
  }
}

// The names replace the index in each test's name, so a failure says which player it was.
// GoogleTest allows no blanks in them.
INSTANTIATE_TEST_SUITE_P(Players, StartUpFaults, ::testing::Values(Player::Fresh, Player::Guest, Player::Member),
                         [](const auto& info) {
                           switch (info.param) {
                             case Player::Fresh: return std::string("FreshDevice");
                             case Player::Guest: return std::string("Guest");
                             case Player::Member: return std::string("SignedInMember");
                           }
                           return std::string();
                         });

}  // namespace

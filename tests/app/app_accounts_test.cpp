// The shipped binary and the account mails: a verification link from the outbox, given
// to --open-link, is what lets a new account log in.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/embedded/embedded_services.h"
#include "platform/files.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "support/support.h"
#include "tests/app/app_run.h"

namespace fs = std::filesystem;

namespace {

// Ends with a slash because the names of the fields are appended to it. The blanks in it need no
// quotes, as the script runner tries each leading part of a step's text as a PATH.
constexpr const char* kForm = "Main Canvas/Menu Area/Login Menu/Login Form/";

// The steps up to the log-in button are the same for each run; only the last line, the expected
// outcome, differs.
std::string logInScript(const std::string& expectation) {
  return std::string("wait 2\n"
                     "expect-scene StartScreen\n"
                     "click Main Canvas/Sign In Button\n"
                     "frames 5\n"
                     "expect-scene LogInScreen\n") +
         "type " + kForm + "Email Field vera@example.com\n" + "type " + kForm + "Password Field Tr0mbone-Slide\n" +
         "click " + kForm + "Log In Button\n" + "wait 3\n" + expectation + "\n";
}

// The account is made inside this process, then the game binary is started several times on the
// same data folder. The order matters: the refused log-in has to come before the link is used.
TEST(AppAccounts, AVerificationLinkFromTheOutboxLetsANewAccountLogIn) {
  const fs::path dir = testsupport::uniqueTempFolder("app_accounts");
  fs::create_directories(dir);
  // An account registered on this device whose mail was never followed.
  {
    plat::MainThread::markCurrent();
    auto s = plat::embedded::installEmbeddedServices(dir / "data");
    auto& auth = plat::services::Services::auth();
    testsupport::waitResult(auth.createUserWithEmailAndPasswordAsync("vera@example.com", "Tr0mbone-Slide"));
    testsupport::waitResult(auth.sendEmailVerificationAsync());
    auth.signOut();
    // Pending work is finished and the services are taken down before the outbox is read and
    // another process opens the folder.
    plat::Workers::waitIdle();
    plat::embedded::uninstallServices();
  }
  std::string link;
  for (const auto& e : fs::directory_iterator(dir / "data" / "services" / "outbox")) {
    const std::string mail = plat::readFile(e.path()).value_or("");
    const auto at = mail.find("velmora://");
    // The link runs up to the carriage return that ends its line. If there is none, the length
    // becomes larger than the rest and substr() takes everything to the end.
    if (at != std::string::npos) link = mail.substr(at, mail.find('\r', at) - at);
  }
  ASSERT_FALSE(link.empty());

  auto run = [&](const std::string& name, const std::string& script, std::vector<std::string> more) {
    const fs::path p = dir / name;
    std::ofstream(p) << script;
    auto args = apptest::headlessArgs(dir);
    args.push_back("--drive");
    args.push_back(p.string());
    args.insert(args.end(), more.begin(), more.end());
    return apptest::runGame(args, dir);
  };
  // Exit code 0 means that the script's expectation held, so here it shows that the log-in was
  // turned down with the message.
  auto refused = run("refused.txt", logInScript("expect-text " + std::string(kForm) + "Message Please verify your email"), {});
  EXPECT_EQ(refused.exitCode, 0) << refused.describe();

  // An unknown code ends the run with 2, although its script alone would pass.
  auto bad = run("bad.txt", "frames 1\n", {"--open-link", "velmora://verify-email?oobCode=nope"});
  EXPECT_EQ(bad.exitCode, 2) << bad.describe();

  auto verified = run("verified.txt", logInScript("expect-scene GameScene"), {"--open-link", link});
  EXPECT_EQ(verified.exitCode, 0) << verified.describe();
  EXPECT_NE(verified.out.find("verified"), std::string::npos) << verified.out;

  // A link works once.
  auto again = run("again.txt", "frames 1\n", {"--open-link", link});
  EXPECT_NE(again.err.find("already used"), std::string::npos) << again.describe();
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace

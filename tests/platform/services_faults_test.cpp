// The fault list the shipped binary takes (--faults): what it queues and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/services/services.h"
#include "support/support.h"

using plat::embedded::Fault;
using plat::embedded::faults;

namespace {

// The registry behind faults() outlives a single test, so it is emptied before and after each one.
// An entry left behind would be taken by the next test that asks for the same operation.
class FaultList : public ::testing::Test {
 protected:
  void SetUp() override { faults().clear(); }
  void TearDown() override { faults().clear(); }

  // The kinds queued for an operation, in order, consuming them.
  static std::vector<Fault::Kind> drain(const char* operation) {
    // Each take removes one entry for the named operation, and an empty result ends the loop.
    // Entries for other operations stay queued, which is why a test that drains one name still has
    // to clear the registry before its next case.
    std::vector<Fault::Kind> out;
    while (auto f = faults().take(operation)) out.push_back(f->kind);
    return out;
  }
};

constexpr auto F = Fault::Kind::Fail;
constexpr auto H = Fault::Kind::Hang;

TEST_F(FaultList, QueuesEachEntryInOrder) {
  struct Case {
    const char* list;
    const char* operation;
    std::vector<Fault::Kind> queued;
  };
  // A count repeats its own entry and list order is kept: "database.get=fail, database.get=hang*2"
  // drains as fail, hang, hang. Spaces around names, kinds, the equals sign and the star do not
  // matter.
  const Case cases[] = {
      {"auth.checkDependencies=hang", "auth.checkDependencies", {H}},
      {"database.get=fail", "database.get", {F}},
      {"database.get=fail*3", "database.get", {F, F, F}},
      {"database.get=fail, database.get=hang*2", "database.get", {F, H, H}},
      {" auth.signIn = fail * 2 ,auth.checkDependencies=hang", "auth.signIn", {F, F}},
      {"auth.checkDependencies=hang,database.get=fail", "database.get", {F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    faults().clear();
    EXPECT_EQ(faults().queueList(c.list), std::nullopt);
    EXPECT_EQ(drain(c.operation), c.queued);
  }
}

TEST_F(FaultList, RefusesAMalformedListWholeAndSaysWhy) {
  struct Case {
    const char* list;
    const char* why;
  };
  // Each text is appended to "auth.signIn=fail,", so the first case becomes a list with a trailing
  // comma and thus an empty last entry. The counts cover zero, no digits, digits with a tail, a
  // number too large for 32 bits, and nothing after the star.
  const Case cases[] = {
      {"", "empty entry"},
      {"database.get=fail,", "empty entry"},
      {"database.get", "is not OPERATION=fail or OPERATION=hang"},
      {"database.get=crash", "the kind must be fail or hang"},
      {"database.gte=fail", "no stand-in has the operation \"database.gte\""},
      {"database.get=fail*0", "the count after *"},
      {"database.get=fail*x", "the count after *"},
      {"database.get=fail*2x", "the count after *"},
      {"database.get=fail*99999999999", "the count after *"},
      {"database.get=fail*", "the count after *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // A good entry ahead of the bad one is not queued either.
    auto error = faults().queueList(std::string("auth.signIn=fail,") + c.list);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.why), std::string::npos) << *error;
    EXPECT_TRUE(drain("auth.signIn").empty());
  }
}

TEST_F(FaultList, EveryListedOperationIsAcceptedAndAFailureReachesTheCaller) {
  for (auto op : plat::embedded::faultOperations()) {
    SCOPED_TRACE(std::string(op));
    EXPECT_EQ(faults().queueList(std::string(op) + "=fail"), std::nullopt);
    EXPECT_EQ(drain(std::string(op).c_str()), std::vector<Fault::Kind>{F});
  }
  // The second half goes through a real service call, to show that a queued entry ends up as the
  // caller's task error.
  auto dir = testsupport::uniqueTempFolder("faultlist");
  auto services = plat::embedded::installEmbeddedServices(dir);
  ASSERT_EQ(faults().queueList("auth.checkDependencies=fail"), std::nullopt);
  auto t = plat::services::Services::auth().checkAndFixDependenciesAsync();
  ASSERT_TRUE(t.wait());
  EXPECT_TRUE(t.isFaulted());
  EXPECT_EQ(t.exception(), "injected failure");
  plat::embedded::uninstallServices();
  std::filesystem::remove_all(dir);
}

TEST(FaultOperations, ListEveryNameTheStandInsConsult) {
  // The stand-ins name their operations where they consult the registry.
  const auto folder = std::filesystem::path(VELMORA_CONTENT_DIR).parent_path() / "platform" / "embedded";
  // Group 2 is the quoted name in any of three call shapes, so take("database.get") yields
  // database.get. The raw string needs its own delimiter because the pattern itself contains a
  // closing parenthesis followed by a quote.
  const std::regex consult(R"re((submitRequest\(\s*\w+\s*,|submitWrite\(|take\()\s*"([^"]+)")re");
  const auto& listed = plat::embedded::faultOperations();
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), consult), end; it != end; ++it) {
      std::string name = (*it)[2];
      seen.insert(name);
      // This checks that names in the sources are listed; the loop after the scan checks the
      // reverse.
      EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
          << entry.path().filename().string() << " consults \"" << name << "\", which --faults does not know";
    }
  }
  // A set counts a repeated name once, so this is a floor on distinct names. Without it, a pattern
  // that stopped matching would leave the check inside the scan with nothing to test.
  EXPECT_GE(seen.size(), 16u) << "the scan found too few names to be reading the stand-ins";
  for (auto op : listed) EXPECT_TRUE(seen.count(std::string(op))) << op << " is listed but no stand-in consults it";
}

}  // namespace

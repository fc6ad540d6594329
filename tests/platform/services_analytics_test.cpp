/*
 * Sends events through the two analytics services and checks them twice: in the list each service
 * keeps in memory and in the file it writes, one JSON object per line. Calls return tasks, so a
 * test waits for the last call before it reads either place and relies on earlier calls to the
 * same service being finished by then. The last test builds the services directly on a temporary
 * folder and checks the permissions of what they write.
 */
#include <gtest/gtest.h>

#include "support/support.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "services_fixture.h"

using namespace plat;
using namespace plat::services;
using namespace plat::embedded;
using nlohmann::json;
namespace fs = std::filesystem;
using testsupport::uniqueTempFolder;
using testsupport::waitResult;

namespace {

// A missing file gives an empty list, so callers check the size before indexing. A line that isn't
// valid JSON throws and fails the test.
std::vector<json> jsonLines(const fs::path& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// Waits first, since a task may still be running when the call returns. The assertions leave this
// helper, not the calling test.
void waitOk(const Task<void>& t) {
  ASSERT_TRUE(t.wait(10));
  ASSERT_FALSE(t.isFaulted()) << t.exception();
}

class AnalyticsTest : public servicestest::ServicesTest {
 protected:
  AnalyticsTest() : ServicesTest("analytics") {}
};

TEST_F(AnalyticsTest, EventsAreAppendedWithParametersInOrder) {
  auto& a = Services::analytics();
  a.logEvent("ON_BOARDING_STARTED", {{"Email", "e@example.com"}, {"UserName", "Mo"}});
  a.logEvent("GUEST_USER");
  // Set between calls so that it hits LOST: the events before and after it are stored, which
  // leaves three of the four.
  faults().failNext("analytics.logEvent", "offline");
  auto lost = a.logEvent("LOST");
  // Repeats the key "A" with its values out of order. Parameters are a list of pairs, so both must
  // survive in the order given; that is why the file holds an array of pairs and not an object.
  waitOk(a.logEvent("ON_BOARDING_QUESTION_AGE", {{"ON_BOARDING_QUESTION_AGE", "18-24"}, {"A", "2"}, {"A", "1"}}));
  ASSERT_TRUE(lost.wait(10));
  EXPECT_EQ(lost.exception(), "offline");

  auto events = s.analytics->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "ON_BOARDING_STARTED");
  EXPECT_EQ(events[0].parameters, (EventParameters{{"Email", "e@example.com"}, {"UserName", "Mo"}}));
  EXPECT_TRUE(events[1].parameters.empty());
  auto lines = jsonLines(s.analytics->eventsFile());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "ON_BOARDING_STARTED");
  EXPECT_EQ(lines[1]["event"], "GUEST_USER");
  EXPECT_EQ(lines[2]["parameters"], json::parse(R"([["ON_BOARDING_QUESTION_AGE","18-24"],["A","2"],["A","1"]])"));

  s.analytics->setDependencyStatus(DependencyStatus::UnavailableUpdating);
  auto ready = a.checkAndFixDependenciesAsync();
  ASSERT_TRUE(ready.wait(10));
  EXPECT_EQ(ready.result(), DependencyStatus::UnavailableUpdating);
}

TEST_F(AnalyticsTest, TimedEventReportsItsDurationOnce) {
  auto& t = Services::trackedAnalytics();
  t.trackEvent("Game Opened");
  // Starts a timer under the event's name. The next event with that name takes the duration, and
  // other names are unaffected.
  t.timeEvent("Endless Gamemode");
  t.trackEvent("Endless Gamemode", {{"score", 3}});
  waitOk(t.trackEvent("Endless Gamemode"));

  auto events = s.trackedAnalytics->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "Game Opened");
  EXPECT_FALSE(events[0].durationSeconds);
  ASSERT_TRUE(events[1].durationSeconds);
  EXPECT_GE(*events[1].durationSeconds, 0.0);
  EXPECT_EQ(events[1].properties, json({{"score", 3}}));
  EXPECT_FALSE(events[2].durationSeconds);  // the timer was used up
  auto lines = jsonLines(s.trackedAnalytics->eventsFile());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].contains("durationSeconds"));
  EXPECT_FALSE(lines[2].contains("durationSeconds"));
  EXPECT_EQ(lines[1]["properties"]["score"], 3);

  // Properties that aren't an object fault the task, and the count below shows that the event
  // isn't stored.
  auto bad = t.trackEvent("Bad", json::array({1}));
  ASSERT_TRUE(bad.wait(10));
  EXPECT_TRUE(bad.isFaulted());
  EXPECT_EQ(s.trackedAnalytics->events().size(), 3u);
}

TEST(StandInFiles, AreOwnerOnlyEvenWhenAnEarlierBuildLeftThemOpen) {
  const fs::path data = uniqueTempFolder("modes");
  const fs::path folder = servicesFolder(data);
  // Keeps just the read, write and execute bits, so special bits can't upset the comparison.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const auto file = fs::perms::owner_read | fs::perms::owner_write;
  // What an earlier build left: a folder and an event log that anyone could read.
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  { std::ofstream(folder / "analytics.jsonl") << "{\"event\":\"old\"}\n"; }
  // Set explicitly, because the mode of a new file depends on the process's umask.
  fs::permissions(folder / "analytics.jsonl", file | fs::perms::group_read | fs::perms::others_read);

  auto analytics = std::make_shared<EmbeddedAnalytics>(folder);
  auto tracked = std::make_shared<EmbeddedTrackedAnalytics>(folder);
  auto db = std::make_shared<EmbeddedDatabase>(folder, [] { return std::optional<std::string>("alice"); });
  // Checked before anything is written: constructing the services is enough to tighten the
  // existing folder.
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  waitOk(analytics->logEvent("GUEST_USER"));
  waitOk(tracked->trackEvent("Game Opened"));
  // The path lies under the user id that the callback above returns.
  waitOk(db->rootReference().child("users/alice/quavels").setValueAsync(250));
  EXPECT_EQ(mode(analytics->eventsFile()), file);
  EXPECT_EQ(mode(tracked->eventsFile()), file);
  EXPECT_EQ(mode(db->dataFile()), file);
  EXPECT_EQ(jsonLines(analytics->eventsFile()).size(), 2u);  // appended to, not replaced
  // Background work must be finished before the folder goes, or a late write could get in the way
  // of the removal. The error code keeps a failed clean-up from throwing.
  Workers::waitIdle();
  std::error_code ec;
  fs::remove_all(data, ec);
}

}  // namespace

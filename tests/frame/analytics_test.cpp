#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/analytics.h"
#include "platform/embedded/embedded_services.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/task.h"

namespace fs = std::filesystem;
using plat::LogCapture;
using plat::services::EventParameters;

namespace {

// The raw facade pointer belongs to the engine's game object. It is valid until TearDown resets
// the engine, and the tests don't delete it.
class AnalyticsTest : public ::testing::Test {
 protected:
  // The order matters: the engine and the static event names are cleared first, then the services
  // are installed, and only then is the facade created, so that it finds services in place from
  // its first moment.
  void SetUp() override {
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps tests within one process
    // apart, for example "...-4711-0" and then "...-4711-1".
    dir = fs::temp_directory_path() /
          ("velmora-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    plat::Engine::reset();
    EventsName::resetForTests();
    services = plat::embedded::installEmbeddedServices(dir);
    facade = &plat::GameObject::create("Analytics")->addComponent<_FirebaseAnalytics>();
  }
  void TearDown() override {
    // Workers are drained before anything is taken down; a task still running could otherwise
    // touch an engine or services that are gone. The directory is removed last, after its users.
    plat::Workers::waitIdle();
    plat::Engine::reset();
    plat::embedded::uninstallServices();
    EventsName::resetForTests();
    fs::remove_all(dir);
  }
  // Returns a copy of everything recorded since SetUp, oldest first. Waiting for the workers makes
  // the result complete for calls made before this one.
  std::vector<plat::embedded::RecordedEvent> sent() {
    plat::Workers::waitIdle();
    return services.analytics->events();
  }

  fs::path dir;
  plat::embedded::EmbeddedServices services;
  _FirebaseAnalytics* facade = nullptr;
};

// One row of the table below. The operation's name is only a label for failure messages. The
// event's name is given separately because the two can differ: MIX_MAKER_MODE_SELECTED sends
// MIX_MAKER_MODE.
struct Case {
  const char* operation;
  std::function<void(_FirebaseAnalytics&)> call;
  std::string event;
  EventParameters parameters;
  std::string debugLine;
};

TEST_F(AnalyticsTest, EveryOperationSendsItsEventAndPrintsItsLine) {
  using A = _FirebaseAnalytics;
  // Parameters are compared whole, so an extra key fails a row just as a missing one does. An
  // empty list means that the event must carry none. In two rows the key itself comes from the
  // caller, as with "PAN_TRAINING" in TIME_SPENT_IN_TRAINING.
  const std::vector<Case> cases = {
      {"ON_BOARDING_STARTED", [](A& a) { a.ON_BOARDING_STARTED("a@b.c", "ann"); }, "ON_BOARDING_STARTED",
       {{"Email", "a@b.c"}, {"UserName", "ann"}}, "[FirebaseEvent]ON_BOARDING_STARTED"},
      {"ON_BOARDING_COMPLETED", [](A& a) { a.ON_BOARDING_COMPLETED("a@b.c", "ann"); }, "ON_BOARDING_COMPLETED",
       {{"Email", "a@b.c"}, {"UserName", "ann"}}, "[FirebaseEvent]ON_BOARDING_COMPLETED"},
      {"STORE_PURCHASE", [](A& a) { a.STORE_PURCHASE("Ostrel"); }, "STORE_PURCHASE", {{"Purchased", "Ostrel"}},
       "[FirebaseEvent]STORE_PURCHASE Ostrel"},
      {"PURCHASE_HISTORY", [](A& a) { a.PURCHASE_HISTORY("450"); }, "PURCHASE_HISTORY", {{"Spend", "450"}},
       "[FirebaseEvent]PURCHASE_HISTORY 450"},
      {"ON_BOARDING_SKIPED", [](A& a) { a.ON_BOARDING_SKIPED("Age", "skipped"); }, "ON_BOARDING_SKIPED",
       {{"Age", "skipped"}}, "[FirebaseEvent]ON_BOARDING_SKIPED"},
      {"MIX_MAKER_MODE_SELECTED", [](A& a) { a.MIX_MAKER_MODE_SELECTED(); }, "MIX_MAKER_MODE", {},
       "[FirebaseEvent]MIX_MAKER_MODE"},
      {"ACCOUNT_LOGIN_FIREBASE", [](A& a) { a.ACCOUNT_LOGIN_FIREBASE(); }, "ACCOUNT_LOGIN_FIREBASE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_FIREBASE"},
      {"ACCOUNT_LOGIN_GOOGLE", [](A& a) { a.ACCOUNT_LOGIN_GOOGLE(); }, "ACCOUNT_LOGIN_GOOGLE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_GOOGLE"},
      {"ACCOUNT_LOGIN_APPLE", [](A& a) { a.ACCOUNT_LOGIN_APPLE(); }, "ACCOUNT_LOGIN_APPLE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_APPLE"},
      {"GUEST_USER", [](A& a) { a.GUEST_USER(); }, "GUEST_USER", {}, "[FirebaseEvent]GUEST_USER"},
      {"ACCOUNT_REGISTERED_FIREBASE", [](A& a) { a.ACCOUNT_REGISTERED_FIREBASE(); }, "ACCOUNT_LOGIN_FIREBASE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_FIREBASE"},
      {"ACCOUNT_REGISTERED_GOOGLE", [](A& a) { a.ACCOUNT_REGISTERED_GOOGLE(); }, "ACCOUNT_LOGIN_GOOGLE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_GOOGLE"},
      {"ACCOUNT_REGISTERD_APPLE", [](A& a) { a.ACCOUNT_REGISTERD_APPLE(); }, "ACCOUNT_LOGIN_APPLE", {},
       "[FirebaseEvent]ACCOUNT_LOGIN_APPLE"},
      {"BASIC_TRAINING_MODE_SELECTED", [](A& a) { a.BASIC_TRAINING_MODE_SELECTED(); }, "BASIC_TRAINING_MODE", {},
       "[FirebaseEvent]BASIC_TRAINING_MODE"},
      {"PRO_MIX_MODE_SELECTED", [](A& a) { a.PRO_MIX_MODE_SELECTED(); }, "PRO_MIX_MODE", {},
       "[FirebaseEvent]PRO_MIX_MODE"},
      {"OPEN_STORE", [](A& a) { a.OPEN_STORE(); }, "STORE_OPENED", {}, "[FirebaseEvent]STORE_OPEND"},
      {"NFT_PACK_TAB", [](A& a) { a.NFT_PACK_TAB(); }, "NFT_PACK_TAB", {}, "[FirebaseEvent]NFT_PACK_TAB"},
      {"SONG_PACK_TAB", [](A& a) { a.SONG_PACK_TAB(); }, "SKIN_PACK_TAB", {}, "[FirebaseEvent]SKIN_PACK_TAB"},
      {"SKIN_PACK_TAB", [](A& a) { a.SKIN_PACK_TAB(); }, "SKIN_PACK_TAB", {}, "[FirebaseEvent]SKIN_PACK_TAB"},
      {"FADER_TRAINING", [](A& a) { a.FADER_TRAINING(); }, "FADER_TRAINING", {}, "[FirebaseEvent]FADER_TRAINING"},
      {"REVERB_TRAINING", [](A& a) { a.REVERB_TRAINING(); }, "REVERB_TRAINING", {},
       "[FirebaseEvent]REVERB_TRAINING"},
      {"PAN_TRAINING", [](A& a) { a.PAN_TRAINING(); }, "PAN_TRAINING", {}, "[FirebaseEvent]PAN_TRAINING"},
      {"DELAY_TRAINING", [](A& a) { a.DELAY_TRAINING(); }, "DELAY_TRAINING", {}, "[FirebaseEvent]DELAY_TRAINING"},
      {"FULL_TRAINING", [](A& a) { a.FULL_TRAINING(); }, "FULL_TRAINING", {}, "[FirebaseEvent]FULL_TRAINING"},
      {"EQ_TRAINING", [](A& a) { a.EQ_TRAINING(); }, "EQ_TRAINING", {}, "[FirebaseEvent]EQ_TRAINING"},
      {"TEST_TRAINING", [](A& a) { a.TEST_TRAINING(); }, "TEST_TRAINING", {}, "[FirebaseEvent]TEST_TRAINING"},
      {"ON_BOARDING_QUESTION_CHOICE", [](A& a) { a.ON_BOARDING_QUESTION_CHOICE("ON_BOARDING_QUESTION_AGE", "20-29"); },
       "ON_BOARDING_QUESTION_AGE", {{"ON_BOARDING_QUESTION_AGE", "20-29"}},
       "[FirebaseEvent]ON_BOARDING_QUESTION_AGE Choice 20-29"},
      {"TIME_SPENT_IN_TRAINING", [](A& a) { a.TIME_SPENT_IN_TRAINING("PAN_TRAINING", "12"); },
       "TIME_SPENT_IN_TRAINING", {{"PAN_TRAINING", "12"}}, "[FirebaseEvent]PAN_TRAINING TIME_SPENT 12"},
      {"MIX_TRAINING_SUB_MENU_OPENED", [](A& a) { a.MIX_TRAINING_SUB_MENU_OPENED(); },
       "MIX_TRAINING_SUB_MENU_OPENED", {}, "[FirebaseEvent]MIX_TRAINING_SUB_MENU_OPENED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // All rows share one recorder, so the check is on growth by exactly one. This call also drains
    // earlier work before the log capture begins.
    const std::size_t before = sent().size();
    LogCapture logs;
    // The call goes through the static Instance, the way game code reaches the facade, and not
    // through the fixture's pointer.
    c.call(*_FirebaseAnalytics::Instance);
    auto events = sent();
    // This must be an assertion that stops the test, since back() on an empty vector is undefined
    // behaviour.
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().name, c.event);
    EXPECT_EQ(events.back().parameters, c.parameters);
    // Exactly one line is allowed per operation, so an added log message in the facade or the send
    // path would fail here. The check also guards the index below.
    ASSERT_EQ(logs.entries().size(), 1u);
    EXPECT_EQ(logs.entries()[0].text, c.debugLine);
  }
}

TEST_F(AnalyticsTest, TrainingChoicesRememberTheModule) {
  EXPECT_EQ(EventsName::CURRENT_TRAINING_MODULE, "");
  // Pointers to member functions let one loop drive all seven choices. Each is checked straight
  // after its call, so a choice that failed to overwrite the previous module's name would show.
  const std::pair<void (_FirebaseAnalytics::*)(), const char*> choices[] = {
      {&_FirebaseAnalytics::FADER_TRAINING, "FADER_TRAINING"}, {&_FirebaseAnalytics::REVERB_TRAINING, "REVERB_TRAINING"},
      {&_FirebaseAnalytics::PAN_TRAINING, "PAN_TRAINING"},     {&_FirebaseAnalytics::DELAY_TRAINING, "DELAY_TRAINING"},
      {&_FirebaseAnalytics::FULL_TRAINING, "FULL_TRAINING"},   {&_FirebaseAnalytics::EQ_TRAINING, "EQ_TRAINING"},
      {&_FirebaseAnalytics::TEST_TRAINING, "TEST_TRAINING"}};
  for (auto [op, name] : choices) {
    (facade->*op)();
    EXPECT_EQ(EventsName::CURRENT_TRAINING_MODULE, name);
  }
  facade->OPEN_STORE();  // other events leave it alone
  EXPECT_EQ(EventsName::CURRENT_TRAINING_MODULE, "TEST_TRAINING");
}

// The training game runs the timer on its own object and reports when that object goes.
class TrainingGame : public plat::Component {
 protected:
  // The routine is started on this component and not on the facade, which ties the timer's life to
  // the game object: when the object goes, the counting stops.
  void start() override { startRoutine(_FirebaseAnalytics::Instance->TIMER_START()); }
  // The facade must still exist when this runs, because the report goes through Instance. The
  // module name and the time are read at this moment, so they are whatever the shared statics hold
  // when the game ends.
  void onDestroy() override {
    _FirebaseAnalytics::Instance->TIME_SPENT_IN_TRAINING(
        EventsName::CURRENT_TRAINING_MODULE, _FirebaseAnalytics::formatSeconds(EventsName::TRACK_TIME));
  }
};

TEST_F(AnalyticsTest, TimerCountsSecondsOfPlayAcrossGames) {
  // Frames of 0.3 s keep every one-second mark well inside a frame.
  auto& engine = plat::Engine::instance();
  // Sets the current module, which later becomes the parameter key of both reports.
  facade->PAN_TRAINING();
  auto* game = plat::GameObject::create("TrainingModuleGame");
  game->addComponent<TrainingGame>();
  LogCapture logs;
  // The first frame starts the routine, and the nine after it cover 2.7 s, so the marks at one and
  // two seconds have passed and the third has not.
  engine.stepFrames(10, 0.3);  // 3 s in play; the timer starts with the game's first frame
  EXPECT_EQ(EventsName::TRACK_TIME, 2.0f);
  EXPECT_TRUE(logs.contains("TRAINING MODULE TIME 1"));
  EXPECT_TRUE(logs.contains("TRAINING MODULE TIME 2"));
  plat::GameObject::destroy(game);
  engine.step(0.3);
  // Twenty frames are 6 s. A routine that outlived its object would have pushed the total well
  // past 2.
  engine.stepFrames(20, 0.3);  // time between games is not counted
  EXPECT_EQ(EventsName::TRACK_TIME, 2.0f);

  auto* second = plat::GameObject::create("TrainingModuleGame");
  second->addComponent<TrainingGame>();
  // Five frames after the starting one give 1.5 s, enough for one more mark but not two.
  engine.stepFrames(6, 0.3);
  plat::GameObject::destroy(second);
  engine.step(0.3);
  // The total carries on from the first game, 2 + 1 = 3; a new game does not set it back to zero.
  EXPECT_EQ(EventsName::TRACK_TIME, 3.0f);

  auto events = sent();
  std::vector<EventParameters> reports;
  // Choosing PAN_TRAINING sent an event of its own, so the reports are picked out by name.
  for (const auto& e : events)
    if (e.name == "TIME_SPENT_IN_TRAINING") reports.push_back(e.parameters);
  // The second report carries the running total of 3 and not the single second of the second game.
  EXPECT_EQ(reports, (std::vector<EventParameters>{{{"PAN_TRAINING", "2"}}, {{"PAN_TRAINING", "3"}}}));
}

TEST_F(AnalyticsTest, FirstFacadeServesAndReadinessIsReported) {
  auto* later = &plat::GameObject::create("Analytics2")->addComponent<_FirebaseAnalytics>();
  // A later facade must not take over Instance, or callers would change target whenever a scene
  // brings another one.
  EXPECT_EQ(_FirebaseAnalytics::Instance.get(), facade);
  EXPECT_NE(later, facade);

  LogCapture logs;
  // The readiness check runs from the components' start, which needs a frame; its result may come
  // from a worker, hence the wait before counting. Both facades report, so two lines are expected
  // although only one serves as Instance.
  plat::Engine::instance().step(0.1);  // both start and run their readiness check
  plat::Workers::waitIdle();
  EXPECT_EQ(logs.count("Analytics Ready to use"), 2u);

  // The status is changed before the third facade is created, so that its check at start meets the
  // failure. The two earlier facades have already run theirs.
  services.analytics->setDependencyStatus(plat::services::DependencyStatus::UnavailableMissing);
  logs.clear();
  plat::GameObject::create("Analytics3")->addComponent<_FirebaseAnalytics>();
  plat::Engine::instance().step(0.1);
  plat::Workers::waitIdle();
  EXPECT_TRUE(logs.contains("Could not resolve all Firebase dependencies: UnavailableMissing", plat::LogLevel::Error));

  // A failed check does not stop events.
  facade->GUEST_USER();
  EXPECT_EQ(sent().back().name, "GUEST_USER");
}

}  // namespace

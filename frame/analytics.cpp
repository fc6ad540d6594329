/*
 * Turns usage events into calls of the analytics service. The event operations choose a name,
 * parameters and a debug line and pass them to send, directly or through another operation; the
 * training choices go through training, which also records the module in
 * EventsName::CURRENT_TRAINING_MODULE. At start the component checks the service's dependencies,
 * but the answer is only logged and no event waits for it. The timer routine is separate from the
 * events: it adds to the static EventsName::TRACK_TIME, which outlives the component running it.
 */
#include "frame/analytics.h"

#include <charconv>
#include <stdexcept>

#include "platform/log.h"
#include "platform/services/services.h"

using plat::services::DependencyStatus;
using plat::services::Services;

namespace {
// Ends without a space, so the event name follows the bracket directly, as in
// "[FirebaseEvent]GUEST_USER".
const std::string kPrefix = "[FirebaseEvent]";

// The first wait comes before the loop, so a second is counted once it has passed: stopped after
// about 2.5 seconds, the routine has added 2. Two routines running at once would both add to the
// same counter, so run one at a time.
plat::Routine trainingTimer() {
  co_await plat::waitSeconds(1.0);
  for (;;) {
    EventsName::TRACK_TIME += 1.0f;
    plat::logInfo("TRAINING MODULE TIME " + _FirebaseAnalytics::formatSeconds(EventsName::TRACK_TIME));
    co_await plat::waitSeconds(1.0);
  }
}
}  // namespace

// Both values are static and would otherwise carry over from one test to the next.
void EventsName::resetForTests() {
  CURRENT_TRAINING_MODULE = "";
  TRACK_TIME = 0.0f;
}

// Writes the shortest text that reads back as the same float, whatever the locale: 3.0f gives "3"
// and 100000.0f gives "1e+05". The buffer has room for any float in this form, so the error code
// is not tested. to_chars adds no terminator, hence the string is built up to r.ptr.
std::string _FirebaseAnalytics::formatSeconds(float seconds) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, seconds);
  return std::string(buf, r.ptr);
}

void _FirebaseAnalytics::awake() {
  if (!Instance) Instance = this;
}

void _FirebaseAnalytics::start() {
  plat::services::Analytics* analytics = nullptr;
  // Getting the service can throw; catching that here lets the component start without analytics.
  try {
    analytics = &Services::analytics();
  } catch (const std::logic_error& e) {
    plat::logError(std::string("Could not resolve all Firebase dependencies: ") + e.what());
    return;
  }
  // The continuation stays on the worker: it only reads the status and logs.
  analytics->checkAndFixDependenciesAsync().continueWith([](plat::Task<DependencyStatus> t) {
    // The fault is tested first because a faulted task has no status to read.
    if (t.isFaulted()) {
      plat::logError("Could not resolve all Firebase dependencies: " + t.exception());
      return;
    }
    DependencyStatus status = t.result();
    if (status == DependencyStatus::Available)
      plat::logInfo("Analytics Ready to use");
    else
      plat::logError("Could not resolve all Firebase dependencies: " +
                     std::string(plat::services::dependencyStatusName(status)));
  });
}

// The common way out for events. A std::logic_error from the service becomes a warning, so a
// caller such as a button handler carries on; other exception types pass through.
void _FirebaseAnalytics::send(const std::string& name, plat::services::EventParameters parameters,
                              const std::string& debugLine) {
  // Fire and forget: nothing waits for the service or tests its result.
  try {
    Services::analytics().logEvent(name, std::move(parameters));
  } catch (const std::logic_error& e) {
    plat::logWarning("[FirebaseEvent] not sent, " + std::string(e.what()) + ": " + name);
  }
  // Printed after a failed send too, so this line alone does not show that the event went out.
  plat::logInfo(debugLine);
}

// The module is recorded even when the event could not be sent, so the record follows the player's
// choice and not the service.
void _FirebaseAnalytics::training(const std::string& name) {
  send(name, {}, kPrefix + name);
  EventsName::CURRENT_TRAINING_MODULE = name;
}

void _FirebaseAnalytics::ON_BOARDING_STARTED(const std::string& email, const std::string& userName) {
  send(EventsName::ON_BOARDING_STARTED, {{"Email", email}, {"UserName", userName}},
       kPrefix + EventsName::ON_BOARDING_STARTED);
}

void _FirebaseAnalytics::ON_BOARDING_COMPLETED(const std::string& email, const std::string& userName) {
  send(EventsName::ON_BOARDING_COMPLETED, {{"Email", email}, {"UserName", userName}},
       kPrefix + EventsName::ON_BOARDING_COMPLETED);
}

void _FirebaseAnalytics::STORE_PURCHASE(const std::string& choice) {
  send(EventsName::STORE_PURCHASE, {{"Purchased", choice}}, kPrefix + "STORE_PURCHASE " + choice);
}

void _FirebaseAnalytics::PURCHASE_HISTORY(const std::string& price) {
  send(EventsName::PURCHASE_HISTORY, {{"Spend", price}}, kPrefix + "PURCHASE_HISTORY " + price);
}

// The event name is fixed; paramName names its single parameter. Neither paramName nor value
// appears in the debug line.
void _FirebaseAnalytics::ON_BOARDING_SKIPED(const std::string& paramName, const std::string& value) {
  send(EventsName::ON_BOARDING_SKIPED, {{paramName, value}}, kPrefix + EventsName::ON_BOARDING_SKIPED);
}

void _FirebaseAnalytics::MIX_MAKER_MODE_SELECTED() {
  send(EventsName::MIX_MAKER_MODE, {}, kPrefix + EventsName::MIX_MAKER_MODE);
}

void _FirebaseAnalytics::ACCOUNT_LOGIN_FIREBASE() {
  send(EventsName::ACCOUNT_LOGIN_FIREBASE, {}, kPrefix + EventsName::ACCOUNT_LOGIN_FIREBASE);
}

void _FirebaseAnalytics::ACCOUNT_LOGIN_GOOGLE() {
  send(EventsName::ACCOUNT_LOGIN_GOOGLE, {}, kPrefix + EventsName::ACCOUNT_LOGIN_GOOGLE);
}

void _FirebaseAnalytics::ACCOUNT_LOGIN_APPLE() {
  send(EventsName::ACCOUNT_LOGIN_APPLE, {}, kPrefix + EventsName::ACCOUNT_LOGIN_APPLE);
}

void _FirebaseAnalytics::GUEST_USER() { send(EventsName::GUEST_USER, {}, kPrefix + EventsName::GUEST_USER); }

// Registrations are reported as the log-in events of the same provider.
void _FirebaseAnalytics::ACCOUNT_REGISTERED_FIREBASE() { ACCOUNT_LOGIN_FIREBASE(); }
void _FirebaseAnalytics::ACCOUNT_REGISTERED_GOOGLE() { ACCOUNT_LOGIN_GOOGLE(); }
void _FirebaseAnalytics::ACCOUNT_REGISTERD_APPLE() { ACCOUNT_LOGIN_APPLE(); }

void _FirebaseAnalytics::BASIC_TRAINING_MODE_SELECTED() {
  send(EventsName::BASIC_TRAINING_MODE, {}, kPrefix + EventsName::BASIC_TRAINING_MODE);
}

void _FirebaseAnalytics::PRO_MIX_MODE_SELECTED() {
  send(EventsName::PRO_MIX_MODE, {}, kPrefix + EventsName::PRO_MIX_MODE);
}

// The event is "STORE_OPENED"; the debug line keeps the field's name.
void _FirebaseAnalytics::OPEN_STORE() { send(EventsName::STORE_OPEND, {}, kPrefix + "STORE_OPEND"); }

void _FirebaseAnalytics::NFT_PACK_TAB() { send(EventsName::NFT_PACK_TAB, {}, kPrefix + EventsName::NFT_PACK_TAB); }

// The song-pack tab reports the same event as the skin-pack tab.
void _FirebaseAnalytics::SONG_PACK_TAB() { SKIN_PACK_TAB(); }

void _FirebaseAnalytics::SKIN_PACK_TAB() {
  send(EventsName::SKIN_PACK_TAB, {}, kPrefix + EventsName::SKIN_PACK_TAB);
}

void _FirebaseAnalytics::FADER_TRAINING() { training(EventsName::FADER_TRAINING); }
void _FirebaseAnalytics::REVERB_TRAINING() { training(EventsName::REVERB_TRAINING); }
void _FirebaseAnalytics::PAN_TRAINING() { training(EventsName::PAN_TRAINING); }
void _FirebaseAnalytics::DELAY_TRAINING() { training(EventsName::DELAY_TRAINING); }
void _FirebaseAnalytics::FULL_TRAINING() { training(EventsName::FULL_TRAINING); }
void _FirebaseAnalytics::EQ_TRAINING() { training(EventsName::EQ_TRAINING); }
void _FirebaseAnalytics::TEST_TRAINING() { training(EventsName::TEST_TRAINING); }

// With eventName "ON_BOARDING_QUESTION_AGE" and value "25", the event ON_BOARDING_QUESTION_AGE
// carries a parameter of that same name set to "25", and the debug line ends in
// "ON_BOARDING_QUESTION_AGE Choice 25".
void _FirebaseAnalytics::ON_BOARDING_QUESTION_CHOICE(const std::string& eventName, const std::string& value) {
  send(eventName, {{eventName, value}}, kPrefix + eventName + " Choice " + value);
}

// Here eventName is the parameter's name, not the event's: "FADER_TRAINING" with "42" sends
// TIME_SPENT_IN_TRAINING with FADER_TRAINING set to "42".
void _FirebaseAnalytics::TIME_SPENT_IN_TRAINING(const std::string& eventName, const std::string& value) {
  send(EventsName::TIME_SPENT_IN_TRAINING, {{eventName, value}}, kPrefix + eventName + " TIME_SPENT " + value);
}

void _FirebaseAnalytics::MIX_TRAINING_SUB_MENU_OPENED() {
  send(EventsName::MIX_TRAINING_SUB_MENU_OPENED, {}, kPrefix + EventsName::MIX_TRAINING_SUB_MENU_OPENED);
}

// The total is not set back here, so a new routine counts on from what earlier ones left in
// TRACK_TIME.
plat::Routine _FirebaseAnalytics::TIMER_START() { return trainingTimer(); }

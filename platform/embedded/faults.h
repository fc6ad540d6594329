#pragma once
// Fault injection for the embedded stand-ins (tests). A call whose operation name has a
// queued fault either fails with the given text or never completes; nothing of the call
// is applied in either case. Faults of one operation are used in the order queued.
//
// Operation names: "auth.checkDependencies", "auth.signUp", "auth.signIn",
// "auth.updateProfile", "auth.sendVerification", "auth.delete",
// "auth.signInWithCredential", "auth.applyVerificationCode"; "googleSignIn.signIn"; "database.get",
// "database.set" (also a set on a pushed child), "database.setRaw", "database.remove",
// "database.update", "database.listen" (the listener receives the error and is cancelled;
// a hang means it never fires); "analytics.checkDependencies", "analytics.logEvent";
// "trackedAnalytics.trackEvent", "trackedAnalytics.timeEvent".
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::embedded {

struct Fault {
  enum class Kind { Fail, Hang };
  Kind kind = Kind::Fail;
  std::string text;
};

class Faults {
 public:
  void failNext(std::string_view operation, std::string_view text, int count = 1);
  void hangNext(std::string_view operation, int count = 1);
  void clear();
  // Queues the faults of a list such as "auth.checkDependencies=hang,database.get=fail*3":
  // entries OPERATION=fail or OPERATION=hang separated by commas, each optionally with *N
  // for the next N calls of that operation (1 when omitted). A failure carries the text
  // "injected failure". Returns the error (naming the entry) when an entry is malformed or
  // names an operation no stand-in has; nothing is queued then.
  std::optional<std::string> queueList(std::string_view list);
  // The next queued fault of operation, consumed; none when the call is to run normally.
  std::optional<Fault> take(std::string_view operation);

 private:
  std::mutex m_;
  std::map<std::string, std::deque<Fault>, std::less<>> queued_;
};

// The one registry every stand-in consults.
Faults& faults();

// Every operation name a stand-in consults (those listed above and the ones the stand-ins'
// headers add), for --faults. A stand-in that consults a new name lists it here too.
const std::vector<std::string_view>& faultOperations();

}  // namespace plat::embedded

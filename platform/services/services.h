#pragma once
// Registry of the installed hosted-service implementations. The app installs the
// embedded stand-ins at start (plat::embedded::installEmbeddedServices); tests install
// and uninstall their own. A new kind of service is one more member of Installed and
// one more accessor.
#include <memory>

#include "platform/services/analytics.h"
#include "platform/services/auth.h"
#include "platform/services/database.h"
#include "platform/services/google_sign_in.h"

namespace plat::services {

class Services {
 public:
  struct Installed {
    std::shared_ptr<Auth> auth;
    std::shared_ptr<Database> database;
    std::shared_ptr<Analytics> analytics;
    std::shared_ptr<TrackedAnalytics> trackedAnalytics;
    std::shared_ptr<GoogleSignIn> googleSignIn;
  };

  // Replaces every installed implementation (members left empty are uninstalled).
  static void install(Installed services);
  static void uninstall();
  static bool isInstalled();

  // The installed implementation; throws std::logic_error when none is installed.
  static Auth& auth();
  static Database& database();
  static Analytics& analytics();
  static TrackedAnalytics& trackedAnalytics();
  static GoogleSignIn& googleSignIn();
};

}  // namespace plat::services

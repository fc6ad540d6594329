#pragma once
// Creates the embedded stand-ins for one data folder and installs them in the service
// registry; their files go to "<dataFolder>/services/".
#include <filesystem>
#include <memory>

#include "platform/embedded/embedded_analytics.h"
#include "platform/embedded/embedded_auth.h"
#include "platform/embedded/embedded_database.h"
#include "platform/embedded/embedded_google_sign_in.h"
#include "platform/embedded/identity_tokens.h"

namespace plat::embedded {

struct EmbeddedServices {
  std::shared_ptr<EmbeddedAuth> auth;
  std::shared_ptr<EmbeddedDatabase> database;
  std::shared_ptr<EmbeddedAnalytics> analytics;
  std::shared_ptr<EmbeddedTrackedAnalytics> trackedAnalytics;
  // Shows the account chooser window unless a test sets a picker of its own.
  std::shared_ptr<EmbeddedGoogleSignIn> googleSignIn;
  // Signs the identity tokens of Apple credentials the authentication stand-in accepts
  // (there is no Apple client here; tests make one that uses this).
  std::shared_ptr<IdentityTokenIssuer> appleIdentity;
};

// The folder under dataFolder where the stand-ins keep their files.
std::filesystem::path servicesFolder(const std::filesystem::path& dataFolder);

// Replaces whatever was installed. The returned handles reach the stand-ins' test hooks.
EmbeddedServices installEmbeddedServices(const std::filesystem::path& dataFolder);
// Uninstalls every service (tests); requests already issued still complete.
void uninstallServices();

}  // namespace plat::embedded

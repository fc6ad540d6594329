#include "platform/embedded/embedded_services.h"

#include "platform/embedded/google_account_chooser.h"
#include "platform/services/services.h"

namespace plat::embedded {

std::filesystem::path servicesFolder(const std::filesystem::path& dataFolder) { return dataFolder / "services"; }

EmbeddedServices installEmbeddedServices(const std::filesystem::path& dataFolder) {
  const auto folder = servicesFolder(dataFolder);
  EmbeddedServices s;
  s.auth = std::make_shared<EmbeddedAuth>(folder);
  // Weak, so the database's callback does not keep auth alive; once auth is gone the lookup
  // reports no user.
  std::weak_ptr<EmbeddedAuth> auth = s.auth;
  s.database = std::make_shared<EmbeddedDatabase>(folder, [auth]() -> std::optional<std::string> {
    if (auto a = auth.lock()) return a->currentUserId();
    return std::nullopt;
  });
  s.analytics = std::make_shared<EmbeddedAnalytics>(folder);
  s.trackedAnalytics = std::make_shared<EmbeddedTrackedAnalytics>(folder);
  s.googleSignIn = std::make_shared<EmbeddedGoogleSignIn>(folder);
  s.googleSignIn->setPicker(std::make_shared<WindowGoogleAccountPicker>());
  s.appleIdentity = std::make_shared<IdentityTokenIssuer>("https://appleid.apple.com");
  s.auth->trustIssuer(std::string(services::kGoogleProviderId), s.googleSignIn->issuer());
  s.auth->trustIssuer(std::string(services::kAppleProviderId), s.appleIdentity);
  services::Services::install({s.auth, s.database, s.analytics, s.trackedAnalytics, s.googleSignIn});
  return s;
}

void uninstallServices() { services::Services::uninstall(); }

}  // namespace plat::embedded

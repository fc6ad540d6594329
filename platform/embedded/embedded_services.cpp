#include "platform/embedded/embedded_services.h"

#include "platform/services/services.h"

namespace plat::embedded {

std::filesystem::path servicesFolder(const std::filesystem::path& dataFolder) { return dataFolder / "services"; }

EmbeddedServices installEmbeddedServices(const std::filesystem::path& dataFolder) {
  const auto folder = servicesFolder(dataFolder);
  EmbeddedServices s;
  s.auth = std::make_shared<EmbeddedAuth>(folder);
  std::weak_ptr<EmbeddedAuth> auth = s.auth;
  s.database = std::make_shared<EmbeddedDatabase>(folder, [auth]() -> std::optional<std::string> {
    if (auto a = auth.lock()) return a->currentUserId();
    return std::nullopt;
  });
  s.analytics = std::make_shared<EmbeddedAnalytics>(folder);
  s.trackedAnalytics = std::make_shared<EmbeddedTrackedAnalytics>(folder);
  services::Services::install({s.auth, s.database, s.analytics, s.trackedAnalytics});
  return s;
}

void uninstallServices() { services::Services::uninstall(); }

}  // namespace plat::embedded

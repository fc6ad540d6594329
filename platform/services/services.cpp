/*
 * Keeps one process-wide set of service pointers behind a mutex. Installing replaces the whole set
 * at once, and uninstalling is installing an empty set. Each accessor locks, then returns the
 * service or throws an error naming the missing kind.
 */
#include "platform/services/services.h"

#include <mutex>
#include <stdexcept>

namespace plat::services {

namespace {
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
Services::Installed& registry() {
  static Services::Installed r;
  return r;
}
template <class T>
T& require(const std::shared_ptr<T>& p, const char* what) {
  if (!p) throw std::logic_error(std::string("No ") + what + " service is installed");
  return *p;
}
}  // namespace

void Services::install(Installed services) {
  // Declared before the lock so that it outlives it: a service destructor that called back into
  // this registry would otherwise lock the same non-recursive mutex twice.
  Installed old;
  {
    std::lock_guard<std::mutex> l(registryMutex());
    old = std::move(registry());
    registry() = std::move(services);
  }
  // old is released here, outside the lock.
}

void Services::uninstall() { install(Installed{}); }

bool Services::isInstalled() {
  std::lock_guard<std::mutex> l(registryMutex());
  const auto& r = registry();
  // One member is enough, so true does not promise that a given accessor will succeed.
  return r.auth || r.database || r.analytics || r.trackedAnalytics || r.googleSignIn;
}

// The reference carries no ownership; it must not be used after an install has dropped the last
// pointer to the service.
Auth& Services::auth() {
  std::lock_guard<std::mutex> l(registryMutex());
  return require(registry().auth, "authentication");
}
Database& Services::database() {
  std::lock_guard<std::mutex> l(registryMutex());
  return require(registry().database, "database");
}
Analytics& Services::analytics() {
  std::lock_guard<std::mutex> l(registryMutex());
  return require(registry().analytics, "analytics");
}
TrackedAnalytics& Services::trackedAnalytics() {
  std::lock_guard<std::mutex> l(registryMutex());
  return require(registry().trackedAnalytics, "tracked analytics");
}

GoogleSignIn& Services::googleSignIn() {
  std::lock_guard<std::mutex> l(registryMutex());
  return require(registry().googleSignIn, "Google sign-in");
}

}  // namespace plat::services

/*
 * One function-local static holds the host weakly, so current() gives nullptr once that component
 * dies or if it isn't a ConsoleHost.
 */
#include "console/console_host.h"

namespace {
InterfaceRef<ConsoleHost>& registered() {
  static InterfaceRef<ConsoleHost> ref;
  return ref;
}
}  // namespace

ConsoleHost* ConsoleHost::current() { return registered().get(); }

void ConsoleHost::setCurrent(plat::Component* host) { registered().set(host); }

void ConsoleHost::clearIf(plat::Component* host) {
  if (registered().component() == host) registered().reset();
}

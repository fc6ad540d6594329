/*
 * Keeps one UserSharedInformation for the whole process, created on first use; holders share that
 * object, so the test reset clears its fields in place instead of replacing it.
 */
#include "frame/user_information.h"

#include "platform/log.h"

namespace {
std::shared_ptr<UserSharedInformation>& shared() {
  static std::shared_ptr<UserSharedInformation> info = std::make_shared<UserSharedInformation>();
  return info;
}
}  // namespace

std::shared_ptr<UserSharedInformation> UserSharedInformation::load(std::string_view path) {
  if (path != kResourcePath) {
    plat::logError("There is no shared object at \"" + std::string(path) + "\"");
    return nullptr;
  }
  return shared();
}

void UserSharedInformation::resetForTests() { shared()->SET_VALUES_TO_NULL(); }

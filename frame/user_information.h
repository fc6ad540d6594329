#pragma once
// The shared user information: one object for the whole run that carries the signed-in
// member's display name and e-mail between scenes. Screens reach it by its resource path.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class UserSharedInformation {
 public:
  static inline const std::string kResourcePath = "SharedScriptableObjects/UserInformation";

  std::optional<std::string> Name;
  std::optional<std::string> Email;

  void SET_USER_SHARED_INFORMATION(std::optional<std::string> name, std::optional<std::string> email) {
    Name = std::move(name);
    Email = std::move(email);
  }
  void SET_VALUES_TO_NULL() {
    Name.reset();
    Email.reset();
  }

  // The one object of that path; every load of the same path gives the same object.
  // Only kResourcePath is known; any other path gives null.
  static std::shared_ptr<UserSharedInformation> load(std::string_view path = kResourcePath);
  static void resetForTests();
};

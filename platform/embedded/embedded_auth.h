#pragma once
// Embedded stand-in for the authentication service. Accounts live in "accounts.json"
// (passwords only as Argon2id hashes), the signed-in account's id in "session.json",
// both in the given folder and written atomically, so a sign-in lasts across runs.
// There is no built-in account. Requests apply one at a time, in the order issued.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/embedded/serial_queue.h"
#include "platform/services/auth.h"

namespace plat::embedded {

class EmbeddedAuth : public services::Auth, public std::enable_shared_from_this<EmbeddedAuth> {
 public:
  // Create with std::make_shared (requests keep the stand-in alive while they run).
  explicit EmbeddedAuth(std::filesystem::path folder);

  Task<services::DependencyStatus> checkAndFixDependenciesAsync() override;
  std::optional<services::User> currentUser() const override;
  Task<services::User> createUserWithEmailAndPasswordAsync(std::string email, std::string password) override;
  Task<services::User> signInWithEmailAndPasswordAsync(std::string email, std::string password) override;
  void signOut() override;
  Task<void> updateUserProfileAsync(services::UserProfile profile) override;
  Task<void> sendEmailVerificationAsync() override;
  Task<void> deleteUserAsync() override;

  // The signed-in account's id; what the embedded database checks writes against.
  std::optional<std::string> currentUserId() const;
  // What the dependency check reports (Available unless a test sets another status).
  void setDependencyStatus(services::DependencyStatus status);

  std::filesystem::path accountsFile() const { return folder_ / "accounts.json"; }
  std::filesystem::path sessionFile() const { return folder_ / "session.json"; }

 private:
  struct Account {
    std::string userId;
    std::string email;  // lower case
    std::string displayName;
    std::string passwordHash;
  };
  void loadAccounts();
  void loadSession();
  // Both throw AuthError when the file could not be written.
  void saveAccounts(const std::vector<Account>& accounts);
  void saveSession(const std::optional<std::string>& userId);
  services::User userOf(const Account& a) const;
  std::string newUserId() const;

  std::filesystem::path folder_;
  std::shared_ptr<SerialQueue> queue_ = SerialQueue::create();
  mutable std::mutex m_;
  std::vector<Account> accounts_;
  std::optional<std::string> current_;
  services::DependencyStatus status_ = services::DependencyStatus::Available;
  bool accountsFileBroken_ = false;  // a corrupt file could not be moved aside: never overwrite it
};

}  // namespace plat::embedded

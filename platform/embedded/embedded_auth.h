#pragma once
// Embedded stand-in for the authentication service. Accounts live in "accounts.json"
// (passwords only as Argon2id hashes), the signed-in session in "session.json", both in
// the given folder, owner-only and written atomically, so a sign-in lasts across runs.
// There is no built-in account. Requests apply one at a time, in the order issued.
//
// A session is the account's id plus a random secret token; only the token's hash is kept
// with the account, and a session file whose token does not match signs nobody in.
//
// Sign-in answers an unknown e-mail and a wrong password in the same time (both verify a
// password hash), and after kMaxFailedSignIns failures in a row for one e-mail it answers
// "too many requests" for kLockout, whatever the password.
//
// Verification mails go to the "outbox" folder; until a mail's code is applied, a
// password sign-in of that account answers "unverified e-mail" (unless switched off).
// Google and Apple credentials are accepted when their token was signed by the issuer
// trusted for that provider.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embedded/serial_queue.h"
#include "platform/services/auth.h"

namespace plat::embedded {

class IdentityTokenIssuer;

class EmbeddedAuth : public services::Auth, public std::enable_shared_from_this<EmbeddedAuth> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static constexpr int kMaxFailedSignIns = 5;
  static constexpr std::chrono::minutes kLockout{5};
  // Failures further apart than this do not add up.
  static constexpr std::chrono::minutes kFailureWindow{15};
  static constexpr std::chrono::hours kVerificationCodeLifetime{72};

  // Create with std::make_shared (requests keep the stand-in alive while they run).
  explicit EmbeddedAuth(std::filesystem::path folder);

  Task<services::DependencyStatus> checkAndFixDependenciesAsync() override;
  std::optional<services::User> currentUser() const override;
  Task<services::User> createUserWithEmailAndPasswordAsync(std::string email, std::string password) override;
  Task<services::User> signInWithEmailAndPasswordAsync(std::string email, std::string password) override;
  Task<services::User> signInWithCredentialAsync(services::Credential credential) override;
  void signOut() override;
  Task<void> updateUserProfileAsync(services::UserProfile profile) override;
  Task<void> sendEmailVerificationAsync() override;
  Task<void> deleteUserAsync() override;

  // Marks the account of a verification mail's code verified. Fails when no account has
  // that code pending or it has expired.
  Task<void> applyVerificationCodeAsync(std::string code);
  // The code in a verification mail's link ("velmora://verify-email?oobCode=..."); nothing
  // when the text is no such link.
  static std::optional<std::string> verificationCodeFromLink(std::string_view link);

  // The signed-in account's id; what the embedded database checks writes against.
  std::optional<std::string> currentUserId() const;
  // What the dependency check reports (Available unless a test sets another status).
  void setDependencyStatus(services::DependencyStatus status);
  // Tokens of providerId's credentials must be signed by issuer.
  void trustIssuer(std::string providerId, std::shared_ptr<const IdentityTokenIssuer> issuer);
  // On by default: a password sign-in of an unverified account is refused.
  void setRequireVerifiedEmail(bool on);
  // Time source of the lockout and of code and token expiry (tests).
  void setClock(Clock clock);
  // Password hashes verified so far, matching or not.
  std::size_t passwordVerifications() const { return passwordVerifications_.load(); }

  std::filesystem::path accountsFile() const { return folder_ / "accounts.json"; }
  std::filesystem::path sessionFile() const { return folder_ / "session.json"; }
  std::filesystem::path outboxFolder() const { return folder_ / "outbox"; }

 private:
  struct Account {
    std::string userId;
    std::string email;  // lower case
    std::string displayName;
    std::string providerId;
    std::string providerUid;   // the provider's own id of the person (federated accounts)
    std::string passwordHash;  // password accounts only
    bool emailVerified = false;
    std::string sessionTokenHash;
    std::string verificationCodeHash;
    std::int64_t verificationExpires = 0;  // seconds since the epoch
  };
  struct Failures {
    int count = 0;
    std::chrono::system_clock::time_point last;
    std::optional<std::chrono::system_clock::time_point> lockedUntil;
  };

  void loadAccounts();
  void loadSession();
  // Throw AuthError when the file could not be written.
  void saveAccounts(const std::vector<Account>& accounts);
  void saveSession(const std::string& userId, const std::string& token);
  void clearSession();
  // Stores a new session token for the account and signs it in. Worker thread.
  void startSession(const std::string& userId);
  services::User userOf(const Account& a) const;
  std::string newUserId() const;
  std::chrono::system_clock::time_point now() const;
  // Rate limit; all three take m_ themselves.
  bool lockedOut(const std::string& email);
  void recordFailure(const std::string& email);
  void clearFailures(const std::string& email);
  // Verifies password against hash (or, with none, against a hash of no account) and
  // counts the verification.
  bool verifyPassword(const std::string* hash, const std::string& password);
  // Applies change to a copy of the accounts, stores it, then keeps it.
  void changeAccounts(const std::function<void(std::vector<Account>&)>& change);

  std::filesystem::path folder_;
  std::shared_ptr<SerialQueue> queue_ = SerialQueue::create();
  mutable std::mutex m_;
  std::vector<Account> accounts_;
  std::optional<std::string> current_;
  services::DependencyStatus status_ = services::DependencyStatus::Available;
  bool accountsFileBroken_ = false;  // a corrupt file could not be moved aside: never overwrite it
  bool requireVerifiedEmail_ = true;
  Clock clock_;
  std::map<std::string, Failures, std::less<>> failures_;
  std::map<std::string, std::shared_ptr<const IdentityTokenIssuer>, std::less<>> issuers_;
  std::atomic<std::size_t> passwordVerifications_{0};
};

}  // namespace plat::embedded

#pragma once
// Embedded stand-in for the Google sign-in client. It keeps the Google accounts known on
// this machine in "google_accounts.json" (owner-only, written atomically), asks an
// account picker which one to use (a window in the app, a scripted picker in tests) and
// issues an ID token for the chosen account, signed by its own issuer, which the embedded
// authentication service trusts for "google.com".
//
// Faults (tests, --faults): "googleSignIn.signIn" fails with the fault's text (a text
// made by formatGoogleSignInError keeps its status, so GoogleSignIn(16) is a cancel) or
// never completes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/google_sign_in.h"
#include "platform/task.h"

namespace plat::embedded {

class IdentityTokenIssuer;

struct GoogleAccount {
  std::string id;  // 21 digits
  std::string name;
  std::string email;
};

// What the person did in the chooser.
struct GoogleAccountChoice {
  enum class Kind { Chosen, Added, Canceled };
  Kind kind = Kind::Canceled;
  std::size_t index = 0;  // Chosen: position in the list shown
  std::string name;       // Added: the new account
  std::string email;
};

class GoogleAccountPicker {
 public:
  virtual ~GoogleAccountPicker() = default;
  // Called on the main thread with the accounts to offer; completes when the person has
  // chosen, added an account or closed the chooser.
  virtual Task<GoogleAccountChoice> choose(std::vector<GoogleAccount> accounts) = 0;
};

class EmbeddedGoogleSignIn : public services::GoogleSignIn,
                             public std::enable_shared_from_this<EmbeddedGoogleSignIn> {
 public:
  static constexpr std::chrono::minutes kTokenLifetime{60};
  static constexpr std::string_view kIssuer = "https://accounts.google.com";

  // Create with std::make_shared.
  explicit EmbeddedGoogleSignIn(std::filesystem::path folder);
  ~EmbeddedGoogleSignIn() override;

  Task<services::GoogleSignInUser> signIn(services::GoogleSignInConfiguration configuration) override;
  void signOut() override;

  void setPicker(std::shared_ptr<GoogleAccountPicker> picker);
  // The issuer of this client's ID tokens (the authentication stand-in trusts it).
  std::shared_ptr<const IdentityTokenIssuer> issuer() const { return issuer_; }
  std::vector<GoogleAccount> accounts() const;
  std::filesystem::path accountsFile() const { return folder_ / "google_accounts.json"; }

 private:
  void loadAccounts();
  // Worker thread: turns the choice into the signed-in user.
  services::GoogleSignInUser complete(const services::GoogleSignInConfiguration& configuration,
                                      const std::vector<GoogleAccount>& offered, const GoogleAccountChoice& choice);

  std::filesystem::path folder_;
  std::shared_ptr<const IdentityTokenIssuer> issuer_;
  mutable std::mutex m_;
  std::vector<GoogleAccount> accounts_;
  std::shared_ptr<GoogleAccountPicker> picker_;
  bool inProgress_ = false;
  bool accountsFileBroken_ = false;
};

}  // namespace plat::embedded

#include "platform/embedded/embedded_auth.h"

#include <sodium.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"

namespace plat::embedded {

using nlohmann::json;
using services::AuthError;
using services::DependencyStatus;
using services::User;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinPasswordLength = 6;
constexpr std::size_t kUserIdLength = 28;

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// local@domain.tld: one '@', no blanks or control characters, a dotted domain without
// empty labels.
bool plausibleEmail(const std::string& e) {
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  std::string domain = e.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string::npos) return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) return false;
  return true;
}

void wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

// Wipes a password copy when the request that holds it ends, however it ends.
struct WipeOnExit {
  std::string& s;
  ~WipeOnExit() { wipe(s); }
};

// Checks shared by sign-up and sign-in, in the order the service reports them.
void checkCredentials(const std::string& email, const std::string& password) {
  if (email.empty()) throw AuthError(services::AuthErrorMissingEmail, "An email address must be provided.");
  if (!plausibleEmail(email)) throw AuthError(services::AuthErrorInvalidEmail, "The email address is badly formatted.");
  if (password.empty()) throw AuthError(services::AuthErrorMissingPassword, "A password must be provided.");
}

bool sodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

EmbeddedAuth::EmbeddedAuth(fs::path folder) : folder_(std::move(folder)) {
  if (!sodiumReady()) logError("Password hashing is unavailable: libsodium failed to initialise");
  loadAccounts();
  loadSession();
}

void EmbeddedAuth::loadAccounts() {
  const fs::path path = accountsFile();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  auto text = readFile(path);
  std::string problem;
  std::vector<Account> loaded;
  if (!text) {
    problem = "it could not be read";
  } else {
    try {
      json doc = json::parse(*text);
      for (const auto& a : doc.at("accounts")) {
        Account acc{a.at("userId").get<std::string>(), a.at("email").get<std::string>(),
                    a.at("displayName").get<std::string>(), a.at("passwordHash").get<std::string>()};
        if (acc.userId.empty() || acc.email.empty() || acc.passwordHash.empty()) throw std::runtime_error("incomplete account record");
        loaded.push_back(std::move(acc));
      }
    } catch (const std::exception& ex) {
      problem = ex.what();
    }
  }
  if (problem.empty()) {
    accounts_ = std::move(loaded);
    return;
  }
  auto aside = keepAside(path, "corrupt");
  if (aside) {
    logError("Accounts file " + path.string() + " is unreadable (" + problem + "); kept as " + aside->string() +
             ", starting with no accounts");
  } else {
    accountsFileBroken_ = true;
    logError("Accounts file " + path.string() + " is unreadable (" + problem +
             ") and could not be moved aside; accounts cannot be changed");
  }
}

void EmbeddedAuth::loadSession() {
  const fs::path path = sessionFile();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  auto text = readFile(path);
  std::string uid;
  try {
    if (!text) throw std::runtime_error("it could not be read");
    json doc = json::parse(*text);
    uid = doc.value("userId", std::string());
  } catch (const std::exception& ex) {
    logWarning("Saved sign-in " + path.string() + " is unreadable (" + ex.what() + "); nobody is signed in");
    return;
  }
  if (uid.empty()) return;
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.userId == uid; });
  if (it == accounts_.end()) {
    logWarning("Saved sign-in names an account that does not exist; nobody is signed in");
    return;
  }
  current_ = uid;
}

void EmbeddedAuth::saveAccounts(const std::vector<Account>& accounts) {
  if (accountsFileBroken_) throw AuthError(services::AuthErrorFailure, "The accounts file is damaged and cannot be changed.");
  json list = json::array();
  for (const auto& a : accounts)
    list.push_back({{"userId", a.userId}, {"email", a.email}, {"displayName", a.displayName},
                    {"providerId", std::string(services::kPasswordProviderId)}, {"passwordHash", a.passwordHash}});
  json doc = {{"accounts", std::move(list)}};
  if (!writeFileAtomic(accountsFile(), doc.dump(2), 0600))
    throw AuthError(services::AuthErrorFailure, "The account could not be stored.");
}

void EmbeddedAuth::saveSession(const std::optional<std::string>& userId) {
  if (!userId) {
    std::error_code ec;
    fs::remove(sessionFile(), ec);
    if (ec) logError("Could not clear the saved sign-in " + sessionFile().string() + ": " + ec.message());
    return;
  }
  json doc = {{"userId", *userId}};
  if (!writeFileAtomic(sessionFile(), doc.dump(), 0600))
    throw AuthError(services::AuthErrorFailure, "The sign-in could not be stored.");
}

User EmbeddedAuth::userOf(const Account& a) const {
  return User{a.userId, a.displayName, a.email, std::string(services::kPasswordProviderId)};
}

std::string EmbeddedAuth::newUserId() const {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::string id(kUserIdLength, ' ');
    for (char& c : id) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
    bool taken = std::any_of(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.userId == id; });
    if (!taken) return id;
  }
}

Task<DependencyStatus> EmbeddedAuth::checkAndFixDependenciesAsync() {
  return submitRequest(queue_, "auth.checkDependencies", [self = shared_from_this()] {
    std::lock_guard<std::mutex> l(self->m_);
    return self->status_;
  });
}

void EmbeddedAuth::setDependencyStatus(DependencyStatus status) {
  std::lock_guard<std::mutex> l(m_);
  status_ = status;
}

std::optional<User> EmbeddedAuth::currentUser() const {
  std::lock_guard<std::mutex> l(m_);
  if (!current_) return std::nullopt;
  for (const auto& a : accounts_)
    if (a.userId == *current_) return userOf(a);
  return std::nullopt;
}

std::optional<std::string> EmbeddedAuth::currentUserId() const {
  std::lock_guard<std::mutex> l(m_);
  return current_;
}

Task<User> EmbeddedAuth::createUserWithEmailAndPasswordAsync(std::string email, std::string password) {
  return submitRequest(queue_, "auth.signUp", [self = shared_from_this(), email = lowerAscii(std::move(email)),
                                               password = std::move(password)]() mutable {
    WipeOnExit wipeLater{password};
    checkCredentials(email, password);
    if (password.size() < kMinPasswordLength)
      throw AuthError(services::AuthErrorWeakPassword, "The password must be 6 characters long or more.");
    {
      std::lock_guard<std::mutex> l(self->m_);
      for (const auto& a : self->accounts_)
        if (a.email == email)
          throw AuthError(services::AuthErrorEmailAlreadyInUse, "The email address is already in use by another account.");
    }
    if (!sodiumReady()) throw AuthError(services::AuthErrorFailure, "Password hashing is unavailable.");
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
      throw AuthError(services::AuthErrorFailure, "The password could not be hashed.");
    Account acc;
    std::vector<Account> next;
    {
      std::lock_guard<std::mutex> l(self->m_);
      acc = Account{self->newUserId(), email, std::string(), std::string(hash)};
      next = self->accounts_;
    }
    next.push_back(acc);
    self->saveAccounts(next);
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->accounts_ = std::move(next);
    }
    self->saveSession(acc.userId);
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->current_ = acc.userId;
    }
    logInfo("Account " + acc.userId + " created");
    return self->userOf(acc);
  });
}

Task<User> EmbeddedAuth::signInWithEmailAndPasswordAsync(std::string email, std::string password) {
  return submitRequest(queue_, "auth.signIn", [self = shared_from_this(), email = lowerAscii(std::move(email)),
                                               password = std::move(password)]() mutable {
    WipeOnExit wipeLater{password};
    checkCredentials(email, password);
    std::optional<Account> found;
    {
      std::lock_guard<std::mutex> l(self->m_);
      for (const auto& a : self->accounts_)
        if (a.email == email) found = a;
    }
    if (!found)
      throw AuthError(services::AuthErrorUserNotFound, "There is no user record corresponding to this identifier.");
    if (crypto_pwhash_str_verify(found->passwordHash.c_str(), password.data(), password.size()) != 0)
      throw AuthError(services::AuthErrorWrongPassword, "The password is invalid.");
    self->saveSession(found->userId);
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->current_ = found->userId;
    }
    return self->userOf(*found);
  });
}

void EmbeddedAuth::signOut() {
  {
    std::lock_guard<std::mutex> l(m_);
    current_.reset();
  }
  // Queued too, so a sign-in still in the queue cannot outlive this sign-out.
  queue_->post([self = shared_from_this()] {
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->current_.reset();
    }
    self->saveSession(std::nullopt);
  });
}

Task<void> EmbeddedAuth::updateUserProfileAsync(services::UserProfile profile) {
  return submitRequest(queue_, "auth.updateProfile", [self = shared_from_this(), profile = std::move(profile)] {
    std::vector<Account> next;
    std::string uid;
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (!self->current_) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
      uid = *self->current_;
      next = self->accounts_;
    }
    for (auto& a : next)
      if (a.userId == uid && profile.displayName) a.displayName = *profile.displayName;
    self->saveAccounts(next);
    std::lock_guard<std::mutex> l(self->m_);
    self->accounts_ = std::move(next);
  });
}

Task<void> EmbeddedAuth::sendEmailVerificationAsync() {
  return submitRequest(queue_, "auth.sendVerification", [self = shared_from_this()] {
    auto uid = self->currentUserId();
    if (!uid) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
    // There is no mail service offline; the request only succeeds.
    logInfo("Verification e-mail for account " + *uid + " is not sent: no mail service offline");
  });
}

Task<void> EmbeddedAuth::deleteUserAsync() {
  return submitRequest(queue_, "auth.delete", [self = shared_from_this()] {
    std::vector<Account> next;
    std::string uid;
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (!self->current_) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
      uid = *self->current_;
      for (const auto& a : self->accounts_)
        if (a.userId != uid) next.push_back(a);
    }
    self->saveAccounts(next);
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->accounts_ = std::move(next);
      self->current_.reset();
    }
    self->saveSession(std::nullopt);
    logInfo("Account " + uid + " deleted");
  });
}

}  // namespace plat::embedded

/*
 * Keeps user accounts in a JSON file and the current sign-in in a second one, and answers sign-up,
 * sign-in, profile, verification and deletion requests. Requests run as jobs on queue_, and the
 * account list is changed only there, through changeAccounts, which stores the new list before
 * publishing it. m_ guards the state that callers on other threads read, and is released during
 * hashing and file writes. A sign-in ends in startSession, which puts a token's hash in the
 * account and the token in the session file; loadSession compares the two at the next start.
 */
#include "platform/embedded/embedded_auth.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/embedded/identity_tokens.h"
#include "platform/files.h"
#include "platform/log.h"

namespace plat::embedded {

using nlohmann::json;
using services::AuthError;
using services::DependencyStatus;
using services::User;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr std::size_t kMinPasswordLength = 6;
// Length in characters, each drawn from the 62 letters and digits in newUserId.
constexpr std::size_t kUserIdLength = 28;
constexpr std::size_t kSessionTokenBytes = 32;
// Written as hex, so 20 bytes make the 40 digits that verificationCodeFromLink requires.
constexpr std::size_t kVerificationCodeBytes = 20;
// Rate-limit entries kept before expired ones are dropped.
constexpr std::size_t kMaxFailureEntries = 1024;
// Used both to write the link into the mail and to recognise it again, so the two cannot drift
// apart.
constexpr std::string_view kVerifyLinkPrefix = "velmora://verify-email?oobCode=";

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
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, count as greater than a blank.
  // As signed char they would be negative and be refused.
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  std::string domain = e.substr(at + 1);
  // "a@b" fails here for want of a dot; "a@.b", "a@b." and "a@b..c" fail on the next line for an
  // empty label.
  if (domain.empty() || domain.find('.') == std::string::npos) return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) return false;
  return true;
}

// Wipes a password copy when the request that holds it ends, however it ends.
struct WipeOnExit {
  // A reference, not a copy: the string must be declared before the guard so that it still exists
  // when the destructor runs.
  std::string& s;
  ~WipeOnExit() { wipeSecret(s); }
};

// Checks shared by sign-up and sign-in, in the order the service reports them.
void checkCredentials(const std::string& email, const std::string& password) {
  if (email.empty()) throw AuthError(services::AuthErrorMissingEmail, "An email address must be provided.");
  if (!plausibleEmail(email)) throw AuthError(services::AuthErrorInvalidEmail, "The email address is badly formatted.");
  if (password.empty()) throw AuthError(services::AuthErrorMissingPassword, "A password must be provided.");
}

bool sodiumReady() {
  // sodium_init gives 0 the first time, 1 if the library was already initialised and -1 on
  // failure. The static runs it once, even when threads race.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// The result is a text that carries its own salt and cost settings, so verification needs nothing
// else stored, and the same password gives a different hash each time. Returns nothing if hashing
// fails, for example for lack of memory.
std::optional<std::string> hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(hash);
}

// A hash of a random password, made with the same settings as the accounts' hashes: an
// unknown e-mail is checked against it, so it costs what a wrong password costs.
const std::string& dummyPasswordHash() {
  // Computed on first use and kept for the life of the process. If hashing fails the string is
  // empty, which verifyPassword treats as a mismatch.
  static const std::string hash = [] {
    std::string random = secureRandomHex(16);
    auto h = hashPassword(random);
    wipeSecret(random);
    return h.value_or(std::string());
  }();
  return hash;
}

// The single answer for a refused identity token, so the caller cannot tell from it which check
// failed.
[[noreturn]] void invalidCredential() {
  throw AuthError(services::AuthErrorInvalidCredential, "The supplied auth credential is malformed or has expired.");
}

// A missing claim and one of the wrong type both give an empty string: "sub": 42 is treated like
// no "sub" at all.
std::string stringClaim(const json& claims, const char* key) {
  auto it = claims.find(key);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t secondsSinceEpoch(system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Formats in UTC, which is why the offset is a fixed +0000. 1700000000 seconds gives "Tue, 14 Nov
// 2023 22:13:20 +0000".
std::string mailDate(system_clock::time_point t) {
  std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

}  // namespace

// Accounts must be loaded first, since loadSession looks its user up in accounts_. A libsodium
// failure is only logged here; sign-up checks sodiumReady again and refuses. Nothing is locked, as
// no other thread can have the object yet.
EmbeddedAuth::EmbeddedAuth(fs::path folder) : folder_(std::move(folder)) {
  if (!sodiumReady()) logError("Password hashing is unavailable: libsodium failed to initialise");
  loadAccounts();
  loadSession();
}

namespace {

// What went wrong in a stored file, for the log. The parser's own text ends with the
// fragment it last read ("; last read: ..."), which may be a session token, an address or a
// password hash: only the position and kind of the fault are kept, and those quoted.
std::string parseProblem(const std::exception& ex) {
  std::string_view what = ex.what();
  if (auto cut = what.find("; last read:"); cut != std::string_view::npos) what = what.substr(0, cut);
  return excerpt(what, 200);
}

}  // namespace

// All or nothing: records are gathered in a local list, and one bad record rejects the whole file.
// A missing file is the normal first start and leaves the list empty.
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
      // at() throws for a missing key, so userId, email and displayName are required. The fields
      // read with value() have a default, matching saveAccounts, which leaves empty ones out.
      for (const auto& a : doc.at("accounts")) {
        Account acc;
        acc.userId = a.at("userId").get<std::string>();
        acc.email = a.at("email").get<std::string>();
        acc.displayName = a.at("displayName").get<std::string>();
        // A record that names no provider counts as a password account.
        acc.providerId = a.value("providerId", std::string(services::kPasswordProviderId));
        acc.providerUid = a.value("providerUid", std::string());
        acc.passwordHash = a.value("passwordHash", std::string());
        // Accounts stored before verification existed were never sent a mail: they stay usable.
        acc.emailVerified = a.value("emailVerified", true);
        acc.sessionTokenHash = a.value("sessionTokenHash", std::string());
        acc.verificationCodeHash = a.value("verificationCodeHash", std::string());
        acc.verificationExpires = a.value("verificationExpires", std::int64_t{0});
        // A password account needs an address and a hash, any other account the user's id at its
        // provider. Without these no sign-in could find or check it.
        const bool password = acc.providerId == services::kPasswordProviderId;
        if (acc.userId.empty() || (password && (acc.email.empty() || acc.passwordHash.empty())) ||
            (!password && acc.providerUid.empty()))
          throw std::runtime_error("incomplete account record");
        loaded.push_back(std::move(acc));
      }
    } catch (const std::exception& ex) {
      problem = parseProblem(ex);
    }
  }
  if (problem.empty()) {
    accounts_ = std::move(loaded);
    return;
  }
  // If the bad file could not be kept aside it is still in place. The flag then makes saveAccounts
  // refuse every write, so the damaged file is not overwritten with a nearly empty list.
  if (!keepAsideUnreadable(path, "Accounts", problem, "starting with no accounts", "accounts cannot be changed"))
    accountsFileBroken_ = true;
}

// Restores the sign-in of the last run. On every doubt it returns with current_ unset, so the
// worst outcome is that the user has to sign in again.
void EmbeddedAuth::loadSession() {
  const fs::path path = sessionFile();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  auto text = readFile(path);
  std::string uid, token;
  try {
    if (!text) throw std::runtime_error("it could not be read");
    json doc = json::parse(*text);
    // value() also throws when the document is not an object or the field is not a string; the
    // handler below treats that like a parse error.
    uid = doc.value("userId", std::string());
    token = doc.value("token", std::string());
  } catch (const std::exception& ex) {
    logWarning("Saved sign-in " + path.string() + " is unreadable (" + parseProblem(ex) + "); nobody is signed in");
    return;
  }
  if (uid.empty()) return;
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.userId == uid; });
  if (it == accounts_.end()) {
    logWarning("Saved sign-in names an account that does not exist; nobody is signed in");
    return;
  }
  // The user id alone proves nothing: the token must hash to what the account holds. After a
  // sign-out the account has no hash, so an old copy of the session file fails here.
  const bool valid = !token.empty() && !it->sessionTokenHash.empty() &&
                     constantTimeEquals(sha256Hex(token), it->sessionTokenHash);
  wipeSecret(token);
  if (!valid) {
    logWarning("Saved sign-in " + path.string() + " does not carry the account's session token; nobody is signed in");
    return;
  }
  current_ = uid;
}

// Writes the list it is given and leaves accounts_ alone; changeAccounts publishes it afterwards.
// Throws when the file cannot be written, which is what keeps memory and disk in step.
void EmbeddedAuth::saveAccounts(const std::vector<Account>& accounts) {
  if (accountsFileBroken_) throw AuthError(services::AuthErrorFailure, "The accounts file is damaged and cannot be changed.");
  json list = json::array();
  for (const auto& a : accounts) {
    json j = {{"userId", a.userId},
              {"email", a.email},
              {"displayName", a.displayName},
              {"providerId", a.providerId},
              {"emailVerified", a.emailVerified}};
    if (!a.passwordHash.empty()) j["passwordHash"] = a.passwordHash;
    if (!a.providerUid.empty()) j["providerUid"] = a.providerUid;
    if (!a.sessionTokenHash.empty()) j["sessionTokenHash"] = a.sessionTokenHash;
    // The expiry only means something together with a code, so the two are stored or left out
    // together.
    if (!a.verificationCodeHash.empty()) {
      j["verificationCodeHash"] = a.verificationCodeHash;
      j["verificationExpires"] = a.verificationExpires;
    }
    list.push_back(std::move(j));
  }
  json doc = {{"accounts", std::move(list)}};
  if (!writeFileAtomic(accountsFile(), doc.dump(2), 0600))
    throw AuthError(services::AuthErrorFailure, "The account could not be stored.");
}

// This file holds the token itself, while the accounts file holds only its hash. The accounts file
// alone is therefore not enough to rebuild a session.
void EmbeddedAuth::saveSession(const std::string& userId, const std::string& token) {
  json doc = {{"userId", userId}, {"token", token}};
  std::string text = doc.dump();
  const bool ok = writeFileAtomic(sessionFile(), text, 0600);
  // Wiped before the result is looked at, so a failed write is covered too.
  wipeSecret(text);
  if (!ok) throw AuthError(services::AuthErrorFailure, "The sign-in could not be stored.");
}

void EmbeddedAuth::clearSession() {
  std::error_code ec;
  // A file that does not exist is not an error for remove. Other failures are only logged, so
  // sign-out and deletion carry on.
  fs::remove(sessionFile(), ec);
  if (ec) logError("Could not clear the saved sign-in " + sessionFile().string() + ": " + ec.message());
}

// Copies the list, changes the copy, stores it, then swaps it in. If the change or the write
// throws, accounts_ stays as it was. m_ is free in between so that readers do not wait for the
// disk, which means two overlapping calls would lose one change: call it only from jobs on queue_.
void EmbeddedAuth::changeAccounts(const std::function<void(std::vector<Account>&)>& change) {
  std::vector<Account> next;
  {
    std::lock_guard<std::mutex> l(m_);
    next = accounts_;
  }
  change(next);
  saveAccounts(next);
  std::lock_guard<std::mutex> l(m_);
  accounts_ = std::move(next);
}

// Expects the account to be stored already. The new hash replaces the old one, so an account has
// one valid session token at a time.
void EmbeddedAuth::startSession(const std::string& userId) {
  std::string token = secureRandomHex(kSessionTokenBytes);
  WipeOnExit wipeLater{token};
  const std::string tokenHash = sha256Hex(token);
  // The hash is stored before the session file. If the program stops between the two writes, the
  // old session file no longer matches and loadSession leaves nobody signed in.
  changeAccounts([&](std::vector<Account>& next) {
    for (auto& a : next)
      if (a.userId == userId) a.sessionTokenHash = tokenHash;
  });
  saveSession(userId, token);
  // Set last, so a failure of either write above does not change who is signed in.
  std::lock_guard<std::mutex> l(m_);
  current_ = userId;
}

// Reads only its argument, so it works with or without m_ held; currentUser calls it under the
// lock.
User EmbeddedAuth::userOf(const Account& a) const {
  return User{a.userId, a.displayName, a.email, a.providerId, a.emailVerified};
}

// The caller must hold m_, because accounts_ is read here. The id is not reserved: it stays unique
// because the account is added in the same queued job.
std::string EmbeddedAuth::newUserId() const {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::string id(kUserIdLength, ' ');
    // sizeof counts the terminating zero, so 63 - 1 = 62 gives indexes 0 to 61.
    // randombytes_uniform picks each of them equally often, which a plain remainder would not.
    for (char& c : id) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
    bool taken = std::any_of(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.userId == id; });
    if (!taken) return id;
  }
}

// Takes m_ itself, and std::mutex is not recursive, so call it before locking, as lockedOut and
// recordFailure do. The replaced clock runs under the lock and must not call back into a method
// that takes it.
system_clock::time_point EmbeddedAuth::now() const {
  std::lock_guard<std::mutex> l(m_);
  return clock_ ? clock_() : system_clock::now();
}

// Passing an empty clock brings the system clock back.
void EmbeddedAuth::setClock(Clock clock) {
  std::lock_guard<std::mutex> l(m_);
  clock_ = std::move(clock);
}

void EmbeddedAuth::setRequireVerifiedEmail(bool on) {
  std::lock_guard<std::mutex> l(m_);
  requireVerifiedEmail_ = on;
}

// A second call for the same provider replaces its issuer. A sign-in already running holds its own
// shared_ptr and finishes with the old one. A null issuer makes that provider's credentials
// refused.
void EmbeddedAuth::trustIssuer(std::string providerId, std::shared_ptr<const IdentityTokenIssuer> issuer) {
  std::lock_guard<std::mutex> l(m_);
  issuers_[std::move(providerId)] = std::move(issuer);
}

bool EmbeddedAuth::lockedOut(const std::string& email) {
  const auto t = now();
  std::lock_guard<std::mutex> l(m_);
  auto it = failures_.find(email);
  // An entry without lockedUntil is still counting failures and does not block.
  if (it == failures_.end() || !it->second.lockedUntil) return false;
  if (t < *it->second.lockedUntil) return true;
  // Once the lock has run out, at t equal to lockedUntil or later, the whole entry goes and
  // counting starts afresh.
  failures_.erase(it);
  return false;
}

// Called for wrong passwords and for addresses without an account alike, so the table can hold
// addresses that appear in no account. That is why its size needs watching.
void EmbeddedAuth::recordFailure(const std::string& email) {
  const auto t = now();
  std::lock_guard<std::mutex> l(m_);
  if (failures_.size() >= kMaxFailureEntries) {
    // Drops locks that have run out and counts whose last failure is too old. A lock still in
    // force is kept, or filling the table with other addresses would lift it.
    std::erase_if(failures_, [&](const auto& kv) {
      const Failures& f = kv.second;
      return f.lockedUntil ? t >= *f.lockedUntil : t - f.last > kFailureWindow;
    });
  }
  Failures& f = failures_[email];
  // The window runs from the latest failure, not the first: each new one within kFailureWindow
  // extends the series, and a longer pause starts it again at zero.
  if (f.count > 0 && t - f.last > kFailureWindow) f.count = 0;
  f.last = t;
  // The failure that reaches the limit sets the lock: with a limit of 3, the third one does, and
  // the next attempt is refused by lockedOut.
  if (++f.count >= kMaxFailedSignIns) {
    f.lockedUntil = t + kLockout;
    f.count = 0;
    logWarning("Too many failed sign-ins for one account; refusing its sign-ins for a while");
  }
}

void EmbeddedAuth::clearFailures(const std::string& email) {
  std::lock_guard<std::mutex> l(m_);
  failures_.erase(email);
}

// A null hash means no such account. The dummy hash is then verified at the same cost, and the
// answer is false whatever the comparison says.
bool EmbeddedAuth::verifyPassword(const std::string* hash, const std::string& password) {
  const std::string& against = hash ? *hash : dummyPasswordHash();
  ++passwordVerifications_;
  // An empty hash, left when the dummy could not be made, is a mismatch without calling libsodium.
  const bool match = !against.empty() &&
                     crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
  return match && hash != nullptr;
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

// Gives nothing when nobody is signed in, and also when the id no longer matches an account. The
// User is a copy, so later profile changes do not reach it.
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
  // The lambda is mutable because the guard wipes the captured password, which needs a non-const
  // string.
  return submitRequest(queue_, "auth.signUp", [self = shared_from_this(), email = lowerAscii(std::move(email)),
                                               password = std::move(password)]() mutable {
    // Comes first so that each of the refusals below also wipes the password.
    WipeOnExit wipeLater{password};
    checkCredentials(email, password);
    if (password.size() < kMinPasswordLength)
      throw AuthError(services::AuthErrorWeakPassword, "The password must be 6 characters long or more.");
    {
      // An address held by an account of any provider counts as taken. The lock can be dropped for
      // the slow hashing without letting a duplicate in, since accounts are added only by jobs on
      // this queue.
      std::lock_guard<std::mutex> l(self->m_);
      for (const auto& a : self->accounts_)
        if (a.email == email)
          throw AuthError(services::AuthErrorEmailAlreadyInUse, "The email address is already in use by another account.");
    }
    if (!sodiumReady()) throw AuthError(services::AuthErrorFailure, "Password hashing is unavailable.");
    auto hash = hashPassword(password);
    if (!hash) throw AuthError(services::AuthErrorFailure, "The password could not be hashed.");
    Account acc;
    {
      std::lock_guard<std::mutex> l(self->m_);
      acc.userId = self->newUserId();
    }
    acc.email = email;
    acc.providerId = std::string(services::kPasswordProviderId);
    acc.passwordHash = *hash;
    // Must come before startSession, which looks for the account in the stored list to attach the
    // token hash.
    self->changeAccounts([&](std::vector<Account>& next) { next.push_back(acc); });
    self->startSession(acc.userId);
    logInfo("Account " + acc.userId + " created");
    return self->userOf(acc);
  });
}

Task<User> EmbeddedAuth::signInWithEmailAndPasswordAsync(std::string email, std::string password) {
  return submitRequest(queue_, "auth.signIn", [self = shared_from_this(), email = lowerAscii(std::move(email)),
                                               password = std::move(password)]() mutable {
    WipeOnExit wipeLater{password};
    checkCredentials(email, password);
    dummyPasswordHash();  // made once, before any answer, so no answer includes making it
    // Checked before the password, so during a lockout even the right password is refused, and no
    // hashing is spent on it.
    if (self->lockedOut(email))
      throw AuthError(services::AuthErrorTooManyRequests,
                      "Access to this account has been temporarily disabled due to many failed login attempts.");
    // A copy, so m_ is not held during the slow verification and the record cannot change
    // underneath it.
    std::optional<Account> found;
    bool requireVerified = true;
    {
      std::lock_guard<std::mutex> l(self->m_);
      for (const auto& a : self->accounts_)
        if (a.email == email && a.providerId == services::kPasswordProviderId) found = a;
      requireVerified = self->requireVerifiedEmail_;
    }
    // Both branches verify one hash, so the answer takes as long for an unknown e-mail.
    const bool match = self->verifyPassword(found ? &found->passwordHash : nullptr, password);
    if (!found) {
      self->recordFailure(email);
      throw AuthError(services::AuthErrorUserNotFound, "There is no user record corresponding to this identifier.");
    }
    if (!match) {
      self->recordFailure(email);
      throw AuthError(services::AuthErrorWrongPassword, "The password is invalid.");
    }
    // The password was right, so earlier failures are forgotten, even if the next check refuses
    // the sign-in.
    self->clearFailures(email);
    // Comes after the password check, so only someone who knows the password learns that the
    // address is unverified.
    if (requireVerified && !found->emailVerified)
      throw AuthError(services::AuthErrorUnverifiedEmail, "The email address has not been verified.");
    self->startSession(found->userId);
    return self->userOf(*found);
  });
}

// Signs in with a token from an identity provider. The issuer registered by trustIssuer verifies
// it, then its claims are checked, and the account is found by provider and "sub". An unknown user
// gets a new account. For a known one the stored name and address are kept, not refreshed from the
// token.
Task<User> EmbeddedAuth::signInWithCredentialAsync(services::Credential credential) {
  return submitRequest(queue_, "auth.signInWithCredential", [self = shared_from_this(),
                                                             credential = std::move(credential)]() mutable {
    WipeOnExit wipeToken{credential.idToken};
    WipeOnExit wipeCode{credential.authorizationCode};
    std::shared_ptr<const IdentityTokenIssuer> issuer;
    {
      std::lock_guard<std::mutex> l(self->m_);
      auto it = self->issuers_.find(credential.providerId);
      if (it != self->issuers_.end()) issuer = it->second;
    }
    if (!issuer) invalidCredential();
    auto claims = issuer->verify(credential.idToken);
    if (!claims) invalidCredential();
    const std::string sub = stringClaim(*claims, "sub");
    const std::string aud = stringClaim(*claims, "aud");
    auto exp = claims->find("exp");
    // Subject, audience and an integer expiry are required. The token must expire later than now:
    // with "exp" 1000 it passes at 999 and is refused at 1000.
    if (sub.empty() || aud.empty() || exp == claims->end() || !exp->is_number_integer() ||
        exp->get<std::int64_t>() <= secondsSinceEpoch(self->now()))
      invalidCredential();
    if (credential.providerId == services::kAppleProviderId) {
      // The token carries the hash of the nonce the sign-in began with.
      const std::string nonce = stringClaim(*claims, "nonce");
      // This ties the token to the sign-in that asked for it: a token obtained for another attempt
      // has a different nonce hash. An empty value on either side is refused, so leaving the nonce
      // out does not skip the check.
      if (nonce.empty() || credential.rawNonce.empty() || !constantTimeEquals(sha256Hex(credential.rawNonce), nonce))
        invalidCredential();
    }
    const std::string email = lowerAscii(stringClaim(*claims, "email"));
    auto verifiedClaim = claims->find("email_verified");
    // Only a JSON true counts. A missing claim or a string leaves the address unverified.
    const bool emailVerified = verifiedClaim != claims->end() && verifiedClaim->is_boolean() && verifiedClaim->get<bool>();

    std::optional<Account> found;
    bool emailTaken = false;
    {
      std::lock_guard<std::mutex> l(self->m_);
      for (const auto& a : self->accounts_) {
        // The account is matched by its provider id, not its address, so a changed address still
        // finds it. The else keeps the user's own account from being counted as someone else's
        // claim on the address.
        if (a.providerId == credential.providerId && a.providerUid == sub) found = a;
        else if (!email.empty() && a.email == email) emailTaken = true;
      }
    }
    if (!found) {
      // Refused instead of joined to the other account: a token that merely names the same address
      // must not open it.
      if (emailTaken)
        throw AuthError(services::AuthErrorAccountExistsWithDifferentCredentials,
                        "An account already exists with the same email address but different sign-in credentials.");
      Account acc;
      {
        std::lock_guard<std::mutex> l(self->m_);
        acc.userId = self->newUserId();
      }
      acc.email = email;
      acc.displayName = stringClaim(*claims, "name");
      acc.providerId = credential.providerId;
      acc.providerUid = sub;
      acc.emailVerified = emailVerified;
      self->changeAccounts([&](std::vector<Account>& next) { next.push_back(acc); });
      logInfo("Account " + acc.userId + " created for a " + credential.providerId + " sign-in");
      found = acc;
    }
    self->startSession(found->userId);
    return self->userOf(*found);
  });
}

// Clears current_ twice: at once, so currentUser is empty when this returns, and again in the
// queued job.
void EmbeddedAuth::signOut() {
  {
    std::lock_guard<std::mutex> l(m_);
    current_.reset();
  }
  // Queued too, so a sign-in still in the queue cannot outlive this sign-out. The token
  // is forgotten as well: a copy of the session file signs nobody in any more.
  queue_->post([self = shared_from_this()] {
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->current_.reset();
    }
    self->clearSession();
    // Nobody waits for this job, so a failure to store the change can only be logged.
    try {
      self->changeAccounts([](std::vector<Account>& next) {
        // Clears the hash of every account, because current_ is already reset and no longer says
        // whose session it was.
        for (auto& a : next) a.sessionTokenHash.clear();
      });
    } catch (const std::exception& ex) {
      logError(std::string("Could not forget the session token at sign-out: ") + ex.what());
    }
  });
}

Task<void> EmbeddedAuth::updateUserProfileAsync(services::UserProfile profile) {
  return submitRequest(queue_, "auth.updateProfile", [self = shared_from_this(), profile = std::move(profile)] {
    std::string uid;
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (!self->current_) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
      uid = *self->current_;
    }
    self->changeAccounts([&](std::vector<Account>& next) {
      for (auto& a : next)
        if (a.userId == uid && profile.displayName) a.displayName = *profile.displayName;
    });
  });
}

// Creates a one-time code, stores its hash and expiry in the account and writes a mail with the
// link to the outbox folder. A second request replaces the earlier code, so only the newest mail
// works.
Task<void> EmbeddedAuth::sendEmailVerificationAsync() {
  return submitRequest(queue_, "auth.sendVerification", [self = shared_from_this()] {
    std::optional<Account> me;
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (self->current_)
        for (const auto& a : self->accounts_)
          if (a.userId == *self->current_) me = a;
    }
    if (!me) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
    if (me->email.empty()) throw AuthError(services::AuthErrorMissingEmail, "The account has no email address.");
    std::string code = secureRandomHex(kVerificationCodeBytes);
    WipeOnExit wipeLater{code};
    // Read once, so the expiry, the mail's Date header and the file name agree.
    const auto t = self->now();
    const std::int64_t expires = secondsSinceEpoch(t + kVerificationCodeLifetime);
    // Stored before the mail is written, so no mail carries a code the accounts file does not
    // know.
    self->changeAccounts([&](std::vector<Account>& next) {
      for (auto& a : next)
        if (a.userId == me->userId) {
          a.verificationCodeHash = sha256Hex(code);
          a.verificationExpires = expires;
        }
    });
    // Headers and body use CRLF line ends, and the empty line after Content-Type is what separates
    // them.
    std::string mail = "From: Velmora <noreply@velmora.invalid>\r\nTo: " + me->email +
                       "\r\nSubject: Verify your email for Velmora\r\nDate: " + mailDate(t) +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello,\r\n\r\n"
                       "Follow this link to verify your email address.\r\n\r\n" +
                       std::string(kVerifyLinkPrefix) + code +
                       "\r\n\r\nOn this computer, follow it by starting the game with:\r\n\r\n"
                       "velmora --open-link " + std::string(kVerifyLinkPrefix) + code +
                       "\r\n\r\nIf you didn't ask to verify this address, you can ignore this email.\r\n\r\n"
                       "Thanks,\r\nYour Velmora team\r\n";
    // The random part keeps two mails of the same second apart, as in
    // verify-1700000000-1a2b3c4d.eml.
    const std::string name = "verify-" + std::to_string(secondsSinceEpoch(t)) + "-" + secureRandomHex(4) + ".eml";
    const bool written = writeFileAtomic(self->outboxFolder() / name, mail, 0600);
    wipeSecret(mail);
    if (!written) throw AuthError(services::AuthErrorFailure, "The verification email could not be sent.");
    logInfo("Verification e-mail for account " + me->userId + " written to the outbox");
  });
}

// Accepts the exact prefix followed by 40 lowercase hex digits, the form
// sendEmailVerificationAsync writes. Uppercase digits or trailing text such as "&x=1" give
// nothing.
std::optional<std::string> EmbeddedAuth::verificationCodeFromLink(std::string_view link) {
  // substr(0, n) on a shorter link returns what there is instead of throwing. Once the prefix
  // matches, the link is long enough for the substr below.
  if (link.substr(0, kVerifyLinkPrefix.size()) != kVerifyLinkPrefix) return std::nullopt;
  std::string code(link.substr(kVerifyLinkPrefix.size()));
  if (code.size() != kVerificationCodeBytes * 2 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return std::nullopt;
  return code;
}

// Needs nobody signed in: the code itself picks the account, by comparing its hash with the stored
// ones.
Task<void> EmbeddedAuth::applyVerificationCodeAsync(std::string code) {
  return submitRequest(queue_, "auth.applyVerificationCode", [self = shared_from_this(), code = std::move(code)]() mutable {
    WipeOnExit wipeLater{code};
    const std::string codeHash = sha256Hex(code);
    const std::int64_t t = secondsSinceEpoch(self->now());
    bool applied = false;
    self->changeAccounts([&](std::vector<Account>& next) {
      for (auto& a : next) {
        // Accounts without a pending code are skipped before the comparison.
        if (a.verificationCodeHash.empty() || !constantTimeEquals(a.verificationCodeHash, codeHash)) continue;
        if (t < a.verificationExpires) {
          a.emailVerified = true;
          applied = true;
        }
        // A matching code is removed whether or not it was still in time, so it works once and an
        // expired one does not linger.
        a.verificationCodeHash.clear();
        a.verificationExpires = 0;
      }
    });
    // Thrown only after changeAccounts has returned, so the removal of an expired code is stored
    // even though the request fails.
    if (!applied) throw AuthError(services::AuthErrorFailure, "The verification link is invalid or has expired.");
    logInfo("E-mail address verified");
  });
}

Task<void> EmbeddedAuth::deleteUserAsync() {
  return submitRequest(queue_, "auth.delete", [self = shared_from_this()] {
    std::string uid;
    {
      std::lock_guard<std::mutex> l(self->m_);
      if (!self->current_) throw AuthError(services::AuthErrorFailure, "No account is signed in.");
      uid = *self->current_;
    }
    // The account goes first: if the list cannot be stored, this throws and the user is still
    // signed in. Once it is gone, a session file that could not be removed names no account and
    // loadSession ignores it.
    self->changeAccounts([&](std::vector<Account>& next) {
      std::erase_if(next, [&](const Account& a) { return a.userId == uid; });
    });
    {
      std::lock_guard<std::mutex> l(self->m_);
      self->current_.reset();
    }
    self->clearSession();
    logInfo("Account " + uid + " deleted");
  });
}

}  // namespace plat::embedded

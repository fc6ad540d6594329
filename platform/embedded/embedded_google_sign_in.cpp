/*
 * Plays the part of Google sign-in: it keeps accounts in a file, lets a picker choose or add one,
 * and answers with a user and, on request, a signed identity token. signIn checks the request,
 * copies the account list under m_, asks the picker on the main thread and passes the choice to
 * complete once the picker's task ends. m_ guards the accounts, the picker and inProgress_, which
 * admits one sign-in at a time. A shared_ptr must own the object, since a running sign-in holds
 * one to it.
 */
#include "platform/embedded/embedded_google_sign_in.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/embedded/faults.h"
#include "platform/embedded/identity_tokens.h"
#include "platform/files.h"
#include "platform/log.h"

namespace plat::embedded {

using nlohmann::json;
using services::formatGoogleSignInError;
using services::GoogleSignInFailure;
using services::GoogleSignInUser;
namespace fs = std::filesystem;

namespace {

// Both limits count bytes, not letters: a name of 60 two-byte UTF-8 letters is 120 bytes long and
// is refused.
constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMaxEmailLength = 254;

// Bytes outside A to Z are left alone, so UTF-8 text passes through unbroken.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass for a control character.
bool hasControlCharacter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool plausibleEmail(const std::string& e) {
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  std::string domain = e.substr(at + 1);
  // The search for a dot comes first because it also rejects an empty domain, on which front() and
  // back() must not be called.
  return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.' &&
         domain.find("..") == std::string::npos;
}

// Gives 21 decimal digits, kept as text because they do not fit a 64-bit integer. A leading 0
// becomes 1.
std::string newGoogleId() {
  auto bytes = secureRandomBytes(21);
  std::string id;
  for (std::size_t i = 0; i < bytes.size(); ++i) id.push_back(static_cast<char>('0' + bytes[i] % 10));
  if (id[0] == '0') id[0] = '1';
  return id;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

EmbeddedGoogleSignIn::EmbeddedGoogleSignIn(fs::path folder)
    : folder_(std::move(folder)), issuer_(std::make_shared<IdentityTokenIssuer>(std::string(kIssuer))) {
  loadAccounts();
}

EmbeddedGoogleSignIn::~EmbeddedGoogleSignIn() = default;

void EmbeddedGoogleSignIn::loadAccounts() {
  const fs::path path = accountsFile();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  auto text = readFile(path);
  std::string problem;
  // Records gather here first, so one bad record rejects the file as a whole and accounts_ never
  // holds half a list.
  std::vector<GoogleAccount> loaded;
  if (!text) {
    problem = "it could not be read";
  } else {
    try {
      json doc = json::parse(*text);
      for (const auto& a : doc.at("accounts")) {
        GoogleAccount acc{a.at("id").get<std::string>(), a.at("name").get<std::string>(),
                          a.at("email").get<std::string>()};
        if (acc.id.empty() || acc.email.empty()) throw std::runtime_error("incomplete account record");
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
  // A false result means the unusable file is still in place; the flag then stops complete from
  // writing over it.
  if (!keepAsideUnreadable(path, "Google accounts", problem, "starting with no accounts", "no account can be added"))
    accountsFileBroken_ = true;
}

void EmbeddedGoogleSignIn::setPicker(std::shared_ptr<GoogleAccountPicker> picker) {
  std::lock_guard<std::mutex> l(m_);
  picker_ = std::move(picker);
}

std::vector<GoogleAccount> EmbeddedGoogleSignIn::accounts() const {
  std::lock_guard<std::mutex> l(m_);
  return accounts_;
}

void EmbeddedGoogleSignIn::signOut() {
  // The chooser is shown at every sign-in, so there is no remembered choice to forget.
}

Task<GoogleSignInUser> EmbeddedGoogleSignIn::signIn(services::GoogleSignInConfiguration configuration) {
  TaskSource<GoogleSignInUser> src;
  // Sets the error from a worker, so the caller's continuations do not run inside signIn itself.
  auto failLater = [src](std::string text) { Workers::run([src, text]() mutable { src.setError(std::move(text)); }); };
  std::optional<Fault> fault = faults().take("googleSignIn.signIn");
  if (fault && fault->kind == Fault::Kind::Hang) return src.task();
  if (fault) {
    failLater(fault->text);
    return src.task();
  }
  if (!services::isWellFormedWebClientId(configuration.WebClientId)) {
    failLater(formatGoogleSignInError(services::GoogleSignInDeveloperError, "The web client id is missing or malformed."));
    return src.task();
  }
  std::shared_ptr<GoogleAccountPicker> picker;
  std::vector<GoogleAccount> offered;
  {
    std::lock_guard<std::mutex> l(m_);
    if (inProgress_) {
      failLater(formatGoogleSignInError(services::GoogleSignInError, "A sign-in is already in progress."));
      return src.task();
    }
    picker = picker_;
    offered = accounts_;
    // Set only when there is a picker, because the flag is cleared when the picker's task ends,
    // and without a picker nothing would clear it.
    if (picker) inProgress_ = true;
  }
  if (!picker) {
    failLater(formatGoogleSignInError(services::GoogleSignInInternalError, "No account chooser is available."));
    return src.task();
  }
  auto self = shared_from_this();
  MainThread::post([self, src, picker, offered, configuration]() mutable {
    Task<GoogleAccountChoice> chosen;
    try {
      chosen = picker->choose(offered);
    } catch (const std::exception& ex) {
      // An exception from the picker becomes a failed task, so it takes the same way out as other
      // failures and inProgress_ is cleared.
      chosen = Task<GoogleAccountChoice>::fromError(ex.what());
    }
    chosen.continueWith([self, src, offered, configuration](Task<GoogleAccountChoice> t) mutable {
      {
        std::lock_guard<std::mutex> l(self->m_);
        // Cleared before the result is set, so a caller may start the next sign-in straight from
        // its continuation. The lock ends with this block because complete takes m_ itself, and
        // locking a std::mutex twice on one thread is not allowed.
        self->inProgress_ = false;
      }
      if (t.isFaulted()) {
        src.setError(formatGoogleSignInError(services::GoogleSignInInternalError, t.exception()));
        return;
      }
      try {
        src.setResult(self->complete(configuration, offered, t.result()));
      } catch (const std::exception& ex) {
        src.setError(ex.what());
      }
    });
  });
  return src.task();
}

GoogleSignInUser EmbeddedGoogleSignIn::complete(const services::GoogleSignInConfiguration& configuration,
                                               const std::vector<GoogleAccount>& offered,
                                               const GoogleAccountChoice& choice) {
  GoogleAccount account;
  switch (choice.kind) {
    case GoogleAccountChoice::Kind::Canceled:
      throw GoogleSignInFailure(services::GoogleSignInCanceled, "The sign-in was canceled.");
    case GoogleAccountChoice::Kind::Chosen:
      // The index counts in the list the picker was shown, not in accounts_, which may have
      // changed since. With 3 accounts offered, 0 to 2 are valid.
      if (choice.index >= offered.size())
        throw GoogleSignInFailure(services::GoogleSignInInvalidAccount, "The chosen account does not exist.");
      account = offered[choice.index];
      break;
    case GoogleAccountChoice::Kind::Added: {
      const std::string name = trimmed(choice.name);
      const std::string email = lowerAscii(trimmed(choice.email));
      if (name.empty() || name.size() > kMaxNameLength || hasControlCharacter(name) ||
          email.size() > kMaxEmailLength || !plausibleEmail(email))
        throw GoogleSignInFailure(services::GoogleSignInInvalidAccount, "The account's name or email is not valid.");
      std::lock_guard<std::mutex> l(m_);
      auto known = std::find_if(accounts_.begin(), accounts_.end(), [&](const GoogleAccount& a) { return a.email == email; });
      // Adding an e-mail that is already listed signs in to that account, with its stored id and
      // name; the name just typed is ignored.
      if (known != accounts_.end()) {
        account = *known;
        break;
      }
      if (accountsFileBroken_)
        throw GoogleSignInFailure(services::GoogleSignInInternalError, "The Google accounts file is damaged.");
      account = GoogleAccount{newGoogleId(), name, email};
      // The longer list is built and written as a copy, and accounts_ takes it over only after the
      // save, so memory never holds an account the file lacks. m_ stays locked throughout, so two
      // additions cannot start from the same list.
      std::vector<GoogleAccount> next = accounts_;
      next.push_back(account);
      json list = json::array();
      for (const auto& a : next) list.push_back({{"id", a.id}, {"name", a.name}, {"email", a.email}});
      if (!writeFileAtomic(accountsFile(), json{{"accounts", list}}.dump(2), 0600))
        throw GoogleSignInFailure(services::GoogleSignInInternalError, "The account could not be stored.");
      accounts_ = std::move(next);
      break;
    }
  }
  GoogleSignInUser user;
  user.UserId = account.id;
  user.DisplayName = account.name;
  if (configuration.RequestEmail) user.Email = account.email;
  if (configuration.RequestIdToken) {
    const std::int64_t t = nowSeconds();
    // The token is made out to the client id of this request and expires kTokenLifetime after it
    // was issued, both times in whole seconds since the epoch. The e-mail goes in only when it was
    // asked for, just as in the user record.
    json claims = {{"aud", configuration.WebClientId},
                   {"sub", account.id},
                   {"name", account.name},
                   {"iat", t},
                   {"exp", t + std::chrono::duration_cast<std::chrono::seconds>(kTokenLifetime).count()}};
    if (configuration.RequestEmail) {
      claims["email"] = account.email;
      claims["email_verified"] = true;
    }
    user.IdToken = issuer_->issue(claims);
  }
  return user;
}

}  // namespace plat::embedded

/*
 * Runs the embedded sign-in service through the Auth interface and checks error codes, stored
 * files, sessions, lockout and mail verification. The fixture tests start a call on auth(), wait
 * for its task, and compare the outcome with the current user or with the files on disk. They use
 * the embedded object s.auth for file paths, a settable clock, a count of password checks and
 * applying mailed codes. restart() separates what was saved from what was held in memory alone. A
 * test that edits a stored file first stops the service or lets Workers go idle, so that a late
 * save cannot replace the edit.
 */
#include <gtest/gtest.h>

#include "support/support.h"

#include <filesystem>
#include <algorithm>
#include <random>

#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "services_fixture.h"

using namespace plat;
using namespace plat::services;
using namespace plat::embedded;
using nlohmann::json;
namespace fs = std::filesystem;
using servicestest::waitCode;
using testsupport::waitResult;

namespace {

// The embedded services installed on a fresh data folder.
class AuthTest : public servicestest::ServicesTest {
 protected:
  AuthTest() : ServicesTest("auth") {}
  Auth& auth() { return Services::auth(); }
  // Sends the signed-in account a verification mail and follows its link.
  void verifyByMail() {
    // The link is read from a file in the outbox, so the mail has to be finished first. It goes to
    // the current account, so someone must be signed in.
    waitResult(auth().sendEmailVerificationAsync());
    auto code = EmbeddedAuth::verificationCodeFromLink(linkInLatestMail());
    // A failed ASSERT leaves this helper but not the test that called it. Here it keeps an empty
    // code from being dereferenced.
    ASSERT_TRUE(code);
    waitResult(s.auth->applyVerificationCodeAsync(*code));
  }
  std::vector<fs::path> outbox() const {
    std::vector<fs::path> mails;
    std::error_code ec;
    // With an error_code, a folder that does not exist gives an empty range and no exception, so
    // the list is simply empty.
    for (const auto& e : fs::directory_iterator(s.auth->outboxFolder(), ec)) mails.push_back(e.path());
    std::sort(mails.begin(), mails.end(), [](const fs::path& a, const fs::path& b) {
      return fs::last_write_time(a) < fs::last_write_time(b);
    });
    return mails;
  }
  // Cuts the link out of the newest mail, from its scheme to the end of that line. No mail, an
  // unreadable file or a mail without a link all give an empty string.
  std::string linkInLatestMail() const {
    auto mails = outbox();
    if (mails.empty()) return {};
    std::string text = readFile(mails.back()).value_or("");
    auto at = text.find("velmora://");
    // If no line break follows the link, find_first_of gives npos. The count is then larger than
    // what is left, and substr stops at the end of the text.
    return at == std::string::npos ? std::string() : text.substr(at, text.find_first_of("\r\n", at) - at);
  }
};

TEST(AuthErrorText, CarriesAParseableCode) {
  EXPECT_EQ(parseAuthErrorCode(formatAuthError(12, "The password is invalid.")), 12);
  EXPECT_EQ(parseAuthErrorCode(AuthError(74, "x").what()), 74);
  // Anything short of a closed number counts as no code: unrelated text, a cut before the number,
  // a cut before the closing bracket, and a letter in its place.
  for (const char* text : {"", "network down", "AuthError(", "AuthError(12", "AuthError(x): y"})
    EXPECT_EQ(parseAuthErrorCode(text), AuthErrorNone) << text;
  EXPECT_EQ(authErrorCode(Task<int>::fromResult(1)), AuthErrorNone);
}

TEST_F(AuthTest, SignUpAndSignInReportTheServiceErrorCodes) {
  struct Case {
    const char* email;
    const char* password;
    int code;
  };
  // Refused before any hashing.
  const Case signUpCases[] = {
      {"", "secret1", AuthErrorMissingEmail},
      {"mia", "secret1", AuthErrorInvalidEmail},
      {"mia@", "secret1", AuthErrorInvalidEmail},
      {"mia@example", "secret1", AuthErrorInvalidEmail},
      {"mi a@example.com", "secret1", AuthErrorInvalidEmail},
      {"mia@example.com", "", AuthErrorMissingPassword},
      {"mia@example.com", "12345", AuthErrorWeakPassword},
  };
  for (const auto& c : signUpCases)
    EXPECT_EQ(waitCode(auth().createUserWithEmailAndPasswordAsync(c.email, c.password)), c.code)
        << c.email << " / " << c.password;
  EXPECT_FALSE(auth().currentUser());

  User made = waitResult(auth().createUserWithEmailAndPasswordAsync("Mia@Example.com", "secret1"));
  // Has to happen while the new account is signed in. Without it the last sign-in of this test
  // would be answered with AuthErrorUnverifiedEmail.
  verifyByMail();
  EXPECT_EQ(made.email, "mia@example.com");
  EXPECT_EQ(made.providerId, kPasswordProviderId);
  ASSERT_EQ(made.userId.size(), 28u);
  for (char ch : made.userId) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << made.userId;
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->userId, made.userId);
  EXPECT_EQ(waitCode(auth().createUserWithEmailAndPasswordAsync("MIA@example.com", "other12")), AuthErrorEmailAlreadyInUse);

  auth().signOut();
  EXPECT_FALSE(auth().currentUser());
  const Case signInCases[] = {
      {"", "secret1", AuthErrorMissingEmail},
      {"mia.example.com", "secret1", AuthErrorInvalidEmail},
      {"mia@example.com", "", AuthErrorMissingPassword},
      {"noone@example.com", "secret1", AuthErrorUserNotFound},
      {"mia@example.com", "secret2", AuthErrorWrongPassword},
  };
  for (const auto& c : signInCases)
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync(c.email, c.password)), c.code) << c.email;
  EXPECT_FALSE(auth().currentUser());
  User in = waitResult(auth().signInWithEmailAndPasswordAsync("mia@example.com", "secret1"));
  EXPECT_EQ(in.userId, made.userId);
}

TEST_F(AuthTest, PasswordsAreStoredOnlyAsArgon2idHashes) {
  const std::string password = "Correct-Horse-77";
  LogCapture cap;
  waitResult(auth().createUserWithEmailAndPasswordAsync("lee@example.com", password));
  auto text = readFile(s.auth->accountsFile());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find(password), std::string::npos);
  json doc = json::parse(*text);
  // rfind with position 0 tries that one place, so it gives 0 if the text starts with the prefix
  // and npos otherwise.
  EXPECT_EQ(doc["accounts"][0]["passwordHash"].get<std::string>().rfind("$argon2id$", 0), 0u);
  for (const auto& e : cap.entries()) EXPECT_EQ(e.text.find(password), std::string::npos) << e.text;
}

TEST_F(AuthTest, SignInLastsAcrossRestartsUntilSignOut) {
  User made = waitResult(auth().createUserWithEmailAndPasswordAsync("ro@example.com", "secret1"));
  waitResult(auth().updateUserProfileAsync(UserProfile{"Ro"}));
  // The restarts restore the session without a password. It is the password sign-in at the end
  // that needs a verified address.
  verifyByMail();
  restart();
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->userId, made.userId);
  EXPECT_EQ(auth().currentUser()->displayName, "Ro");
  EXPECT_EQ(auth().currentUser()->email, "ro@example.com");

  auth().signOut();
  EXPECT_FALSE(auth().currentUser());
  restart();
  EXPECT_FALSE(auth().currentUser());
  // The account itself survived both restarts.
  EXPECT_EQ(waitResult(auth().signInWithEmailAndPasswordAsync("ro@example.com", "secret1")).displayName, "Ro");
}

TEST_F(AuthTest, DeletedAccountIsGoneAndSignedOut) {
  waitResult(auth().createUserWithEmailAndPasswordAsync("del@example.com", "secret1"));
  waitResult(auth().deleteUserAsync());
  EXPECT_FALSE(auth().currentUser());
  EXPECT_EQ(waitCode(auth().updateUserProfileAsync(UserProfile{"x"})), AuthErrorFailure);  // nobody signed in
  // The new start reads the accounts again, which shows that the deletion was saved and not just
  // made in memory.
  restart();
  EXPECT_FALSE(auth().currentUser());
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("del@example.com", "secret1")), AuthErrorUserNotFound);
  EXPECT_NE(waitCode(auth().deleteUserAsync()), AuthErrorNone);  // nobody signed in
}

TEST_F(AuthTest, CorruptAccountsFileIsKeptAside) {
  // The file is replaced while no service is running, so a save cannot put good content back.
  stop();
  // This parses as JSON but has a number where the id string belongs, so the loader has to check
  // types as well as syntax.
  const std::string garbage = "{\"accounts\": [{\"userId\": 1}]}";
  ASSERT_TRUE(writeFileAtomic(servicesFolder(folder) / "accounts.json", garbage));
  LogCapture cap;
  install();
  EXPECT_TRUE(cap.contains("accounts.json", LogLevel::Error));
  EXPECT_EQ(readFile(servicesFolder(folder) / "accounts.json.corrupt"), garbage);
  waitResult(auth().createUserWithEmailAndPasswordAsync("new@example.com", "secret1"));
  EXPECT_EQ(readFile(servicesFolder(folder) / "accounts.json.corrupt"), garbage);
}

// The line that reports a broken accounts or session file names the fault and where it is,
// on one line and bounded, but never quotes what the file holds: a token, an address or a
// password hash.
TEST_F(AuthTest, AnUnreadableStoredFileIsReportedWithoutItsContent) {
  // Each text below contains this value. The log is searched for its first eight characters, so
  // that a partial quote is noticed too.
  const std::string secret = "0fabf4db4fc9e28984e52b5d08b5f9df";
  struct Case {
    const char* name;
    bool session;
    std::string text;
    LogLevel level;
    const char* line;
  };
  // A broken session file is logged as a warning, a broken accounts file as an error. The raw line
  // break puts a real newline inside a JSON string, which the format forbids. The last text has 1
  // << 20 = 1048576 letters in an unclosed string, far more than the 600 characters a log line may
  // have.
  const Case cases[] = {
      {"session token cut short", true, "{\"userId\":\"u1\",\"token\":\"" + secret, LogLevel::Warning,
       "is unreadable (\"[json.exception.parse_error.101] parse error at line 1, column"},
      {"session with a raw line break", true, "{\"userId\":\"u1\",\"token\":\"" + secret + "\n\"}", LogLevel::Warning,
       "invalid string: control character U+000A (LF) must be escaped"},
      {"account e-mail cut short", false, "{\"accounts\": [{\"userId\": \"u1\", \"email\": \"" + secret,
       LogLevel::Error, "is unreadable (\"[json.exception.parse_error.101] parse error at line 1, column"},
      {"a megabyte of hash", false, "{\"accounts\": [{\"passwordHash\": \"" + secret + std::string(1 << 20, 'a'),
       LogLevel::Error, "missing closing quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    std::error_code ec;
    // An empty folder for each case, so that a file left by the case before cannot affect this
    // load.
    fs::remove_all(servicesFolder(folder), ec);
    fs::create_directories(servicesFolder(folder));
    ASSERT_TRUE(writeFileAtomic(servicesFolder(folder) / (c.session ? "session.json" : "accounts.json"), c.text));
    LogCapture cap;
    install();
    EXPECT_FALSE(auth().currentUser());
    const auto lines = cap.entries();
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const LogEntry& e) { return e.text.find("is unreadable") != std::string::npos; });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(it->level, c.level);
    EXPECT_NE(it->text.find(c.line), std::string::npos) << it->text;
    // The JSON library's syntax messages include the text it read last, so logging them unchanged
    // would show part of the secret.
    EXPECT_EQ(it->text.find(secret.substr(0, 8)), std::string::npos) << it->text;
    EXPECT_EQ(it->text.find('\n'), std::string::npos) << it->text;
    EXPECT_LT(it->text.size(), 600u);
  }
}

TEST_F(AuthTest, InjectedFaultsFailOrHangACall) {
  // A fault is armed for the next call of that name and then spent: the second check below goes
  // through and returns the status set on the service.
  faults().failNext("auth.checkDependencies", "platform check failed");
  auto failed = auth().checkAndFixDependenciesAsync();
  ASSERT_TRUE(failed.wait(10));
  EXPECT_EQ(failed.exception(), "platform check failed");
  s.auth->setDependencyStatus(DependencyStatus::UnavailableMissing);
  EXPECT_EQ(waitResult(auth().checkAndFixDependenciesAsync()), DependencyStatus::UnavailableMissing);

  faults().hangNext("auth.signIn");
  // No such account exists, so without the hang this task would still complete, with an error. An
  // uncompleted task therefore shows the hang itself.
  auto hung = auth().signInWithEmailAndPasswordAsync("a@example.com", "secret1");
  // Requests apply in order: once a later one is done, the hung one would have been too.
  waitResult(auth().checkAndFixDependenciesAsync());
  Workers::waitIdle();
  EXPECT_FALSE(hung.isCompleted());
  EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthTest, DatabaseChecksWritesAgainstTheSignedInAccount) {
  auto root = Services::database().rootReference();
  auto denied = root.child("users/someone/quavels").setValueAsync(1);
  ASSERT_TRUE(denied.wait(10));
  EXPECT_NE(denied.exception().find("Permission denied"), std::string::npos);

  User me = waitResult(auth().createUserWithEmailAndPasswordAsync("db@example.com", "secret1"));
  waitResult(root.child("users/" + me.userId + "/quavels").setValueAsync(350));
  auto other = root.child("users/someone/quavels").setValueAsync(1);
  ASSERT_TRUE(other.wait(10));
  EXPECT_TRUE(other.isFaulted());
  auth().signOut();
  auto afterSignOut = root.child("users/" + me.userId + "/quavels").setValueAsync(2);
  ASSERT_TRUE(afterSignOut.wait(10));
  EXPECT_NE(afterSignOut.exception().find("Permission denied"), std::string::npos);
  // Still 350 and not 2, and read with nobody signed in: the account check applies to writes.
  EXPECT_EQ(waitResult(root.child("users/" + me.userId + "/quavels").getValueAsync()).value(), 350);
}

// A clock the test moves by hand.
struct ManualClock {
  // Shared by pointer so that the test and the functions made by fn() see the same time. A copied
  // time point would stay at its first value.
  std::shared_ptr<std::chrono::system_clock::time_point> t =
      std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
  // Captures the pointer and not this, so the function stays valid when a ManualClock local to the
  // test is destroyed before the fixture is torn down.
  EmbeddedAuth::Clock fn() const {
    auto p = t;
    return [p] { return *p; };
  }
  void advance(std::chrono::seconds d) const { *t += d; }
};

TEST_F(AuthTest, ASessionFileWithoutTheAccountsTokenSignsNobodyIn) {
  User victim = waitResult(auth().createUserWithEmailAndPasswordAsync("victim@example.com", "secret1"));
  // Makes room for a second account, which is then the one signed in, so the session file read
  // below holds its token.
  auth().signOut();
  waitResult(auth().createUserWithEmailAndPasswordAsync("mallory@example.com", "secret1"));
  Workers::waitIdle();
  auto own = readFile(s.auth->sessionFile());
  ASSERT_TRUE(own);
  const std::string ownToken = json::parse(*own).at("token").get<std::string>();
  EXPECT_EQ(ownToken.size(), 64u);
  // The token itself is never stored with the account.
  EXPECT_EQ(readFile(s.auth->accountsFile())->find(ownToken), std::string::npos);

  // All of these name the first account: with no token, an empty one, one that belongs to the
  // second account, and one of the right length that was not issued. Knowing a user id must not be
  // enough to restore a session.
  const std::string forged[] = {
      json{{"userId", victim.userId}}.dump(),
      json{{"userId", victim.userId}, {"token", ""}}.dump(),
      json{{"userId", victim.userId}, {"token", ownToken}}.dump(),  // another account's token
      json{{"userId", victim.userId}, {"token", std::string(64, 'a')}}.dump(),
  };
  for (const auto& text : forged) {
    Workers::waitIdle();
    ASSERT_TRUE(writeFileAtomic(s.auth->sessionFile(), text));
    LogCapture cap;
    restart();
    EXPECT_FALSE(auth().currentUser()) << text;
    EXPECT_TRUE(cap.contains("session token", LogLevel::Warning)) << text;
  }
}

TEST_F(AuthTest, ASignedOutSessionCannotBeReplayed) {
  User me = waitResult(auth().createUserWithEmailAndPasswordAsync("replay@example.com", "secret1"));
  Workers::waitIdle();
  auto saved = readFile(s.auth->sessionFile());
  ASSERT_TRUE(saved);
  // Shows that the saved session does restore the user while it is current, so the refusal at the
  // end must come from the sign-out.
  restart();
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->userId, me.userId);

  auth().signOut();
  Workers::waitIdle();
  EXPECT_FALSE(fs::exists(s.auth->sessionFile()));
  // Puts the old content back byte for byte. It must be refused because signing out ended the
  // token itself and did not merely delete the file.
  ASSERT_TRUE(writeFileAtomic(s.auth->sessionFile(), *saved));
  restart();
  EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthTest, UnknownEmailIsCheckedAgainstAHashLikeAWrongPassword) {
  waitResult(auth().createUserWithEmailAndPasswordAsync("known@example.com", "secret1"));
  auth().signOut();
  struct Case {
    const char* email;
    int code;
  };
  for (const Case& c : {Case{"known@example.com", AuthErrorWrongPassword}, Case{"nobody@example.com", AuthErrorUserNotFound}}) {
    // Counts the hash checks made by this one call. Both cases must do exactly one: if the unknown
    // address skipped the hash, its answer would come noticeably sooner.
    const std::size_t before = s.auth->passwordVerifications();
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync(c.email, "guess12")), c.code);
    EXPECT_EQ(s.auth->passwordVerifications() - before, 1u) << c.email;
  }
}

TEST_F(AuthTest, RepeatedFailuresAnswerTooManyRequestsForAWhile) {
  ManualClock clock;
  s.auth->setClock(clock.fn());
  s.auth->setRequireVerifiedEmail(false);
  waitResult(auth().createUserWithEmailAndPasswordAsync("target@example.com", "secret1"));
  waitResult(auth().createUserWithEmailAndPasswordAsync("bystander@example.com", "secret1"));
  auth().signOut();

  // A success in between starts the count again.
  for (int i = 0; i < EmbeddedAuth::kMaxFailedSignIns - 1; ++i)
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("target@example.com", "wrong1")), AuthErrorWrongPassword);
  // This is still below the limit, so it succeeds and clears the count. Otherwise the second try
  // of the next loop would already be refused, because kMaxFailedSignIns - 1 old failures plus one
  // new one reach the limit.
  waitResult(auth().signInWithEmailAndPasswordAsync("target@example.com", "secret1"));
  auth().signOut();

  // The failure that reaches the limit is itself still answered as a wrong password; the refusal
  // starts with the try after it. The capital T shows that tries are counted without regard to
  // case.
  for (int i = 0; i < EmbeddedAuth::kMaxFailedSignIns; ++i)
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("Target@example.com", "wrong1")), AuthErrorWrongPassword) << i;
  // Locked: even the right password is refused, without checking it.
  const std::size_t before = s.auth->passwordVerifications();
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("target@example.com", "secret1")), AuthErrorTooManyRequests);
  EXPECT_EQ(s.auth->passwordVerifications(), before);
  EXPECT_FALSE(auth().currentUser());
  // Other accounts are not affected.
  waitResult(auth().signInWithEmailAndPasswordAsync("bystander@example.com", "secret1"));
  auth().signOut();

  // One second before the lock ends. The two seconds added below lead to kLockout + 1 second after
  // it began, and the refused tries in between have not extended it.
  clock.advance(std::chrono::duration_cast<std::chrono::seconds>(EmbeddedAuth::kLockout) - std::chrono::seconds(1));
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("target@example.com", "secret1")), AuthErrorTooManyRequests);
  clock.advance(std::chrono::seconds(2));
  waitResult(auth().signInWithEmailAndPasswordAsync("target@example.com", "secret1"));
  auth().signOut();

  // An unknown e-mail locks the same way, so the lock does not tell whether it exists.
  for (int i = 0; i < EmbeddedAuth::kMaxFailedSignIns; ++i)
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("ghost@example.com", "wrong1")), AuthErrorUserNotFound);
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("ghost@example.com", "wrong1")), AuthErrorTooManyRequests);

  // Failures far apart do not add up.
  for (int i = 0; i < EmbeddedAuth::kMaxFailedSignIns + 2; ++i) {
    EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("bystander@example.com", "wrong1")), AuthErrorWrongPassword);
    // Puts the next failure one second past the window of this one, so the count does not build
    // up. Without this step, round kMaxFailedSignIns + 1 would be refused.
    clock.advance(std::chrono::duration_cast<std::chrono::seconds>(EmbeddedAuth::kFailureWindow) + std::chrono::seconds(1));
  }
}

TEST_F(AuthTest, AnUnverifiedAccountSignsInOnlyAfterItsMailsLinkIsFollowed) {
  // Nobody is signed in: there is no one to send a mail to.
  EXPECT_NE(waitCode(auth().sendEmailVerificationAsync()), AuthErrorNone);

  User made = waitResult(auth().createUserWithEmailAndPasswordAsync("Vera@Example.com", "secret1"));
  EXPECT_FALSE(made.isEmailVerified);
  ASSERT_TRUE(auth().currentUser());  // a new account is signed in at once
  waitResult(auth().sendEmailVerificationAsync());
  auto mails = outbox();
  // Exactly one mail, so signing up does not send any by itself.
  ASSERT_EQ(mails.size(), 1u);
  // The mail holds a working code, so other users of the machine must not be able to read it.
  EXPECT_EQ(fs::status(mails[0]).permissions() & fs::perms::others_read, fs::perms::none);
  const std::string mail = readFile(mails[0]).value_or("");
  EXPECT_NE(mail.find("To: vera@example.com\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Subject: Verify your email for Velmora\r\n"), std::string::npos);
  auto code = EmbeddedAuth::verificationCodeFromLink(linkInLatestMail());
  ASSERT_TRUE(code);
  // The code taken from the mail is applied further down with nobody signed in, so it has to lead
  // to its account by itself.
  auth().signOut();

  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("vera@example.com", "secret1")), AuthErrorUnverifiedEmail);
  EXPECT_FALSE(auth().currentUser());
  // The password is checked first.
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("vera@example.com", "secret2")), AuthErrorWrongPassword);

  EXPECT_EQ(waitCode(s.auth->applyVerificationCodeAsync(std::string(40, '0'))), AuthErrorFailure);
  waitResult(s.auth->applyVerificationCodeAsync(*code));
  EXPECT_EQ(waitCode(s.auth->applyVerificationCodeAsync(*code)), AuthErrorFailure);  // used up
  User in = waitResult(auth().signInWithEmailAndPasswordAsync("vera@example.com", "secret1"));
  EXPECT_EQ(in.userId, made.userId);
  EXPECT_TRUE(in.isEmailVerified);
  restart();
  ASSERT_TRUE(auth().currentUser());
  EXPECT_TRUE(auth().currentUser()->isEmailVerified);
}

TEST_F(AuthTest, AVerificationLinkExpires) {
  ManualClock clock;
  // Set before the mail is sent, because the age of the code is measured by this clock.
  s.auth->setClock(clock.fn());
  waitResult(auth().createUserWithEmailAndPasswordAsync("late@example.com", "secret1"));
  waitResult(auth().sendEmailVerificationAsync());
  auto code = EmbeddedAuth::verificationCodeFromLink(linkInLatestMail());
  ASSERT_TRUE(code);
  clock.advance(std::chrono::duration_cast<std::chrono::seconds>(EmbeddedAuth::kVerificationCodeLifetime) +
                std::chrono::seconds(1));
  EXPECT_EQ(waitCode(s.auth->applyVerificationCodeAsync(*code)), AuthErrorFailure);
  EXPECT_FALSE(auth().currentUser()->isEmailVerified);
  // A new mail brings a new link.
  waitResult(auth().sendEmailVerificationAsync());
  auto fresh = EmbeddedAuth::verificationCodeFromLink(linkInLatestMail());
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, *code);
  waitResult(s.auth->applyVerificationCodeAsync(*fresh));
  EXPECT_TRUE(auth().currentUser()->isEmailVerified);
}

TEST(VerificationLink, OnlyAWellFormedLinkGivesACode) {
  const std::string code(40, 'a');
  EXPECT_EQ(EmbeddedAuth::verificationCodeFromLink("velmora://verify-email?oobCode=" + code), code);
  // The whole text has to match. An empty code, another scheme, a further parameter after the code
  // and characters outside the accepted set each give no code.
  for (std::string bad : {std::string(), std::string("velmora://verify-email?oobCode="), "https://verify-email?oobCode=" + code,
                          "velmora://verify-email?oobCode=" + code + "&x=1",
                          "velmora://verify-email?oobCode=" + std::string(40, 'G')})
    EXPECT_FALSE(EmbeddedAuth::verificationCodeFromLink(bad)) << bad;
}

TEST_F(AuthTest, AccountsStoredBeforeVerificationExistedStayUsable) {
  User made = waitResult(auth().createUserWithEmailAndPasswordAsync("old@example.com", "secret1"));
  auth().signOut();
  Workers::waitIdle();
  // As an older build stored it: no verified flag.
  json doc = json::parse(readFile(s.auth->accountsFile()).value_or("{}"));
  // The flag is removed and not set to false, because the two differ: an account that is marked
  // unverified cannot sign in with its password.
  for (auto& a : doc["accounts"]) a.erase("emailVerified");
  ASSERT_TRUE(writeFileAtomic(s.auth->accountsFile(), doc.dump()));
  restart();
  User u = waitResult(auth().signInWithEmailAndPasswordAsync("old@example.com", "secret1"));
  EXPECT_EQ(u.userId, made.userId);
  // A missing flag counts as verified, although this account did not follow a link.
  EXPECT_TRUE(u.isEmailVerified);
}

}  // namespace

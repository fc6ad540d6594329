#include <gtest/gtest.h>

#include "support/support.h"

#include <filesystem>
#include <random>

#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/services/services.h"
#include "platform/task.h"

using namespace plat;
using namespace plat::services;
using namespace plat::embedded;
using nlohmann::json;
namespace fs = std::filesystem;
using testsupport::uniqueTempFolder;
using testsupport::waitResult;

namespace {

template <class T>
int waitCode(const Task<T>& t) {
  EXPECT_TRUE(t.wait(10)) << "task did not complete";
  return authErrorCode(t);
}

// The embedded services installed on a fresh data folder.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    faults().clear();
    MainThread::markCurrent();
    s = installEmbeddedServices(folder);
  }
  void TearDown() override {
    Workers::waitIdle();
    MainThread::drain();
    uninstallServices();
    s = {};
    faults().clear();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // As at the next start of the game: new stand-ins on the same folder.
  void restart() {
    Workers::waitIdle();
    uninstallServices();
    s = {};
    s = installEmbeddedServices(folder);
  }
  Auth& auth() { return Services::auth(); }

  fs::path folder = uniqueTempFolder("auth");
  EmbeddedServices s;
};

TEST(AuthErrorText, CarriesAParseableCode) {
  EXPECT_EQ(parseAuthErrorCode(formatAuthError(12, "The password is invalid.")), 12);
  EXPECT_EQ(parseAuthErrorCode(AuthError(74, "x").what()), 74);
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
  EXPECT_EQ(doc["accounts"][0]["passwordHash"].get<std::string>().rfind("$argon2id$", 0), 0u);
  for (const auto& e : cap.entries()) EXPECT_EQ(e.text.find(password), std::string::npos) << e.text;
}

TEST_F(AuthTest, SignInLastsAcrossRestartsUntilSignOut) {
  User made = waitResult(auth().createUserWithEmailAndPasswordAsync("ro@example.com", "secret1"));
  waitResult(auth().updateUserProfileAsync(UserProfile{"Ro"}));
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
  restart();
  EXPECT_FALSE(auth().currentUser());
  EXPECT_EQ(waitCode(auth().signInWithEmailAndPasswordAsync("del@example.com", "secret1")), AuthErrorUserNotFound);
  EXPECT_NE(waitCode(auth().deleteUserAsync()), AuthErrorNone);  // nobody signed in
}

TEST_F(AuthTest, CorruptAccountsFileIsKeptAside) {
  Workers::waitIdle();
  uninstallServices();
  s = {};
  const std::string garbage = "{\"accounts\": [{\"userId\": 1}]}";
  ASSERT_TRUE(writeFileAtomic(servicesFolder(folder) / "accounts.json", garbage));
  LogCapture cap;
  s = installEmbeddedServices(folder);
  EXPECT_TRUE(cap.contains("accounts.json", LogLevel::Error));
  EXPECT_EQ(readFile(servicesFolder(folder) / "accounts.json.corrupt"), garbage);
  waitResult(auth().createUserWithEmailAndPasswordAsync("new@example.com", "secret1"));
  EXPECT_EQ(readFile(servicesFolder(folder) / "accounts.json.corrupt"), garbage);
}

TEST_F(AuthTest, InjectedFaultsFailOrHangACall) {
  faults().failNext("auth.checkDependencies", "platform check failed");
  auto failed = auth().checkAndFixDependenciesAsync();
  ASSERT_TRUE(failed.wait(10));
  EXPECT_EQ(failed.exception(), "platform check failed");
  s.auth->setDependencyStatus(DependencyStatus::UnavailableMissing);
  EXPECT_EQ(waitResult(auth().checkAndFixDependenciesAsync()), DependencyStatus::UnavailableMissing);

  faults().hangNext("auth.signIn");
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
  EXPECT_EQ(waitResult(root.child("users/" + me.userId + "/quavels").getValueAsync()).value(), 350);
}

}  // namespace

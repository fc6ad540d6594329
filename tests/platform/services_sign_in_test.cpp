/*
 * Tests signing in from the hashing and token helpers up to the account chooser window. A picker
 * supplies an account, the Google service turns it into a signed token, and the auth service
 * trades that token, wrapped in a credential, for a user or an error code. The fixtures run all
 * this on a temporary data folder, with either scripted answers or the real window as the picker.
 * The picker is asked on the main thread, which is the test's own thread, so a test has to pump
 * that thread before it can expect a Google sign-in to finish.
 */
#include <gtest/gtest.h>

#include "support/support.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/embedded/embedded_services.h"
#include "platform/embedded/faults.h"
#include "platform/embedded/google_account_chooser.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/services/apple_sign_in.h"
#include "platform/services/services.h"
#include "platform/task.h"
#include "platform/ui_driver.h"
#include "services_fixture.h"

using namespace plat;
using namespace plat::services;
using namespace plat::embedded;
using nlohmann::json;
namespace fs = std::filesystem;
using servicestest::waitCode;
using testsupport::waitResult;

namespace {

// Twelve digits, a hyphen, 32 lower-case letters or digits, then the domain. The malformed ids
// further down each depart from this shape.
const std::string kClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

// Wall-clock seconds, the scale of the exp claim in the tokens below.
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(Crypto, DigestsEncodingsAndComparisons) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The three-byte input needs its explicit length, since a plain C string would end at the
  // leading zero byte. Those bytes, 00 ff fe, split into the six-bit values 0, 15, 63 and 62:
  // "AP/+" in ordinary base64 but "AP_-" in the URL-safe alphabet. The lengths also cover both
  // whole groups of three and a leftover byte.
  for (std::string bytes : {std::string(), std::string("f"), std::string("\x00\xff\xfe", 3), std::string(1000, 'x')}) {
    std::string back;
    ASSERT_TRUE(base64UrlDecode(base64UrlEncode(bytes), back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(base64UrlEncode(bytes).find_first_of("+/="), std::string::npos);
  }
  // The output starts non-empty so that the check can tell a decode that clears it on failure from
  // one that leaves it alone.
  std::string out = "left";
  EXPECT_FALSE(base64UrlDecode("ab$c", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(base64UrlDecode("YQ==", out));  // padding is not URL-safe base64 here
  // Covers equal texts, one differing character at equal length, and a shared prefix with
  // different lengths.
  EXPECT_TRUE(constantTimeEquals("same", "same"));
  EXPECT_FALSE(constantTimeEquals("same", "sane"));
  EXPECT_FALSE(constantTimeEquals("same", "same!"));
  // Sixteen random bytes make 32 hex digits, and two draws matching by chance is negligible at 128
  // bits.
  auto hex = secureRandomHex(16);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_NE(hex, secureRandomHex(16));
  std::string secret = "hunter22";
  wipeSecret(secret);
  EXPECT_TRUE(secret.empty());
}

TEST(IdentityTokens, OnlyTheIssuersUntouchedTokensVerify) {
  IdentityTokenIssuer issuer("https://issuer.example");
  IdentityTokenIssuer other("https://issuer.example");  // same name, other key
  const std::string token = issuer.issue({{"sub", "42"}, {"aud", "x"}});
  auto claims = issuer.verify(token);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "42");
  EXPECT_EQ((*claims)["iss"], "https://issuer.example");
  EXPECT_FALSE(other.verify(token));

  // A token whose claims were changed (another subject) keeps no valid signature.
  const auto dot = token.find('.');
  // The part before the dot is the claims as base64url JSON. The tampered token gets new claims
  // but keeps the old dot and signature, so verification has to notice that the two no longer
  // belong together.
  std::string body;
  ASSERT_TRUE(base64UrlDecode(token.substr(0, dot), body));
  json changed = json::parse(body);
  changed["sub"] = "43";
  const std::string tampered = base64UrlEncode(changed.dump()) + token.substr(dot);
  // Besides the tampered token: claims without a signature, a third segment, a lone dot, nothing
  // at all, and a 20000-character body in front of a genuine signature. Each must come back empty.
  for (const std::string& bad : {tampered, token.substr(0, dot), token + ".x", std::string("."), std::string(),
                                 std::string(20000, 'a') + "." + token.substr(dot + 1)})
    EXPECT_FALSE(issuer.verify(bad)) << bad.substr(0, 40);
  // A token always names its own issuer, whatever the claims said.
  auto renamed = issuer.verify(issuer.issue({{"iss", "spoofed"}}));
  ASSERT_TRUE(renamed);
  EXPECT_EQ((*renamed)["iss"], "https://issuer.example");
}

TEST(GoogleSignInStatus, RoundTripsThroughTheErrorText) {
  EXPECT_EQ(parseGoogleSignInStatus(formatGoogleSignInError(GoogleSignInCanceled, "closed")), GoogleSignInCanceled);
  EXPECT_EQ(googleSignInMessage(formatGoogleSignInError(10, "bad id")), "bad id");
  // Text that does not fully match the format, whether cut short or with a letter for the number,
  // falls back to the general error status. The message reader then returns such text unchanged.
  for (const char* text : {"", "boom", "GoogleSignIn(", "GoogleSignIn(7", "GoogleSignIn(x): y"})
    EXPECT_EQ(parseGoogleSignInStatus(text), GoogleSignInError) << text;
  EXPECT_EQ(googleSignInMessage("boom"), "boom");
  EXPECT_TRUE(isWellFormedWebClientId(kClientId));
  // The third id has 11 digits and 33 characters after the hyphen, the same total length as the
  // valid 12 and 32, so a check of overall length alone would let it through. The last two have
  // upper-case letters and a different domain.
  for (const std::string& bad : std::vector<std::string>{std::string(), std::string("123"), std::string("12345678901-abcdefghijklmnopqrstuvwxyz0123456.apps.googleusercontent.com"),
                          "123456789012-ABCDEFGHIJKLMNOPQRSTUVWXYZ012345.apps.googleusercontent.com",
                          "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.example.com"})
    EXPECT_FALSE(isWellFormedWebClientId(bad)) << bad;
}

// Answers the chooser with whatever the test queued.
class ScriptedPicker : public GoogleAccountPicker {
 public:
  // Answers are used up from the front, one per call. An empty queue gives a default choice, which
  // the sign-in reports as canceled.
  std::vector<GoogleAccountChoice> answers;
  // One entry per call, so its size is the number of times the chooser was asked.
  std::vector<std::vector<GoogleAccount>> offered;
  // Once a call arrives off the main thread this stays false, whatever later calls do.
  bool onMainThread = true;
  Task<GoogleAccountChoice> choose(std::vector<GoogleAccount> accounts) override {
    onMainThread = onMainThread && MainThread::isMainThread();
    offered.push_back(accounts);
    if (answers.empty()) return Task<GoogleAccountChoice>::fromResult(GoogleAccountChoice{});
    auto a = answers.front();
    answers.erase(answers.begin());
    return Task<GoogleAccountChoice>::fromResult(a);
  }
};

// The base fixture calls install() from both SetUp and restart(), so the override connects the
// picker to each new set of services. The picker belongs to the fixture, so its queued answers and
// recorded offers survive a restart.
class SignInTest : public servicestest::ServicesTest {
 protected:
  SignInTest() : ServicesTest("signin") {}
  // The Google sign-in asks the scripted picker.
  void install() override {
    ServicesTest::install();
    s.googleSignIn->setPicker(picker);
  }
  GoogleSignInConfiguration config(bool email = true, bool idToken = true) const {
    GoogleSignInConfiguration c;
    c.RequestEmail = email;
    c.RequestIdToken = idToken;
    c.WebClientId = kClientId;
    return c;
  }
  // Runs the main-thread part of a sign-in until it completes.
  template <class T>
  void settle(const Task<T>& t) {
    // A plain wait would block the very thread the picker is called on. Draining runs that part,
    // and the 5 ms wait gives the workers time before the next pass. The deadline turns a stuck
    // sign-in into a test failure after ten seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.isCompleted() && std::chrono::steady_clock::now() < end) {
      MainThread::drain();
      t.wait(0.005);
    }
    ASSERT_TRUE(t.isCompleted());
  }
  GoogleSignInUser googleUser(GoogleAccountChoice choice) {
    // The answer is queued before the sign-in starts, because the picker reads it as soon as it is
    // asked.
    picker->answers.push_back(std::move(choice));
    auto t = Services::googleSignIn().signIn(config());
    settle(t);
    return waitResult(t);
  }
  std::string appleToken(const std::string& sub, const std::string& rawNonce, std::int64_t expires) {
    // The token holds the SHA-256 of the nonce while the credential carries the raw nonce, so the
    // auth service can match them only by hashing. The expiry is a parameter so that a test can
    // issue a token that is already out of date.
    return s.appleIdentity->issue({{"aud", "com.velmora.game"},
                                   {"sub", sub},
                                   {"email", "relay@privaterelay.example"},
                                   {"email_verified", true},
                                   {"nonce", sha256Hex(rawNonce)},
                                   {"exp", expires}});
  }

  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
};

GoogleAccountChoice added(const std::string& name, const std::string& email) {
  return GoogleAccountChoice{GoogleAccountChoice::Kind::Added, 0, name, email};
}
// The index refers to the list offered in that same call, so the account must already be known to
// the chooser.
GoogleAccountChoice chosen(std::size_t i) { return GoogleAccountChoice{GoogleAccountChoice::Kind::Chosen, i, {}, {}}; }

TEST_F(SignInTest, GoogleSignInIssuesATokenTheAuthServiceTurnsIntoOneAccount) {
  // Capture starts before the first token exists, so the search at the end covers the log of both
  // sign-ins and both restarts.
  LogCapture cap;
  // The padded name comes back trimmed and the mixed-case address in lower case.
  GoogleSignInUser g = googleUser(added("  Gus Green ", "Gus@Example.com"));
  EXPECT_TRUE(picker->onMainThread);
  EXPECT_EQ(g.DisplayName, "Gus Green");
  EXPECT_EQ(g.Email, "gus@example.com");
  EXPECT_EQ(g.UserId.size(), 21u);
  ASSERT_FALSE(g.IdToken.empty());

  User u = waitResult(Services::auth().signInWithCredentialAsync(googleCredential(g.IdToken)));
  EXPECT_EQ(u.providerId, kGoogleProviderId);
  EXPECT_EQ(u.displayName, "Gus Green");
  EXPECT_EQ(u.email, "gus@example.com");
  EXPECT_TRUE(u.isEmailVerified);
  ASSERT_TRUE(Services::auth().currentUser());
  EXPECT_EQ(Services::auth().currentUser()->userId, u.userId);

  // The same Google account again: the chooser offers it, and it is the same member.
  Services::auth().signOut();
  // The new services share no memory with the old ones, so the offered account must come from the
  // data folder.
  restart();
  GoogleSignInUser again = googleUser(chosen(0));
  ASSERT_EQ(picker->offered.back().size(), 1u);
  EXPECT_EQ(picker->offered.back()[0].email, "gus@example.com");
  EXPECT_EQ(again.UserId, g.UserId);
  // Getting the same user id shows that the existing member was found rather than a second one
  // created.
  EXPECT_EQ(waitResult(Services::auth().signInWithCredentialAsync(googleCredential(again.IdToken))).userId, u.userId);
  // The session lasts across a restart like a password sign-in.
  restart();
  ASSERT_TRUE(Services::auth().currentUser());
  EXPECT_EQ(Services::auth().currentUser()->providerId, kGoogleProviderId);
  // Tokens work as credentials, so neither may appear in any captured log line.
  for (const auto& e : cap.entries()) {
    EXPECT_EQ(e.text.find(g.IdToken), std::string::npos);
    EXPECT_EQ(e.text.find(again.IdToken), std::string::npos);
  }
  EXPECT_EQ(fs::status(s.googleSignIn->accountsFile()).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(SignInTest, GoogleSignInCancelsFailsAndRefusesABadConfiguration) {
  picker->answers.push_back(GoogleAccountChoice{});
  auto canceled = Services::googleSignIn().signIn(config());
  settle(canceled);
  EXPECT_TRUE(googleSignInCanceled(canceled));

  // The injected text uses the sign-in's own error format, which is how the status can be read
  // back out of the failed task.
  faults().failNext("googleSignIn.signIn", formatGoogleSignInError(GoogleSignInNetworkError, "offline"));
  auto failed = Services::googleSignIn().signIn(config());
  settle(failed);
  EXPECT_EQ(googleSignInStatus(failed), GoogleSignInNetworkError);
  EXPECT_FALSE(googleSignInCanceled(failed));

  faults().hangNext("googleSignIn.signIn");
  auto hung = Services::googleSignIn().signIn(config());
  // Draining first gives the main-thread part its chance to run, so the short wait shows a sign-in
  // that hangs and not one that was never pumped.
  MainThread::drain();
  EXPECT_FALSE(hung.wait(0.05));

  for (const std::string& id : {std::string(), std::string("not-a-client-id")}) {
    GoogleSignInConfiguration c = config();
    c.WebClientId = id;
    auto t = Services::googleSignIn().signIn(c);
    settle(t);
    EXPECT_EQ(googleSignInStatus(t), GoogleSignInDeveloperError) << id;
  }
  const std::size_t asked = picker->offered.size();
  EXPECT_EQ(asked, 1u);  // only the cancelled sign-in reached the chooser

  // An account the chooser cannot vouch for.
  for (const auto& bad : {added("", "a@example.com"), added("Al", "not-an-email"), chosen(5)}) {
    picker->answers.push_back(bad);
    auto t = Services::googleSignIn().signIn(config());
    settle(t);
    EXPECT_EQ(googleSignInStatus(t), GoogleSignInInvalidAccount);
  }
  // A refused account must not be stored, or the next chooser would offer it.
  EXPECT_TRUE(s.googleSignIn->accounts().empty());

  // Without the token request there is no token; without the e-mail request no e-mail.
  picker->answers.push_back(added("Ida", "ida@example.com"));
  auto bare = Services::googleSignIn().signIn(config(false, false));
  settle(bare);
  EXPECT_TRUE(waitResult(bare).IdToken.empty());
  EXPECT_TRUE(waitResult(bare).Email.empty());
}

TEST_F(SignInTest, CredentialsTheAuthServiceRefuses) {
  GoogleSignInUser g = googleUser(added("Rex", "rex@example.com"));
  // It has the right issuer name, and its token below has the right audience and a future expiry,
  // so the signature is what must give it away.
  IdentityTokenIssuer stranger{std::string(EmbeddedGoogleSignIn::kIssuer)};
  const std::int64_t later = nowSeconds() + 600;
  const std::string strangerToken =
      stranger.issue({{"aud", kClientId}, {"sub", "1"}, {"email", "x@example.com"}, {"exp", later}});
  // All five must end in the same error code, and the check after the loop confirms that none of
  // them signed anyone in.
  const Credential refused[] = {
      googleCredential(strangerToken),                                  // not signed by the chooser
      googleCredential(""),                                             // no token
      googleCredential(g.IdToken + "x"),                                // damaged
      Credential{"facebook.com", g.IdToken, {}, {}, {}},               // no such provider trusted
      appleCredential(g.IdToken, "nonce"),                              // Google's token as Apple's
  };
  for (const auto& c : refused)
    EXPECT_EQ(waitCode(Services::auth().signInWithCredentialAsync(c)), AuthErrorInvalidCredential) << c.providerId;
  EXPECT_FALSE(Services::auth().currentUser());

  // An e-mail that already belongs to a password account is not taken over.
  s.auth->setRequireVerifiedEmail(false);
  waitResult(Services::auth().createUserWithEmailAndPasswordAsync("rex@example.com", "secret1"));
  Services::auth().signOut();
  // The Google token is valid here. It is the password account with the same address that blocks
  // it, with a code of its own, and nobody is signed in afterwards.
  EXPECT_EQ(waitCode(Services::auth().signInWithCredentialAsync(googleCredential(g.IdToken))),
            AuthErrorAccountExistsWithDifferentCredentials);
  EXPECT_FALSE(Services::auth().currentUser());

  // An injected failure reaches the caller with its own message, even though the credential would
  // otherwise be examined.
  faults().failNext("auth.signInWithCredential", "backend down");
  auto down = Services::auth().signInWithCredentialAsync(googleCredential(g.IdToken));
  ASSERT_TRUE(down.wait(10));
  EXPECT_EQ(down.exception(), "backend down");
}

TEST_F(SignInTest, AnAppleCredentialNeedsItsRawNonceAndAFreshToken) {
  const std::string rawNonce = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  const std::int64_t later = nowSeconds() + 600;
  struct Case {
    const char* what;
    std::string token;
    std::string nonce;
  };
  // Each case spoils one thing: a nonce that does not hash to the claim, an empty nonce, or an
  // expiry one second in the past.
  const Case refused[] = {
      {"wrong nonce", appleToken("001.apple", rawNonce, later), "another-nonce"},
      {"no nonce", appleToken("001.apple", rawNonce, later), ""},
      {"expired", appleToken("001.apple", rawNonce, nowSeconds() - 1), rawNonce},
  };
  for (const auto& c : refused)
    EXPECT_EQ(waitCode(Services::auth().signInWithCredentialAsync(appleCredential(c.token, c.nonce))),
              AuthErrorInvalidCredential)
        << c.what;

  User u = waitResult(Services::auth().signInWithCredentialAsync(appleCredential(appleToken("001.apple", rawNonce, later), rawNonce, "code")));
  EXPECT_EQ(u.providerId, kAppleProviderId);
  EXPECT_EQ(u.email, "relay@privaterelay.example");
  Services::auth().signOut();
  // A different nonce but the same subject leads to the same user, so the account follows the
  // subject and not the individual token.
  User again = waitResult(Services::auth().signInWithCredentialAsync(appleCredential(appleToken("001.apple", "other", later), "other")));
  EXPECT_EQ(again.userId, u.userId);
}

TEST(AppleSignIn, UnsupportedHereUntilAClientIsInstalled) {
  // The factory is shared by the whole process, so it is emptied first to get a known state and
  // again below to leave nothing for later tests.
  setAppleAuthClientFactory({});
  EXPECT_FALSE(appleSignInSupported());
  EXPECT_EQ(createAppleAuthClient(), nullptr);

  // It only has to be constructible. The test checks that a client is handed out and does not call
  // it.
  struct Fake : AppleAuthClient {
    void loginWithAppleId(int, std::string, std::string, CredentialCallback, ErrorCallback) override {}
    void quickLogin(std::string, std::string, CredentialCallback, ErrorCallback) override {}
    void getCredentialState(std::string, StateCallback, ErrorCallback) override {}
    void update() override {}
  };
  setAppleAuthClientFactory([] { return std::make_unique<Fake>(); });
  EXPECT_TRUE(appleSignInSupported());
  EXPECT_NE(createAppleAuthClient(), nullptr);
  setAppleAuthClientFactory({});
  EXPECT_FALSE(appleSignInSupported());

  EXPECT_EQ(appleAuthorizationErrorName(AppleErrorCanceled), "Canceled");
  EXPECT_EQ(appleAuthorizationErrorName(AppleErrorFailed), "Failed");
  EXPECT_EQ(appleAuthorizationErrorName(7), "Unknown");
}

// The chooser window, driven like a person would.
class ChooserWindowTest : public SignInTest {
 protected:
  void SetUp() override {
    // The base SetUp must come first, since it creates the Google service and gives it the
    // scripted picker that is replaced below. A restart() would put the scripted picker back.
    SignInTest::SetUp();
    Engine::reset();
    UiDriver::installSystems();
    s.googleSignIn->setPicker(std::make_shared<WindowGoogleAccountPicker>());
  }
  void TearDown() override {
    // The engine is reset while the services are still installed, so an open window goes before
    // the sign-in behind it.
    Engine::reset();
    SignInTest::TearDown();
  }
  Task<GoogleSignInUser> open() {
    auto t = Services::googleSignIn().signIn(config());
    // Starting the sign-in does not show the window by itself; the frames stepped here do.
    ui.step(2);
    EXPECT_NE(ui.find("Google Account Chooser/Window"), nullptr);
    return t;
  }
  GoogleSignInUser finish(const Task<GoogleSignInUser>& t) {
    // The choice completes the sign-in on a worker thread, in real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stepping the UI takes the place of the draining in settle(), because the window needs frames
    // to handle the choice and close.
    while (!t.isCompleted() && std::chrono::steady_clock::now() < end) {
      ui.step();
      t.wait(0.002);
    }
    ui.step(2);
    EXPECT_EQ(ui.find("Google Account Chooser"), nullptr) << "the window stays open";
    // A canceled sign-in has no result to read, so callers testing a cancel get an empty user and
    // inspect the task instead.
    return t.isCompletedSuccessfully() ? t.result() : GoogleSignInUser{};
  }
  // Both paths end in a slash so that a child's name can be appended directly.
  static constexpr const char* kList = "Google Account Chooser/Window/Accounts/Viewport/Content/";
  static constexpr const char* kAdd = "Google Account Chooser/Window/Add Account/";
  UiDriver ui;
};

TEST_F(ChooserWindowTest, AddsAnAccountThenOffersIt) {
  auto t = open();
  ASSERT_TRUE(ui.click(std::string(kList) + "Use Another Account"));
  ui.step();
  ASSERT_TRUE(ui.isVisible(std::string(kAdd) + "Name Field"));
  // Nothing entered: the window says so and stays.
  ASSERT_TRUE(ui.click(std::string(kAdd) + "Next Button"));
  ui.step();
  EXPECT_EQ(ui.text(std::string(kAdd) + "Message"), "Enter your name");
  // The rejected entry must leave the sign-in pending, so that the same window can still complete
  // it.
  EXPECT_FALSE(t.isCompleted());
  // A name that looks like markup must be kept character for character, both in the account and in
  // the list.
  ui.type(std::string(kAdd) + "Name Field", "<b>Nia</b>");
  ui.type(std::string(kAdd) + "Email Field", "nia@example.com");
  ASSERT_TRUE(ui.click(std::string(kAdd) + "Next Button"));
  GoogleSignInUser u = finish(t);
  EXPECT_EQ(u.DisplayName, "<b>Nia</b>");
  EXPECT_EQ(u.Email, "nia@example.com");

  auto second = open();
  // Typed names show as typed, not as markup.
  const GameObject* name = ui.find(std::string(kList) + "Account 0/Name");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->getComponent<Text>()->richText);
  EXPECT_EQ(ui.text(std::string(kList) + "Account 0/Email"), "nia@example.com");
  ASSERT_TRUE(ui.click(std::string(kList) + "Account 0"));
  // Picking the listed row returns the id given when the account was added.
  EXPECT_EQ(finish(second).UserId, u.UserId);
}

TEST_F(ChooserWindowTest, CancelAndEscapeCloseItAsACancel) {
  auto t = open();
  ASSERT_TRUE(ui.click("Google Account Chooser/Window/Cancel Button"));
  finish(t);
  EXPECT_TRUE(googleSignInCanceled(t));

  // A second window opens after the first cancel, so canceling must not leave the sign-in blocked.
  auto esc = open();
  ui.pressKey(Key::Escape);
  finish(esc);
  EXPECT_TRUE(googleSignInCanceled(esc));
}

}  // namespace

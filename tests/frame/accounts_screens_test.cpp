// The account screens' own behaviour: forms, Tab order, masking, titles, the singleton
// rule, player text, the questionnaire and Sign in with Apple.
#include <set>

#include "accounts_fixture.h"
#include "frame/apple_sign_in.h"
#include "frame/player_text.h"
#include "frame/questionnaire.h"
#include "platform/crypto.h"
#include "platform/services/apple_sign_in.h"

using namespace accountstest;
using plat::LogCapture;
using plat::LogLevel;

namespace {

// An empty string stands for "nothing selected", so a lost selection fails the name comparison
// instead of dereferencing null.
std::string selectedName() {
  auto* g = plat::EventSystem::current().currentSelectedGameObject();
  return g ? g->name() : std::string();
}

}  // namespace

TEST_F(AccountsTest, TabAndShiftTabWalkEachFormAndStopAtItsEnds) {
  boot();
  openSignUp();
  // The registration form opens with its first field selected.
  EXPECT_EQ(selectedName(), "Username Field");
  // The walk runs from the first field to the button, and both loops index this one list. The
  // forward loop starts at 1 because entry 0 has just been checked.
  const char* order[] = {"Username Field", "Email Field", "Password Field", "Verify Password Field", "Register Button"};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    ui.pressKey(plat::Key::Tab);
    EXPECT_EQ(selectedName(), order[i]);
  }
  ui.pressKey(plat::Key::Tab);  // no neighbour below the button
  EXPECT_EQ(selectedName(), "Register Button");
  // Shift stays held for the whole backward walk. It has to be released before the log-in form is
  // tested, or the plain Tabs there would walk backwards.
  ui.keyDown(plat::Key::LeftShift);
  // The button at index 4 is selected, so the first step back lands on index 3. The counter is a
  // signed int because an unsigned one would wrap at zero and the loop would never end.
  for (int i = static_cast<int>(std::size(order)) - 2; i >= 0; --i) {
    ui.pressKey(plat::Key::Tab);
    EXPECT_EQ(selectedName(), order[i]);
  }
  ui.pressKey(plat::Key::Tab);  // none above the first field
  EXPECT_EQ(selectedName(), "Username Field");
  ui.keyUp(plat::Key::LeftShift);

  // The other form, once shown, starts at its own first field and never leads back here.
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Login Link"));
  ui.step();
  EXPECT_EQ(selectedName(), "Email Field");
  // Both forms have an "Email Field", so the parent's name is what proves the selection moved to
  // the log-in form.
  EXPECT_EQ(plat::EventSystem::current().currentSelectedGameObject()->parent()->name(), "Login Form");
  ui.pressKey(plat::Key::Tab);
  EXPECT_EQ(selectedName(), "Password Field");
  ui.pressKey(plat::Key::Tab);
  EXPECT_EQ(selectedName(), "Log In Button");
  ui.pressKey(plat::Key::Tab);
  EXPECT_EQ(selectedName(), "Log In Button");
}

TEST_F(AccountsTest, PasswordsAreMaskedTitlesFollowTheTextAndNothingTypedIsLogged) {
  boot();
  openLogIn();
  // The capture starts before anything is typed, so it covers both the typing and the failed
  // sign-in.
  LogCapture cap;
  const std::string email = "typed.secret.address@example.com";
  const std::string field = std::string(kLoginForm) + "Password Field";
  EXPECT_TRUE(ui.isVisible(field + "/Title"));
  fillLogIn(email, "hunter2-very-secret");
  auto* input = ui.find(field)->getComponent<plat::InputField>();
  // The typed password has 19 characters, and both the field's display text and its Text child
  // must hold 19 asterisks. The mask keeps the length but none of the characters.
  EXPECT_EQ(input->displayText(), std::string(19, '*'));
  EXPECT_EQ(ui.text(field + "/Text"), std::string(19, '*'));
  EXPECT_FALSE(ui.isVisible(field + "/Title"));
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(signInSettled());
  // No account was made in this test, so the sign-in takes its failure path, where an error
  // message could easily carry the address along.
  EXPECT_EQ(loginMessage(), "Account does not exist");
  // The title belongs to the empty field: it went away once text was filled in and must return
  // when the text is cleared.
  input->setText("");
  EXPECT_TRUE(ui.isVisible(field + "/Title"));
  for (const auto& e : cap.entries()) {
    // Only the start of the password is searched for, so an entry holding just part of it is
    // caught too.
    EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find(email), std::string::npos) << e.text;
  }
  // The registration form's passwords too.
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Register Link"));
  ui.step();
  for (const char* f : {"Password Field", "Verify Password Field"})
    EXPECT_EQ(ui.find(std::string(kRegisterForm) + f)->getComponent<plat::InputField>()->contentType,
              plat::InputField::ContentType::Password);
}

TEST_F(AccountsTest, TheFirstAccountScreenManagerStays) {
  boot();
  openLogIn();
  LogInManager* first = LogInManager::instance.get();
  ASSERT_NE(first, nullptr);
  LogCapture cap;
  // An additive load leaves the first scene and its manager alive, which puts a second manager
  // next to the first. Stepping afterwards gives the duplicate time to be destroyed before the
  // objects are counted.
  plat::SceneManager::loadScene("LogInScreen", plat::LoadSceneMode::Additive);
  ui.step(2);
  EXPECT_EQ(LogInManager::instance.get(), first);
  EXPECT_TRUE(cap.contains("StartGameManager Instance already exists, destroying object"));
  EXPECT_EQ(plat::findObjectsOfType<LogInManager>().size(), 1u);
  // The pointer held for the base class must still name the first manager as well, so the
  // duplicate may not replace or clear it on its way out.
  EXPECT_EQ(AccountScreenManager::live(), first);
}

TEST(PlayerText, TrimmedCleanAndCapped) {
  using playertext::forDisplay;
  EXPECT_EQ(forDisplay("  Ro  "), "Ro");
  EXPECT_EQ(forDisplay("<color=red>Ro</color>"), "<color=red>Ro</color>");  // shown as typed, with rich text off
  // Control characters are removed, not turned into spaces, so the letters on both sides close up.
  EXPECT_EQ(forDisplay("a\nb\tc\x01"), "abc");
  // The three bytes are the UTF-8 ellipsis. It counts towards the default limit: 40 characters
  // become 31 plus the ellipsis, 32 in all.
  EXPECT_EQ(forDisplay(std::string(40, 'x')), std::string(31, 'x') + "\xE2\x80\xA6");
  // The limit counts characters, not bytes. The input is three characters in five bytes; with a
  // limit of 2, one accented letter and the ellipsis remain.
  EXPECT_EQ(forDisplay("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(forDisplay("ok\xFF\xC3"), "ok");  // broken UTF-8 is dropped
  EXPECT_EQ(forDisplay("   "), "");
  // Cleaning alone does not shorten: the length cap belongs to forDisplay.
  EXPECT_EQ(playertext::cleaned(std::string(300, 'y')).size(), 300u);
}

TEST_F(AccountsTest, AccountInfoShowsTheSharedNameAsTyped) {
  boot();
  // The shared name is set before the scene loads, so it is already there when the scene fills its
  // texts. The outer spaces are trimmed, while the tags stay as plain characters because rich text
  // is off.
  UserSharedInformation::load()->SET_USER_SHARED_INFORMATION(std::string("  <b>Ro</b>  "), std::string("ro@example.com"));
  plat::SceneManager::loadScene("AccountInfo", plat::LoadSceneMode::Additive);
  ui.step(2);
  auto* name = ui.find("Account Canvas/Account Info/User Name")->getComponent<plat::Text>();
  EXPECT_EQ(name->text, "<b>Ro</b>");
  EXPECT_FALSE(name->richText);
  EXPECT_EQ(ui.text("Account Canvas/Account Info/Email"), "ro@example.com");
}

// ---------------------------------------------------------------------------------------
// The questionnaire

class QuestionnaireTest : public AccountsTest {
 protected:
  // The account exists and is signed in before boot, and the wait makes sure the asynchronous
  // sign-in has finished by then. A failed ASSERT here keeps the test body from running with a
  // null manager.
  void SetUp() override {
    AccountsTest::SetUp();
    uid = makeAccount("q@example.com", "Quin");
    testsupport::waitResult(Services::auth().signInWithEmailAndPasswordAsync("q@example.com", kPassword));
    boot();
    plat::SceneManager::loadScene("OnboardingQuestionnaire");
    ASSERT_TRUE(reach("OnboardingQuestionnaire"));
    manager = plat::findObjectOfType<QuestionnaireManager>();
    ASSERT_NE(manager, nullptr);
  }
  // Not owned: it points into the loaded questionnaire scene, so the tests stop using it once they
  // have moved on to GameScene.
  QuestionnaireManager* manager = nullptr;
  std::string uid;
  static constexpr const char* kPages = "Main Canvas/Pages/";
};

TEST_F(QuestionnaireTest, OptionListsStartWithThePlaceholderInCapitals) {
  auto opts = QuestionnaireManager::formatDropdownOptions({"Rock", "Hip-hop"});
  EXPECT_EQ(opts, (std::vector<std::string>{"- - - S E L E C T - - -", "ROCK", "HIP-HOP"}));
  // The placeholder takes index 0, so entry i of a source list sits at dropdown index i + 1 and
  // the dropdown is one longer than its list.
  EXPECT_EQ(manager->ageDropdown->options.size(), GameConstants::ageDropdownOptions.size() + 1);
  EXPECT_EQ(manager->genreDropdown->options[18].text, "OTHER");
  EXPECT_EQ(manager->experienceDropdown->options[1].text, "BEGINNER");
  EXPECT_EQ(product("ON_BOARDING_STARTED"), 1u);
}

TEST_F(QuestionnaireTest, SubmittingUntouchedStoresNoAnswers) {
  // An untouched dropdown rests on the placeholder, which must come out as an empty optional and
  // not as the placeholder's text.
  const QuestionnaireData d = manager->answers();
  EXPECT_FALSE(d.age || d.role || d.experience || d.genre);
  EXPECT_EQ(d.toJson(), R"({"age":null,"role":null,"experience":null,"genre":null})");
  manager->SkipQuestionnaire();
  ui.step();
  ASSERT_TRUE(ui.click(std::string(kPages) + "Done Page/Submit Button"));
  ASSERT_TRUE(reach("GameScene"));
  // The age question's event is counted although no age was picked.
  EXPECT_EQ(product("ON_BOARDING_QUESTION_AGE"), 1u);
  EXPECT_EQ(product("ON_BOARDING_COMPLETED"), 1u);
  // These extra frames give a late write time to land, so a null record means nothing was written,
  // not that it was read too early.
  ui.step(10);
  EXPECT_TRUE(record(uid, "questionnaireData").is_null());  // nothing but nulls: nothing stored
}

TEST_F(QuestionnaireTest, ChoicesAreStoredAsTheListsOwnText) {
  // Dropdown values are one ahead of the list: 1 picks the first age, 3 the third experience and 2
  // the second genre. The answers use the list's own spelling, "Hip-hop", not the capitals shown
  // in the dropdown.
  manager->ageDropdown->setValue(1);
  manager->experienceDropdown->setValue(3);
  manager->genreDropdown->setValue(2);
  // Three role toggles lead to one role. Switching on artist and then producer gives "Producer";
  // adding engineer gives "Engineer".
  manager->artistToggle->setIsOn(true);
  manager->producerToggle->setIsOn(true);
  EXPECT_EQ(manager->answers().role, "Producer");
  manager->engineerToggle->setIsOn(true);
  const QuestionnaireData d = manager->answers();
  EXPECT_EQ(d.age, "Under 10 years old");
  EXPECT_EQ(d.experience, "Advanced");
  EXPECT_EQ(d.genre, "Hip-hop");
  EXPECT_EQ(d.role, "Engineer");
  manager->SubmitQuestionnaire();
  ASSERT_TRUE(reach("GameScene"));
  EXPECT_EQ(awaitRecord(uid, "questionnaireData/age"), "Under 10 years old");
  EXPECT_EQ(awaitRecord(uid, "questionnaireData/role"), "Engineer");
  EXPECT_EQ(awaitRecord(uid, "questionnaireData/genre"), "Hip-hop");
  EXPECT_EQ(awaitRecord(uid, "questionnaireData/experience"), "Advanced");
}

TEST_F(QuestionnaireTest, SkipGoesToTheLastPageWhereTheDotsHide) {
  ASSERT_TRUE(ui.isVisible("Main Canvas/Pagination"));
  ASSERT_TRUE(ui.click(std::string(kPages) + "Welcome Page/Next Button"));
  ui.step();
  ASSERT_TRUE(ui.isVisible(std::string(kPages) + "Age Page"));
  ASSERT_TRUE(ui.click(std::string(kPages) + "Age Page/Skip Button"));
  ui.step(2);
  EXPECT_TRUE(manager->swiper->onLastPage());
  EXPECT_FALSE(ui.isVisible("Main Canvas/Pagination"));
  EXPECT_FALSE(manager->paginationShown);
  EXPECT_EQ(product("ON_BOARDING_SKIPED"), 1u);
  // Swiping back shows the dots again.
  ui.dragBy(std::string(kPages) + "Done Page", {400, 0});
  ui.step(2);
  EXPECT_FALSE(manager->swiper->onLastPage());
  EXPECT_TRUE(ui.isVisible("Main Canvas/Pagination"));
}

// ---------------------------------------------------------------------------------------
// Sign in with Apple

namespace {

// An Apple client that answers from its pump, as the real one does.
class FakeApple : public plat::services::AppleAuthClient {
 public:
  // The test keeps this state and hands the same object to the client through a shared pointer. It
  // can therefore choose the outcome and read what was received without holding the client itself.
  struct Shared {
    std::shared_ptr<plat::embedded::IdentityTokenIssuer> issuer;
    // Empty means the login succeeds. It is read when the queued answer runs, not when the login
    // is requested.
    std::optional<plat::services::AppleError> failWith;
    plat::services::AppleCredentialState state = plat::services::AppleCredentialState::Authorized;
    std::string lastHashedNonce;
    int logins = 0;
  };
  explicit FakeApple(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  // Nothing is answered inside this call: the reply is queued and runs on the next update(). A
  // test must step the frames before it can see a result.
  void loginWithAppleId(int options, std::string nonce, std::string, CredentialCallback ok, ErrorCallback err) override {
    EXPECT_EQ(options, 3);
    ++s_->logins;
    s_->lastHashedNonce = nonce;
    pending_.push_back([this, nonce, ok, err] {
      if (s_->failWith) return err(*s_->failWith);
      plat::services::AppleCredential c;
      c.user = "001234.apple.user";
      // The token repeats the nonce it was given and carries the same subject as the credential's
      // user. It comes from the fixture's own identity issuer, and its far-off expiry keeps it
      // from running out during a test.
      const std::string token = s_->issuer->issue({{"aud", "com.velmora.game"},
                                                   {"sub", c.user},
                                                   {"email", "hidden@privaterelay.example"},
                                                   {"nonce", nonce},
                                                   {"exp", 4102444800}});
      c.identityToken.assign(token.begin(), token.end());
      c.authorizationCode = {'c', 'o', 'd', 'e'};
      // The name, like the relay address in the token, is distinctive text that a test can search
      // the log for.
      c.fullName = plat::services::ApplePersonName{"Secret", "Person"};
      ok(c);
    });
  }
  void quickLogin(std::string nonce, std::string state, CredentialCallback ok, ErrorCallback err) override {
    loginWithAppleId(3, nonce, state, ok, err);
  }
  // The user id is ignored: the answer is whatever state the test has set by the time update()
  // runs.
  void getCredentialState(std::string, StateCallback ok, ErrorCallback) override {
    pending_.push_back([this, ok] { ok(s_->state); });
  }
  void update() override {
    // The queue is taken out before any callback runs. A callback that makes a new request then
    // appends to the emptied member, not to the vector being looped over, and that request waits
    // for the next update(). The clear() is needed because a moved-from vector has no guaranteed
    // contents.
    auto now = std::move(pending_);
    pending_.clear();
    for (auto& f : now) f();
  }

 private:
  std::shared_ptr<Shared> s_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace

TEST(AppleNonce, ThirtyTwoCharactersOfTheAlphabetAndTheirDigest) {
  // Fifty strings of 32 give 1600 draws, about 25 for each of the 64 alphabet characters if they
  // are even. Seeing 50 or fewer distinct characters would therefore point to a skewed draw.
  std::set<char> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string raw = applesignin::GenerateRandomString(32);
    ASSERT_EQ(raw.size(), 32u);
    for (char c : raw) {
      EXPECT_NE(applesignin::kNonceAlphabet.find(c), std::string_view::npos) << c;
      EXPECT_NE(c, 'W');
      seen.insert(c);
    }
    const std::string hashed = applesignin::GenerateSHA256NonceFromRawNonce(raw);
    // A SHA-256 digest is 32 bytes, which makes 64 hex digits; they must be lower case.
    EXPECT_EQ(hashed.size(), 64u);
    EXPECT_EQ(hashed.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_GT(seen.size(), 50u);  // the draws spread over the alphabet
  EXPECT_EQ(applesignin::kNonceAlphabet.size(), 64u);
  EXPECT_EQ(applesignin::GenerateSHA256NonceFromRawNonce("abc"), plat::sha256Hex("abc"));
  EXPECT_THROW(applesignin::GenerateRandomString(0), std::invalid_argument);
}

TEST_F(AccountsTest, OnThisDesktopTheAppleButtonsDoNothing) {
  // With an empty factory there is no Apple client. It is cleared before boot, so the screens find
  // none when they start.
  plat::services::setAppleAuthClientFactory({});
  LogCapture cap;
  boot();
  openLogIn();
  EXPECT_TRUE(cap.contains("Platform not supported"));
  auto* apple = ui.find("Main Canvas/Apple Button");
  ASSERT_NE(apple, nullptr);
  EXPECT_FALSE(apple->getComponent<plat::Button>()->interactable);
  // The handler is called directly because the button is not interactable. It must do nothing by
  // itself: no scene change, no sign-in under way and no stored id.
  apple->getComponent<AppleAuthentication>()->SignInWithAppleButtonPressed();
  ui.step(5);
  EXPECT_EQ(scene(), "LogInScreen");
  EXPECT_FALSE(gw()->signInInProgress());
  EXPECT_FALSE(plat::Device::hasKey(applesignin::kAppleUserIdKey));
}

class AppleTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    // The base SetUp runs first, and the fake then issues its tokens from the fixture's identity
    // service. The factory captures the shared state by value, so each client it makes works on
    // the same object.
    shared->issuer = services.appleIdentity;
    plat::services::setAppleAuthClientFactory([s = shared] { return std::make_unique<FakeApple>(s); });
  }
  void TearDown() override {
    // The factory is global and outlasts the fixture, so it is emptied here to keep the fake out
    // of later tests.
    plat::services::setAppleAuthClientFactory({});
    AccountsTest::TearDown();
  }
  std::shared_ptr<FakeApple::Shared> shared = std::make_shared<FakeApple::Shared>();
};

TEST_F(AppleTest, AnAppleSignInCompletesLikeEveryOther) {
  boot();
  openLogIn();
  LogCapture cap;
  ASSERT_TRUE(ui.find("Main Canvas/Apple Button")->getComponent<plat::Button>()->interactable);
  ASSERT_TRUE(ui.click("Main Canvas/Apple Button"));
  ASSERT_TRUE(reach("GameScene"));
  ASSERT_TRUE(gw()->user);
  EXPECT_EQ(gw()->user->providerId, plat::services::kAppleProviderId);
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  // The stored id is the credential's user, not the account's userId; later credential checks are
  // made with it.
  EXPECT_EQ(plat::Device::getString(applesignin::kAppleUserIdKey), "001234.apple.user");
  EXPECT_EQ(tracked("Account Registered"), 1u);
  EXPECT_EQ(product("ACCOUNT_LOGIN_APPLE"), 1u);
  EXPECT_EQ(awaitRecord(gw()->user->userId, "panTier"), 0);  // a new member's record was set up
  for (const auto& e : cap.entries()) {
    EXPECT_EQ(e.text.find("Secret"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("privaterelay"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find(shared->lastHashedNonce), std::string::npos) << e.text;
  }
}

TEST_F(AppleTest, TheStartScreensAppleButtonSignsInToo) {
  boot();
  ASSERT_EQ(scene(), "StartScreen");
  ASSERT_TRUE(ui.isVisible("Main Canvas/Apple Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Apple Button"));
  ASSERT_TRUE(reach("GameScene"));
  EXPECT_EQ(gw()->user->providerId, plat::services::kAppleProviderId);
  EXPECT_EQ(product("ACCOUNT_LOGIN_APPLE"), 1u);
}

TEST_F(AppleTest, ACanceledSheetShowsItsErrorAndKeepsTheStoredId) {
  // An id from an earlier sign-in is in place before boot. The fake's credential state stays
  // Authorized, so the canceled login is what this test puts to the proof.
  plat::Device::setString(applesignin::kAppleUserIdKey, "earlier.id");
  shared->failWith = plat::services::AppleError{plat::services::AppleErrorCanceled, "The user canceled."};
  boot();
  LogCapture cap;
  ASSERT_TRUE(ui.click("Main Canvas/Apple Button"));  // the start screen's: shows the error
  ui.step(3);
  // The message is the error code's name followed by its description. The same text is expected in
  // the log-in screen's warning.
  EXPECT_EQ(ui.text("Main Canvas/Apple Error"), "Canceled The user canceled.");
  openLogIn();
  ASSERT_TRUE(ui.click("Main Canvas/Apple Button"));  // the log-in screen's: logs it
  ui.step(3);
  EXPECT_TRUE(cap.contains("Sign in with Apple failed Canceled The user canceled.", LogLevel::Warning));
  EXPECT_EQ(plat::Device::getString(applesignin::kAppleUserIdKey), "earlier.id");
  EXPECT_EQ(scene(), "LogInScreen");
}

TEST_F(AppleTest, ACredentialStateOfNotFoundForgetsTheStoredId) {
  boot();
  openLogIn();
  auto* auth = ui.find("Main Canvas/Apple Button")->getComponent<AppleAuthentication>();
  struct Case {
    plat::services::AppleCredentialState state;
    bool kept;
  };
  for (const Case c : {Case{plat::services::AppleCredentialState::Authorized, true},
                       Case{plat::services::AppleCredentialState::Transferred, true},
                       Case{plat::services::AppleCredentialState::NotFound, false},
                       Case{plat::services::AppleCredentialState::Revoked, false}}) {
    // The id is put back for each case, since the NotFound and Revoked cases remove it.
    plat::Device::setString(applesignin::kAppleUserIdKey, "some.id");
    shared->state = c.state;
    auth->CheckCredentialStatusForUserId("some.id");
    // The state arrives through the client's queue, so the stored id can change only after these
    // frames have run.
    ui.step(2);
    EXPECT_EQ(plat::Device::hasKey(applesignin::kAppleUserIdKey), c.kept) << static_cast<int>(c.state);
  }
}

TEST_F(AccountsTest, CreateAccountOffersSignUpAndLogInOrLeadsBackToTheMenu) {
  boot();
  struct Case {
    const char* button;
    const char* scene;
  };
  for (const Case c : {Case{"Sign Up Button", "SignUpScreen"}, Case{"Log In Button", "LogInScreen"},
                       Case{"Not Now Button", "GameScene"}}) {
    // Each button leaves the scene, so it is loaded afresh for every case. A missed destination is
    // reported and the loop goes on, while a failed load or click ends the test.
    plat::SceneManager::loadScene("CreateAccount");
    ASSERT_TRUE(reach("CreateAccount"));
    ASSERT_TRUE(ui.click(std::string("Main Canvas/CreateAccountPrompt(Clone)/Box/") + c.button)) << c.button;
    EXPECT_TRUE(reach(c.scene)) << c.button;
  }
}

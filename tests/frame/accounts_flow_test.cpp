// Sign-in, registration, the guest upload, sign-out and deletion, end to end through the
// screens on the stepped clock against the embedded services.
#include <cstdlib>

#include "accounts_fixture.h"
#include "frame/account_state.h"
#include "frame/questionnaire.h"
#include "platform/task.h"

using namespace accountstest;
using plat::LogCapture;
using plat::LogLevel;
using plat::embedded::faults;
using plat::embedded::GoogleAccountChoice;

namespace {

// A guest who has played a while.
LocalAccountData seasonedGuest() {
  // The tests look for these values again in a member's record, partly under other names: numCoins
  // as quavels, panTierUnlocked as panTier and reverbTutComplete as
  // Tutorials/reverbTutorialComplete.
  LocalAccountData g;
  g.numCoins = 250;
  g.panTierUnlocked = 2;
  g.tutorial = true;
  g.reverbTutComplete = true;
  g.PurchasedSkinPack.PurchasedPack->purchasedPackLists.push_back({std::string("Neon Console"), true});
  g.trainingProgress.tiers[0].modules[0].ranks[0].levels[0] = true;
  return g;
}

}  // namespace

// The guest file is written before the boot, so the game starts in GameScene as that guest.
// Registering from there must create the member and copy the guest's values under the new user id.
TEST_F(AccountsTest, RegisteringAGuestCarriesTheirDataIntoTheNewMemberRecord) {
  writeGuestFile(seasonedGuest());
  boot();
  ASSERT_EQ(scene(), "GameScene");
  ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::GUEST_ACCOUNT_RANK);
  // Opened before the form is filled in, so the entries searched at the end cover the whole
  // registration.
  LogCapture cap;
  openSignUp();
  fillRegister("Mia", "mia@example.com", kPassword, kPassword);
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
  ui.step();
  EXPECT_TRUE(coverShown());  // registration waits under the cover too
  ASSERT_TRUE(reach("OnboardingQuestionnaire"));
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);

  ASSERT_TRUE(gw()->user);
  const std::string uid = gw()->user->userId;
  // The new scene can be up before the upload has landed, so each value is awaited. awaitRecord()
  // gives back null if none arrives in its time.
  EXPECT_EQ(awaitRecord(uid, "quavels"), 250);
  EXPECT_EQ(awaitRecord(uid, "panTier"), 2);
  // Index 0 is the one pack that seasonedGuest() adds.
  EXPECT_EQ(awaitRecord(uid, "SkinPacked/PurchasedPack/PurchasedPack/purchasedPackLists/0/packName"), "Neon Console");
  EXPECT_EQ(awaitRecord(uid, "trainingProgress/tiers/0/modules/0/ranks/0/levels/0"), true);
  EXPECT_EQ(awaitRecord(uid, "tutorial"), true);
  EXPECT_EQ(awaitRecord(uid, "Tutorials/reverbTutorialComplete"), true);
  // awaitRecord() waits for something other than null, so this passes only if false was really
  // written; a missing node would not do.
  EXPECT_EQ(awaitRecord(uid, "Tutorials/panTutorialComplete"), false);
  // What the player entered, not the guest file's empty name and e-mail.
  EXPECT_EQ(awaitRecord(uid, "username"), "Mia");
  EXPECT_EQ(awaitRecord(uid, "email"), "mia@example.com");
  // One sign-in, one login event; the registration is marked once.
  EXPECT_EQ(tracked("Account Registered"), 1u);
  EXPECT_EQ(product("ACCOUNT_LOGIN_FIREBASE"), 1u);
  // The verification mail went out.
  EXPECT_FALSE(fs::is_empty(services.auth->outboxFolder()));
  // Neither the password nor the e-mail address may appear in any captured log line, whatever its
  // level.
  for (const auto& e : cap.entries()) {
    EXPECT_EQ(e.text.find(kPassword), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("mia@example.com"), std::string::npos) << e.text;
  }
}

TEST_F(AccountsTest, RegistrationWithoutAGuestFileUploadsNothing) {
  boot();
  ASSERT_EQ(scene(), "StartScreen");
  openSignUp();
  fillRegister("Noa", "noa@example.com", kPassword, kPassword);
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
  ASSERT_TRUE(reach("OnboardingQuestionnaire"));
  // Thirty more frames give an upload the chance to start before the record is found empty.
  ui.step(30);
  // The whole record is null, so not even the user name or e-mail was written, while the
  // registration event below is still counted.
  EXPECT_TRUE(record(gw()->user->userId).is_null());
  EXPECT_EQ(tracked("Account Registered"), 1u);
}

// Each row of the table is one attempt on the same open log-in screen. After it the cover must be
// gone, the row's message shown, the scene unchanged and no user set.
TEST_F(AccountsTest, EveryLogInFailureShowsItsMessageWithTheCoverGone) {
  makeAccount("ada@example.com", "Ada");
  // Created directly instead of through makeAccount(), which would also follow the verification
  // link; this account has to stay unverified.
  testsupport::waitResult(Services::auth().createUserWithEmailAndPasswordAsync("unverified@example.com", kPassword));
  Services::auth().signOut();
  boot();
  openLogIn();
  struct Case {
    const char* what;
    std::string email, password;
    const char* fault;
    const char* message;
  };
  // The order matters at the end: the last row leaves ada's address in the e-mail field, and the
  // loop of wrong guesses below relies on it.
  const Case cases[] = {
      {"unknown e-mail", "nobody@example.com", kPassword, nullptr, "Account does not exist"},
      {"wrong password", "ada@example.com", "not-it-at-all", nullptr, "Wrong Password"},
      {"bad e-mail", "ada.example.com", kPassword, nullptr, "Invalid Email"},
      {"no e-mail", "", kPassword, nullptr, "Missing Email"},
      {"no password", "ada@example.com", "", nullptr, "Missing Password"},
      {"unverified", "unverified@example.com", kPassword, nullptr, "Please verify your email"},
      {"backend down", "ada@example.com", kPassword, "auth.signIn", "Login Failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault hits only the next call of that name, so it is armed inside the loop, just before
    // the attempt it is meant for.
    if (c.fault) faults().failNext(c.fault, "network down");
    // The screen is not reloaded between rows, so without this the rows with an empty field would
    // inherit the text of the row before.
    clearField(std::string(kLoginForm) + "Email Field");
    clearField(std::string(kLoginForm) + "Password Field");
    fillLogIn(c.email, c.password);
    ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
    ASSERT_TRUE(signInSettled());
    ASSERT_TRUE(settle([&] { return !coverShown(); }));
    EXPECT_EQ(loginMessage(), c.message);
    EXPECT_EQ(scene(), "LogInScreen");
    EXPECT_FALSE(gw()->user);
  }
  // Too many failures for one account: the service's code 13 has no message of its own.
  for (int i = 0; i < plat::embedded::EmbeddedAuth::kMaxFailedSignIns; ++i) {
    // Only the password is replaced; every guess goes to the same existing account, so the
    // failures add up to its limit.
    clearField(std::string(kLoginForm) + "Password Field");
    ui.type(std::string(kLoginForm) + "Password Field", "guess-" + std::to_string(i));
    ui.click(std::string(kLoginForm) + "Log In Button");
    ASSERT_TRUE(signInSettled());
  }
  clearField(std::string(kLoginForm) + "Password Field");
  // The right password this time. It is refused as well, and with the general message instead of
  // "Wrong Password", which shows that the limit has been reached.
  ui.type(std::string(kLoginForm) + "Password Field", kPassword);
  ui.click(std::string(kLoginForm) + "Log In Button");
  ASSERT_TRUE(signInSettled());
  ASSERT_TRUE(settle([&] { return !coverShown(); }));
  EXPECT_EQ(loginMessage(), "Login Failed!");
}

// Works like the log-in table, with all four register fields. No attempt may leave an account
// signed in, so the service itself is asked for its current user as well.
TEST_F(AccountsTest, EveryRegistrationFailureShowsItsMessageWithTheCoverGone) {
  makeAccount("taken@example.com", "Taken");
  boot();
  openSignUp();
  struct Case {
    const char* what;
    std::string name, email, password, again;
    const char* fault;
    const char* message;
  };
  const Case cases[] = {
      {"no user name (passwords differ too)", "", "a@example.com", kPassword, "other", nullptr, "Missing Username"},
      {"blank user name", "   ", "a@example.com", kPassword, kPassword, nullptr, "Missing Username"},
      {"passwords differ", "Al", "a@example.com", kPassword, "other", nullptr, "Password Does Not Match!"},
      {"e-mail in use", "Al", "Taken@example.com", kPassword, kPassword, nullptr, "Email Already In Use"},
      {"weak password", "Al", "a@example.com", "abc", "abc", nullptr, "Weak Password"},
      {"no e-mail", "Al", "", kPassword, kPassword, nullptr, "Missing Email"},
      {"no password", "Al", "a@example.com", "", "", nullptr, "Missing Password"},
      {"bad e-mail", "Al", "a-at-example", kPassword, kPassword, nullptr, "Register Failed!"},
      {"backend down", "Al", "a@example.com", kPassword, kPassword, "auth.signUp", "Register Failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault) faults().failNext(c.fault, "network down");
    // The form stays open from row to row, so all four fields are emptied; otherwise the "no
    // e-mail" row would still hold the address typed before.
    for (const char* f : {"Username Field", "Email Field", "Password Field", "Verify Password Field"})
      clearField(std::string(kRegisterForm) + f);
    fillRegister(c.name, c.email, c.password, c.again);
    ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
    ASSERT_TRUE(signInSettled());
    ASSERT_TRUE(settle([&] { return !coverShown(); }));
    EXPECT_EQ(registerMessage(), c.message);
    EXPECT_EQ(scene(), "SignUpScreen");
    EXPECT_FALSE(Services::auth().currentUser());
  }
}

// A sign-in step whose answer never comes is waited for under the cover until the time-out,
// then given up: the form again with its message, and the next press is not refused as a
// sign-in still under way.
class HungSignIn : public AccountsTest {
 protected:
  // Presses the button and checks both sides of the time limit. The caller must have armed the
  // hanging step and filled in the form beforehand.
  void givenUp(const std::string& button, const std::string& messagePath, const char* expected) {
    // The limit is turned into frames of the stepped clock. With 30 s and frames of 1/60 s, for
    // example, it is 1800 frames: 1680 are stepped with the cover still up, then 180 more carry
    // the clock to 1860, past the limit.
    const int framesToTimeOut = static_cast<int>(FirebaseManager::kSignInTimeoutSeconds / ui.frameTime);
    ASSERT_TRUE(ui.click(button));
    ui.step(framesToTimeOut - 120);
    EXPECT_TRUE(coverShown());
    EXPECT_TRUE(gw()->signInInProgress());
    // Opened while the sign-in is still waiting, so it catches the message logged when the wait is
    // given up.
    LogCapture log;
    ui.step(180);
    ASSERT_TRUE(signInSettled());
    EXPECT_TRUE(log.contains("did not answer within 30 s"));
    EXPECT_EQ(ui.text(messagePath), expected);
    EXPECT_FALSE(gw()->user);
  }
};

TEST_F(HungSignIn, ALogInIsGivenUpAndCanBeTriedAgain) {
  makeAccount("ada@example.com", "Ada");
  boot();
  openLogIn();
  // Only the next sign-in hangs, so the second press in this test gets a real answer.
  faults().hangNext("auth.signIn");
  fillLogIn("ada@example.com", kPassword);
  givenUp(std::string(kLoginForm) + "Log In Button", std::string(kLoginForm) + "Message", "Login Failed!");
  // The form still holds what was typed, so pressing the button again is enough for the second
  // try.
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(reach("GameScene"));
  ASSERT_TRUE(gw()->user);
  EXPECT_EQ(gw()->user->email, "ada@example.com");
}

TEST_F(HungSignIn, AnAccountCreationIsGivenUpAndCanBeTriedAgain) {
  boot();
  openSignUp();
  faults().hangNext("auth.signUp");
  fillRegister("Bo", "bo@example.com", kPassword, kPassword);
  givenUp(std::string(kRegisterForm) + "Register Button", std::string(kRegisterForm) + "Message",
          "Register Failed!");
  // The second try uses the same address. Had the hung call created the account, this would end in
  // "Email Already In Use" instead of the questionnaire.
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
  ASSERT_TRUE(reach("OnboardingQuestionnaire"));
  ASSERT_TRUE(gw()->user);
  EXPECT_EQ(gw()->user->email, "bo@example.com");
}

// The Google button has no form message to check, so this test steps through the time limit itself
// instead of calling givenUp(). It then logs in with e-mail and password to show that the
// abandoned sign-in blocks no other kind.
TEST_F(HungSignIn, AGoogleSignInIsGivenUpAndTheNextLogInIsNotRefused) {
  makeAccount("ada@example.com", "Ada");
  boot();
  openLogIn();
  // The credential step comes after the account chooser, so the picker still needs an answer
  // queued below.
  faults().hangNext("auth.signInWithCredential");
  picker->answers.push_back({GoogleAccountChoice::Kind::Added, 0, "Gus Green", "gus@example.com"});
  ASSERT_TRUE(ui.click("Main Canvas/Google Button"));
  ui.step(static_cast<int>(FirebaseManager::kSignInTimeoutSeconds / ui.frameTime) - 120);
  EXPECT_TRUE(gw()->signInInProgress());
  LogCapture log;
  ui.step(180);
  ASSERT_TRUE(signInSettled());
  EXPECT_TRUE(log.contains("The Google sign-in did not answer within 30 s"));
  EXPECT_FALSE(gw()->user);
  EXPECT_EQ(scene(), "LogInScreen");
  fillLogIn("ada@example.com", kPassword);
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(reach("GameScene"));
  ASSERT_TRUE(gw()->user);
  EXPECT_EQ(gw()->user->email, "ada@example.com");
  // The capture has been open since before the time-out, so it covers the second log-in too.
  EXPECT_FALSE(log.contains("already in progress"));
}

// The account is created but naming it fails. The player must be signed out again with the form's
// message showing, and the set-up that was missed has to happen at the first successful log-in.
TEST_F(AccountsTest, AFailedDisplayNameKeepsItsMessageAndTheNextLogInSetsTheAccountUp) {
  boot();
  openSignUp();
  // Account creation itself succeeds; only the profile update that follows it is made to fail.
  faults().failNext("auth.updateProfile", "profile service down");
  fillRegister("Zed", "zed@example.com", kPassword, kPassword);
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
  ASSERT_TRUE(signInSettled());
  ASSERT_TRUE(settle([&] { return !coverShown(); }));
  EXPECT_EQ(registerMessage(), "Username Set Failed!");
  EXPECT_EQ(scene(), "SignUpScreen");
  // Not left signed in half set up.
  plat::Workers::waitIdle();
  EXPECT_FALSE(Services::auth().currentUser());
  EXPECT_NE(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);

  // The mail went out anyway; once it is followed the account logs in and is set up.
  std::string link;
  for (const auto& e : fs::directory_iterator(services.auth->outboxFolder())) {
    std::string mail = plat::readFile(e.path()).value_or("");
    link = mail.substr(mail.find("velmora://"), 71);
  }
  auto code = plat::embedded::EmbeddedAuth::verificationCodeFromLink(link);
  ASSERT_TRUE(code);
  testsupport::waitResult(services.auth->applyVerificationCodeAsync(*code));
  // Switches to the log-in form inside the sign-up scene. Its path is the same as on the log-in
  // screen, so the same helpers work on it.
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Login Link"));
  ui.step();
  fillLogIn("zed@example.com", kPassword);
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(reach("GameScene"));
  const std::string uid = gw()->user->userId;
  // The 0 is a written value, not a missing one: the account had no record yet, so this log-in
  // stored the starting values.
  EXPECT_EQ(awaitRecord(uid, "panTier"), 0);
  EXPECT_EQ(awaitRecord(uid, "email"), "zed@example.com");
}

TEST_F(AccountsTest, LogInLandsOnTheMainMenuWithOneLoginEventAndLiftsTheCover) {
  const std::string uid = makeAccount("ada@example.com", "Ada");
  ASSERT_TRUE(testsupport::waitResult(Services::auth().signInWithEmailAndPasswordAsync("ada@example.com", kPassword)).userId == uid);
  // The stored balance does two jobs: it makes the record exist before the log-in, and 420 shows
  // when it has been read.
  testsupport::waitResult(Services::database().rootReference().child("users").child(uid).child("quavels").setValueAsync(420));
  Services::auth().signOut();
  boot();
  openLogIn();
  fillLogIn("ada@example.com", kPassword);
  // Repeated taps start one sign-in.
  auto* manager = LogInManager::instance.get();
  ASSERT_NE(manager, nullptr);
  {
    // The sign-in stays unanswered until the hold ends, however fast the workers are: the
    // second tap and the click land while it is in flight.
    plat::Workers::Hold hold;
    // Called directly because ui.click() is refused once the cover is up, as the check below
    // shows. This way the second call tests LoginButton() itself.
    manager->LoginButton();
    manager->LoginButton();
    ui.step();
    // The wait cover takes further taps.
    EXPECT_TRUE(coverShown());
    EXPECT_FALSE(ui.click(std::string(kLoginForm) + "Log In Button"));
  }
  ASSERT_TRUE(reach("GameScene"));
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  // The balance can arrive after the scene has changed, so it is waited for.
  ASSERT_TRUE(settle([] { return PlayerData::numCoins == 420; }));
  // product() and tracked() count in two separate analytics services, and each must have exactly
  // one log-in.
  EXPECT_EQ(product("ACCOUNT_LOGIN_FIREBASE"), 1u);
  EXPECT_EQ(tracked("Logged In"), 1u);
  EXPECT_EQ(tracked("Account Registered"), 0u);
  // An existing record receives nothing.
  EXPECT_TRUE(record(uid, "panTier").is_null());
  // Only quavels was stored beforehand, so a user name here would mean the new-member set-up had
  // run on an existing record.
  EXPECT_TRUE(record(uid, "username").is_null());
  // Nobody in the placeholder main menu lifts the cover: the gateway does, in time.
  EXPECT_TRUE(coverShown());
  LogCapture cap;
  // Six seconds at 60 frames a second, enough for the gateway's own limit on the cover to pass.
  ui.step(6 * 60);
  EXPECT_FALSE(coverShown());
  EXPECT_TRUE(cap.contains("did not lift the log-in cover", LogLevel::Warning));
}

TEST_F(AccountsTest, MessagesGoToTheLiveAccountScreen) {
  boot();
  openSignUp();
  // The sign-up screen's own log-in form.
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Login Link"));
  ui.step();
  ASSERT_TRUE(ui.isVisible(std::string(kLoginForm) + "Email Field"));
  // No such account exists, so the log-in fails and leaves a message to look for on this screen's
  // form.
  fillLogIn("ghost@example.com", kPassword);
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(signInSettled());
  EXPECT_EQ(loginMessage(), "Account does not exist");
}

// The first member is registered from a guest with data, so there is something that could leak.
// The second has an account but no record, so anything beyond starting values must have come from
// the first.
TEST_F(AccountsTest, SignOutThenSignInToAnotherEmptyAccountCarriesNothingOver) {
  const std::string other = makeAccount("bo@example.com", "Bo");
  writeGuestFile(seasonedGuest());
  boot();
  openSignUp();
  fillRegister("Mia", "mia@example.com", kPassword, kPassword);
  ASSERT_TRUE(ui.click(std::string(kRegisterForm) + "Register Button"));
  ASSERT_TRUE(reach("OnboardingQuestionnaire"));
  const std::string first = gw()->user->userId;
  EXPECT_EQ(awaitRecord(first, "quavels"), 250);
  // Waits until the balance is also in memory; the zero checked after signing out would otherwise
  // prove nothing.
  ASSERT_TRUE(settle([] { return PlayerData::numCoins == 250; }));

  // Out through the account screen, once the registration's cover has gone.
  ASSERT_TRUE(settle([&] { return !coverShown(); }));
  // Loaded on top of the running scene, so the account screen is used without leaving the game.
  plat::SceneManager::loadScene("AccountInfo", plat::LoadSceneMode::Additive);
  ui.step(2);
  ASSERT_TRUE(ui.click("Account Canvas/Account Info/Log Out Button"));
  ASSERT_TRUE(reach("StartScreen"));
  EXPECT_FALSE(gw()->user);
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::NO_ACCOUNT_RANK);
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_FALSE(UserSharedInformation::load()->Name);

  ASSERT_TRUE(ui.click("Main Canvas/Sign In Button"));
  ASSERT_TRUE(reach("LogInScreen"));
  fillLogIn("bo@example.com", kPassword);
  ASSERT_TRUE(ui.click(std::string(kLoginForm) + "Log In Button"));
  ASSERT_TRUE(reach("GameScene"));
  EXPECT_EQ(gw()->user->userId, other);
  // Once this starting value has arrived the set-up has begun writing, so the checks below can
  // read the record directly.
  EXPECT_EQ(awaitRecord(other, "panTier"), 0);
  // Extra frames in which a late read or write of the first account's data would still show.
  ui.step(30);
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_EQ(record(other, "panTier"), 0);
  EXPECT_TRUE(record(other, "SkinPacked/PurchasedPack/PurchasedPack/purchasedPackLists").is_null());
  // Compared with "not true" because the flag may be either absent or false for a new member.
  EXPECT_NE(record(other, "tutorial"), true);
  EXPECT_NE(record(other, "Tutorials/reverbTutorialComplete"), true);
  EXPECT_NE(record(other, "trainingProgress/tiers/0/modules/0/ranks/0/levels/0"), true);
  EXPECT_EQ(record(other, "username"), "Bo");
}

// Runs the chooser three times: cancelled, with a new account, and with the same account again.
// The third must find the same user id and count as a log-in without a second registration.
TEST_F(AccountsTest, GoogleSignInCancelThenANewAccount) {
  boot();
  openLogIn();
  LogCapture cap;
  // No answer is queued, so the scripted picker returns its default choice, which counts as a
  // cancel.
  ASSERT_TRUE(ui.click("Main Canvas/Google Button"));
  ASSERT_TRUE(signInSettled());
  EXPECT_EQ(picker->asked, 1);
  EXPECT_TRUE(cap.contains("Canceled"));
  EXPECT_EQ(scene(), "LogInScreen");
  EXPECT_FALSE(gw()->user);

  picker->answers.push_back({GoogleAccountChoice::Kind::Added, 0, "Gus Green", "gus@example.com"});
  ASSERT_TRUE(ui.click("Main Canvas/Google Button"));
  ASSERT_TRUE(reach("GameScene"));
  ASSERT_TRUE(gw()->user);
  EXPECT_EQ(gw()->user->providerId, plat::services::kGoogleProviderId);
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  const std::string uid = gw()->user->userId;
  // The name and address come from the chooser's answer, as no form was filled in.
  EXPECT_EQ(awaitRecord(uid, "email"), "gus@example.com");
  EXPECT_EQ(awaitRecord(uid, "username"), "Gus Green");
  EXPECT_EQ(tracked("Account Registered"), 1u);
  EXPECT_EQ(product("ACCOUNT_LOGIN_GOOGLE"), 1u);
  EXPECT_EQ(product("ACCOUNT_LOGIN_FIREBASE"), 0u);

  // The same Google account again is a sign-in, not a registration.
  gw()->SignOut();
  ASSERT_TRUE(reach("StartScreen"));
  openLogIn();
  // This answer carries no name or address; it picks the account added earlier, as the equal user
  // id below confirms.
  picker->answers.push_back({GoogleAccountChoice::Kind::Chosen, 0, {}, {}});
  ASSERT_TRUE(ui.click("Main Canvas/Google Button"));
  ASSERT_TRUE(reach("GameScene"));
  EXPECT_EQ(gw()->user->userId, uid);
  EXPECT_EQ(tracked("Account Registered"), 1u);
  EXPECT_EQ(product("ACCOUNT_LOGIN_GOOGLE"), 2u);
}

TEST_F(AccountsTest, GoogleSignInWithoutAWebClientIdFailsCleanly) {
  ::setenv("VELMORA_GOOGLE_WEB_CLIENT_ID", "", 1);
  // The variable is changed only around the boot, so the game starts with this setting and later
  // tests in the same process do not inherit it.
  boot();
  ::unsetenv("VELMORA_GOOGLE_WEB_CLIENT_ID");
  openLogIn();
  LogCapture cap;
  ASSERT_TRUE(ui.click("Main Canvas/Google Button"));
  ui.step(5);
  EXPECT_TRUE(cap.contains("web client id", LogLevel::Error));
  // The error comes before the chooser is opened, so the player is never asked to pick an account
  // that could not be used.
  EXPECT_EQ(picker->asked, 0);
  EXPECT_EQ(scene(), "LogInScreen");
  EXPECT_FALSE(gw()->signInInProgress());
}

TEST_F(AccountsTest, BackOnAFreshRunReturnsToTheStartScreen) {
  boot();
  ASSERT_EQ(scene(), "StartScreen");
  ASSERT_EQ(PreviousSceneTracker::PreviousScene, "NO SCENE");
  for (const char* button : {"Main Canvas/Sign In Button"}) {
    ASSERT_TRUE(ui.click(button));
    ASSERT_TRUE(reach("LogInScreen"));
    ASSERT_TRUE(ui.click("Main Canvas/Back Button"));
    ASSERT_TRUE(reach("StartScreen"));
  }
  // Loaded directly this time, not through a button on the start screen, and Back must still lead
  // there.
  openSignUp();
  ASSERT_TRUE(ui.click("Main Canvas/Back Button"));
  EXPECT_TRUE(reach("StartScreen"));
}

// Makes the account step fail, then the record step, then neither. After each failure both the
// record and the signed-in user must still be there; after the success both must be gone.
TEST_F(AccountsTest, DeletingTheAccountRemovesRecordAndAccountOrNeither) {
  const std::string uid = makeAccount("del@example.com", "Del");
  // Left signed in, so the boot goes straight to GameScene as this member.
  testsupport::waitResult(Services::auth().signInWithEmailAndPasswordAsync("del@example.com", kPassword));
  testsupport::waitResult(Services::database().rootReference().child("users").child(uid).child("quavels").setValueAsync(420));
  boot();
  ASSERT_EQ(scene(), "GameScene");
  ASSERT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  plat::SceneManager::loadScene("AccountInfo", plat::LoadSceneMode::Additive);
  ui.step(2);
  const std::string deleteButton = "Account Canvas/Account Info/Delete Account Button";
  EXPECT_EQ(ui.text("Account Canvas/Account Info/User Name"), "Del");

  // Armed before the first press, but that press only asks for confirmation, so the failure waits
  // for the deletion started by the second.
  faults().failNext("auth.delete", "deletion refused");
  ASSERT_TRUE(ui.click(deleteButton));  // asks to confirm
  ui.step();
  EXPECT_FALSE(gw()->deletionInProgress());
  ASSERT_TRUE(ui.click(deleteButton));
  ASSERT_TRUE(settle([&] { return ui.text("Account Canvas/Account Info/Message") == FirebaseManager::kDeleteFailedMessage; }));
  EXPECT_FALSE(gw()->deletionInProgress());
  // Nothing deleted, still signed in.
  EXPECT_EQ(record(uid, "quavels"), 420);
  ASSERT_TRUE(Services::auth().currentUser());
  EXPECT_EQ(Services::auth().currentUser()->userId, uid);
  EXPECT_EQ(scene(), "GameScene");

  // A failed record removal keeps both as well.
  faults().failNext("database.remove", "database down");
  // Each attempt needs its own two presses: the first asks, the second deletes.
  ASSERT_TRUE(ui.click(deleteButton));
  ASSERT_TRUE(ui.click(deleteButton));
  ASSERT_TRUE(settle([&] { return !gw()->deletionInProgress(); }));
  ui.step(5);
  EXPECT_EQ(record(uid, "quavels"), 420);
  EXPECT_TRUE(Services::auth().currentUser());

  // And when it works, both go and the player is back at the start.
  ASSERT_TRUE(ui.click(deleteButton));
  ASSERT_TRUE(ui.click(deleteButton));
  ASSERT_TRUE(reach("StartScreen"));
  EXPECT_TRUE(record(uid).is_null());
  EXPECT_FALSE(Services::auth().currentUser());
  // The task itself is kept because its error code is the result being checked: the service must
  // no longer know the user.
  auto again = Services::auth().signInWithEmailAndPasswordAsync("del@example.com", kPassword);
  ASSERT_TRUE(again.wait(10));
  EXPECT_EQ(plat::services::authErrorCode(again), plat::services::AuthErrorUserNotFound);
}

TEST_F(AccountsTest, PlayKeepsTheGuestAccountThisDeviceHolds) {
  LogCapture cap;
  LocalAccountData guest = seasonedGuest();
  // Differs from the 250 in seasonedGuest(), so the balance can be traced to this file.
  guest.numCoins = 300;
  guest.localAccountExists = false;  // as a member's sign-in left it
  writeGuestFile(guest);
  boot();
  ASSERT_EQ(scene(), "GameScene");
  plat::SceneManager::loadScene("StartScreen");
  ASSERT_TRUE(reach("StartScreen"));
  ASSERT_TRUE(ui.click("Main Canvas/Play Button"));
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::GUEST_ACCOUNT_RANK);
  EXPECT_EQ(PlayerData::numCoins, 300);
  LocalAccountData back;
  // Read back from disk, so this checks what Play saved and not just what is in memory.
  // localAccountExists was false in the file and must now be true.
  ASSERT_TRUE(plat::record::fromXml(plat::readFile(guestFile()).value_or(""), "LocalAccountData", back));
  EXPECT_EQ(back.numCoins, 300);
  EXPECT_EQ(back.panTierUnlocked, 2);
  EXPECT_TRUE(back.localAccountExists);
  // The capture was opened before the boot, so it covers both the start and the press of Play.
  EXPECT_FALSE(cap.contains("Creating a new local account"));
}

TEST_F(AccountsTest, AMembersCommunityNameNeverComesFromTheGuestFile) {
  LocalAccountData guest;
  // The guest has 999 and the member 420, so the balance shows at once whose data was loaded.
  guest.numCoins = 999;
  guest.discordUsername = std::string("GuestName");
  const std::string uid = makeAccount("cn@example.com", "Cn");
  testsupport::waitResult(Services::auth().signInWithEmailAndPasswordAsync("cn@example.com", kPassword));
  testsupport::waitResult(Services::database().rootReference().child("users").child(uid).child("quavels").setValueAsync(420));
  writeGuestFile(guest);
  boot();
  ASSERT_TRUE(settle([] { return PlayerData::numCoins == 420; }));
  plat::SceneManager::loadScene("AccountInfo", plat::LoadSceneMode::Additive);
  ui.step(2);
  // More frames, so that a name read late from the guest file would have appeared by now.
  ui.step(30);
  EXPECT_EQ(ui.text("Account Canvas/Community Name/Name"), DiscordInfo::kNoName);
  EXPECT_EQ(PlayerData::numCoins, 420);

  // A new name: trimmed, shown as typed, stored for the member.
  ui.type("Account Canvas/Community Name/Name Field", "  <b>Mixer</b>  ");
  ASSERT_TRUE(ui.click("Account Canvas/Community Name/Save Button"));
  // The two spaces on either side are gone but the tags remain. Rich text is off on this label, so
  // they are shown as characters and not applied as formatting.
  EXPECT_EQ(ui.text("Account Canvas/Community Name/Name"), "<b>Mixer</b>");
  EXPECT_FALSE(ui.find("Account Canvas/Community Name/Name")->getComponent<plat::Text>()->richText);
  EXPECT_EQ(awaitRecord(uid, "discordusername"), "<b>Mixer</b>");
  // Shown again from the record the next time.
  plat::SceneManager::unloadSceneAsync("AccountInfo");
  ui.step(2);
  plat::SceneManager::loadScene("AccountInfo", plat::LoadSceneMode::Additive);
  // The screen has been unloaded and loaded again, so the name must come back from stored data,
  // which may take some frames.
  ASSERT_TRUE(settle([&] { return ui.text("Account Canvas/Community Name/Name") == "<b>Mixer</b>"; }));
  EXPECT_EQ(PlayerData::numCoins, 420);
}

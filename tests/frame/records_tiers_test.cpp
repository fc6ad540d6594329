// Effect tiers selected and owned, under users/<uid>, and the account-state reset.
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

class Tiers : public RecordsFixture {};

// Stored tiers and in-memory fields are separate: a write changes only the database, and
// updateData brings the stored values into the fields. pan starts at 4 and 1 is written, so a
// write that also touched the field would show.
TEST_F(Tiers, SelectedTiersAreWrittenByTheirOwnKeysAndReadBackInOrder) {
  signUp("ada@example.com");
  gw()->pan = 4;  // the writes leave the fields alone
  gw()->setUpgradeTiers(1, 2, 3, 4);
  // The wait is on delayTier alone and the three checks after it read at once, so they rely on the
  // other writes having landed by the time this one has.
  ASSERT_TRUE(until([&] { return stored("delayTier") == 4; }, 300));
  EXPECT_EQ(stored("panTier"), 1);
  EXPECT_EQ(stored("eqTier"), 2);
  EXPECT_EQ(stored("vrbTier"), 3);
  EXPECT_EQ(gw()->pan, 4);
  ASSERT_TRUE(run(gw()->updateData()));
  EXPECT_EQ(gw()->getUpgradeTiers(), (std::array<int, 4>{1, 2, 3, 4}));
  auto copy = gw()->getUpgradeTiers();
  copy[0] = 0;
  EXPECT_EQ(gw()->pan, 1);
}

TEST_F(Tiers, OwnedTiersGoEachToTheKeyOfItsOwnEffect) {
  signUp("ada@example.com");
  gw()->setPurchasedTiers(1, 2, 3, 4);
  ASSERT_TRUE(until([&] { return stored("delayTierPurchased") == 4; }, 300));
  EXPECT_EQ(stored("panTierPurchased"), 1);
  EXPECT_EQ(stored("eqTierPurchased"), 2);
  EXPECT_EQ(stored("vrbTierPurchased"), 3);
  ASSERT_TRUE(run(gw()->updatePurchasedTiers()));
  EXPECT_TRUE(gw()->purchasedTiersLoaded);
  const std::map<std::string, int> want = {{"pan", 1}, {"eq", 2}, {"reverb", 3}, {"delay", 4}};
  EXPECT_EQ(gw()->getPurchasedTiers(), want);

  struct Buy {
    void (FirebaseManager::*make)(int);
    const char* key;
  };
  for (const Buy& b : {Buy{&FirebaseManager::makePanPurchase, "panTierPurchased"},
                       Buy{&FirebaseManager::makeEQPurchase, "eqTierPurchased"},
                       Buy{&FirebaseManager::makeReverbPurchase, "vrbTierPurchased"},
                       Buy{&FirebaseManager::makeDelayPurchase, "delayTierPurchased"}}) {
    SCOPED_TRACE(b.key);
    (gw()->*b.make)(0);
    // The keys held 1 to 4 before the loop, so a 0 under b.key can come only from this pass's
    // call.
    ASSERT_TRUE(until([&] { return stored(b.key) == 0; }, 300));
  }
  // A purchase changes the owned tiers in memory only with the next read.
  EXPECT_EQ(gw()->getPurchasedTiers(), want);
}

TEST_F(Tiers, AMissingKeyKeepsItsFieldAndAFailedReadIsLoggedAndSkipped) {
  signUp("ada@example.com");
  seed("panTier", 3);
  seed("vrbTier", 2);
  seed("delayTier", 1);
  gw()->pan = 2;
  gw()->eq = 4;
  plat::LogCapture cap;
  // The first read (panTier) fails, eqTier is missing; the routine still reads the rest.
  plat::embedded::faults().failNext("database.get", "network down");
  ASSERT_TRUE(run(gw()->updateData()));
  // pan keeps 2 because its read fails, eq keeps 4 because nothing is stored for it, and vrb and
  // delay take the stored 2 and 1.
  EXPECT_EQ(gw()->getUpgradeTiers(), (std::array<int, 4>{2, 4, 2, 1}));
  EXPECT_EQ(cap.count("Failed to register task with network down"), 1u);
  EXPECT_TRUE(cap.contains("Failed to register task with network down", LogLevel::Warning));
}

TEST_F(Tiers, StoredTierTextIsReadAsADecimalWithinZeroToFour) {
  struct Case {
    const char* name;
    json value;
    int before;
    int after;
    bool warned;
  };
  // Whole numbers outside the range are clamped with a warning, so -1 gives 0 and 7 gives 4. Text
  // that is no number, a fraction, and 3000000000, which is above the 32-bit maximum of
  // 2147483647, leave the field as it was.
  const Case cases[] = {
      {"number", 3, 0, 3, false},        {"numeric text", "2", 0, 2, false}, {"below range", -1, 3, 0, true},
      {"above range", 7, 1, 4, true},    {"not a number", "two", 2, 2, true}, {"fraction", 1.5, 2, 2, true},
      {"beyond 32 bits", 3000000000LL, 1, 1, true},
  };
  signUp("ada@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed("panTierPurchased", c.value);
    gw()->panTierPurchased = c.before;
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->updatePurchasedTiers()));
    EXPECT_EQ(gw()->panTierPurchased, c.after);
    EXPECT_EQ(cap.contains("panTierPurchased", LogLevel::Warning), c.warned);
  }
}

TEST_F(Tiers, WithoutAUserTheWritesWaitOneFrameOrEndAtOnce) {
  std::string id = signUp("ada@example.com");
  // This empties only the gateway's user. The auth service still has the account signed in, and
  // its currentUser() is handed back further down.
  gw()->user.reset();
  // Selected tiers wait one frame for a user: none comes, nothing is written.
  ASSERT_TRUE(run(gw()->setPanTier(2), 5));
  // Owned tiers need a user: the routine ends at once.
  auto h = gw()->startRoutine(gw()->setPanTierPurchased(2));
  // No frame has passed since the start, so the routine must have ended inside startRoutine
  // without yielding.
  EXPECT_FALSE(h.running());
  // A user signed in by the next frame gets the write.
  auto h2 = gw()->startRoutine(gw()->setEqTier(3));
  // The user is set after the routine has started but before the next frame, which is the one
  // frame setEqTier waits.
  gw()->user = Services::auth().currentUser();
  ASSERT_TRUE(until([&] { return stored("eqTier") == 3; }, 300));
  // An unwanted write could still be on its way, so time passes before the two keys are checked
  // for null.
  settle();
  EXPECT_TRUE(stored("panTier").is_null());
  EXPECT_TRUE(stored("panTierPurchased").is_null());
}

TEST_F(Tiers, FailedOwnedTierWritesLogTheirWarnings) {
  struct Case {
    plat::Routine (FirebaseManager::*write)(int);
    const char* line;
  };
  const Case cases[] = {
      {&FirebaseManager::setPanTierPurchased, "Failed to register task with refused"},
      {&FirebaseManager::setEqTierPurchased, "Failed to register task with refused"},
      {&FirebaseManager::setVrbTierPurchased, "Failed to register task with refused"},
      {&FirebaseManager::setDelayTierPurchased, "Failed to register  task with refused"},
  };
  signUp("ada@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    plat::LogCapture cap;
    // The fault covers just the next set, so it is armed again for each case. run must still
    // succeed: a refused write ends the routine instead of leaving it waiting.
    plat::embedded::faults().failNext("database.set", "refused");
    ASSERT_TRUE(run((gw()->*c.write)(3)));
    EXPECT_TRUE(cap.contains(c.line, LogLevel::Warning));
  }
}

TEST_F(Tiers, AccountResetClearsTheMembersStateAndDropsItsReadsInFlight) {
  signUp("ada@example.com");
  seed("panTierPurchased", 3);
  gw()->pan = gw()->eq = gw()->vrb = gw()->delay = 2;
  gw()->eqTierPurchased = 4;
  gw()->introTutorialCompleted = gw()->panTutComplete = gw()->checkComplete = true;
  FirebaseManager::upgradePurchaseTutorialCompleted = true;
  PlayerData::numCoins = 250;
  PlayerData::username = "Ada";
  PlayerData::dizizOdedTutorial = true;
  CurrentGame::playedDailyChallenge = false;
  lam()->localAccountData.storeTutorial = true;
  int calls = 0;
  int token = AccountState::onReset([&] { ++calls; });

  plat::RoutineHandle h;
  {
    // The reads are answered only after the reset, however fast the workers are.
    plat::Workers::Hold hold;
    h = gw()->startRoutine(gw()->updatePurchasedTiers());
    ASSERT_TRUE(h.running());
    // Signing out comes first, because a reset that finds a current user takes it over, as the
    // next test shows.
    Services::auth().signOut();
    AccountState::reset();
  }
  ASSERT_TRUE(until([&] { return !h.running(); }, 300));

  EXPECT_FALSE(gw()->user.has_value());
  EXPECT_EQ(gw()->getUpgradeTiers(), (std::array<int, 4>{0, 0, 0, 0}));
  // pan would be 3 if the held answer had been applied, and eq would be 4 if the old value had
  // stayed.
  EXPECT_EQ(gw()->getPurchasedTiers(),
            (std::map<std::string, int>{{"pan", 0}, {"eq", 0}, {"reverb", 0}, {"delay", 0}}));
  EXPECT_FALSE(gw()->purchasedTiersLoaded);
  EXPECT_FALSE(gw()->introTutorialCompleted || gw()->panTutComplete || gw()->checkComplete);
  EXPECT_FALSE(FirebaseManager::upgradePurchaseTutorialCompleted);
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_FALSE(PlayerData::username.has_value());
  EXPECT_FALSE(PlayerData::dizizOdedTutorial);
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::NO_ACCOUNT_RANK);
  EXPECT_TRUE(CurrentGame::playedDailyChallenge);
  EXPECT_FALSE(lam()->localAccountData.storeTutorial);
  EXPECT_EQ(calls, 1);

  AccountState::removeOnReset(token);
  AccountState::reset();
  EXPECT_EQ(calls, 1);
}

TEST_F(Tiers, ResetAtASignInCompletionTakesTheNewAccountAndKeepsTheGuestRecord) {
  signUp("ada@example.com");
  PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  lam()->localAccountData.storeTutorial = true;  // the guest's own flag
  // An empty gateway user, a signed-in service and the guest rank together make up the moment when
  // a guest's sign-in has just completed.
  gw()->user.reset();
  AccountState::reset();
  ASSERT_TRUE(gw()->user.has_value());
  EXPECT_EQ(gw()->user->email, "ada@example.com");
  // The test before expects this same flag to be cleared; under the guest rank it belongs to the
  // guest record and stays.
  EXPECT_TRUE(lam()->localAccountData.storeTutorial);
}

}  // namespace

// One account's state never reaches the next: sign-out, then sign-in to another account
// with an empty record.
#include "frame/progress_data.h"
#include "frame/promix_progression.h"
#include "records_fixture.h"

using namespace recordstest;

namespace {

// Both accounts go through the same completeSignIn() and loadEverything(), so a value of the first
// that shows up under the second was neither cleared nor replaced by a read.
class AccountSwitch : public RecordsFixture {
 protected:
  // The progress state is static and would outlive the test, so it is reset here along with what
  // the base fixture clears.
  void TearDown() override {
    ProgressData::resetForTests();
    RecordsFixture::TearDown();
  }
  // What the start of every sign-in completion does, then the member set-up.
  void completeSignIn() {
    // The reset has to come first: run after the member set-up it would clear what that had just
    // put in place.
    AccountState::reset();
    gw()->LoginRoutine();
  }
  void loadEverything() {
    auto* progress = &ProgressData::ensureInstance();
    PlayerProMixProgression::ensureInstance();
    settle(3);
    // Nothing in this function starts the balance read, so it is only waited for. The reads below
    // are tasks, run to their end one at a time.
    ASSERT_TRUE(until([&] { return gw()->balanceLoaded(); }, 1000));
    ASSERT_TRUE(run(gw()->updateData()));
    ASSERT_TRUE(run(gw()->updatePurchasedTiers()));
    ASSERT_TRUE(run(gw()->GetSongPackPurchased(0)));
    ASSERT_TRUE(run(gw()->GetSkinPackPurchased(0)));
    ASSERT_TRUE(run(gw()->updateSkin()));
    ASSERT_TRUE(run(progress->readProgressFromDB()));
    ASSERT_TRUE(run(gw()->GetTutorialCompleted()));
    ASSERT_TRUE(run(gw()->GetUpgradePurchaseTutorialCompleted()));
    // Called without run(), so its end is seen through checkComplete instead of a task.
    gw()->initPanTutComplete();
    ASSERT_TRUE(until([&] { return gw()->checkComplete; }));
    ASSERT_TRUE(run(gw()->InitEffectGameNum()));
    ASSERT_TRUE(run(gw()->InitPanAccuracy()));
    ASSERT_TRUE(until([&] { return PlayerProMixProgression::instance->hasRecord(); }));
    settle();
  }
};

TEST_F(AccountSwitch, SignOutThenSignInToAnEmptyAccountCarriesNothingOver) {
  // Member A, with something in every record.
  signUp("ada@example.com");
  // One completed module is enough to make the JSON form differ from that of a default
  // TrainingProgressData, which is what the second account is compared with.
  TrainingProgressData progress;
  progress.tiers[0].modules[1].completed = true;
  // nlohmann reads a list of key and value pairs as an object, so the extra braces round packName
  // make purchasedPackLists an array with one pack in it.
  json a = {
      {"quavels", 250},
      {"panTier", 2}, {"eqTier", 3}, {"vrbTier", 1}, {"delayTier", 4},
      {"panTierPurchased", 3}, {"eqTierPurchased", 3}, {"vrbTierPurchased", 2}, {"delayTierPurchased", 4},
      {"SongPacked", {{"PurchasedPack", {{"PurchasedPack", {{"purchasedPackLists", {{{"packName", "Ostrel"}, {"IsPurchased", true}}}}}}}}}},
      {"SkinPacked", {{"PurchasedPack", {{"PurchasedPack", {{"purchasedPackLists", {{{"packName", "Neon"}, {"IsPurchased", true}}}}}}}}}},
      {"equippedReskin", "Neon"},
      {"trainingProgress", plat::record::toJson(progress)},
      {"proMixProgress", {{"torvekStagesComplete", 5}, {"pellacioStagesComplete", 0}, {"dovraneStagesComplete", 0}}},
      {"tutorial", true}, {"gameSceneTutorial", true}, {"mixMakerTutorial", true}, {"storeTutorial", true},
      {"trainingStore", true}, {"UpgradePurchaseTutorial", true}, {"DizizOdedTutorial", true}, {"MixSwitchTutorial", true},
      {"playedDailyChallenge", true},
      {"Tutorials", {{"panTutorialComplete", true}}},
      {"Averages", {{"panGameNum", 2}, {"panAverage", 150}}},
  };
  for (const auto& [key, value] : a.items()) seed(key, value);
  completeSignIn();
  loadEverything();
  // These checks give the later ones their meaning: had A's values never been loaded, B's zeros
  // would prove nothing.
  ASSERT_EQ(PlayerData::numCoins, 250);
  ASSERT_EQ(gw()->getPurchasedTiers().at("delay"), 4);
  ASSERT_TRUE(lam()->localAccountData.storeTutorial);
  ASSERT_TRUE(ProgressData::trainingProgress.tiers[0].modules[1].completed);
  ASSERT_EQ(PlayerProMixProgression::instance->proMixProgress.torvekStagesComplete, 5);
  ASSERT_TRUE(PlayerData::dizizOdedTutorial);

  // Sign-out.
  Services::auth().signOut();
  AccountState::reset();
  // Checked before B signs in, so the clearing is seen to come from the sign-out and the reset,
  // not from B's own reads.
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::NO_ACCOUNT_RANK);
  EXPECT_FALSE(gw()->user.has_value());
  EXPECT_EQ(PlayerData::numCoins, 0);

  // Member B, a new account with an empty record.
  const std::string b = signUp("bob@example.com");
  completeSignIn();
  loadEverything();
  EXPECT_EQ(gw()->user->userId, b);
  EXPECT_EQ(PlayerData::accountTypeRank, GameConstants::MEMBER_ACCOUNT_RANK);
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_EQ(gw()->getUpgradeTiers(), (std::array<int, 4>{0, 0, 0, 0}));
  // A's record held purchases of 3, 3, 2 and 4, so a tier left behind would show as a number other
  // than 0.
  EXPECT_EQ(gw()->getPurchasedTiers(),
            (std::map<std::string, int>{{"pan", 0}, {"eq", 0}, {"reverb", 0}, {"delay", 0}}));
  // The pack object is still there and only its list is empty; the check reads through
  // PurchasedPack.
  EXPECT_TRUE(gw()->purchasedSongPack.PurchasedPack->purchasedPackLists.empty());
  EXPECT_TRUE(gw()->purchasedSkinPack.PurchasedPack->purchasedPackLists.empty());
  EXPECT_EQ(gw()->appliedSkin, "");
  // Comparing the JSON forms covers the whole tree of tiers and modules in one check.
  EXPECT_EQ(plat::record::toJson(ProgressData::trainingProgress), plat::record::toJson(TrainingProgressData{}));
  EXPECT_EQ(PlayerProMixProgression::instance->proMixProgress.torvekStagesComplete, 0);
  EXPECT_FALSE(gw()->introTutorialCompleted);
  EXPECT_FALSE(gw()->panTutComplete);
  EXPECT_FALSE(FirebaseManager::upgradePurchaseTutorialCompleted);
  EXPECT_FALSE(PlayerData::dizizOdedTutorial);
  EXPECT_FALSE(PlayerData::mixSwitchTutorial);
  EXPECT_TRUE(CurrentGame::playedDailyChallenge);  // its value before anything is read
  const LocalAccountData& rec = lam()->localAccountData;
  EXPECT_FALSE(rec.gameSceneTutorial || rec.mixMakerTutorial || rec.storeTutorial || rec.trainingModeTutorialComplete);
  EXPECT_EQ(gw()->panGameNum, 0);
  EXPECT_EQ(gw()->panAccuracy, 0);

  // B's record holds nothing of A's: a reward saves B's own balance.
  PlayerData::numCoins += 30;
  // B starts from 0, so 30 is saved. With A's 250 left behind it would have been 280.
  ASSERT_TRUE(run(gw()->UpdateCoins(PlayerData::numCoins)));
  settle();
  const json bRecord = storedUser();
  EXPECT_EQ(bRecord["quavels"], 30);
  // These keys must be absent, not just false or zero, since a key that is there would mean
  // something had been written for B.
  for (const char* key : {"panTierPurchased", "SongPacked", "SkinPacked", "equippedReskin", "tutorial", "storeTutorial",
                          "DizizOdedTutorial"})
    EXPECT_FALSE(bRecord.contains(key)) << key;
  // This and the training progress are in B's record although the test never seeded them, so they
  // are compared with default values instead of being expected absent.
  EXPECT_EQ(bRecord["proMixProgress"]["torvekStagesComplete"], 0);
  EXPECT_EQ(bRecord["trainingProgress"], plat::record::toJson(TrainingProgressData{}));
}

}  // namespace

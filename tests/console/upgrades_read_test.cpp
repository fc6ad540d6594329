// Effect tiers from the player's saved selection, through the backend gateway, and their
// clearing with the account.
#include "frame/records_fixture.h"

#include "console/upgrades.h"
#include "frame/account_state.h"
#include "platform/task.h"

using namespace recordstest;

namespace {

class UpgradesRead : public RecordsFixture {
 protected:
  void SetUp() override {
    RecordsFixture::SetUp();
    Upgrades::loaded = false;
    Upgrades::SetTiers(0, 0, 0, 0, 0);
    Upgrades::loaded = false;
    upgrades = &plat::GameObject::create("Console Systems")->addComponent<Upgrades>();
  }
  std::array<int, 5> now() const {
    return {Upgrades::volumeTier, Upgrades::panTier, Upgrades::eqTier, Upgrades::reverbTier, Upgrades::delayTier};
  }
  Upgrades* upgrades = nullptr;
};

TEST_F(UpgradesRead, AMembersSelectionArrivesWithTheRefresh) {
  signUp("ada@example.com");
  seed("panTier", 2);
  seed("eqTier", 1);
  seed("vrbTier", 0);
  seed("delayTier", 3);
  {
    // The reads stay unanswered until the hold ends, however fast the workers are.
    plat::Workers::Hold hold;
    Upgrades::ReadUpgradesFromDB();
    EXPECT_FALSE(Upgrades::loaded) << "nothing known before the first refresh";
  }
  ASSERT_TRUE(until([] { return Upgrades::loaded; }));
  EXPECT_EQ(now(), (std::array<int, 5>{1, 2, 1, 0, 3}));
  EXPECT_EQ(upgrades->tier, (std::vector<int>{2, 1, 0, 3}));

  // A second read applies the last refresh at once and the new one when it ends.
  seed("panTier", 4);
  {
    plat::Workers::Hold hold;
    Upgrades::ReadUpgradesFromDB();
    EXPECT_TRUE(Upgrades::loaded);
    EXPECT_EQ(Upgrades::panTier, 2);
  }
  ASSERT_TRUE(until([] { return Upgrades::panTier == 4; }));
}

TEST_F(UpgradesRead, StoredTiersOutOfRangeAreLimited) {
  signUp("ada@example.com");
  seed("panTier", 9);
  seed("eqTier", -3);
  seed("vrbTier", 4);
  seed("delayTier", 1);
  Upgrades::ReadUpgradesFromDB();
  ASSERT_TRUE(until([] { return Upgrades::loaded; }));
  EXPECT_EQ(now(), (std::array<int, 5>{1, 4, 0, 4, 1}));
}

TEST_F(UpgradesRead, TheSandboxGetsEveryEffectAtOnce) {
  CurrentGame::gameType = "FreeMixMode";
  Upgrades::ReadUpgradesFromDB();
  EXPECT_TRUE(Upgrades::loaded);
  EXPECT_EQ(now(), (std::array<int, 5>{1, 4, 4, 4, 4}));
}

TEST_F(UpgradesRead, AGuestPlaysWithTheFaderAlone) {
  Upgrades::ReadUpgradesFromDB();
  ASSERT_TRUE(until([] { return Upgrades::loaded; }));
  EXPECT_EQ(now(), (std::array<int, 5>{1, 0, 0, 0, 0}));
}

TEST_F(UpgradesRead, AMembersTiersGoWithTheAccount) {
  signUp("ada@example.com");
  seed("panTier", 3);
  seed("eqTier", 3);
  seed("vrbTier", 3);
  seed("delayTier", 3);
  Upgrades::ReadUpgradesFromDB();
  ASSERT_TRUE(until([] { return Upgrades::loaded; }));
  ASSERT_EQ(Upgrades::panTier, 3);

  // Sign-out, then a guest starts a game in the same scene.
  plat::services::Services::auth().signOut();
  AccountState::reset();
  EXPECT_EQ(Upgrades::panTier, 0);
  EXPECT_TRUE(upgrades->tier.empty());
  Upgrades::ReadUpgradesFromDB();
  for (int i = 0; i < 10 && !Upgrades::loaded; ++i) {
    EXPECT_EQ(Upgrades::panTier, 0) << "frame " << i;
    frame();
  }
  ASSERT_TRUE(Upgrades::loaded);
  EXPECT_EQ(now(), (std::array<int, 5>{1, 0, 0, 0, 0}));
}

}  // namespace

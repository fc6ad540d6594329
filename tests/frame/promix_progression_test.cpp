// Pro-mix stage progress for a guest (guest file) and a member (database), and its
// re-sync when the account in use changes.
#include "frame/promix_progression.h"
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Drives the single pro-mix progression component as a guest and as a member, and compares its
// counts in memory with what reaches the guest file or the database. Each test first puts an
// account in place with becomeGuest or signUp and then calls create(), because the component takes
// its record from the account it finds. Guest results can be read straight after a call, while
// member results travel through database requests and are polled with until().
class ProMix : public RecordsFixture {
 protected:
  PlayerProMixProgression& progression() { return *PlayerProMixProgression::instance; }
  // The count is set between creating and writing the record, so file and memory agree on it;
  // tests that change localAccountData afterwards change memory only.
  void becomeGuest(int torvek = 0) {
    lam()->CreateLocalAccountDataXML();
    lam()->localAccountData.proMixProgress.torvekStagesComplete = torvek;
    lam()->WriteLocalAccountDataXML();
    PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  }
  // Creates the component and lets it take its record.
  void create() {
    PlayerProMixProgression::ensureInstance();
    settle(3);
  }
  json storedProgress() { return stored("proMixProgress"); }
};

TEST_F(ProMix, AGuestsStagesAdvanceToSixAndAreSavedEachTime) {
  becomeGuest();
  create();
  ASSERT_TRUE(progression().hasRecord());
  // Runs one call past the limit: the seventh still logs and saves, but min(7, 6) keeps the count
  // at 6.
  for (int stage = 1; stage <= 7; ++stage) {
    SCOPED_TRACE(stage);
    // With the old file gone, a file found after the call can only come from that call.
    fs::remove(LocalAccountManager::localAccountFilePath());
    plat::LogCapture cap;
    progression().ProgressSelectedEngineerByOne();
    EXPECT_TRUE(cap.contains("increasing torvek stages by one"));
    auto file = readGuestFile();
    ASSERT_TRUE(file) << "saved";
    EXPECT_EQ(file->proMixProgress.torvekStagesComplete, std::min(stage, 6));
  }
  progression().SelectedEngineerProgression(0);
  EXPECT_EQ(progression().engineerStagesComplete, 6);
}

TEST_F(ProMix, OnlyTheFirstEngineerAdvances) {
  becomeGuest(2);
  create();
  for (int engineer : {1, 2}) {
    SCOPED_TRACE(engineer);
    progression().selectedEngineerIndex = engineer;
    fs::remove(LocalAccountManager::localAccountFilePath());
    plat::LogCapture cap;
    progression().ProgressSelectedEngineerByOne();
    EXPECT_TRUE(cap.entries().empty());
    EXPECT_FALSE(fs::exists(LocalAccountManager::localAccountFilePath()));
    EXPECT_EQ(progression().proMixProgress.torvekStagesComplete, 2);
  }
}

TEST_F(ProMix, AskingForAnEngineerCopiesItsCount) {
  becomeGuest(4);
  // Set after becomeGuest has written the file, so the 5 expected for engineer 2 shows that the
  // component reads the record in memory.
  lam()->localAccountData.proMixProgress.dovraneStagesComplete = 5;
  create();
  struct Case {
    int engineer;
    int shown;
  };
  progression().engineerStagesComplete = 1;
  // Order matters: 3 and -1 name no engineer and must leave the preset 1 alone, so they run before
  // the valid indexes overwrite it.
  for (const Case& c : {Case{3, 1}, Case{-1, 1}, Case{0, 4}, Case{2, 5}, Case{1, 0}}) {
    SCOPED_TRACE(c.engineer);
    progression().SelectedEngineerProgression(c.engineer);
    EXPECT_EQ(progression().engineerStagesComplete, c.shown);
  }
}

TEST_F(ProMix, AGuestRecordOutsideTheRangeReadsWithinIt) {
  becomeGuest(9);
  lam()->localAccountData.proMixProgress.pellacioStagesComplete = -3;
  // Capturing starts before create() because the range warning is logged while the record is being
  // taken.
  plat::LogCapture cap;
  create();
  EXPECT_EQ(progression().proMixProgress.torvekStagesComplete, 6);
  EXPECT_EQ(progression().proMixProgress.pellacioStagesComplete, 0);
  EXPECT_TRUE(cap.contains("outside 0..6", LogLevel::Warning));
}

TEST_F(ProMix, AMembersPassedStageWritesTheWholeRecord) {
  signUp("ada@example.com");
  seed("proMixProgress", json{{"torvekStagesComplete", 2}, {"pellacioStagesComplete", 1}, {"dovraneStagesComplete", 3}});
  plat::LogCapture cap;
  create();
  ASSERT_TRUE(until([&] { return progression().hasRecord(); }));
  EXPECT_TRUE(cap.contains("synced with DB"));
  progression().ProgressSelectedEngineerByOne();
  EXPECT_TRUE(cap.contains("setting progress to the DB"));
  ASSERT_TRUE(until([&] { return storedProgress()["torvekStagesComplete"] == 3; }));
  // Comparing the whole object shows that the write kept the other two counts, 1 and 3, while
  // torvek went from 2 to 3.
  EXPECT_EQ(storedProgress(),
            (json{{"torvekStagesComplete", 3}, {"pellacioStagesComplete", 1}, {"dovraneStagesComplete", 3}}));
}

TEST_F(ProMix, ANewMembersFreshRecordAdvances) {
  signUp("ada@example.com");
  create();
  ASSERT_TRUE(until([&] { return progression().hasRecord(); }));
  progression().ProgressSelectedEngineerByOne();
  // While nothing is stored, indexing the temporary null value yields null, so the condition is
  // simply false until the write lands.
  ASSERT_TRUE(until([&] { return storedProgress()["torvekStagesComplete"] == 1; }));
}

TEST_F(ProMix, WithoutARecordAPassedStageSavesNothing) {
  signUp("ada@example.com");
  // The one failure is used up by the component's read, so storedProgress() at the end gets a real
  // answer.
  plat::embedded::faults().failNext("database.get", "offline");
  create();
  settle();
  EXPECT_FALSE(progression().hasRecord());
  progression().ProgressSelectedEngineerByOne();
  progression().SelectedEngineerProgression(0);
  settle();
  EXPECT_TRUE(storedProgress().is_null());
}

TEST_F(ProMix, ASecondComponentDestroysItselfQuietly) {
  becomeGuest(3);
  create();
  // A non-default index marks the first component, so a copy that took over or reset it would
  // show.
  progression().selectedEngineerIndex = 2;
  PlayerProMixProgression* first = &progression();
  plat::LogCapture cap;
  plat::GameObject* copy = plat::GameObject::create("Copy");
  copy->addComponent<PlayerProMixProgression>();
  settle(2);
  EXPECT_TRUE(cap.entries().empty());
  EXPECT_EQ(PlayerProMixProgression::instance.get(), first);
  EXPECT_EQ(plat::findObjectsOfType<PlayerProMixProgression>().size(), 1u);
  EXPECT_EQ(first->selectedEngineerIndex, 2);
  EXPECT_EQ(first->proMixProgress.torvekStagesComplete, 3);
}

TEST_F(ProMix, TheRecordFollowsTheAccountInUse) {
  becomeGuest(4);
  create();
  ASSERT_EQ(progression().proMixProgress.torvekStagesComplete, 4);
  // The guest signs in to a new account: its stages are the new member's, not the guest's.
  signUp("ada@example.com");
  AccountState::reset();
  PlayerData::accountTypeRank = GameConstants::MEMBER_ACCOUNT_RANK;
  ASSERT_TRUE(until([&] { return progression().hasRecord(); }));
  EXPECT_EQ(progression().proMixProgress.torvekStagesComplete, 0);
  progression().ProgressSelectedEngineerByOne();
  ASSERT_TRUE(until([&] { return storedProgress()["torvekStagesComplete"] == 1; }));
  // The member's stage went to the database alone; the guest file keeps its 4.
  EXPECT_EQ(readGuestFile()->proMixProgress.torvekStagesComplete, 4);
  // After sign-out and a new guest, the guest's record is the one in use again.
  Services::auth().signOut();
  AccountState::reset();
  settle(2);
  becomeGuest(0);
  // The file holds 0 and memory 2, so the 3 saved below proves the count continued from the record
  // in memory.
  lam()->localAccountData.proMixProgress.torvekStagesComplete = 2;
  settle(2);
  EXPECT_EQ(progression().proMixProgress.torvekStagesComplete, 2);
  progression().ProgressSelectedEngineerByOne();
  EXPECT_EQ(readGuestFile()->proMixProgress.torvekStagesComplete, 3);
}

}  // namespace

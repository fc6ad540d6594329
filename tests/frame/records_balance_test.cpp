// The member's Quavel balance: reads, bounded retries of failed and hung reads, and no
// write of a balance that was never read.
#include <algorithm>
#include <functional>

#include "frame/quavel_counter.h"
#include "platform/ui.h"
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Runs the gateway's balance routines against the embedded database, with failed and hung reads
// injected, and compares three things: the stored quavels value, PlayerData::numCoins and
// balanceLoaded(). The rule under test is that a balance may be saved only once the stored one has
// been read; until then a reward stays in memory and the update starts another read. Table-driven
// tests reset the account state and sign up a new member per case, so no case inherits a balance.
// The last test checks what the on-screen counter shows before and after the read.
class Balance : public RecordsFixture {
 protected:
  // Steps until the balance read has ended, successfully or not (retries included).
  bool readBalance() { return run(gw()->GetCoins(), 3000); }
};

TEST_F(Balance, StoredBalanceIsReadThroughItsTextForm) {
  struct Case {
    const char* name;
    json value;
    int coins;
    bool loaded;
    const char* line;
  };
  // An absent value counts as a successful read of 0, whereas text that is no number, or
  // 3000000000, which exceeds the 32-bit maximum of 2147483647, leaves the balance not loaded.
  const Case cases[] = {
      {"number", 350, 350, true, "[FIREBASE MANAGER] Initializing quavel balance of 350"},
      {"numeric text", "120", 120, true, "[FIREBASE MANAGER] Initializing quavel balance of 120"},
      {"nothing stored", nullptr, 0, true, "[FIREBASE MANAGER] No quavels found."},
      {"not a number", "lots", 42, false, "is not a whole number"},
      {"beyond 32 bits", 3000000000LL, 42, false, "is not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountState::reset();
    // The pointer difference is the case's index, giving m0, m1 and so on; it works only because c
    // is a reference into the array.
    signUp(std::string("m") + std::to_string(&c - cases) + "@example.com");
    if (!c.value.is_null()) seed("quavels", c.value);
    // A marker value: a rejected balance must leave 42 untouched, while an absent one must replace
    // it with 0.
    PlayerData::numCoins = 42;
    plat::LogCapture cap;
    ASSERT_TRUE(readBalance());
    EXPECT_EQ(PlayerData::numCoins, c.coins);
    EXPECT_EQ(gw()->balanceLoaded(), c.loaded);
    EXPECT_TRUE(cap.contains(c.line));
  }
}

// Whatever the member's record holds, both readers quote only its start, on one line.
TEST_F(Balance, AStoredBalanceThatIsNotANumberIsQuotedInTheLog) {
  // Starts with digits, so a parser that stopped at the first non-digit would accept 12. The
  // length is 3 + 12 + 5000 = 5015 bytes, the figure expected in the log line.
  const std::string text = "12\nforged line " + std::string(5000, 'x');
  struct Case {
    const char* name;
    // Held as a function so that the routine is created inside the loop, after the case's member
    // has signed in.
    std::function<plat::Routine()> read;
  };
  const Case cases[] = {
      {"balance read", [&] { return gw()->GetCoins(); }},
      {"reward added", [&] { return gw()->AddCoins(10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountState::reset();
    signUp(std::string("q") + std::to_string(&c - cases) + "@example.com");
    seed("quavels", text);
    plat::LogCapture cap;
    ASSERT_TRUE(run(c.read(), 3000));
    EXPECT_EQ(stored("quavels"), text) << "nothing saved over it";
    const auto lines = cap.entries();
    auto it = std::find_if(lines.begin(), lines.end(), [](const plat::LogEntry& e) {
      return e.text.find("The stored quavel balance is not a whole number: ") != std::string::npos;
    });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(it->level, LogLevel::Error);
    // The line break must appear as the four characters \x0a, so stored text cannot start a log
    // line of its own.
    EXPECT_NE(it->text.find("\"12\\x0aforged line xxx"), std::string::npos) << it->text;
    EXPECT_NE(it->text.find("(5015 bytes)"), std::string::npos) << it->text;
    EXPECT_EQ(it->text.find('\n'), std::string::npos);
    EXPECT_LT(it->text.size(), 300u);
  }
}

TEST_F(Balance, UpdateCoinsWritesTheAbsoluteBalanceOnceItWasRead) {
  signUp("ada@example.com");
  seed("quavels", 80);
  ASSERT_TRUE(readBalance());
  ASSERT_TRUE(run(gw()->UpdateCoins(350)));
  // The argument is the new total, not an increment: 80 becomes 350, not 430.
  EXPECT_EQ(stored("quavels"), 350);
  ASSERT_TRUE(readBalance());
  EXPECT_EQ(PlayerData::numCoins, 350);
}

TEST_F(Balance, AFailedOrHungReadKeepsTheBalanceNotLoadedAndIsTriedAgain) {
  struct Case {
    const char* name;
    int fails;
    int hangs;
    bool loaded;
  };
  // A failure and a hang use up two tries, so that case can load only if at least three are
  // allowed.
  const Case cases[] = {
      {"one failure", 1, 0, true},
      {"one hang", 0, 1, true},
      {"a failure and a hang", 1, 1, true},
      {"every try fails", FirebaseManager::kBalanceReadAttempts, 0, false},
      {"every try hangs", 0, FirebaseManager::kBalanceReadAttempts, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountState::reset();
    signUp(std::string("m") + std::to_string(&c - cases) + "@example.com");
    seed("quavels", 250);
    // Drops faults a previous case may have left, so that the counts checked below belong to this
    // case alone.
    plat::embedded::faults().clear();
    if (c.fails) plat::embedded::faults().failNext("database.get", "offline", c.fails);
    if (c.hangs) plat::embedded::faults().hangNext("database.get", c.hangs);
    plat::LogCapture cap;
    const double t0 = engine.time();
    ASSERT_TRUE(readBalance());
    EXPECT_EQ(gw()->balanceLoaded(), c.loaded);
    EXPECT_EQ(PlayerData::numCoins, c.loaded ? 250 : 0);
    EXPECT_EQ(cap.count("did not answer within"), static_cast<std::size_t>(c.hangs));
    EXPECT_EQ(cap.count("Failed to register task with offline"), static_cast<std::size_t>(c.fails));
    EXPECT_EQ(cap.contains("could not be read after", LogLevel::Warning), !c.loaded);
    if (c.hangs) {
      // Measured on the engine's stepped clock: each hung try has to wait out its full timeout
      // before the next one starts.
      EXPECT_GE(engine.time() - t0, FirebaseManager::kBalanceReadTimeoutSeconds * c.hangs);
    }
  }
}

TEST_F(Balance, ARewardBeforeTheBalanceWasReadNeverReplacesTheStoredBalance) {
  struct Case {
    const char* name;
    bool readRecovers;
    json storedAfter;
    int shownAfter;
  };
  // When reads keep failing, the store keeps 250 and the player sees just the 10 earned; when a
  // later read succeeds, the reward is added to it, 250 + 10 = 260, in both places.
  const Case cases[] = {
      {"reads keep failing", false, 250, 10},
      {"a later read succeeds", true, 260, 260},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountState::reset();
    signUp(std::string("m") + std::to_string(&c - cases) + "@example.com");
    seed("quavels", 250);
    plat::embedded::faults().clear();
    // Enough failures for the whole first round of tries; the second batch below covers the round
    // that UpdateCoins starts.
    plat::embedded::faults().failNext("database.get", "offline", FirebaseManager::kBalanceReadAttempts);
    ASSERT_TRUE(readBalance());
    ASSERT_FALSE(gw()->balanceLoaded());
    if (!c.readRecovers)
      plat::embedded::faults().failNext("database.get", "offline", FirebaseManager::kBalanceReadAttempts);
    // A round pays 10: the caller raises the balance in memory and saves it.
    PlayerData::numCoins += 10;
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->UpdateCoins(PlayerData::numCoins)));
    EXPECT_TRUE(cap.contains("has not been read yet", LogLevel::Warning));
    // The result is ignored on purpose, since in the failing case the balance never loads and the
    // wait runs its full 1200 frames.
    until([&] { return gw()->balanceLoaded(); }, 1200);
    settle();
    EXPECT_EQ(stored("quavels"), c.storedAfter);
    EXPECT_EQ(PlayerData::numCoins, c.shownAfter);
    EXPECT_EQ(gw()->balanceLoaded(), c.readRecovers);
  }
}

TEST_F(Balance, SignInDoesNotShowOrSaveTheGuestsBalanceAsTheMembers) {
  LocalAccountData guest;
  guest.numCoins = 75;
  writeGuestFile(guest);
  ASSERT_TRUE(lam()->ReadLocalAccountDataXML());
  PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  signUp("ada@example.com");
  seed("quavels", 250);
  AccountState::reset();
  // Has to outlast two rounds of tries, the one at sign-in and the one started by UpdateCoins.
  plat::embedded::faults().failNext("database.get", "offline", 100);
  plat::LogCapture cap;
  gw()->LoginRoutine();
  EXPECT_EQ(PlayerData::numCoins, 0);
  ASSERT_TRUE(until([&] { return cap.contains("could not be read after"); }, 1500));
  EXPECT_FALSE(gw()->balanceLoaded());
  PlayerData::numCoins += 10;
  ASSERT_TRUE(run(gw()->UpdateCoins(PlayerData::numCoins)));
  ASSERT_TRUE(until([&] { return cap.count("could not be read after") == 2; }, 1500));
  // Needed before stored(), whose own database read would otherwise fail too.
  plat::embedded::faults().clear();
  settle();
  EXPECT_EQ(stored("quavels"), 250);
  EXPECT_EQ(PlayerData::numCoins, 10);
}

TEST_F(Balance, ANewAccountsFirstBalanceIsSavedOnceTheEmptyRecordWasRead) {
  signUp("new@example.com");
  PlayerData::numCoins = 75;  // uploaded from the guest record
  ASSERT_TRUE(run(gw()->UpdateCoins(75)));
  // Polled because the save may land after the routine has ended: the empty record is read first,
  // and only then is 75 written.
  ASSERT_TRUE(until([&] { return stored("quavels") == 75; }, 300));
  EXPECT_TRUE(gw()->balanceLoaded());
  EXPECT_EQ(PlayerData::numCoins, 75);
}

TEST_F(Balance, AReadIssuedBeforeAWriteDoesNotUndoIt) {
  signUp("ada@example.com");
  seed("quavels", 250);
  ASSERT_TRUE(readBalance());
  // Both routines are started before a frame is stepped, so the read can be answered with the old
  // 250; that answer must not replace the 500. The balance was loaded beforehand, so the update
  // need not wait for a read.
  auto read = gw()->startRoutine(gw()->GetCoins());
  PlayerData::numCoins = 500;
  auto write = gw()->startRoutine(gw()->UpdateCoins(500));
  ASSERT_TRUE(until([&] { return !read.running() && !write.running(); }, 300));
  EXPECT_EQ(PlayerData::numCoins, 500);
  EXPECT_EQ(stored("quavels"), 500);
}

TEST_F(Balance, AddCoinsAddsToTheStoredBalance) {
  signUp("ada@example.com");
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->AddCoins(50)));
  ASSERT_TRUE(until([&] { return stored("quavels") == 50; }, 300));
  EXPECT_TRUE(cap.contains("User has no coins, initializing balance now"));
  // Adds to what is stored, 50 + 25 = 75, so the first save must have landed before this call.
  ASSERT_TRUE(run(gw()->AddCoins(25)));
  ASSERT_TRUE(until([&] { return stored("quavels") == 75; }, 300));
  EXPECT_EQ(PlayerData::numCoins, 0);  // the in-memory balance is the caller's
}

TEST_F(Balance, ResetDropsAReadOfThePreviousAccount) {
  signUp("ada@example.com");
  seed("quavels", 250);
  auto h = gw()->startRoutine(gw()->GetCoins());
  // Switches the gateway's user while the first member's read is still pending; the routine must
  // still end, but without showing 250 or marking the new member's balance as loaded.
  signUp("bob@example.com");
  AccountState::reset();
  ASSERT_TRUE(until([&] { return !h.running(); }, 300));
  EXPECT_EQ(PlayerData::numCoins, 0);
  EXPECT_FALSE(gw()->balanceLoaded());
}

TEST_F(Balance, TheCounterShowsNoFigureForAMembersBalanceNotYetRead) {
  signUp("ada@example.com");
  seed("quavels", 1250);
  plat::SceneManager::replaceScene("GameScene", [](plat::Scene& s) {
    plat::GameObject* g = s.create("Quavels");
    g->addComponent<plat::Text>();
    g->addComponent<QuavelTracker>();
  });
  ASSERT_TRUE(plat::SceneManager::loadScene("GameScene"));
  settle(3);
  auto shown = [] { return plat::GameObject::find("Quavels")->getComponent<plat::Text>()->text; };
  // Zero would look like a real balance, so a placeholder text is shown until the read succeeds.
  EXPECT_EQ(shown(), QuavelTracker::kNotLoadedText);
  ASSERT_TRUE(readBalance());
  settle(2);
  EXPECT_EQ(shown(), "1,250");
}

}  // namespace

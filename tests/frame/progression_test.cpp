// The training progression: the authored curriculum, the rules that advance progress,
// and the unlock of effect tiers, for a guest (guest file) and a member (database).
#include <set>

#include "frame/progress_data.h"
#include "platform/resources.h"
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Positions of the modules within a tier, in the order of the record's module list. They index
// both the progress record and the curriculum, so the two must stay in step.
constexpr int kVolume = 0, kPan = 1, kReverb = 2, kDelay = 3, kEq = 4, kFull = 5;

// Adds the progression component to the records fixture. Configuration, progress and unlock flags
// are static members of ProgressData, so they are reset on both sides of each test.
class Progression : public RecordsFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, as the progression works with the account manager and the
    // services that it provides.
    RecordsFixture::SetUp();
    ProgressData::resetForTests();
    progress = &ProgressData::ensureInstance();
    // A fatal failure in SetUp skips the test body, so no test goes on to index tiers that are not
    // there.
    ASSERT_EQ(ProgressData::trainingConfig.tiers.size(), 4u) << "the built-in curriculum did not load";
  }
  void TearDown() override {
    ProgressData::resetForTests();
    // One test redirects the resource roots; putting them back here keeps later tests on the
    // built-in curriculum even if that test stops early.
    plat::Resources::resetRoots();
    RecordsFixture::TearDown();
  }
  // The file is created first, then the account type is switched, and finally the new record's
  // progress is loaded. Calling it again inside a test starts over with blank progress, which the
  // table-driven tests use between rows.
  void becomeGuest() {
    lam()->CreateLocalAccountDataXML();
    PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
    progress->readProgressFromLocal();
  }
  // One won training level, as the results screen records it.
  void winLevel(int tier, int module) {
    // The order matters: counting the level may complete the module, and the unlock acts only on a
    // module that is already completed.
    progress->IncrementCompletedLevels(tier, module);
    progress->UnlockEffects(tier, module);
  }
  // Returns a reference into the static record, with no range check. Loading progress replaces
  // that record, so look the module up again afterwards instead of holding on to the reference.
  ModuleData& mod(int t, int m) { return ProgressData::trainingProgress.tiers[t].modules[m]; }
  // A one-tier-wide curriculum with the given thresholds for every module of tier 0.
  void useThresholds(int levelsForRank, int ranksForCompletion, int ranksForMastery, int modulesForTier) {
    // Changes the loaded curriculum in place, and only its first tier. The effect lasts until the
    // configuration is reset, so it carries over between the rows of a table.
    for (auto& m : ProgressData::trainingConfig.tiers[0].modules) {
      m.numRanksForCompletion = ranksForCompletion;
      m.numRanksForMastery = ranksForMastery;
      for (auto& r : m.ranks) r.numLevelsForCompletion = levelsForRank;
    }
    ProgressData::trainingConfig.tiers[0].numModulesForCompletion = modulesForTier;
  }
  ProgressData* progress = nullptr;
};

// Checks the authored data itself rather than code. An edit to the curriculum that breaks a link
// between tiers or leaves an effect without an unlock fails here.
TEST_F(Progression, TheBuiltInCurriculumFitsTheProgressRecordAndUnlocksEveryEffect) {
  const TrainingConfigData& cfg = ProgressData::trainingConfig;
  EXPECT_EQ(cfg.shapeError(), "");
  // Each rank has six levels and each level needs its own pass mark; sorted marks mean that no
  // level is easier to pass than the one before.
  EXPECT_GE(cfg.accuracyThresholdAtEachLevel.size(), 6u);
  EXPECT_TRUE(std::is_sorted(cfg.accuracyThresholdAtEachLevel.begin(), cfg.accuracyThresholdAtEachLevel.end()));
  std::set<int> strips;
  for (std::size_t t = 0; t < 4; ++t) {
    SCOPED_TRACE("tier " + std::to_string(t));
    const auto& tier = cfg.tiers[t];
    // The tier number in the data starts at 1 while the index starts at 0.
    EXPECT_EQ(tier.effectTier, static_cast<int>(t) + 1);
    EXPECT_EQ(tier.test.loadoutMode, t < 2 ? "simple" : "complex");
    for (int n : tier.test.numberOfChannelStripsOptions) strips.insert(n);
    for (std::size_t m = 0; m < 6; ++m) {
      const auto& mc = tier.modules[m];
      EXPECT_EQ(mc.ranks.size(), static_cast<std::size_t>(TrainingProgressData::kRanksPerTier[t]));
      EXPECT_NE(std::find(mc.effects.begin(), mc.effects.end(), "volume"), mc.effects.end());
      // Mastery may not come before completion, and neither threshold may exceed the number of
      // ranks, or it could never be reached.
      EXPECT_LE(mc.numRanksForCompletion, mc.numRanksForMastery);
      EXPECT_LE(mc.numRanksForMastery, static_cast<int>(mc.ranks.size()));
      for (const auto& r : mc.ranks) strips.insert(r.numChannelStrips);
      // An effect a module trains is listed again by the same module of the next tier,
      // so completing the module unlocks it.
      if (t + 1 < 4)
        for (const auto& e : mc.effects) {
          // Unlocking reads the next tier's list for the same module, so an effect missing there
          // would be trained and then never unlocked. The last tier has no successor and is left
          // out.
          const auto& next = cfg.tiers[t + 1].modules[m].effects;
          EXPECT_NE(std::find(next.begin(), next.end(), e), next.end()) << e;
        }
    }
  }
  // A std::set is ordered, so its first and last elements are the smallest and largest strip
  // counts found in the tests and ranks together.
  EXPECT_EQ(*strips.begin(), 1);
  EXPECT_EQ(*strips.rbegin(), 5);
  // Every unlockable effect is unlocked by some module of the first tier.
  std::set<std::string> unlocked;
  // The second tier's lists are used because completing a module of the first tier unlocks what
  // the next tier lists for it.
  for (const auto& m : cfg.tiers[1].modules) unlocked.insert(m.effects.begin(), m.effects.end());
  for (const auto& e : ProgressData::kUnlockableEffects) EXPECT_TRUE(unlocked.count(e)) << e;
}

TEST_F(Progression, EveryWonLevelCompletesItsWholeRank) {
  becomeGuest();
  plat::LogCapture cap;
  // The first win finds no level done, hence index 0 and the value False in the log.
  progress->IncrementCompletedLevels(0, kPan);
  EXPECT_TRUE(cap.contains("The level counted is 0"));
  EXPECT_TRUE(cap.contains("The value locally is False"));
  // A single win marks all six levels and the rank itself, so the next win begins the following
  // rank.
  EXPECT_EQ(mod(0, kPan).ranks[0].levels, std::vector<bool>(6, true));
  EXPECT_TRUE(mod(0, kPan).ranks[0].completed);
  progress->IncrementCompletedLevels(0, kPan);
  EXPECT_TRUE(mod(0, kPan).ranks[1].levels[0]);
  EXPECT_TRUE(mod(0, kPan).ranks[1].completed);
  EXPECT_EQ(mod(0, kPan).ranksCompleted(), 2);
  // Saved to the guest file after each level.
  auto file = readGuestFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->trainingProgress.tiers[0].modules[kPan].ranksCompleted(), 2);
}

// Thresholds are looked at before the win fills its rank. With one level per rank, the first win
// completes rank 0 in time to be counted, and the second brings the count to 2. With four, one
// level is too few at that moment; the rank is filled afterwards, so two completed ranks are first
// seen at the third win.
TEST_F(Progression, ARankCompletedByItsOwnThresholdCountsInTheSameLevel) {
  struct Case {
    int levelsForRank;
    int levelsUntilModuleCompleted;
  };
  for (const Case& c : {Case{1, 2}, Case{4, 3}}) {
    SCOPED_TRACE(c.levelsForRank);
    becomeGuest();
    useThresholds(c.levelsForRank, 2, 5, 6);
    int levels = 0;
    // The bound of ten turns a module that never completes into a failed comparison instead of an
    // endless loop.
    while (!mod(0, kReverb).completed && levels < 10) {
      progress->IncrementCompletedLevels(0, kReverb);
      ++levels;
    }
    EXPECT_EQ(levels, c.levelsUntilModuleCompleted);
  }
}

TEST_F(Progression, AModuleWhoseLastRankFilledStillCompletesAndMasters) {
  becomeGuest();
  // All six levels are needed per rank, so no win completes its rank through the threshold; each
  // is filled only afterwards.
  useThresholds(6, 5, 5, 6);
  for (int i = 0; i < 5; ++i) progress->IncrementCompletedLevels(0, kDelay);
  EXPECT_EQ(mod(0, kDelay).ranksCompleted(), 5);
  EXPECT_FALSE(mod(0, kDelay).completed);  // the last rank filled after the thresholds were looked at
  // No open rank is left, yet the call still looks at the thresholds. It now finds five completed
  // ranks and sets both flags, so this call must not return early for a full module.
  progress->IncrementCompletedLevels(0, kDelay);
  EXPECT_TRUE(mod(0, kDelay).completed);
  EXPECT_TRUE(mod(0, kDelay).mastered);
  auto file = readGuestFile();
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->trainingProgress.tiers[0].modules[kDelay].mastered);
}

TEST_F(Progression, TheTierTestOpensWithAnyOfTheFirstTwoRanks) {
  becomeGuest();
  const TierData& tier = ProgressData::trainingProgress.tiers[0];
  EXPECT_EQ(tier.EligibleForTheTestCompleted(), 0);
  progress->IncrementCompletedLevels(0, kEq);
  EXPECT_EQ(tier.EligibleForTheTestCompleted(), 1);
  // With the first win that makes four completed ranks in one module, but the count stops at 2.
  for (int i = 0; i < 3; ++i) progress->IncrementCompletedLevels(0, kEq);
  EXPECT_EQ(tier.EligibleForTheTestCompleted(), 2);  // ranks beyond the second do not count
  // The result also depends on this shared setting and not on progress alone: at 0 the count drops
  // to 0 while the ranks stay completed.
  AppUtility::TIERS_COMPLETION_RATE = 0;
  EXPECT_EQ(tier.EligibleForTheTestCompleted(), 0);
}

TEST_F(Progression, ATierCompletesAtWhicheverComesLastTheTestOrTheModules) {
  becomeGuest();
  // One win completes a module, and two modules satisfy the tier, so each call below is one step
  // of the rule.
  useThresholds(1, 1, 1, 2);
  TierData& tier = ProgressData::trainingProgress.tiers[0];
  // The test is passed first. The tier stays open through one completed module and closes with the
  // second, without the test being reported again.
  progress->IncrementCompletedTests(0);
  EXPECT_TRUE(tier.testCompleted);
  EXPECT_FALSE(tier.completed);
  progress->IncrementCompletedLevels(0, kVolume);
  EXPECT_FALSE(tier.completed);
  progress->IncrementCompletedLevels(0, kPan);
  EXPECT_TRUE(tier.completed);
  EXPECT_EQ(ProgressData::trainingProgress.tiersCompleted(), 1);
  EXPECT_EQ(ProgressData::trainingProgress.testCompleted(), 1);
  // Takes the test of another tier whose modules are untouched: the count of passed tests rises to
  // 2 whether or not the tier itself is complete.
  progress->IncrementCompletedTests(2);
  EXPECT_EQ(ProgressData::trainingProgress.testCompleted(), 2);
}

TEST_F(Progression, ACompletedModuleRaisesTheGuestsTiersOfTheEffectsTheNextTierLists) {
  struct Case {
    int ownedBefore;
    int ownedAfter;
    bool flagged;
  };
  // Finishing a module in the tier at index 1 grants effect tier 2. Owning 0 or 1 is raised to 2
  // and flagged as new, owning 2 changes nothing and isn't flagged, and owning 3 is never lowered.
  for (const Case& c : {Case{0, 2, true}, Case{1, 2, true}, Case{2, 2, false}, Case{3, 3, false}}) {
    SCOPED_TRACE(c.ownedBefore);
    becomeGuest();
    ProgressData::ensureInstance();
    // The flags are static and survive the previous row, so a stale true would spoil the rows that
    // expect false.
    for (auto& [e, flags] : ProgressData::newlyUnlockedEffects) flags = {false, false, false, false};
    lam()->localAccountData.panTierUnlocked = c.ownedBefore;
    // The next tier's list is replaced so that pan is the only effect to raise. Volume is listed
    // too, but the guest record has no tier for it.
    ProgressData::trainingConfig.tiers[2].modules[kPan].effects = {"pan", "volume"};
    mod(1, kPan).completed = true;
    progress->UnlockEffects(1, kPan);
    EXPECT_EQ(lam()->localAccountData.panTierUnlocked, c.ownedAfter);
    // Flags are indexed from 0, so tier 2 is found at position 1.
    EXPECT_EQ(ProgressData::newlyUnlockedEffects["pan"][1], c.flagged);
    EXPECT_EQ(readGuestFile()->panTierUnlocked, c.ownedAfter);
    // Reverb isn't in the list, so its saved tier must stay at 0.
    EXPECT_EQ(readGuestFile()->reverbTierUnlocked, 0);
  }
}

TEST_F(Progression, AModuleNotCompletedOrOfTheLastTierUnlocksNothing) {
  becomeGuest();
  // The first call meets a module that isn't completed. The second, on the last tier, meets one
  // that is but has no next tier whose list could be used.
  progress->UnlockEffects(0, kFull);
  mod(3, kFull).completed = true;
  progress->UnlockEffects(3, kFull);
  EXPECT_EQ(lam()->localAccountData.panTierUnlocked, 0);
  EXPECT_EQ(lam()->localAccountData.eqTierUnlocked, 0);
  for (const auto& [e, flags] : ProgressData::newlyUnlockedEffects) EXPECT_EQ(flags, (std::array<bool, 4>{}));
}

TEST_F(Progression, TheNewlyUnlockedFlagsAreShownOnceAndClearedByANewComponent) {
  plat::LogCapture cap;
  // The call takes tiers from 1 and the array starts at 0, so tier 3 is at index 2.
  progress->SetEffectAsNewlyUnlocked("reverb", 3);
  EXPECT_TRUE(cap.contains("Setting reverb at tier 3 to newly unlocked"));
  EXPECT_TRUE(ProgressData::newlyUnlockedEffects["reverb"][2]);
  progress->UnsetEffectAsNewlyUnlocked("reverb", 3);
  EXPECT_FALSE(ProgressData::newlyUnlockedEffects["reverb"][2]);
  progress->SetEffectAsNewlyUnlocked("delay", 1);
  // An out-of-range tier must not write past the array of four.
  progress->SetEffectAsNewlyUnlocked("delay", 9);  // outside the four tiers: only logged
  // A new component clears the flags of all effects, so news the player hasn't been shown is
  // dropped when another ProgressData is created. It also displaces the first one as the instance.
  plat::GameObject::create("Second")->addComponent<ProgressData>();
  EXPECT_FALSE(ProgressData::newlyUnlockedEffects["delay"][0]);
  EXPECT_NE(ProgressData::instance.get(), progress);
}

TEST_F(Progression, AMalformedCurriculumIsLoggedAndChangesNothing) {
  // The built-in text is taken as the base and damaged in one place per row, so each refusal has a
  // single cause. It must be loaded before the roots are redirected below.
  const std::string good = *plat::Resources::loadText("training_config");
  // Cuts from the first match of one text through the end of the next match of the other. For
  // "<int>60</int>" and "</int>", the end is found 7 characters in, and 7 + 6 = 13 characters go,
  // which is just that one element.
  auto without = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    auto a = s.find(from);
    auto b = s.find(to, a);
    return s.erase(a, b + to.size() - a);
  };
  // Replaces the first match only. The text must be present, because replace() throws when find()
  // returns npos.
  auto replaced = [&](const std::string& what, const std::string& with) {
    std::string s = good;
    return s.replace(s.find(what), what.size(), with);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not XML", "<TrainingConfigData><tiers>"},
      {"another root", "<Curriculum/>"},
      {"a tier missing", without("<TierConfigData>", "</TierConfigData>")},
      {"a module missing", without("<ModuleConfigData>", "</ModuleConfigData>")},
      {"a rank missing", without("<RankConfigData>", "</RankConfigData>")},
      {"seven strips", replaced("<numChannelStrips>1<", "<numChannelStrips>7<")},
      {"an unknown effect", replaced("<string>pan</string>", "<string>flanger</string>")},
      {"an unknown loadout mode", replaced("<loadoutMode>simple<", "<loadoutMode>easy<")},
      {"a number that is not one", replaced("<numRanksForCompletion>3<", "<numRanksForCompletion>three<")},
      {"five pass marks", without("<int>60</int>", "</int>")},
  };
  const fs::path root = dir / "content";
  fs::create_directories(root);
  // From here on the configuration is looked up in the test's own directory.
  plat::Resources::setRoots({root});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat::writeFileAtomic(root / "training_config.xml", c.text));
    // The loaded curriculum is compared as JSON before and after, which covers every field. A
    // loader that filled the live configuration while still parsing would fail here.
    const auto before = plat::record::toJson(ProgressData::trainingConfig);
    plat::LogCapture cap;
    progress->readConfigFromXML();
    EXPECT_TRUE(cap.contains("[PROGRESS DATA] The training configuration", LogLevel::Error));
    EXPECT_EQ(plat::record::toJson(ProgressData::trainingConfig), before);
  }
  // A missing file is a separate case with its own message, also logged as an error.
  fs::remove(root / "training_config.xml");
  plat::LogCapture cap;
  progress->readConfigFromXML();
  EXPECT_TRUE(cap.contains("is missing", LogLevel::Error));
}

TEST_F(Progression, IndexesOutsideTheRecordOrTheCurriculumChangeNothing) {
  becomeGuest();
  const auto before = plat::record::toJson(ProgressData::trainingProgress);
  plat::LogCapture cap;
  progress->IncrementCompletedLevels(4, 0);
  progress->IncrementCompletedLevels(0, 6);
  progress->IncrementCompletedLevels(-1, 0);
  progress->IncrementCompletedTests(4);
  progress->UnlockEffects(0, 9);
  // An empty curriculum makes even index 0 invalid, so the bounds must be checked against the
  // configuration as well as the record.
  ProgressData::trainingConfig = TrainingConfigData{};  // a curriculum that never loaded
  progress->IncrementCompletedLevels(0, 0);
  progress->IncrementCompletedTests(0);
  // Three bad level calls, one bad test call, one bad unlock and two calls without a curriculum
  // make seven; each refusal logs exactly one such line.
  EXPECT_EQ(cap.count("nothing changed"), 7u);
  EXPECT_EQ(plat::record::toJson(ProgressData::trainingProgress), before);
}

TEST_F(Progression, AGuestRecordOfAnotherShapeIsNotTaken) {
  becomeGuest();
  // This mark exists only in memory, so finding it afterwards proves that the old progress was
  // kept and not replaced by a fresh record of the right shape.
  ProgressData::trainingProgress.tiers[0].completed = true;
  lam()->localAccountData.trainingProgress.tiers.pop_back();
  plat::LogCapture cap;
  progress->readProgressFromLocal();
  EXPECT_TRUE(cap.contains("has another shape", LogLevel::Error));
  EXPECT_EQ(ProgressData::trainingProgress.tiers.size(), 4u);
  EXPECT_TRUE(ProgressData::trainingProgress.tiers[0].completed);
}

TEST_F(Progression, AMembersProgressIsReadFromTheDatabase) {
  signUp("ada@example.com");
  // No stored record: a fresh one is created and taken.
  ProgressData::trainingProgress.tiers[1].completed = true;
  plat::LogCapture cap;
  ASSERT_TRUE(run(progress->readProgressFromDB()));
  EXPECT_TRUE(cap.contains("USER DATA"));
  EXPECT_FALSE(ProgressData::trainingProgress.tiers[1].completed);
  EXPECT_FALSE(stored("trainingProgress").is_null());
  // A stored record is taken as it is.
  TrainingProgressData rec;
  rec.tiers[2].testCompleted = true;
  ASSERT_TRUE(run(gw()->setProgressData(rec)));
  ASSERT_TRUE(run(progress->readProgressFromDB()));
  EXPECT_TRUE(ProgressData::trainingProgress.tiers[2].testCompleted);
  // The account manager gets the same progress, so both holders agree after a read.
  EXPECT_TRUE(lam()->trainingProgressData.tiers[2].testCompleted);
  // With KeepLocalData the guest record's progress is used.
  lam()->KeepLocalData = true;
  // The flag is set only in the guest record and not in the database, so seeing it afterwards
  // shows which source was used.
  lam()->localAccountData.trainingProgress.tiers[3].completed = true;
  ASSERT_TRUE(run(progress->readProgressFromDB()));
  EXPECT_TRUE(ProgressData::trainingProgress.tiers[3].completed);
}

TEST_F(Progression, AGuestCompletingATierOneModuleUnlocksTheNextEffectInTheGuestFile) {
  becomeGuest();
  int levels = 0;
  // Uses the thresholds of the built-in curriculum, so the number of wins isn't fixed here, only
  // limited.
  while (!mod(0, kReverb).completed && levels < 10) {
    winLevel(0, kReverb);
    ++levels;
  }
  ASSERT_TRUE(mod(0, kReverb).completed);
  auto file = readGuestFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->reverbTierUnlocked, 1);
  // Only the trained effect is raised; the other three stay locked in the saved file.
  EXPECT_EQ(file->panTierUnlocked, 0);
  EXPECT_EQ(file->delayTierUnlocked, 0);
  EXPECT_EQ(file->eqTierUnlocked, 0);
  EXPECT_TRUE(file->trainingProgress.tiers[0].modules[kReverb].completed);
  EXPECT_TRUE(ProgressData::newlyUnlockedEffects["reverb"][0]);
}

TEST_F(Progression, AMemberCompletingATierOneModuleChangesOnlyTheRaisedKeys) {
  signUp("ada@example.com");
  // One key is already above the tier to be granted, one is below it, and pan and reverb have no
  // stored value at all, which has to count as nothing owned.
  seed("eqTierPurchased", 2);
  seed("delayTierPurchased", 0);
  plat::LogCapture cap;
  int levels = 0;
  while (!mod(0, kFull).completed && levels < 10) {
    winLevel(0, kFull);
    ++levels;
    // For a member, saving and unlocking go through the database and may finish after the call
    // returns, so they are given time before the next win.
    settle(5);
  }
  ASSERT_TRUE(mod(0, kFull).completed);
  settle();
  const json user = storedUser();
  EXPECT_EQ(user["panTierPurchased"], 1);
  EXPECT_EQ(user["vrbTierPurchased"], 1);
  EXPECT_EQ(user["delayTierPurchased"], 1);
  EXPECT_EQ(user["eqTierPurchased"], 2);  // already above: untouched
  // The exact set of keys is compared, so writing back a whole user record with extra fields would
  // fail. Reverb is stored under the key vrbTierPurchased.
  std::set<std::string> keys;
  for (const auto& [k, v] : user.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"delayTierPurchased", "eqTierPurchased", "panTierPurchased",
                                         "trainingProgress", "vrbTierPurchased"}));
  EXPECT_TRUE(cap.contains("unlocking reverb tier 1"));
  EXPECT_TRUE(cap.contains("setting progress to the DB"));
  TrainingProgressData saved;
  ASSERT_TRUE(plat::record::fromJson(user["trainingProgress"], saved));
  EXPECT_TRUE(saved.tiers[0].modules[kFull].completed);
}

TEST_F(Progression, AMembersUnlockWritesNothingWhenTheOwnedTiersCannotBeRead) {
  signUp("ada@example.com");
  seed("panTierPurchased", 3);
  // Memory says 0 while the database says 3. Working from the figure in memory would write tier 1
  // over the stored 3 and take away what the member owns.
  gw()->panTierPurchased = 0;  // an old figure in memory
  mod(0, kPan).completed = true;
  plat::LogCapture cap;
  // Makes the next database read fail, which is the one the unlock needs to learn the owned tiers.
  // When that is unknown, nothing is written or flagged; only a warning is logged.
  plat::embedded::faults().failNext("database.get", "offline");
  progress->UnlockEffects(0, kPan);
  settle();
  EXPECT_TRUE(cap.contains("no tier was unlocked now", LogLevel::Warning));
  EXPECT_EQ(stored("panTierPurchased"), 3);
  EXPECT_FALSE(ProgressData::newlyUnlockedEffects["pan"][0]);
}

TEST_F(Progression, AWholeTierIsPlayedThroughTheRules) {
  becomeGuest();
  const TierData& tier = ProgressData::trainingProgress.tiers[0];
  for (int m = 0; m < 6; ++m) {
    SCOPED_TRACE(TierData::kModuleNames[m]);
    int levels = 0;
    // Plays to mastery, which comes no earlier than completion, so both flags are expected. The
    // limit of 20 leaves room above the five ranks of a module.
    while (!mod(0, m).mastered && levels < 20) {
      winLevel(0, m);
      ++levels;
    }
    EXPECT_TRUE(mod(0, m).mastered);
    EXPECT_TRUE(mod(0, m).completed);
    // Every rank is done; a later win changes nothing.
    winLevel(0, m);
    EXPECT_EQ(mod(0, m).ranksCompleted(), 5);
  }
  EXPECT_GE(tier.EligibleForTheTestCompleted(), 1);
  EXPECT_EQ(tier.modulesCompleted(), 6);
  // All six modules are done, but the tier waits for its test, which is recorded next.
  EXPECT_FALSE(tier.completed);  // not before the test
  progress->IncrementCompletedTests(0);
  EXPECT_TRUE(tier.completed);
  EXPECT_EQ(ProgressData::trainingProgress.tiersCompleted(), 1);
  auto file = readGuestFile();
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->trainingProgress.tiers[0].completed);
  // All four effects end at tier 1, however many modules of this tier list them, since an unlock
  // sets a tier and doesn't add to it.
  EXPECT_EQ(file->panTierUnlocked, 1);
  EXPECT_EQ(file->reverbTierUnlocked, 1);
  EXPECT_EQ(file->delayTierUnlocked, 1);
  EXPECT_EQ(file->eqTierUnlocked, 1);
  for (const auto& e : ProgressData::kUnlockableEffects) EXPECT_TRUE(ProgressData::newlyUnlockedEffects[e][0]) << e;
  // The next tier's modules are untouched.
  EXPECT_EQ(ProgressData::trainingProgress.tiers[1].modules[0].ranksCompleted(), 0);
}

}  // namespace

// Per-account tutorial and feature flags under users/<uid>, the guest path of four of
// them, the effect-tutorial initialisation signal and the log-in cover.
#include "frame/scene_loader.h"
#include "platform/ui.h"
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Runs the gateway's flag routines against a database whose calls can be made to fail or hang, and
// compares the stored node with the flags in memory. A typical test signs up an account, seeds or
// removes a key, sets the flag to a known value, arms a fault if the row wants one, and then runs
// the routine to its end. The flags are spread over the gateway, the local account record and
// static members, so a row carries its own way to reach its flag. Guests take another path,
// through the local file, and the effect tutorials report through a shared completion signal.
class Flags : public RecordsFixture {
 protected:
  LocalAccountData& record() { return lam()->localAccountData; }
};

TEST_F(Flags, StoredBooleansAreReadIntoTheirFlags) {
  struct Op {
    const char* key;
    plat::Routine (FirebaseManager::*read)();
    std::function<bool&()> target;
    // True where the flag depends on the key having a value at all, so that a stored false still
    // reads as true.
    bool presence;
  };
  // Two keys appear twice because one read has to set two flags, the record's and the gateway's.
  // Each flag gets its own pass over the values.
  const Op ops[] = {
      {"tutorial", &FirebaseManager::GetTutorialCompleted, [this]() -> bool& { return gw()->introTutorialCompleted; }, false},
      {"gameSceneTutorial", &FirebaseManager::GetGameTutorialCompleted, [this]() -> bool& { return record().gameSceneTutorial; }, false},
      {"gameSceneTutorial", &FirebaseManager::GetGameTutorialCompleted, [this]() -> bool& { return gw()->gameTutorialCompleted; }, false},
      {"mixMakerTutorial", &FirebaseManager::GetMixMakerTutorialCompleted, [this]() -> bool& { return record().mixMakerTutorial; }, false},
      {"mixMakerTutorial", &FirebaseManager::GetMixMakerTutorialCompleted, [this]() -> bool& { return gw()->mixMakerTutorialCompleted; }, false},
      {"storeTutorial", &FirebaseManager::GetStoreTutorialComplete, [this]() -> bool& { return record().storeTutorial; }, false},
      {"trainingStore", &FirebaseManager::GetTrainingTutorialComplete, [this]() -> bool& { return record().trainingModeTutorialComplete; }, false},
      {"playedDailyChallenge", &FirebaseManager::GetDailyChallengeCompleted, []() -> bool& { return CurrentGame::playedDailyChallenge; }, false},
      {"DizizOdedTutorial", &FirebaseManager::GetDizizOdedTutCompleted, []() -> bool& { return PlayerData::dizizOdedTutorial; }, true},
      {"MixSwitchTutorial", &FirebaseManager::GetMixSwitchTutCompleted, []() -> bool& { return PlayerData::mixSwitchTutorial; }, true},
  };
  struct Stored {
    const char* name;
    json value;
    // What the flag holds before the read. For the missing, true and false rows it is the opposite
    // of the boolean result, so an untouched flag would fail there.
    bool before;
    bool asBool;      // read as a stored boolean
    bool asPresence;  // read by presence
  };
  // For boolean reads the last two rows end where they began: 5 leaves true standing and the text
  // "true" leaves false standing, which is what ignoring a value of another type gives. For
  // presence reads both count as true.
  const Stored values[] = {
      {"missing", nullptr, true, false, false},  {"true", true, false, true, true},
      {"false", false, true, false, true},       {"a number", 5, true, true, true},
      {"the text true", "true", false, false, true},
  };
  signUp("ada@example.com");
  for (const auto& op : ops) {
    for (const auto& v : values) {
      SCOPED_TRACE(std::string(op.key) + ", " + v.name);
      // A null value stands for a missing key. The key has to be removed explicitly, because an
      // entry that repeats a key would otherwise find the text left by the entry before it.
      if (v.value.is_null())
        testsupport::waitResult(userRef(op.key).removeValueAsync());
      else
        seed(op.key, v.value);
      op.target() = v.before;
      // The parentheses around the member pointer expression are needed, since a call binds
      // tighter than ->*. The call yields a routine, which run then drives to its end.
      ASSERT_TRUE(run((gw()->*op.read)()));
      EXPECT_EQ(op.target(), op.presence ? v.asPresence : v.asBool);
    }
  }
}

TEST_F(Flags, RecordReadsWithoutAUserEndAtOnce) {
  signUp("ada@example.com");
  seed("gameSceneTutorial", true);
  // The stored value stays true while the flag is lowered, so a read that still went out would
  // show up as a raised flag.
  gw()->user.reset();
  record().gameSceneTutorial = false;
  auto h = gw()->startRoutine(gw()->GetGameTutorialCompleted());
  // Checked before a frame has passed: the routine has to return without waiting for anything. The
  // settle afterwards gives a stray answer time to arrive before the flag is checked again.
  EXPECT_FALSE(h.running());
  settle();
  EXPECT_FALSE(record().gameSceneTutorial);
}

TEST_F(Flags, TheLogInCoverFadesWhicheverWayTheTutorialReadEnds) {
  struct Case {
    const char* name;
    json stored;
    bool fail;
    bool signedIn;
  };
  // The rows cover a good value, a refused request, a value of the wrong type and no user at all.
  // The cover has to go in each of them, or the player would be left behind it.
  const Case cases[] = {
      {"read", true, false, true},
      {"failed read", true, true, true},
      {"not a boolean", "yes", false, true},
      {"nobody signed in", nullptr, false, false},
  };
  signUp("ada@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::GameObject* overlay = plat::GameObject::create("Overlay");
    auto& loader = overlay->addComponent<SceneLoader>();
    plat::GameObject* content = plat::GameObject::create("Content", overlay);
    auto& cover = content->addComponent<plat::CanvasGroup>();
    cover.alpha = 1;
    loader.splashScreenCanvasGroup = &cover;
    // Set afresh for each row, since the last one clears the user. In that row nothing is seeded
    // either.
    gw()->user = c.signedIn ? Services::auth().currentUser() : std::nullopt;
    if (!c.stored.is_null() && c.signedIn) seed("tutorial", c.stored);
    // Armed after the seeding, directly before the routine, so that the routine's own read is the
    // one that meets the fault.
    if (c.fail) plat::embedded::faults().failNext("database.get", "offline");
    ASSERT_TRUE(run(gw()->GetTutorialCompleted()));
    // The end of the read is not taken as the end of the fade, so the cover gets a longer settle
    // before its alpha, which started at 1, has to be 0 and its object inactive.
    settle(45);
    EXPECT_FLOAT_EQ(cover.alpha, 0.0f);
    EXPECT_FALSE(content->activeSelf());
    // The gateway is not handed a loader, so an overlay left standing could be picked up in place
    // of the next row's. The short settle lets the removal take effect.
    plat::GameObject::destroy(overlay);
    settle(1);
  }
}

// Pins the order of the guest path: right after the start the record is still unchanged, and one
// frame later the routine has ended with both the record and the file updated.
TEST_F(Flags, AGuestsOverlayFlagsGoToTheGuestFileAFrameLater) {
  struct Case {
    plat::Routine (FirebaseManager::*write)();
    // A pointer to member, so that the same row can check the record in memory and the copy read
    // back from the guest file.
    bool LocalAccountData::*field;
  };
  const Case cases[] = {
      {&FirebaseManager::SetGameTutorialCompleted, &LocalAccountData::gameSceneTutorial},
      {&FirebaseManager::SetMixMakerTutorialCompleted, &LocalAccountData::mixMakerTutorial},
      {&FirebaseManager::SetStoreTutorialCompleted, &LocalAccountData::storeTutorial},
      {&FirebaseManager::SetTrainingTutorialCompleted, &LocalAccountData::trainingModeTutorialComplete},
  };
  lam()->CreateLocalAccountDataXML();
  // The rank is what sends these writers to the guest file. The member test below sets the member
  // rank for the same writers and sees database writes instead.
  PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  for (const auto& c : cases) {
    auto h = gw()->startRoutine((gw()->*c.write)());
    EXPECT_FALSE(record().*c.field);
    frame();
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(record().*c.field);
    EXPECT_TRUE(readGuestFile().value().*c.field);
  }
  // No request reached the database.
  const std::string id = signUp("ada@example.com");
  auto snap = testsupport::waitResult(Services::database().rootReference().child("users").child(id).getValueAsync());
  EXPECT_FALSE(snap.exists());
}

TEST_F(Flags, WhatAFailedMemberWriteLeavesInMemory) {
  struct Case {
    const char* name;
    plat::Routine (FirebaseManager::*write)();
    std::function<bool()> flag;
    // True where the flag is raised even though the write is refused. The training and tutorial
    // flags stay down in that case.
    bool afterFailure;
    // Null where no success line is checked. Otherwise the line must be absent after a refusal and
    // present after a success.
    const char* successLine;
  };
  const Case cases[] = {
      {"game", &FirebaseManager::SetGameTutorialCompleted, [this] { return record().gameSceneTutorial; }, true, "Game Tutorial done!"},
      {"mix maker", &FirebaseManager::SetMixMakerTutorialCompleted, [this] { return record().mixMakerTutorial; }, true, "Mix Maker Tutorial done!"},
      {"store", &FirebaseManager::SetStoreTutorialCompleted, [this] { return record().storeTutorial; }, true, "Store Tutorial done!"},
      {"training", &FirebaseManager::SetTrainingTutorialCompleted, [this] { return record().trainingModeTutorialComplete; }, false, "Store Tutorial done!"},
      {"upgrade purchase", &FirebaseManager::SetUpgradePurchaseTutorialCompleted, [] { return FirebaseManager::upgradePurchaseTutorialCompleted; }, true, nullptr},
      {"diziz oded", &FirebaseManager::SetDizizOdedTutCompleted, [] { return PlayerData::dizizOdedTutorial; }, true, nullptr},
      {"mix switch", &FirebaseManager::SetMixSwitchTutCompleted, [] { return PlayerData::mixSwitchTutorial; }, true, nullptr},
      {"tutorial", &FirebaseManager::SetTutorialCompleted, [this] { return gw()->introTutorialCompleted; }, false, "Tutorial done!"},
  };
  signUp("ada@example.com");
  // The refused pass comes first. The stored keys are compared once, after the pass in which the
  // writes go through.
  for (bool fails : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fails ? ", failing" : ""));
      // Lowers the flags between rows. Without it a flag raised in the refused pass would still be
      // up and make the later success check meaningless.
      AccountState::reset();  // the same account signed in again
      PlayerData::accountTypeRank = GameConstants::MEMBER_ACCOUNT_RANK;
      plat::LogCapture cap;
      // Arms a single refusal, which the write on the next line uses up, so a fresh one is needed
      // for each row.
      if (fails) plat::embedded::faults().failNext("database.set", "refused");
      ASSERT_TRUE(run((gw()->*c.write)()));
      if (fails) {
        EXPECT_EQ(c.flag(), c.afterFailure);
        EXPECT_TRUE(cap.contains("Failed to register task with refused", LogLevel::Warning));
        if (c.successLine) {
          EXPECT_FALSE(cap.contains(c.successLine));
        }
      } else {
        // For the tutorial row a success is judged by its log line and by the stored key at the
        // end, not by the flag in memory.
        if (std::string(c.name) != "tutorial") {
          EXPECT_TRUE(c.flag());
        }
        if (c.successLine) {
          EXPECT_TRUE(cap.contains(c.successLine));
        }
      }
    }
  }
  // Checks the key names as well as the values: the training flag, for example, is stored under
  // trainingStore, the same key its read uses.
  const json user = storedUser();
  for (const char* key : {"gameSceneTutorial", "mixMakerTutorial", "storeTutorial", "trainingStore",
                          "UpgradePurchaseTutorial", "DizizOdedTutorial", "MixSwitchTutorial", "tutorial"})
    EXPECT_EQ(user[key], true) << key;
}

TEST_F(Flags, TheDailyChallengeFlagIsRaisedWhenTheWriteIsIssued) {
  signUp("ada@example.com");
  CurrentGame::playedDailyChallenge = false;
  // With the write left unanswered, a raised flag next to a running routine shows that the flag
  // does not wait for the database.
  plat::embedded::faults().hangNext("database.set");
  auto h = gw()->startRoutine(gw()->SetDailyChallengeCompleted());
  EXPECT_TRUE(CurrentGame::playedDailyChallenge);
  EXPECT_TRUE(h.running());
  plat::LogCapture cap;
  // The hang was armed for one call and the routine's write has taken it, so this seeding and the
  // read after it go through.
  seed("playedDailyChallenge", true);
  ASSERT_TRUE(run(gw()->GetDailyChallengeCompleted()));
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] Player has already played daily challenge today."));
}

// Missing, false and the text "false" lower the flag, while another value such as "later" raises
// it. That differs from the plain boolean reads above, where a value of another type leaves the
// flag as it was.
TEST_F(Flags, TheUpgradePurchaseFlagReadsFalseOnlyWhenMissingOrFalse) {
  struct Case {
    const char* name;
    json stored;
    bool fail;
    // The opposite of the expected result, except in the failed read. There the stored value is
    // true and the flag starts false, so staying false shows that nothing was applied.
    bool before;
    bool after;
    // Matched as parts of the captured text, so a row may give just a fragment of the line.
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"missing", nullptr, false, true, false,
       {"FirebaseManager - UpgradePurchaseTutorial incomplete and quavel threshold not surpassed. Loading notification now."}},
      {"false", false, false, true, false, {"incomplete and quavel threshold not surpassed"}},
      {"text false", "false", false, true, false, {"incomplete and quavel threshold not surpassed"}},
      {"true", true, false, false, true,
       {"DBTask.Result.Value: true", "FirebaseManager - UpgradePurchaseTutorial completed. No notification loaded."}},
      {"any other value", "later", false, false, true, {"DBTask.Result.Value: later"}},
      {"failed read", true, true, false, false, {"FirebaseManager - Failed to register task UpgradePurchaseTutorial with offline"}},
  };
  signUp("ada@example.com");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored.is_null())
      testsupport::waitResult(userRef("UpgradePurchaseTutorial").removeValueAsync());
    else
      seed("UpgradePurchaseTutorial", c.stored);
    FirebaseManager::upgradePurchaseTutorialCompleted = c.before;
    if (c.fail) plat::embedded::faults().failNext("database.get", "offline");
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->GetUpgradePurchaseTutorialCompleted()));
    EXPECT_EQ(FirebaseManager::upgradePurchaseTutorialCompleted, c.after);
    for (const char* line : c.lines) EXPECT_TRUE(cap.contains(line)) << line;
  }
}

TEST_F(Flags, TheEffectTutorialFlagsAreInitialisedOneAfterAnother) {
  signUp("ada@example.com");
  using Starter = void (FirebaseManager::*)();
  const Starter starters[] = {&FirebaseManager::initPanTutComplete, &FirebaseManager::initReverbTutComplete,
                              &FirebaseManager::initDelayTutComplete, &FirebaseManager::initEQTut1Complete,
                              &FirebaseManager::initEQTut2Complete};
  // The starters return nothing, so checkComplete is the sole sign that one has finished. The
  // previous starter leaves it raised, so the wait depends on the next one lowering it when
  // called. A failed assertion in here leaves the lambda, not the test.
  auto visit = [&] {
    for (Starter s : starters) {
      (gw()->*s)();
      ASSERT_TRUE(until([&] { return gw()->checkComplete; }));
    }
  };
  // Two flags start raised, so finding them lowered shows that initialising sets the field as well
  // as the stored key.
  gw()->panTutComplete = gw()->eqTut2Complete = true;
  plat::LogCapture cap;
  visit();
  EXPECT_FALSE(gw()->panTutComplete || gw()->reverbTutComplete || gw()->delayTutComplete || gw()->eqTut1Complete ||
               gw()->eqTut2Complete);
  EXPECT_EQ(stored("Tutorials"), (json{{"panTutorialComplete", false},
                                       {"reverbTutorialComplete", false},
                                       {"delayTutorialComplete", false},
                                       {"eqTutorial1Complete", false},
                                       {"eqTutorial2Complete", false}}));
  for (const char* line : {"[FIREBASE MANAGER] Running InitPanTutComplete Pt. 1", "[FIREBASE MANAGER] Running InitPanTutComplete Pt. 2",
                           "[FIREBASE MANAGER] Initializing reverbTutorialComplete", "[FIREBASE MANAGER] Initializing delayTutorialComplete",
                           "[FIREBASE MANAGER] Initializing eqTutorial1Complete", "[FIREBASE MANAGER] Initializing eqTutorial2Complete"})
    EXPECT_TRUE(cap.contains(line)) << line;
  // The pan starter reports with its own Pt. 1 and Pt. 2 lines, unlike the other four.
  EXPECT_FALSE(cap.contains("Initializing panTutorialComplete"));
  // The next visit reads the stored values and writes nothing (a write would never end).
  seed("Tutorials/delayTutorialComplete", "TRUE");
  // Five hangs, one for each starter. A single write on this visit would keep checkComplete down
  // and fail the wait.
  plat::embedded::faults().hangNext("database.set", 5);
  cap.clear();
  visit();
  // The text "TRUE" seeded above counts as true, so upper case is accepted in this read.
  EXPECT_TRUE(gw()->delayTutComplete);
  EXPECT_FALSE(gw()->panTutComplete);
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] No need to initialize panTutorialComplete"));
}

// Whoever waits on checkComplete would be stuck if a bad outcome left it down. A refused read, an
// unreadable value and a missing user are tried in turn, and the first two must also leave the
// flag as it was.
TEST_F(Flags, TheInitialisationSignalRisesWhateverTheOutcome) {
  signUp("ada@example.com");
  gw()->reverbTutComplete = true;
  plat::embedded::faults().failNext("database.get", "offline");
  gw()->initReverbTutComplete();
  ASSERT_TRUE(until([&] { return gw()->checkComplete; }));
  EXPECT_TRUE(gw()->reverbTutComplete);
  seed("Tutorials/eqTutorial1Complete", "maybe");
  gw()->eqTut1Complete = true;
  gw()->initEQTut1Complete();
  ASSERT_TRUE(until([&] { return gw()->checkComplete; }));
  EXPECT_TRUE(gw()->eqTut1Complete);
  gw()->user.reset();
  gw()->initDelayTutComplete();
  // Without a user there is no request to wait for, so the signal gets a much tighter limit.
  ASSERT_TRUE(until([&] { return gw()->checkComplete; }, 3));
}

TEST_F(Flags, AGuestsEffectTutorialsAreRaisedOrInitialised) {
  signUp("ada@example.com");
  seed("Tutorials/reverbTutorialComplete", true);
  // The first argument raises pan. A false for the others means initialise, not lower: the reverb
  // value already stored as true survives and is read back into its flag.
  gw()->setTutorialsCompleted(true, false, false, false, false);
  EXPECT_TRUE(gw()->panTutComplete);  // raised at once
  settle();
  EXPECT_EQ(stored("Tutorials"), (json{{"panTutorialComplete", true},
                                       {"reverbTutorialComplete", true},
                                       {"delayTutorialComplete", false},
                                       {"eqTutorial1Complete", false},
                                       {"eqTutorial2Complete", false}}));
  EXPECT_TRUE(gw()->reverbTutComplete);
  gw()->updateEQTut2Complete();
  EXPECT_TRUE(gw()->eqTut2Complete);
  // The flag was raised by the call itself, while the stored key follows later and has to be
  // waited for.
  ASSERT_TRUE(until([&] { return stored("Tutorials/eqTutorial2Complete") == true; }));
}

TEST_F(Flags, TrainingPopUpsKnowOneName) {
  signUp("ada@example.com");
  plat::LogCapture cap;
  {
    // The read stays unanswered until the hold ends, however fast the workers are.
    plat::Workers::Hold hold;
    gw()->getPopUpComplete("TrainingModeTutorial");
    EXPECT_FALSE(gw()->popUpCheckComplete);
  }
  ASSERT_TRUE(until([&] { return gw()->popUpCheckComplete; }));
  EXPECT_FALSE(gw()->trainingModeTutorialComplete);
  EXPECT_EQ(stored("TrainingPopups/TrainingModeTutorial"), false);
  ASSERT_TRUE(run(gw()->UpdatePopUpComplete("TrainingModeTutorial")));
  EXPECT_TRUE(gw()->trainingModeTutorialComplete);
  EXPECT_EQ(stored("TrainingPopups/TrainingModeTutorial"), true);
  // An unknown name is reported as invalid, yet a false is still stored under it.
  ASSERT_TRUE(run(gw()->GetPopUpComplete("Other")));
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] Other is not a valid tutorial"));
  EXPECT_EQ(stored("TrainingPopups/Other"), false);
  EXPECT_FALSE(record().trainingModeTutorialComplete);  // the gateway's own flag, not the record's
}

}  // namespace

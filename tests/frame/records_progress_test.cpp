// Progress records (training and pro-mix) and the tip statistics under users/<uid>.
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Checks how progress records and tip statistics are created, loaded, validated and written back.
// A reload reads the stored node, creates a fresh record when there is none, and replaces the one
// in memory when the stored shape fits; failed or misshapen reads leave it alone. The tip tests
// work on sums and game counts kept side by side, from which means are derived on demand. Many
// checks wait for the writes to settle, since the update calls return before the database answers.
class ProgressRecords : public RecordsFixture {};

TEST_F(ProgressRecords, AnAbsentRecordIsCreatedFreshAndHeldOnceStored) {
  signUp("ada@example.com");
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->reloadProgressData()));
  EXPECT_TRUE(cap.contains("False"));
  EXPECT_TRUE(cap.contains("Updated progress"));
  ASSERT_TRUE(gw()->progressData.has_value());
  EXPECT_EQ(gw()->progressData->shapeError(), "");
  // Compared with a default record turned into JSON, so the test follows the type when its
  // defaults change.
  EXPECT_EQ(stored("trainingProgress"), plat::record::toJson(TrainingProgressData{}));

  ASSERT_TRUE(run(gw()->reloadProMixProgressData()));
  ASSERT_TRUE(gw()->proMixProgress.has_value());
  EXPECT_EQ(stored("proMixProgress"),
            (json{{"torvekStagesComplete", 0}, {"pellacioStagesComplete", 0}, {"dovraneStagesComplete", 0}}));
}

TEST_F(ProgressRecords, AFailedFreshWriteStopsWithAWarning) {
  signUp("ada@example.com");
  plat::LogCapture cap;
  // The fresh record goes out as raw JSON, so the fault belongs on that call and not on the plain
  // set used for flags.
  plat::embedded::faults().failNext("database.setRaw", "disk full");
  ASSERT_TRUE(run(gw()->reloadProgressData()));
  settle();
  // One line means one attempt: a refused write must not lead to another round of reading and
  // creating.
  EXPECT_EQ(cap.count("Updated progress"), 1u);
  EXPECT_TRUE(cap.contains("could not be stored", LogLevel::Warning));
  // The fresh record is held in memory once it is stored, not before, so a refusal leaves none.
  EXPECT_FALSE(gw()->progressData.has_value());
  EXPECT_TRUE(stored("trainingProgress").is_null());
}

TEST_F(ProgressRecords, AStoredRecordIsMappedByMemberName) {
  signUp("ada@example.com");
  TrainingProgressData rec;
  // Positions carry meaning: module 2 of a tier is reverb, as the name check below confirms. The
  // nested indexes also show that each level of the record keeps its place in the document.
  rec.tiers[1].modules[2].ranks[3].levels[0] = true;
  rec.tiers[0].testCompleted = true;
  ASSERT_TRUE(run(gw()->setProgressData(rec)));
  json doc = stored("trainingProgress");
  EXPECT_EQ(doc["tiers"][0]["testCompleted"], true);
  EXPECT_EQ(doc["tiers"][1]["modules"][2]["moduleName"], "reverb");
  EXPECT_EQ(doc["tiers"][1]["modules"][2]["ranks"][3]["levels"][0], true);
  // The ranks are not the same number everywhere. The sixth module of the last tier has two, while
  // the module written above has at least four.
  EXPECT_EQ(doc["tiers"][3]["modules"][5]["ranks"].size(), 2u);
  EXPECT_FALSE(doc["tiers"][0].contains("ranksLength"));
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->reloadProgressData()));
  EXPECT_TRUE(cap.contains("True"));
  EXPECT_TRUE(cap.contains("Progress updated"));
  ASSERT_TRUE(gw()->progressData.has_value());
  EXPECT_TRUE(gw()->progressData->tiers[1].modules[2].ranks[3].levels[0]);
  EXPECT_TRUE(gw()->progressData->tiers[0].testCompleted);
}

// A misshapen record could lead to reads past the end of a list, so a reload must refuse it whole
// and keep what it holds.
TEST_F(ProgressRecords, AStoredRecordOfAnotherShapeChangesNothing) {
  auto fresh = [] { return plat::record::toJson(TrainingProgressData{}); };
  struct Case {
    const char* name;
    std::function<json()> doc;
  };
  // Each row breaks one thing in a fresh document. Removing tier 3 leaves three of four, a copied
  // module makes seven of six, and removing level 5 leaves five of six. In the order row the
  // counts are right and just a name is wrong.
  const Case cases[] = {
      {"three tiers", [&] { json d = fresh(); d["tiers"].erase(3); return d; }},
      {"a seventh module", [&] { json d = fresh(); d["tiers"][0]["modules"].push_back(d["tiers"][0]["modules"][0]); return d; }},
      {"a missing rank", [&] { json d = fresh(); d["tiers"][2]["modules"][1]["ranks"].erase(0); return d; }},
      {"five levels", [&] { json d = fresh(); d["tiers"][1]["modules"][0]["ranks"][0]["levels"].erase(5); return d; }},
      {"modules out of order", [&] { json d = fresh(); d["tiers"][0]["modules"][0]["moduleName"] = "pan"; return d; }},
      {"tiers not a list", [] { return json{{"tiers", "all of them"}}; }},
  };
  signUp("ada@example.com");
  ASSERT_TRUE(run(gw()->reloadProgressData()));
  // A mark that the documents below do not carry. If one of them were taken over, tier 0 would
  // read as not completed.
  gw()->progressData->tiers[0].completed = true;  // the record held before
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written as raw text, because the typed setter takes a TrainingProgressData and not a free
    // document.
    testsupport::waitResult(userRef("trainingProgress").setRawJsonValueAsync(c.doc().dump()));
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->reloadProgressData()));
    EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] The stored trainingProgress", LogLevel::Error));
    ASSERT_TRUE(gw()->progressData.has_value());
    EXPECT_TRUE(gw()->progressData->tiers[0].completed);
  }
}

TEST_F(ProgressRecords, StoredStageCountsReadWithinZeroToSix) {
  signUp("ada@example.com");
  // One value below the range, one above and one inside: -2 becomes 0, 9 becomes 6 and 4 stays.
  // The warning names the two that were changed.
  seed("proMixProgress", json{{"torvekStagesComplete", -2}, {"pellacioStagesComplete", 9}, {"dovraneStagesComplete", 4}});
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->reloadProMixProgressData()));
  ASSERT_TRUE(gw()->proMixProgress.has_value());
  EXPECT_EQ(gw()->proMixProgress->torvekStagesComplete, 0);
  EXPECT_EQ(gw()->proMixProgress->pellacioStagesComplete, 6);
  EXPECT_EQ(gw()->proMixProgress->dovraneStagesComplete, 4);
  EXPECT_TRUE(cap.contains("torvekStagesComplete, pellacioStagesComplete", LogLevel::Warning));
  ProMixProgress p;
  p.torvekStagesComplete = 3;
  ASSERT_TRUE(run(gw()->setProMixProgressData(p)));
  EXPECT_EQ(stored("proMixProgress"),
            (json{{"torvekStagesComplete", 3}, {"pellacioStagesComplete", 0}, {"dovraneStagesComplete", 0}}));
}

TEST_F(ProgressRecords, AFailedReadOrNoUserKeepsTheRecord) {
  signUp("ada@example.com");
  plat::LogCapture cap;
  // A failed read must not pass for an absent record. Otherwise a fresh one would be written over
  // progress that may well exist, and the empty node at the end would not be empty.
  plat::embedded::faults().failNext("database.get", "offline");
  ASSERT_TRUE(run(gw()->reloadProgressData()));
  EXPECT_TRUE(cap.contains("Failed to register task with offline", LogLevel::Warning));
  EXPECT_FALSE(gw()->progressData.has_value());
  gw()->user.reset();
  ASSERT_TRUE(run(gw()->reloadProMixProgressData()));
  ASSERT_TRUE(run(gw()->setProgressData(TrainingProgressData{})));
  // Put back before the stored node is checked. Neither the reload nor the save made without a
  // user may have written anything.
  gw()->user = Services::auth().currentUser();
  settle();
  EXPECT_TRUE(storedUser().is_null());
}

// The fields and keys named accuracy or average hold sums of game results. The mean comes from
// dividing by the matching game count.
class Tips : public RecordsFixture {};

TEST_F(Tips, LoadingCreatesMissingStatisticsAsZero) {
  signUp("ada@example.com");
  seed("Averages/panGameNum", 2);
  seed("Averages/delayGameNum", 1);
  // A count stored as text is still read as a number, here 3.
  seed("Averages/eqGameNum", "3");
  seed("Averages/panAverage", 150.5);
  // There is no stored reverb count, so this 7 has to give way to 0, both in memory and in the
  // database.
  gw()->reverbGameNum = 7;
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->InitEffectGameNum()));
  ASSERT_TRUE(run(gw()->InitCurrentGameNum()));
  ASSERT_TRUE(run(gw()->InitPanAccuracy()));
  ASSERT_TRUE(run(gw()->InitReverbAccuracy()));
  EXPECT_EQ(gw()->panGameNum, 2);
  EXPECT_EQ(gw()->reverbGameNum, 0);
  EXPECT_EQ(gw()->delayGameNum, 1);
  EXPECT_EQ(gw()->eqGameNum, 3);
  EXPECT_FLOAT_EQ(gw()->panAccuracy, 150.5f);
  EXPECT_EQ(stored("Averages/reverbGameNum"), 0.0);
  EXPECT_EQ(stored("Averages/reverbAverage"), 0.0);
  EXPECT_EQ(stored("Averages/currentGameNum"), 0.0);
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] Initializing reverbGameNum"));
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] Initializing currentGameNum"));
  EXPECT_FALSE(cap.contains("Initializing panGameNum"));
}

TEST_F(Tips, AFailedLoadSkipsToTheNextCount) {
  signUp("ada@example.com");
  seed("Averages/panGameNum", 2);
  seed("Averages/reverbGameNum", 4);
  gw()->panGameNum = 9;
  plat::LogCapture cap;
  // One failure for a routine that reads several counts in turn. The pan count misses its read and
  // keeps 9, and the loop goes on to load 4 for reverb.
  plat::embedded::faults().failNext("database.get", "offline");
  ASSERT_TRUE(run(gw()->InitEffectGameNum()));
  EXPECT_EQ(gw()->panGameNum, 9);
  EXPECT_EQ(gw()->reverbGameNum, 4);
  EXPECT_EQ(cap.count("Failed to register task with offline"), 1u);
}

TEST_F(Tips, StoredStatisticsHoldSums) {
  signUp("ada@example.com");
  // Three games add up to 60 + 70 + 80 = 210 with a count of 3. The mean of 70 is not what gets
  // stored.
  for (float mean : {60.0f, 70.0f, 80.0f}) {
    gw()->updatePanAccuracy(mean);
    gw()->updateEffectGameNum("Pan");
    gw()->updateCurrentGameNum();
  }
  EXPECT_EQ(gw()->panAccuracy, 210);  // raised at once
  settle();
  EXPECT_EQ(stored("Averages/panAverage"), 210.0);
  EXPECT_EQ(stored("Averages/panGameNum"), 3.0);
  EXPECT_EQ(stored("Averages/currentGameNum"), 3.0);
  plat::LogCapture cap;
  // Effect names are matched with their case, so "pan" is reported and the count stays at 3.
  gw()->updateEffectGameNum("pan");
  EXPECT_TRUE(cap.contains("[FIREBASE MANAGER] There was no valid effect selected in updateEffectGameNum"));
  EXPECT_EQ(gw()->panGameNum, 3);
}

TEST_F(Tips, TheLowestMeanIsFoundWithoutChangingTheSums) {
  struct Case {
    const char* name;
    std::array<float, 4> sums, games;
    // Runs inactiveEffectsToMax first, which sets the sum of an effect without games to 100 and
    // leaves played ones alone.
    bool inactiveToMax;
    float lowest;
    const char* effect;
    std::array<float, 4> sumsAfter;
  };
  // An effect without games counts as 100. In the first row 80 / 2 and 40 / 1 both give 40, and
  // Pan wins by coming first. In the second, reverb's 150 / 2 = 75 beats the rest at 100. In the
  // last, delay's 30 / 1 is below pan's 180 / 2 = 90.
  const Case cases[] = {
      {"tie keeps the earlier", {80, 0, 0, 40}, {2, 0, 0, 1}, false, 40, "Pan", {80, 0, 0, 40}},
      {"only reverb played", {0, 150, 0, 0}, {0, 2, 0, 0}, true, 75, "Reverb", {100, 150, 100, 100}},
      {"nothing played", {0, 0, 0, 0}, {0, 0, 0, 0}, false, 100, "Pan", {0, 0, 0, 0}},
      {"delay lowest", {180, 90, 30, 0}, {2, 1, 1, 0}, true, 30, "Delay", {180, 90, 30, 100}},
  };
  // Pan, reverb, delay, EQ: the same order as the arrays in the rows, and as the one in counts
  // below.
  auto fields = [&] {
    return std::array<float*, 4>{&gw()->panAccuracy, &gw()->reverbAccuracy, &gw()->delayAccuracy, &gw()->eqAccuracy};
  };
  auto counts = [&] {
    return std::array<float*, 4>{&gw()->panGameNum, &gw()->reverbGameNum, &gw()->delayGameNum, &gw()->eqGameNum};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) {
      *fields()[i] = c.sums[i];
      *counts()[i] = c.games[i];
    }
    if (c.inactiveToMax) gw()->inactiveEffectsToMax();
    // Called twice because dividing the sums in place would show up the second time: 80 would
    // become 40 and then 20.
    for (int call = 0; call < 2; ++call) {
      gw()->findLowestAccuracy();
      EXPECT_FLOAT_EQ(gw()->lowestAccuracy, c.lowest);
      EXPECT_EQ(gw()->lowestAccuracyEffect, c.effect);
    }
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(*fields()[i], c.sumsAfter[i]);
  }
  gw()->panAccuracy = 150;
  gw()->panGameNum = 3;
  // 150 over 3 games gives 50. EQ has no games left from the last row and gives 100, while the
  // unknown name "eq" gives 0.
  EXPECT_FLOAT_EQ(gw()->meanAccuracy("Pan"), 50);
  EXPECT_FLOAT_EQ(gw()->meanAccuracy("EQ"), 100);
  EXPECT_FLOAT_EQ(gw()->meanAccuracy("eq"), 0);
}

TEST_F(Tips, ACycleIsZeroedKeyByKey) {
  signUp("ada@example.com");
  gw()->panAccuracy = gw()->eqAccuracy = 50;
  gw()->currentGameNum = 4;
  gw()->reverbGameNum = 2;
  {
    // The writes stay unanswered until the hold ends, however fast the workers are.
    plat::Workers::Hold hold;
    gw()->setAccuraciesToZero();
    gw()->setCurrentGameNumToZero();
    gw()->setEffectGameNumsToZero();
    EXPECT_EQ(gw()->panAccuracy, 50);  // the fields follow the writes
  }
  settle();
  EXPECT_EQ(gw()->panAccuracy, 0);
  EXPECT_EQ(gw()->eqAccuracy, 0);
  EXPECT_EQ(gw()->currentGameNum, 0);
  EXPECT_EQ(gw()->reverbGameNum, 0);
  // Includes keys whose fields were not raised here, such as delayAverage, so the zero is written
  // whatever the field held.
  json avg = stored("Averages");
  for (const char* key : {"panAverage", "reverbAverage", "delayAverage", "eqAverage", "currentGameNum", "panGameNum",
                          "reverbGameNum", "delayGameNum", "eqGameNum"})
    EXPECT_EQ(avg[key], 0.0) << key;
}

TEST_F(Tips, WithoutAUserNothingIsAskedOrChanged) {
  signUp("ada@example.com");
  gw()->user.reset();
  gw()->panAccuracy = 5;
  gw()->initCurrentGameNum();
  gw()->initEffectGameNum();
  // With a user this would raise the sum from 5 to 15, and the next call would bring it to 0.
  // Staying at 5 shows that both calls stop before touching the field.
  gw()->updatePanAccuracy(10);
  gw()->setAccuraciesToZero();
  settle();
  EXPECT_EQ(gw()->panAccuracy, 5);
  gw()->user = Services::auth().currentUser();
  EXPECT_TRUE(storedUser().is_null());
}

}  // namespace

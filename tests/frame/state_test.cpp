/*
 * Checks the game's process-wide static state and its small object helpers. The first test
 * overwrites some of that state, calls the four reset functions and compares the values with a
 * table in which everything has been turned into text, so that one loop can check strings, numbers
 * and flags alike. The state is shared by whatever runs in the process, so the resets have to come
 * before the table is built. The helper tests create objects in the shared engine and therefore
 * reset it at both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/state.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/object.h"

namespace {

// Real strings are put in quotes and an empty optional gives a bare none, so a string holding the
// word none cannot pass for an absent value.
std::string text(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }
std::string text(const std::string& s) { return "\"" + s + "\""; }
// A const char* passed to text would choose this overload, as pointer to bool is a standard
// conversion and ranks above the one to std::string; a literal would come out as true. Pass a
// std::string.
std::string text(bool b) { return b ? "true" : "false"; }
// size() values are cast to int in the table because an unsigned size converts equally well to
// bool and to int, which would make the call ambiguous.
std::string text(int i) { return std::to_string(i); }

// actual is a copy taken while the table is built, so it shows the state at that moment and not
// later changes.
struct Row {
  const char* name;
  std::string actual;
  std::string expected;
};

TEST(SharedState, FreshProcessValuesAndTables) {
  // Whatever earlier games left behind, a fresh process starts from these values.
  PlayerData::numCoins = 77;
  // Each value set here differs from the fresh one expected below, so a field that its reset skips
  // is reported.
  PlayerData::accountTypeRank = 2;
  PlayerData::username = "someone";
  AppUtility::CURRENT_TIER = 3;
  AppUtility::STATUS_CHECK = true;
  AppUtility::CURRENT_STORE = "SKIN_STORE_PACK";
  CurrentGame::gameType = "Endless";
  CurrentGame::loadoutMode = "complex";
  CurrentGame::playedDailyChallenge = false;
  CurrentGame::effectTiers["pan"] = 2;
  // The table only asks whether a clip is set, so 16 silent samples are enough.
  CurrentGame::loopOfTheDay[1] = plat::AudioClip::fromSamples("loop", 1, 48000, std::vector<float>(16, 0.f));
  PreviousSceneTracker::PreviousScene = "GameScene";
  PlayerData::resetForTests();
  AppUtility::resetForTests();
  CurrentGame::resetForTests();
  PreviousSceneTracker::resetForTests();

  // Resettable fields and constants share the table. Some fresh values are not zero or empty, such
  // as true for playedDailyChallenge and 1 for CURRENT_TIER, so a reset that merely zeroed the
  // fields would fail.
  const Row rows[] = {
      {"PlayerData.username", text(PlayerData::username), "none"},
      {"PlayerData.email", text(PlayerData::email), "none"},
      {"PlayerData.numCoins", text(PlayerData::numCoins), "0"},
      {"PlayerData.accountTypeRank", text(PlayerData::accountTypeRank), "0"},
      {"PlayerData.dizizOdedTutorial", text(PlayerData::dizizOdedTutorial), "false"},
      {"PlayerData.mixSwitchTutorial", text(PlayerData::mixSwitchTutorial), "false"},
      {"AppUtility.SKIN_PACK_BUNDLE", AppUtility::SKIN_PACK_BUNDLE ? "set" : "none", "none"},
      {"AppUtility.MODULES_COMPLETION_RATE", text(AppUtility::MODULES_COMPLETION_RATE), "0"},
      {"AppUtility.TIERS_COMPLETION_RATE", text(AppUtility::TIERS_COMPLETION_RATE), "1"},
      {"AppUtility.TEST_UNLOCK_RATIO", text(AppUtility::TEST_UNLOCK_RATIO), "12"},
      {"AppUtility.TEST_UNLOCK_CRITERIA", text(AppUtility::TEST_UNLOCK_CRITERIA), "2"},
      {"AppUtility.SCORE_MULTIPLYER", text(AppUtility::SCORE_MULTIPLYER), "1"},
      {"AppUtility.CURRENT_TIER", text(AppUtility::CURRENT_TIER), "1"},
      {"AppUtility.SKIN_STORE_PACK", text(AppUtility::SKIN_STORE_PACK), "\"SKIN_STORE_PACK\""},
      {"AppUtility.SONG_STORE_PACK", text(AppUtility::SONG_STORE_PACK), "\"SONG_STORE_PACK\""},
      {"AppUtility.CURRENT_STORE", text(AppUtility::CURRENT_STORE), "none"},
      {"AppUtility.NEW_USER", text(AppUtility::NEW_USER), "false"},
      {"AppUtility.STATUS_CHECK", text(AppUtility::STATUS_CHECK), "false"},
      {"CurrentGame.gameType", text(CurrentGame::gameType), "\"Horizontal\""},
      {"CurrentGame.numberOfFaders", text(CurrentGame::numberOfFaders), "0"},
      {"CurrentGame.targetAccuracy", text(CurrentGame::targetAccuracy), "0"},
      {"CurrentGame.reward", text(CurrentGame::reward), "0"},
      {"CurrentGame.effectTiers", text(static_cast<int>(CurrentGame::effectTiers.size())), "0"},
      {"CurrentGame.loadoutMode", text(CurrentGame::loadoutMode), "\"simple\""},
      {"CurrentGame.currTierTest", text(CurrentGame::currTierTest), "0"},
      {"CurrentGame.lastPlayedGameAccuracy", text(CurrentGame::lastPlayedGameAccuracy), "0"},
      {"CurrentGame.mainGame", text(CurrentGame::mainGame), "false"},
      {"CurrentGame.playedDailyChallenge", text(CurrentGame::playedDailyChallenge), "true"},
      {"CurrentGame.loopOfTheDay[0]", CurrentGame::loopOfTheDay[0] ? "clip" : "empty", "empty"},
      {"CurrentGame.loopOfTheDay[1]", CurrentGame::loopOfTheDay[1] ? "clip" : "empty", "empty"},
      {"CurrentGame.loopOfTheDay[2]", CurrentGame::loopOfTheDay[2] ? "clip" : "empty", "empty"},
      {"CurrentGame.NumLevels", text(CurrentGame::NumLevels), "9"},
      {"PreviousSceneTracker.PreviousScene", text(PreviousSceneTracker::PreviousScene), "\"NO SCENE\""},
      {"PreviousSceneTracker.sceneToReturnToFromLogin", text(PreviousSceneTracker::sceneToReturnToFromLogin),
       "\"StartScreen\""},
      {"PreviousSceneTracker.sceneToReturnToFromSignUp", text(PreviousSceneTracker::sceneToReturnToFromSignUp),
       "\"StartScreen\""},
      {"GameConstants.NO_ACCOUNT_RANK", text(GameConstants::NO_ACCOUNT_RANK), "0"},
      {"GameConstants.GUEST_ACCOUNT_RANK", text(GameConstants::GUEST_ACCOUNT_RANK), "1"},
      {"GameConstants.MEMBER_ACCOUNT_RANK", text(GameConstants::MEMBER_ACCOUNT_RANK), "2"},
      {"GameConstants.MAX_CHANNEL_STRIPS", text(GameConstants::MAX_CHANNEL_STRIPS), "5"},
      {"GameConstants.REWARDS_FOR_EACH_TIER[0]", text(GameConstants::REWARDS_FOR_EACH_TIER[0]), "0"},
      {"GameConstants.REWARDS_FOR_EACH_TIER[4]", text(GameConstants::REWARDS_FOR_EACH_TIER[4]), "40"},
      {"GameConstants.REVERB_PRESET_NAMES[0]", text(GameConstants::REVERB_PRESET_NAMES[0]), "\"Off\""},
      {"GameConstants.REVERB_PRESET_NAMES[4]", text(GameConstants::REVERB_PRESET_NAMES[4]), "\"Sewer Pipe\""},
      {"GameConstants.DELAY_PRESET_NAMES[0]", text(GameConstants::DELAY_PRESET_NAMES[0]), "\"Off\""},
      {"GameConstants.DELAY_PRESET_NAMES[4]", text(GameConstants::DELAY_PRESET_NAMES[4]), "\"Sixteenth\""},
      {"GameConstants.DELAY_PRESET_NUMBER_NAMES[0]", text(GameConstants::DELAY_PRESET_NUMBER_NAMES[0]), "\"Off\""},
      {"GameConstants.DELAY_PRESET_NUMBER_NAMES[4]", text(GameConstants::DELAY_PRESET_NUMBER_NAMES[4]),
       "\"1/16\""},
      {"GameConstants.DELAY_PRESETS[4]", text(GameConstants::DELAY_PRESETS[4]), "16"},
      {"GameConstants.PATH_TO_LOCAL_ACCOUNT_DATA_IN_PERSISTENT_DATA_PATH",
       text(GameConstants::PATH_TO_LOCAL_ACCOUNT_DATA_IN_PERSISTENT_DATA_PATH), "\"local_account_data.xml\""},
      {"GameConstants.PATH_TO_TRAINING_CONFIG", text(GameConstants::PATH_TO_TRAINING_CONFIG), "\"training_config\""},
      {"GameConstants.genreDropdownOptions", text(static_cast<int>(GameConstants::genreDropdownOptions.size())),
       "18"},
      {"GameConstants.ageDropdownOptions", text(static_cast<int>(GameConstants::ageDropdownOptions.size())), "10"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names every row that differs.
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;

  // The reverb setting index selects the audio engine's preset of the same label.
  const plat::ReverbPreset presets[] = {plat::ReverbPreset::Off, plat::ReverbPreset::Bathroom,
                                        plat::ReverbPreset::Cave, plat::ReverbPreset::Hangar,
                                        plat::ReverbPreset::SewerPipe};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GameConstants::REVERB_PRESETS[i], presets[i]) << i;
}

// Despite its name the helper answers true when the object is null or destroyed, and false for one
// that exists.
TEST(SharedState, IsObjectNotNullIsTrueForMissingObjects) {
  plat::Engine::reset();
  auto* present = plat::GameObject::create("Present");
  auto* doomed = plat::GameObject::create("Doomed");
  plat::Engine::instance().step(0.1);
  EXPECT_FALSE(HelperClass::IsObjectNotNull(present));
  EXPECT_TRUE(HelperClass::IsObjectNotNull(nullptr));
  // Taken while the object is alive, because the raw pointer is not to be used once the frame that
  // destroys it has ended.
  plat::Ref<plat::GameObject> doomedRef(doomed);
  plat::GameObject::destroy(doomed);
  EXPECT_TRUE(HelperClass::IsObjectNotNull(doomed));  // destroyed earlier in this frame
  plat::Engine::instance().step(0.1);
  EXPECT_TRUE(HelperClass::IsObjectNotNull(doomedRef.get()));
  plat::Engine::reset();
}

}  // namespace

#include "platform/ui.h"

namespace {
TEST(SharedState, SpriteSwaperSetsTheImageSprite) {
  plat::Engine::reset();
  auto* obj = plat::GameObject::create("Icon");
  auto& image = obj->addComponent<plat::Image>();
  auto sprite = std::make_shared<plat::Sprite>();
  sprite->name = "knob_gold";
  HelperClass::SPRITE_SWAPER(obj, sprite);
  // The comparison is of shared pointers, so the image must hold this very sprite and not a copy
  // with the same name.
  EXPECT_EQ(image.sprite, sprite);
  HelperClass::SPRITE_SWAPER(nullptr, sprite);  // nothing to set: no crash
  plat::Engine::reset();
}
}  // namespace

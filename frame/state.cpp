/*
 * Resets the shared game state to its fresh-process values, scores a finished game and puts
 * sprites on images. The state is static and outlives every scene, so each reset has to repeat the
 * initial values given in the header by hand.
 */
#include "frame/state.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/ui.h"

// Defined here because the header only forward-declares the enum and cannot name its values. The
// order must match REVERB_PRESET_NAMES: index 2 is Cave in both.
const std::array<plat::ReverbPreset, 5> GameConstants::REVERB_PRESETS = {
    plat::ReverbPreset::Off, plat::ReverbPreset::Bathroom, plat::ReverbPreset::Cave, plat::ReverbPreset::Hangar,
    plat::ReverbPreset::SewerPipe};

void PlayerData::resetForTests() {
  username.reset();
  email.reset();
  numCoins = 0;
  accountTypeRank = 0;
  dizizOdedTutorial = false;
  mixSwitchTutorial = false;
}

// A static added to the struct needs a line here, or its value carries over from one test to the
// next.
void AppUtility::resetForTests() {
  SKIN_PACK_BUNDLE.reset();
  CHANNEL_STRIP.reset();
  MIXING_CONSOLE_PREFAB.reset();
  PAN_EQ.reset();
  REVERB_DELAY.reset();
  MODULES_COMPLETION_RATE = 0;
  TIERS_COMPLETION_RATE = 1;
  TEST_UNLOCK_RATIO = 12;
  TEST_UNLOCK_CRITERIA = 2;
  SCORE_MULTIPLYER = 1;
  CURRENT_TIER = 1;
  SKIN_STORE_PACK = "SKIN_STORE_PACK";
  SONG_STORE_PACK = "SONG_STORE_PACK";
  CURRENT_STORE.reset();
  NEW_USER = false;
  STATUS_CHECK = false;
}

void CurrentGame::resetForTests() {
  gameType = "Horizontal";
  numberOfFaders = 0;
  numberOfFadersOptions.clear();
  targetAccuracy = 0;
  reward = 0;
  effectTiers.clear();
  loadouts.clear();
  loadoutMode = "simple";
  currTrainingLevel.clear();
  currTierTest = 0;
  levelResults.clear();
  lastPlayedGameAccuracy = 0;
  ranOutOfLives = false;
  mainGame = false;
  playedDailyChallenge = true;
  loopOfTheDay = {};
}

void CurrentGame::recordGameResults(std::vector<float> roundAccuracies) {
  // A round that could not be scored counts as missed; NaN would also break the sort.
  for (float& a : roundAccuracies)
    if (!std::isfinite(a)) a = 0;
  // Best first, so the loop below can take the top three from the front: 70, NaN, 90, 80 becomes
  // 90, 80, 70, 0 and scores 80.
  std::sort(roundAccuracies.begin(), roundAccuracies.end(), std::greater<float>());
  levelResults = std::move(roundAccuracies);
  float best = 0;
  for (std::size_t i = 0; i < 3 && i < levelResults.size(); ++i) best += levelResults[i];
  // The divisor stays 3 even with fewer rounds: 90 and 60 alone give 150 / 3 = 50.
  lastPlayedGameAccuracy = static_cast<int>(std::floor(best / 3.0f));
}

void PreviousSceneTracker::resetForTests() {
  PreviousScene = "NO SCENE";
  sceneToReturnToFromLogin = "StartScreen";
  sceneToReturnToFromSignUp = "StartScreen";
}

void HelperClass::SPRITE_SWAPER(plat::GameObject* image, std::shared_ptr<plat::Sprite> sprite) {
  // The missing check comes first, so getComponent() is not called on a null or destroyed object.
  plat::Image* target = plat::isMissing(image) ? nullptr : image->getComponent<plat::Image>();
  if (!target) {
    plat::logWarning("[HELPER] SPRITE_SWAPER: no image to set the sprite on");
    return;
  }
  target->sprite = std::move(sprite);
}

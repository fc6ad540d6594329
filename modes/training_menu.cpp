/*
 * Runs the training menu: it turns the player's progress record and the curriculum configuration
 * into locked, open, mastered or completed buttons, and starts the game behind a pressed one. The
 * manager locks everything first, reads the progress locally for guests or through a routine for
 * members, then marks passed tests, updates the modules and updates the tests, in that order. An
 * open button carries its own settings; a press checks them, claims the single launch slot, copies
 * them into the static CurrentGame and loads the game scene after the outro. The store overlay and
 * a short timed transition run beside this and share no state with the buttons.
 */
#include "modes/training_menu.h"

#include <algorithm>
#include <cstdio>

#include "console/upgrades.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/progress_data.h"
#include "frame/state.h"
#include "frame/tween_kit.h"
#include "modes/launch_game.h"
#include "platform/log.h"
#include "platform/scene.h"

using plat::GameObject;

namespace {

// These five keys are the effect names in the tier maps and in the configuration lists, and they
// must match exactly, lower case included.
const char* kEffects[] = {"volume", "pan", "reverb", "delay", "eq"};

bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }

bool lists(const std::vector<std::string>& l, const std::string& e) { return std::find(l.begin(), l.end(), e) != l.end(); }

// Every effect at tier, except those the list leaves out (0).
std::map<std::string, int> tiersFor(const std::vector<std::string>& effects, int tier) {
  // All five keys are written, so a left-out effect is an explicit 0. With effects {"pan", "eq"}
  // and tier 2 the result is pan 2 and eq 2, with volume, reverb and delay 0.
  std::map<std::string, int> m;
  for (const char* e : kEffects) m[e] = lists(effects, e) ? tier : 0;
  return m;
}

bool anyEffect(const std::map<std::string, int>& tiers) {
  return std::any_of(tiers.begin(), tiers.end(), [](const auto& kv) { return kv.second > 0; });
}

// Reads a missing effect as 0 without adding it to the map, which operator[] would do and a const
// map does not allow.
int tierOf(const std::map<std::string, int>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

void setInteractable(const plat::Ref<plat::Button>& b, bool on) {
  if (plat::Button* p = b.get()) p->interactable = on;
}

void swapSprite(const plat::Ref<plat::Image>& img, const std::shared_ptr<plat::Sprite>& s) {
  // When the image or the new sprite is missing, the present picture stays.
  if (plat::Image* i = img.get(); i && s) i->sprite = s;
}

std::string pressedLine(int threshold, int strips, const std::map<std::string, int>& tiers) {
  return "Pressed Module with:\n\taccuracyThreshold: " + std::to_string(threshold) +
         "\n\tnumberOfChannelStrips: " + std::to_string(strips) + "\n\tvolumeTier: " +
         std::to_string(tierOf(tiers, "volume")) + "\n\tpanTier: " + std::to_string(tierOf(tiers, "pan")) +
         "\n\treverbTier: " + std::to_string(tierOf(tiers, "reverb")) + "\n\tdelayTier: " +
         std::to_string(tierOf(tiers, "delay")) + "\n\teqTier: " + std::to_string(tierOf(tiers, "eq"));
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A local static, so the owner of the launch is shared by all buttons and outlives each of them.
// It holds a reference that does not keep the button alive.
plat::Ref<plat::Component>& pendingLaunch() {
  static plat::Ref<plat::Component> owner;
  return owner;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// One launch at a time

bool TrainingLaunch::pending() {
  // The slot is not cleared by hand anywhere here: it is free again once the owning button is gone
  // or marked destroyed, as when its scene is replaced.
  plat::Component* c = pendingLaunch().get();
  return c && !c->destroyed();
}

bool TrainingLaunch::begin(plat::Component& owner) {
  // Launches started by LaunchGame block a training launch too. On refusal nothing has changed,
  // and the caller must stop before it writes to CurrentGame.
  if (pending() || LaunchGame::isLaunchPending()) {
    plat::logInfo("[TRAINING MENU] A game is already being launched; the press is ignored");
    return false;
  }
  pendingLaunch() = &owner;
  return true;
}

// ---------------------------------------------------------------------------------------
// TrainingModuleButton

void TrainingModuleButton::Lock() {
  // Takes away the press and hides the outline and rank, but leaves mastered and the stored
  // settings alone. The update passes rely on this: they lock everything and then open what the
  // record allows.
  swapSprite(icon, lockSprite);
  if (plat::Image* o = levelsOutlineMask.get()) o->gameObject().setActive(false);
  if (GameObject* r = rankIndicator.get()) r->setActive(false);
  setInteractable(button, false);
  unlocked = false;
}

void TrainingModuleButton::Unlock() {
  swapSprite(icon, unlockSprite);
  if (plat::Image* o = levelsOutlineMask.get()) o->gameObject().setActive(true);
  if (GameObject* r = rankIndicator.get()) r->setActive(true);
  setInteractable(button, true);
  unlocked = true;
}

// Leaves unlocked as it was. The mastered flag alone is enough to make StartLevel ignore a press
// and updateModules skip the settings.
void TrainingModuleButton::SetMastered() {
  mastered = true;
  swapSprite(outerHexImage, outerHexMasteredSprite);
  swapSprite(innerHexImage, innerHexMasteredSprite);
  if (GameObject* r = rankIndicator.get()) r->setActive(false);
  if (plat::Image* o = levelsOutlineMask.get()) o->fillAmount = 0;
  setInteractable(button, false);
}

void TrainingModuleButton::SetRanksCompleted(int ranksCompleted) {
  // Shows the rank being played, not the number finished: 0 completed ranks reads "1".
  if (plat::Text* t = rankIndicatorText.get()) t->text = std::to_string(ranksCompleted + 1);
}

void TrainingModuleButton::SetLevelsCompleted(int levelsCompleted) {
  // The count is an index into the fill table. A value outside it leaves the outline as it was.
  if (levelsCompleted < 0 || levelsCompleted >= static_cast<int>(kOutlineFill.size())) {
    plat::logInfo("tried to set levels completed outline to an index that was out of bounds");
    return;
  }
  if (plat::Image* o = levelsOutlineMask.get()) o->fillAmount = kOutlineFill[static_cast<std::size_t>(levelsCompleted)];
}

// The "tier" and "module" entries are what settingsUsable looks for, so a module cannot be
// launched before this call has been made.
void TrainingModuleButton::SetCurrLevel(int tierInd, int moduleInd, int rankInd, int levelInd) {
  currTrainingLevel = {{"tier", tierInd}, {"module", moduleInd}, {"rank", rankInd}, {"level", levelInd}};
}

// Stores the values unchecked; settingsUsable judges them when the button is pressed.
void TrainingModuleButton::SetCurrLevelParameters(int threshold, const std::map<std::string, int>& tiers, int strips) {
  accuracyThreshold = threshold;
  effectTiers = tiers;
  numberOfChannelStrips = strips;
}

// Needs a known place in the curriculum, a strip count from 1 to the maximum, a pass mark from 0
// to 100 and at least one effect above tier 0. A map with all five effects at 0 fails, since there
// would be nothing to score.
bool TrainingModuleButton::settingsUsable() const {
  return currTrainingLevel.count("tier") && currTrainingLevel.count("module") && numberOfChannelStrips >= 1 &&
         numberOfChannelStrips <= GameConstants::MAX_CHANNEL_STRIPS && accuracyThreshold >= 0 &&
         accuracyThreshold <= 100 && anyEffect(effectTiers);
}

// Checks come before the claim on purpose. Nothing gives the launch slot back while this button
// lives, so claiming it with bad settings would block every later launch from the menu.
void TrainingModuleButton::StartLevel() {
  if (!unlocked || mastered) return;
  if (!settingsUsable()) {
    plat::logError("[TRAINING MENU] The module has no playable settings; nothing is launched");
    return;
  }
  if (!TrainingLaunch::begin(*this)) return;
  // The game scene has no link to this button. CurrentGame is how the settings cross the scene
  // change, so they are written before the routine that loads the scene.
  CurrentGame::targetAccuracy = accuracyThreshold;
  CurrentGame::numberOfFaders = numberOfChannelStrips;
  CurrentGame::effectTiers = effectTiers;
  CurrentGame::reward = 100;
  CurrentGame::gameType = "training module";
  CurrentGame::currTrainingLevel = currTrainingLevel;
  // What the results screen reads belongs to the game about to start.
  CurrentGame::levelResults.clear();
  CurrentGame::lastPlayedGameAccuracy = 0;
  CurrentGame::ranOutOfLives = false;
  plat::logInfo(pressedLine(accuracyThreshold, numberOfChannelStrips, effectTiers));
  plat::logInfo(std::to_string(CurrentGame::targetAccuracy));
  plat::logInfo(pressedLine(CurrentGame::targetAccuracy, CurrentGame::numberOfFaders, CurrentGame::effectTiers));
  startRoutine(loadLevel());
}

// Plays the outro first and changes scene after the delay. The button must stay alive meanwhile,
// as it owns both this routine and the launch slot.
plat::Routine TrainingModuleButton::loadLevel() {
  GameOutroTransition::reload();
  co_await plat::waitSeconds(TrainingScenes::kGameSceneDelay);
  plat::SceneManager::loadScene(TrainingScenes::ModuleGame);
}

// ---------------------------------------------------------------------------------------
// TrainingTestButton

void TrainingTestButton::Lock() {
  swapSprite(icon, recordLockedSprite);
  setInteractable(button, false);
  unlocked = false;
}

void TrainingTestButton::Unlock() {
  swapSprite(icon, recordUnlockedSprite);
  setInteractable(button, true);
  unlocked = true;
}

// Like a mastered module, a completed test keeps its unlocked flag; StartTest and updateTests
// check completed separately.
void TrainingTestButton::SetCompleted() {
  completed = true;
  swapSprite(icon, recordCompleteSprite);
  setInteractable(button, false);
}

void TrainingTestButton::SetCurrTierTest(int tierInd) { currTierTest = tierInd; }

// Sets the mode together with its loadouts. The effectTiers of a complex test may still hold old
// values, which are not read while the mode is "simple".
void TrainingTestButton::SetCurrTestParametersSimpleTest(int threshold, const std::vector<std::map<std::string, int>>& maps,
                                                         const std::vector<int>& options) {
  accuracyThreshold = threshold;
  loadouts = maps;
  numberOfChannelStripsOptions = options;
  loadoutMode = "simple";
}

void TrainingTestButton::SetCurrTestParametersComplexTest(int threshold, const std::map<std::string, int>& tiers,
                                                          const std::vector<int>& options) {
  accuracyThreshold = threshold;
  effectTiers = tiers;
  numberOfChannelStripsOptions = options;
  loadoutMode = "complex";
}

bool TrainingTestButton::settingsUsable() const {
  // An empty list of strip counts is refused here, so the test has at least one count to draw
  // from.
  if (numberOfChannelStripsOptions.empty() || accuracyThreshold < 0 || accuracyThreshold > 100) return false;
  for (int n : numberOfChannelStripsOptions)
    if (n < 1 || n > GameConstants::MAX_CHANNEL_STRIPS) return false;
  // The empty check is needed because all_of is true for an empty list. One loadout without an
  // effect makes the whole test unusable.
  if (loadoutMode == "simple") return !loadouts.empty() && std::all_of(loadouts.begin(), loadouts.end(), anyEffect);
  if (loadoutMode == "complex") return anyEffect(effectTiers);
  // An unknown or unset mode is not playable.
  return false;
}

void TrainingTestButton::StartTest() {
  // The same order as StartLevel: the button's state, then its settings, then the launch slot, and
  // only then CurrentGame.
  if (!unlocked || completed) return;
  if (!settingsUsable()) {
    plat::logError("[TRAINING MENU] The tier test has no playable settings; nothing is launched");
    return;
  }
  if (!TrainingLaunch::begin(*this)) return;
  CurrentGame::targetAccuracy = accuracyThreshold;
  CurrentGame::numberOfFadersOptions = numberOfChannelStripsOptions;
  CurrentGame::gameType = "training test";
  CurrentGame::currTierTest = currTierTest;
  CurrentGame::reward = GameConstants::REWARD_FOR_TRAINING_TEST;
  CurrentGame::loadoutMode = loadoutMode;
  // Only the data of the chosen mode is copied; the other field of CurrentGame keeps what an
  // earlier launch left in it.
  if (loadoutMode == "simple")
    CurrentGame::loadouts = loadouts;
  else if (loadoutMode == "complex")
    CurrentGame::effectTiers = effectTiers;
  CurrentGame::levelResults.clear();
  CurrentGame::lastPlayedGameAccuracy = 0;
  CurrentGame::ranOutOfLives = false;
  startRoutine(loadTest());
}

plat::Routine TrainingTestButton::loadTest() {
  GameOutroTransition::reload();
  co_await plat::waitSeconds(TrainingScenes::kGameSceneDelay);
  plat::SceneManager::loadScene(TrainingScenes::TestGame);
}

// ---------------------------------------------------------------------------------------
// TrainingMenuManager

TrainingMenuManager::TrainingMenuManager() {
  trainingModuleButtons.reserve(kTiers * kModules);
  testButtons.reserve(kTiers);
}

// Buttons lie in one list, tier after tier, so tier 1 module 2 is at kModules + 2. Checking m on
// its own matters: m equal to kModules would otherwise name the first module of the next tier.
// Returns null for a gap or a missing component, and callers test for it.
TrainingModuleButton* TrainingMenuManager::moduleButton(int t, int m) const {
  const std::size_t i = static_cast<std::size_t>(t * kModules + m);
  if (t < 0 || m < 0 || m >= kModules || i >= trainingModuleButtons.size()) return nullptr;
  GameObject* go = trainingModuleButtons[i].get();
  return go ? go->getComponent<TrainingModuleButton>() : nullptr;
}

TrainingTestButton* TrainingMenuManager::testButton(int t) const {
  if (t < 0 || static_cast<std::size_t>(t) >= testButtons.size()) return nullptr;
  GameObject* go = testButtons[static_cast<std::size_t>(t)].get();
  return go ? go->getComponent<TrainingTestButton>() : nullptr;
}

void TrainingMenuManager::setStatus(const std::string& text) {
  if (plat::Text* t = statusText.get()) t->text = text;
}

// Also leaves the menu in its locked state when a member's progress cannot be read, because
// nothing reopens a button then.
void TrainingMenuManager::lockEverything() {
  for (int t = 0; t < kTiers; ++t) {
    for (int m = 0; m < kModules; ++m)
      if (TrainingModuleButton* b = moduleButton(t, m)) b->Lock();
    if (TrainingTestButton* b = testButton(t)) b->Lock();
  }
}

void TrainingMenuManager::start() {
  // Nothing opens before the progress it depends on has been read.
  lockEverything();
  // A guest's curriculum is ready when this call returns. A member's opens later, when the routine
  // has finished its read, so the status text covers the wait.
  if (!isMember()) {
    syncWithLocal();
  } else {
    setStatus("Loading your training progress\u2026");
    startRoutine(syncWithDB());
  }
  showUnlockPopups();
  firebaseManager = FirebaseManager::instance;
}

void TrainingMenuManager::syncWithLocal() {
  ProgressData::ensureInstance().readProgressFromLocal();
  // Passed tests must be marked before updateModules, which counts the completed tiers to find the
  // current one. progressApplied is set last, when the buttons show the record.
  applyPassedTests();
  updateModules();
  updateTests();
  progressApplied = true;
}

plat::Routine TrainingMenuManager::syncWithDB() {
  ProgressData& progress = ProgressData::ensureInstance();
  // Held as a reference because the gateway may disappear while the read is waited for. The
  // generation is noted beforehand so that a change of account during the wait can be noticed.
  plat::Ref<FirebaseManager> gwRef = FirebaseManager::instance;
  const auto generation = gwRef ? gwRef->accountGeneration() : 0;
  co_await startRoutine(progress.readProgressFromDB());
  FirebaseManager* gw = gwRef.get();
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  // The read counts only if the gateway is still there, the account is still the one the read
  // began for, and either progress data has arrived or the local account is set to keep its data.
  const bool read = gw && gw->accountGeneration() == generation && (gw->progressData || (lam && lam->KeepLocalData));
  if (!read) {
    // Playing on a record that was never read would save it over the stored progress.
    plat::logError("[TRAINING MENU] The member's training progress could not be read; the curriculum stays locked");
    setStatus("Your training progress could not be loaded. Please try again later.");
    co_return;
  }
  setStatus("");
  applyPassedTests();
  updateModules();
  updateTests();
  progressApplied = true;
  checkTutorialCompletion();
}

// A passed test completes its tier, whatever the stored completed flag says. It only raises the
// flag and does not lower one.
void TrainingMenuManager::applyPassedTests() {
  for (TierData& tier : ProgressData::trainingProgress.tiers)
    if (tier.testCompleted) tier.completed = true;
}

// Works in passes, each building on the one before: lock all, open tiers for members, open modules
// of the current tier, mark mastered modules, then fill in the settings of what is open. The last
// pass locks a button again when its settings cannot be used, so no open module is left without
// them.
void TrainingMenuManager::updateModules() {
  const TrainingProgressData& record = ProgressData::trainingProgress;
  const TrainingConfigData& config = ProgressData::trainingConfig;
  // The number of completed tiers is also the zero-based index of the current tier: with none
  // completed a is 0, and CURRENT_TIER, which counts from 1, is 1.
  const int a = record.tiersCompleted();
  AppUtility::CURRENT_TIER = a + 1;
  plat::logInfo("CURRENT TIER=" + std::to_string(AppUtility::CURRENT_TIER));

  for (int t = 0; t < kTiers; ++t)
    for (int m = 0; m < kModules; ++m)
      if (TrainingModuleButton* b = moduleButton(t, m)) b->Lock();

  const bool member = isMember();
  // Gives members whole tiers ahead of their progress: with a = 1 and a rate of R, tiers 0 to R
  // open, cut off at the last tier. For a guest these buttons stay locked, and only the next step
  // can open any.
  for (int t = 0; t < a + AppUtility::TIERS_COMPLETION_RATE && t <= kTiers - 1; ++t)
    for (int m = 0; m < kModules; ++m)
      if (TrainingModuleButton* b = moduleButton(t, m)) member ? b->Unlock() : b->Lock();

  // When every tier is completed, a equals kTiers and there is no current tier to open.
  if (a < kTiers && static_cast<std::size_t>(a) < record.tiers.size()) {
    const int c = record.tiers[static_cast<std::size_t>(a)].modulesCompleted();
    for (int m = 0; m < kModules; ++m) {
      // A guest gets the completed modules and the next one, so c = 2 opens 0, 1 and 2. By this
      // rule a member gets module 0 while nothing is completed and every module after that. The
      // loop only opens; it takes back nothing opened above.
      const bool open = c == kModules || (member ? (c <= 0 ? m == 0 : true) : m <= c);
      if (!open) continue;
      if (TrainingModuleButton* b = moduleButton(a, m)) b->Unlock();
    }
  }

  for (int t = 0; t < kTiers; ++t) {
    for (int m = 0; m < kModules; ++m) {
      // The record and the configuration are sized separately, so each is checked before it is
      // indexed.
      const bool inConfig = static_cast<std::size_t>(t) < config.tiers.size() &&
                            static_cast<std::size_t>(m) < config.tiers[static_cast<std::size_t>(t)].modules.size();
      const int forMastery =
          inConfig ? config.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)].numRanksForMastery
                   : 0;
      plat::logInfo("ranks required for mastery = " + std::to_string(forMastery) + " on tier " + std::to_string(t) +
                    " module " + std::to_string(m));
      const bool inRecord = static_cast<std::size_t>(t) < record.tiers.size() &&
                            static_cast<std::size_t>(m) < record.tiers[static_cast<std::size_t>(t)].modules.size();
      // Comes after the unlocking passes, because Unlock would switch the button and rank back on
      // for a mastered module.
      if (inRecord && record.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)].mastered) {
        plat::logInfo("Setting tier " + std::to_string(t) + " module " + std::to_string(m) + " to mastered");
        if (TrainingModuleButton* b = moduleButton(t, m)) b->SetMastered();
      }
    }
  }

  float progress = 0;
  for (int t = 0; t < kTiers; ++t) {
    for (int m = 0; m < kModules; ++m) {
      TrainingModuleButton* b = moduleButton(t, m);
      // Settings are needed only for modules that can still be played.
      if (!b || !b->unlocked || b->mastered) continue;
      const std::string where = "tier " + std::to_string(t) + " module " + std::to_string(m);
      const bool inRecord = static_cast<std::size_t>(t) < record.tiers.size() &&
                            static_cast<std::size_t>(m) < record.tiers[static_cast<std::size_t>(t)].modules.size();
      const bool inConfig = static_cast<std::size_t>(t) < config.tiers.size() &&
                            static_cast<std::size_t>(m) < config.tiers[static_cast<std::size_t>(t)].modules.size();
      // The empty check on the marks also protects the index below, where size() - 1 of an empty
      // list would wrap to a huge number.
      if (!inRecord || !inConfig || config.accuracyThresholdAtEachLevel.empty()) {
        plat::logError("[TRAINING MENU] The curriculum has no settings for " + where + "; its button stays locked");
        b->Lock();
        continue;
      }
      const ModuleData& mod = record.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)];
      const ModuleConfigData& cfg = config.tiers[static_cast<std::size_t>(t)].modules[static_cast<std::size_t>(m)];
      // The rank index is used in both lists, so it is limited by the shorter one.
      const int rankCount = static_cast<int>(std::min(mod.ranks.size(), cfg.ranks.size()));
      if (rankCount == 0) {
        plat::logError("[TRAINING MENU] " + where + " has no ranks; its button stays locked");
        b->Lock();
        continue;
      }
      int r = mod.ranksCompleted();
      if (r >= rankCount) {
        // Every rank is done but the module is not mastered: its last rank is played again.
        plat::logWarning("[TRAINING MENU] " + where + " has completed all of its " + std::to_string(rankCount) +
                         " ranks; its last rank is played");
        // With three ranks all completed, r is 3 and becomes 2, which is again a valid index.
        r = rankCount - 1;
      }
      // The number of completed levels doubles as the zero-based index of the level to play next.
      const int n = mod.ranks[static_cast<std::size_t>(r)].levelsCompleted();
      b->SetRanksCompleted(r);
      b->SetLevelsCompleted(n);
      b->SetCurrLevel(t, m, r, n);

      // Volume is played at tier 1 in every module, while the others take the tier's own number.
      // In tier index 1 with effects {"volume", "pan"} this gives volume 1 and pan 2, and the loop
      // below sets the rest to 0.
      std::map<std::string, int> tiers{{"volume", 1}, {"pan", t + 1}, {"reverb", t + 1}, {"delay", t + 1}, {"eq", t + 1}};
      // The binding is by reference, so setting tier to 0 changes the map itself.
      for (auto& [effect, tier] : tiers) {
        if (lists(cfg.effects, effect)) continue;
        if (effect == "pan") plat::logInfo("No pan detected");
        tier = 0;
      }
      const auto& marks = config.accuracyThresholdAtEachLevel;
      // The pass mark follows the level, held to index 5 and to the last mark there is. With four
      // marks, n = 2 uses index 2 and n = 7 uses index 3; a negative n uses index 0.
      const std::size_t markIndex = std::min<std::size_t>({static_cast<std::size_t>(std::max(n, 0)), 5, marks.size() - 1});
      int strips = cfg.ranks[static_cast<std::size_t>(r)].numChannelStrips;
      // A strip count out of range is corrected, not refused, so a value of 0 still gives a module
      // playable on one strip.
      if (strips < 1 || strips > GameConstants::MAX_CHANNEL_STRIPS) {
        const int c = std::clamp(strips, 1, GameConstants::MAX_CHANNEL_STRIPS);
        plat::logWarning("[TRAINING MENU] " + where + " asks for " + std::to_string(strips) + " channel strips; " +
                         std::to_string(c) + " are used");
        strips = c;
      }
      b->accuracyThreshold = std::clamp(marks[markIndex], 0, 100);
      b->effectTiers = tiers;
      b->numberOfChannelStrips = strips;
      // The place, strips and pass mark have been made valid by now, so what can still fail is the
      // effect list: no known effect in it means every tier is 0.
      if (!b->settingsUsable()) {
        plat::logError("[TRAINING MENU] " + where + " has no effect to play; its button stays locked");
        b->Lock();
        continue;
      }
      plat::logInfo("Reading levels completed as " + std::to_string(n));
      plat::logInfo("levelsCompleted = " + std::to_string(n));
      // Each completed level adds 100/144 of a percent point, so 36 levels make 25. Modules
      // skipped above add nothing, and the sum is only logged.
      progress += static_cast<float>(n) * (100.0f / 144.0f);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(progress));
      plat::logInfo(std::string("CURRENT PROGRESS: ") + buf);
    }
  }
}

void TrainingMenuManager::updateTests() {
  plat::logInfo("update tests");
  const TrainingProgressData& record = ProgressData::trainingProgress;
  const TrainingConfigData& config = ProgressData::trainingConfig;
  // Starts from locked, as updateModules does, so a test opens only if the current record allows
  // it.
  for (int t = 0; t < kTiers; ++t)
    if (TrainingTestButton* b = testButton(t)) b->Lock();

  for (int t = 0; t < kTiers && static_cast<std::size_t>(t) < record.tiers.size(); ++t) {
    const TierData& tier = record.tiers[static_cast<std::size_t>(t)];
    plat::logInfo("Tier " + std::to_string(t) + " has " + std::to_string(tier.modulesCompleted()) +
                  " modules completed");
    // The tier's eligibility count decides this, not the number of completed modules, which is
    // only logged.
    if (tier.EligibleForTheTestCompleted() >= 1) {
      plat::logInfo("unlocking test " + std::to_string(t));
      if (TrainingTestButton* b = testButton(t)) b->Unlock();
    }
  }
  for (int t = 0; t < kTiers && static_cast<std::size_t>(t) < record.tiers.size(); ++t) {
    TierData& tier = ProgressData::trainingProgress.tiers[static_cast<std::size_t>(t)];
    if (!tier.testCompleted) continue;
    // Runs after the unlocking loop, because Unlock would put back the open picture and make a
    // passed test pressable again.
    if (TrainingTestButton* b = testButton(t)) b->SetCompleted();
    tier.completed = true;
  }

  for (int t = 0; t < kTiers; ++t) {
    TrainingTestButton* b = testButton(t);
    // Tests that are locked or already passed need no settings.
    if (!b || !b->unlocked || b->completed) continue;
    b->currTierTest = t;
    if (static_cast<std::size_t>(t) >= config.tiers.size()) {
      plat::logError("[TRAINING MENU] The curriculum has no test for tier " + std::to_string(t) +
                     "; its button stays locked");
      b->Lock();
      continue;
    }
    const TierConfigData& tierCfg = config.tiers[static_cast<std::size_t>(t)];
    const TestConfigData& test = tierCfg.test;
    std::vector<int> options;
    // Counts are brought into range, since settingsUsable refuses the whole test for one bad
    // entry. If the maximum is 5, {0, 3, 9} becomes {1, 3, 5}; duplicates that arise are kept.
    for (int n : test.numberOfChannelStripsOptions) {
      const int c = std::clamp(n, 1, GameConstants::MAX_CHANNEL_STRIPS);
      if (c != n)
        plat::logWarning("[TRAINING MENU] The tier " + std::to_string(t) + " test offers " + std::to_string(n) +
                         " channel strips; " + std::to_string(c) + " are used");
      options.push_back(c);
    }
    const int threshold = std::clamp(test.accuracyThreshold, 0, 100);
    if (test.loadoutMode == "simple") {
      plat::logInfo("initializing a simple test");
      std::vector<std::map<std::string, int>> maps;
      // A simple test gets one loadout per module, built from that module's effects. All of them,
      // volume included, take tier t + 1, whereas updateModules keeps volume at 1.
      for (std::size_t m = 0; m < tierCfg.modules.size() && m < static_cast<std::size_t>(kModules); ++m) {
        auto map = tiersFor(tierCfg.modules[m].effects, t + 1);
        // A loadout with no effect is left out, because one such entry would make settingsUsable
        // refuse the whole test.
        if (!anyEffect(map)) {
          plat::logWarning("[TRAINING MENU] Module " + std::to_string(m) + " of tier " + std::to_string(t) +
                           " has no effect; the test leaves its loadout out");
          continue;
        }
        maps.push_back(std::move(map));
      }
      b->accuracyThreshold = threshold;
      b->loadoutMode = "simple";
      b->loadouts = std::move(maps);
      b->numberOfChannelStripsOptions = options;
    } else if (test.loadoutMode == "complex") {
      plat::logInfo("initializing a complex test");
      b->accuracyThreshold = threshold;
      // A complex test has a single map, the pool from the test's own effect list, in place of one
      // loadout per module.
      b->effectTiers = tiersFor(test.effects, t + 1);
      b->numberOfChannelStripsOptions = options;
      b->loadoutMode = "complex";
    }
    if (!b->settingsUsable()) {
      // Without usable settings the test would wait for ever for its tiers.
      plat::logError("[TRAINING MENU] The tier " + std::to_string(t) + " test (loadout mode \"" + test.loadoutMode +
                     "\") cannot be set up; its button stays locked");
      b->Lock();
    }
  }
}

void TrainingMenuManager::showUnlockPopups() {
  // Shows one pop-up for each effect tier marked as newly unlocked. It walks the fixed list of
  // effects, so the pop-ups come in that order, and an effect without an entry is passed over.
  GameObject* tmpl = unlockedEffectPopupPrefab.get();
  for (const std::string& effect : ProgressData::kUnlockableEffects) {
    auto it = ProgressData::newlyUnlockedEffects.find(effect);
    if (it == ProgressData::newlyUnlockedEffects.end()) continue;
    // Slot i stands for tier i + 1, so slot 0 of "pan" reads "TIER 1 PAN".
    for (int i = 0; i < 4; ++i) {
      if (!it->second[static_cast<std::size_t>(i)]) continue;
      if (tmpl) {
        GameObject* popup = GameObject::instantiate(*tmpl, unlockedEffectPopupArea.get());
        popup->setActive(true);
        if (auto* p = popup->getComponent<UnlockedEffectPopup>())
          p->SetEffectDesctipionText("You've unlocked the TIER " + std::to_string(i + 1) + " " + upper(effect) +
                                     " effect!");
      } else {
        plat::logError("[TRAINING MENU] No unlock pop-up template; the unlock of " + effect + " is not shown");
      }
      // The mark is cleared even when no template exists, so the same unlock is not announced
      // again on the next visit.
      ProgressData::ensureInstance().UnsetEffectAsNewlyUnlocked(effect, i + 1);
    }
  }
}

void TrainingMenuManager::checkTutorialCompletion() { startRoutine(CheckTutorialCompletion()); }

// Has the gateway read a member's five tutorial flags, which the module game later uses to choose
// a tutorial. Guests keep these flags in the local account, so there is nothing to read for them.
plat::Routine TrainingMenuManager::CheckTutorialCompletion() {
  if (!isMember()) co_return;
  plat::Ref<FirebaseManager> gw = FirebaseManager::instance;
  // A static table: a temporary list would not outlive the routine's waits.
  using Starter = void (FirebaseManager::*)();
  static constexpr std::array<Starter, 5> kReads = {
      &FirebaseManager::initPanTutComplete, &FirebaseManager::initReverbTutComplete,
      &FirebaseManager::initDelayTutComplete, &FirebaseManager::initEQTut1Complete,
      &FirebaseManager::initEQTut2Complete};
  // The reads go one at a time because they all report through the same checkComplete flag;
  // started together, their ends could not be told apart.
  for (std::size_t i = 0; i < kReads.size(); ++i) {
    if (!gw) co_return;
    (gw.get()->*kReads[i])();
    // By reference: a lambda that owns a copy of the handle inside a co_await is released
    // twice by this compiler.
    const plat::Ref<FirebaseManager>* handle = &gw;
    // The wait also ends when the gateway has gone, and the check at the top of the loop then
    // stops the routine instead of calling through an empty handle.
    co_await plat::waitUntil([handle] { return !*handle || (*handle)->checkComplete; });
  }
}

// ---------------------------------------------------------------------------------------
// TrainingMenu: the store overlay

void TrainingMenu::start() {
  if (GameObject* b = background.get()) b->setActive(false);
  if (GameObject* s = skipButton.get()) s->setActive(false);
  // The list is rebuilt from the children tagged "MessageBox", in child order, and each is hidden
  // until it is needed.
  TutorialMessages.clear();
  GameObject& self = gameObject();
  for (std::size_t i = 0; i < self.childCount(); ++i) {
    GameObject* c = self.child(i);
    if (c && c->compareTag("MessageBox")) {
      TutorialMessages.push_back(c);
      c->setActive(false);
    }
  }
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  const bool seen = lam && lam->localAccountData.trainingModeTutorialComplete;
  // The overlay is shown only to a player with enough coins who has not seen it. Without a local
  // account it counts as not seen.
  if (PlayerData::numCoins < kCoinsForOverlay || seen) return;
  // The routine is started on the gateway and not on this menu, so it is not tied to the menu's
  // lifetime.
  if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->startRoutine(gw->SetTrainingTutorialCompleted());
  if (GameObject* b = background.get()) b->setActive(true);
  LeanTweenTransitions* tweens = LeanTweenTransitions::instance.get();
  // Only the skip button and the first message appear. With no messages the second entry is null
  // and is skipped.
  for (GameObject* box : {skipButton.get(), TutorialMessages.empty() ? nullptr : TutorialMessages.front().get()}) {
    if (!box) continue;
    if (tweens)
      tweens->delayedPopUpTween(box);
    else
      box->setActive(true);
  }
}

void TrainingMenu::GESTURE_SPAWN() {
  GameObject* tmpl = hold_gesture.get();
  GameObject* store = storeButton.get();
  if (!tmpl || !store) return;
  // The previous gesture is removed first, so repeated calls leave one gesture on the store
  // button.
  if (GameObject* old = SpawnGesture.get()) GameObject::destroy(old);
  GameObject* g = GameObject::instantiate(*tmpl, store);
  plat::rectTransformOf(*g).anchoredPosition = {0, 0};
  SpawnGesture = g;
  startRoutine(GESTUREANIMATION(0.8f));
}

// Pulses the gesture: up, down, up, down, up, with a wait after each step but the last. At 0.8 s
// that is 3.2 s, and the gesture stays visible at the end.
plat::Routine TrainingMenu::GESTUREANIMATION(float time) {
  LeanTweenTransitions* tweens = LeanTweenTransitions::instance.get();
  auto up = [&] {
    // The gesture is looked up afresh at each step, so once SKIP_BUTTON has destroyed it the
    // remaining steps do nothing.
    if (GameObject* g = SpawnGesture.get()) {
      if (tweens)
        tweens->delayedPopUpTween(g);
      else
        g->setActive(true);
    }
  };
  auto down = [&] {
    // Without the tween helper nothing is hidden, so the gesture simply stays on.
    if (GameObject* g = SpawnGesture.get(); g && tweens) tweens->popDownTween(g);
  };
  up();
  co_await plat::waitSeconds(time);
  down();
  co_await plat::waitSeconds(time);
  up();
  co_await plat::waitSeconds(time);
  down();
  co_await plat::waitSeconds(time);
  up();
}

void TrainingMenu::SKIP_BUTTON() {
  for (auto& m : TutorialMessages)
    if (GameObject* g = m.get()) g->setActive(false);
  if (GameObject* b = background.get()) b->setActive(false);
  if (GameObject* s = skipButton.get()) s->setActive(false);
  if (GameObject* g = SpawnGesture.get()) GameObject::destroy(g);
  // Empties the handle, so a running GESTUREANIMATION finds no gesture to show again.
  SpawnGesture.reset();
}

// ---------------------------------------------------------------------------------------
// TrainingTransition

void TrainingTransition::start() {
  stateControl = 1;
  wait = false;
}

// Advances one step whenever no wait is running. The flag is set after the step as well, so the
// last step, which starts no wait, leaves the machine stopped for good.
void TrainingTransition::update() {
  if (wait) return;
  ControlAnimation();
  wait = true;
}

void TrainingTransition::ControlAnimation() {
  switch (stateControl) {
    case 1:
      // Half a second of rest before the animation. The next state is stored now and acted on when
      // Waiting clears the flag.
      startRoutine(Waiting(0.5f));
      stateControl = 2;
      break;
    case 2:
      if (plat::Animator* a = transition.get()) a->setTrigger("Start");
      if (GameObject* b = backdrop.get()) b->setActive(false);
      // Gives the "Start" animation 0.55 s, so the final step comes about 1.05 s after the first.
      startRoutine(Waiting(0.55f));
      stateControl = 3;
      break;
    default:
      if (GameObject* a = animationObject.get()) {
        plat::RectTransform& rt = plat::rectTransformOf(*a);
        // The scale is saved before it is set to zero. This step must run only once, or the second
        // run would save the zero scale.
        defaultScale = rt.localScale;
        rt.localScale = {0, 0, 0};
      }
      break;
  }
}

// Holds update() back for the given time, then lets the next step run. Only one such wait may run
// at a time, since they share the flag.
plat::Routine TrainingTransition::Waiting(float waitTime) {
  wait = true;
  co_await plat::waitSeconds(waitTime);
  wait = false;
}

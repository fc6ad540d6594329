/*
 * Plays the two training games, a module game and a tier test, by filling in the hooks of a shared
 * round engine. Each start() prepares the scene and asks for the first question; after that the
 * engine calls back to run the clock, score the answers and handle the end of the game. Both score
 * through the same helpers, which copy the scene scorer's result into roundAccuracy. The module
 * game also sums the accuracy of one effect over its rounds, and for members turns that sum into a
 * stored average and a tip decision before the results scene loads. The tier test draws new effect
 * tiers and a strip count for each round, and the time-out ends it with accuracy 0.
 */
#include "modes/training_games.h"

#include <algorithm>
#include <cmath>

#include "console/answers.h"
#include "console/eq_window.h"
#include "console/right_panel.h"
#include "console/upgrades.h"
#include "frame/analytics.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/state.h"
#include "modes/results_page.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace {

bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }

// %g keeps six significant digits and drops trailing zeros, so 0.5 is logged as "0.5" and 80 as
// "80".
std::string fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string answerLog(const ChannelData& a) {
  return "{volume: " + fmt(a.volume) + ", pan: " + fmt(a.pan) + ", vrb: " + std::to_string(a.vrb) +
         ", delay: " + std::to_string(a.delay) + ", eq: {LPFreq: " + fmt(a.eq.LPFreq) + ", HPFreq: " +
         fmt(a.eq.HPFreq) + ", lowGain: " + fmt(a.eq.lowGain) + ", midGain: " + fmt(a.eq.midGain) +
         ", highGain: " + fmt(a.eq.highGain) + "}}";
}

// The scoring of the scene, or a logged 0 without one.
bool scoreRound(VelmoraGameManager& g) {
  // Without a scorer the round counts 0, and false tells the caller that there are no per-effect
  // figures to read.
  AnswersManager* scorer = AnswersManager::instance.get();
  if (!scorer) {
    plat::logError("The game has no scoring component; the answer counts 0");
    g.roundAccuracy = 0;
    return false;
  }
  // Init hands over the answers and the pass mark before CalculateAccuracy, whose result is then
  // read from the scorer's own fields.
  scorer->Init(g.numberOfChannelStrips, static_cast<float>(g.accuracyRequiredToPass), g.userAnswers, g.answers);
  scorer->CalculateAccuracy();
  g.roundAccuracy = scorer->accuracy;
  // A NaN fails ordered comparisons and spreads through every sum it joins, so a non-finite result
  // is replaced before the engine uses it.
  if (!std::isfinite(g.roundAccuracy)) {
    plat::logError("The round's accuracy is not a number; it counts 0");
    g.roundAccuracy = 0;
  }
  plat::logInfo("roundAccuracy = " + fmt(g.roundAccuracy));
  return true;
}

void readAnswers(VelmoraGameManager& g) {
  g.ReadUserAnswers(false);
  // The strip count is also bounded by kSlots, so that a larger count cannot index past the answer
  // slots.
  for (int i = 0; i < g.numberOfChannelStrips && i < VelmoraGameManager::kSlots; ++i)
    plat::logInfo("userAnswers[i].VolumeLog = " + answerLog(g.userAnswers[static_cast<std::size_t>(i)]));
}

// The first of pan, reverb, delay and EQ in play: its name and its tier.
const char* firstEffectInPlay() {
  // The order of the list decides: with Reverb and EQ both above tier 0, the result is "Reverb".
  // The names are string literals, so the returned pointer stays valid; it is null when only the
  // fader is in play.
  for (const char* e : {"Pan", "Reverb", "Delay", "EQ"})
    if (Upgrades::getTier(e) > 0) return e;
  return nullptr;
}

}  // namespace

// =======================================================================================
// The module game

void TrainingModuleGameManager::awake() {
  // The newest manager takes over; the score multiplier is not reset here.
  TakeInstance();
  CurrentGame::gameType = "training module";
  // The clock shows 00:00 until the first question stands and its intro has played.
  SetSetupHold(true);
}

void TrainingModuleGameManager::start() {
  // The order of these steps matters. The upgrades are read and both account managers stored
  // before checkTutorialCompletion, whose routine looks at the effect tiers and at one of the two
  // managers. The question comes after the setup of variables, difficulty, buttons and mixer that
  // it is played on.
  startRoutine(GetSkinApplied());
  resultsManager = ResultsPageManager::instance.get();
  Upgrades::ReadUpgradesFromCurrentGame();
  firebaseManager = FirebaseManager::instance;
  // The scene's effect tutorials, known by either of the steps they register.
  trainingTutorials = EffectTutorialSteps::currentComponent();
  if (!trainingTutorials) trainingTutorials = dynamic_cast<plat::Component*>(EqTutorialSteps::current());
  localAccountManager = LocalAccountManager::instance;
  checkTutorialCompletion();
  startMixpanelTracking();
  AssignInitialVariables();
  LoadLevelDifficulty();
  ButtonAssignment();
  InitializeMixerParams();
  accuracyAnimation();
  tipThreshold = 50;
  gamesPerTip = 5;
  // The game counters and stored averages live in the gateway, which is used for members only. A
  // guest's sums start from the zeros of the field initialisers.
  if (isMember()) {
    if (FirebaseManager* gw = firebaseManager.get()) {
      gw->initCurrentGameNum();
      gw->initEffectGameNum();
    }
    initAverages();
  }
  NextQuestion();
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) startRoutine(a->TIMER_START());
}

// The training time is reported first, while the event data is at hand, and the engine's own
// teardown follows.
void TrainingModuleGameManager::onDestroy() {
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get())
    a->TIME_SPENT_IN_TRAINING(EventsName::CURRENT_TRAINING_MODULE, _FirebaseAnalytics::formatSeconds(EventsName::TRACK_TIME));
  VelmoraGameManager::onDestroy();
}

void TrainingModuleGameManager::startMixpanelTracking() { trackEvent(kTimedEvent, true); }
void TrainingModuleGameManager::endMixPanelTracking() { trackEvent(kTimedEvent, false); }

void TrainingModuleGameManager::UpdateTime() { countUpClock(); }

void TrainingModuleGameManager::CheckEndGameCondition() {
  endMixPanelTracking();
  plat::SceneManager::loadScene(kResultsScene);
}

// Does nothing until the engine has set gameOver. The averages go out first because
// CheckEndGameCondition loads the results scene, which reads finishedGamePlayTip.
void TrainingModuleGameManager::CheckEndGame() {
  if (!gameOver) return;
  if (isMember()) addAveragesToFirebase();
  CheckEndGameCondition();
}

// Makes the first fader the selected channel of each new question. The panel's list is cleared
// before the fader is added, so no selection from the previous question stays in it.
void TrainingModuleGameManager::afterQuestionClock() {
  CheckIfMixingBoardIsFull();
  if (plat::GameObject* first = userFaders[0].get()) {
    if (RightPanelUIManager* panel = RightPanelUIManager::Instance.get()) {
      panel->selectedChannel = first;
      panel->ClearSelectedChannels();
      panel->AddToSelectedChannels(first);
    }
  }
}

// Five strips are made to expand across the row. Other counts leave the layout as it is, and the
// flag is not taken back here.
void TrainingModuleGameManager::CheckIfMixingBoardIsFull() {
  if (numberOfChannelStrips != 5) return;
  plat::GameObject* row = mixerContainer.get();
  if (auto* layout = row ? row->getComponent<plat::HorizontalLayoutGroup>() : nullptr) layout->childForceExpandWidth = true;
}

// Adds this round's accuracy to the sum of a single effect, the first one in play. The four
// "average" fields hold sums until addAveragesToFirebase divides them: rounds of 80, 60 and 70
// give 210, stored as 210 / 3 = 70. A fader-only module adds nothing.
void TrainingModuleGameManager::CalculateAccuracy() {
  readAnswers(*this);
  if (!scoreRound(*this)) return;
  // The scorer is not null here, because scoreRound returns false without one.
  AnswersManager* scorer = AnswersManager::instance.get();
  const char* effect = firstEffectInPlay();
  if (!effect) return;
  const std::string e = effect;
  if (e == "Pan") {
    panAccuracyAverage += scorer->overallPanAccuracy;
    plat::logInfo("The current panAccuracyAverage: " + fmt(panAccuracyAverage));
  } else if (e == "Reverb") {
    reverbAccuracyAverage += scorer->overallReverbAccuracy;
    plat::logInfo("The current reverbAccuracyAverage: " + fmt(reverbAccuracyAverage));
  } else if (e == "Delay") {
    delayAccuracyAverage += scorer->overallDelayAccuracy;
    plat::logInfo("The current delayAccuracyAverage: " + fmt(delayAccuracyAverage));
  } else {
    eqAccuracyAverage += scorer->overallEQAccuracy;
    plat::logInfo("The current eqAccuracyAverage: " + fmt(eqAccuracyAverage));
  }
}

// Asks the gateway to prepare its four accuracies and sets the local sums to zero, so a new game
// does not add to old totals.
void TrainingModuleGameManager::initAverages() {
  if (FirebaseManager* gw = firebaseManager.get()) {
    gw->initPanAccuracy();
    gw->initReverbAccuracy();
    gw->initDelayAccuracy();
    gw->initEQAccuracy();
  }
  panAccuracyAverage = reverbAccuracyAverage = delayAccuracyAverage = eqAccuracyAverage = 0;
}

// Stores the game's average for its effect, then decides whether the results screen shows a tip.
// The decision starts as false, and without a gateway finishedGamePlayTip is cleared too: it is
// read through the class rather than an instance, so an earlier game's value could otherwise show
// through.
void TrainingModuleGameManager::addAveragesToFirebase() {
  playTipInResults = false;
  FirebaseManager* gw = firebaseManager.get();
  if (!gw) {
    plat::logError("Firebase manager not started: the game's averages are not stored");
    finishedGamePlayTip = false;
    return;
  }
  // Counts at least one round, so the division below cannot be by zero.
  const float rounds = roundBeingPlayed > 0 ? roundBeingPlayed : 1;
  const int volumeTier = Upgrades::volumeTier;
  // The same choice as in CalculateAccuracy, so the sum divided here is the one the rounds added
  // to.
  if (const char* effect = firstEffectInPlay()) {
    const std::string e = effect;
    const int tier = Upgrades::getTier(e);
    if (e == "Pan") {
      const float avg = panAccuracyAverage / rounds;
      plat::logInfo("The current currPanTier: " + std::to_string(tier) + " and the currFaderTier: " +
                    std::to_string(volumeTier) + " and the panAccuracyAverage: " + fmt(avg));
      gw->updatePanAccuracy(avg);
    } else if (e == "Reverb") {
      const float avg = reverbAccuracyAverage / rounds;
      plat::logInfo("The current currReverbTier: " + std::to_string(tier) + " and the currFaderTier: " +
                    std::to_string(volumeTier) + " and the reverbAccuracyAverage: " + fmt(avg));
      gw->updateReverbAccuracy(avg);
    } else if (e == "Delay") {
      const float avg = delayAccuracyAverage / rounds;
      plat::logInfo("The current currDelayTier: " + std::to_string(tier) + " and the currFaderTier: " +
                    std::to_string(volumeTier) + " and the delayAccuracyAverage: " + fmt(avg));
      gw->updateDelayAccuracy(avg);
    } else {
      const float avg = eqAccuracyAverage / rounds;
      plat::logInfo("The current currEQTier: " + std::to_string(tier) + " and the currFaderTier: " +
                    std::to_string(volumeTier) + " and the eqAccuracyAverage: " + fmt(avg));
      gw->updateEQAccuracy(avg);
    }
    gw->updateEffectGameNum(e);
  }
  // With gamesPerTip at 5 this branch is taken once the counter reaches 4, the fifth game when
  // counting from 0. Earlier games only advance the counter.
  if (gw->currentGameNum >= gamesPerTip - 1) {
    gw->inactiveEffectsToMax();
    gw->findLowestAccuracy();
    // One effect below the threshold is enough: a mean of 49.9 asks for a tip, while exactly 50
    // does not. The means are compared before the resets below start the next series of games.
    for (const char* e : {"Pan", "Reverb", "Delay", "EQ"})
      if (gw->meanAccuracy(e) < tipThreshold) playTipInResults = true;
    gw->setAccuraciesToZero();
    gw->setCurrentGameNumToZero();
    gw->setEffectGameNumsToZero();
  } else {
    gw->updateCurrentGameNum();
  }
  // The results screen reads the decision after this scene has gone.
  finishedGamePlayTip = playTipInResults;
}

void TrainingModuleGameManager::checkTutorialCompletion() { startRoutine(CheckTutorialCompletion()); }

// Gathers the tiers in play and the tutorials already seen, lets a chooser pick one and tries to
// show it. A guest's flags come from the local account, a member's from the gateway; if that
// source is absent, chosenTutorial keeps its earlier value and nothing is stored.
plat::Routine TrainingModuleGameManager::CheckTutorialCompletion() {
  EffectTutorialInputs in;
  in.panTier = Upgrades::getTier("Pan");
  in.reverbTier = Upgrades::getTier("Reverb");
  in.delayTier = Upgrades::getTier("Delay");
  in.eqTier = Upgrades::getTier("EQ");
  if (!isMember()) {
    LocalAccountManager* lam = localAccountManager.get();
    if (!lam) {
      plat::logError("[TRAINING MODULE] No guest account; no effect tutorial is chosen");
      co_return;
    }
    in.panSeen = lam->GetTrainingTutorialComplete("Pan");
    in.reverbSeen = lam->GetTrainingTutorialComplete("Reverb");
    in.delaySeen = lam->GetTrainingTutorialComplete("Delay");
    in.eq1Seen = lam->GetTrainingTutorialComplete("EQ1");
    in.eq2Seen = lam->GetTrainingTutorialComplete("EQ2");
    in.eqTierUnlocked = lam->getEQTierUnlocked();
    chosenTutorial = chooseGuestEffectTutorial(in);
    tutorialShowing = showEffectTutorial(chosenTutorial);
    // The flag is stored as the tutorial starts; one never shown is still to be seen.
    if (tutorialShowing) lam->UpdateTrainingTutorialComplete(effectTutorialKey(chosenTutorial));
    co_return;
  }
  FirebaseManager* gw = firebaseManager.get();
  if (!gw) {
    plat::logError("[TRAINING MODULE] No backend gateway; no effect tutorial is chosen");
    co_return;
  }
  in.panSeen = gw->panTutComplete;
  in.reverbSeen = gw->reverbTutComplete;
  in.delaySeen = gw->delayTutComplete;
  in.eq1Seen = gw->eqTut1Complete;
  in.eq2Seen = gw->eqTut2Complete;
  chosenTutorial = chooseMemberEffectTutorial(in);
  tutorialShowing = showEffectTutorial(chosenTutorial);
  // A tutorial that could not be shown must not be marked as seen, so the member's flag is written
  // only past this point. Each choice has its own flag, and EQ has one for each of its two
  // tutorials.
  if (!tutorialShowing) co_return;
  switch (chosenTutorial) {
    case EffectTutorial::Pan: gw->updatePanTutComplete(); break;
    case EffectTutorial::Reverb: gw->updateReverbTutComplete(); break;
    case EffectTutorial::Delay: gw->updateDelayTutComplete(); break;
    case EffectTutorial::EQTier1: gw->updateEQTut1Complete(); break;
    case EffectTutorial::EQTier2: gw->updateEQTut2Complete(); break;
    case EffectTutorial::None: break;
  }
}

void TrainingModuleGameManager::accuracyAnimation() { startRoutine(AccuracyAnimation()); }

// Enlarges the pass-mark readout once and lets it shrink back. Growing takes 0.6 s and the wait
// 0.8 s, so the shrinking starts about 0.2 s after full size is reached.
plat::Routine TrainingModuleGameManager::AccuracyAnimation() {
  co_await plat::waitSeconds(6.0);
  // The reference is resolved at each call, so a part of the readout that has gone during a wait
  // is skipped.
  auto grow = [](const plat::Ref<plat::GameObject>& obj, float to, plat::Ease ease) {
    if (plat::GameObject* g = obj.get()) plat::Tween::scale(g, {to, to, 1}, 0.6f).setEase(ease);
  };
  grow(accuracyBubble, 1.3f, plat::Ease::OutBack);
  grow(accuracyTitle, 1.2f, plat::Ease::OutBack);
  grow(accuracyText, 1.2f, plat::Ease::OutBack);
  co_await plat::waitSeconds(0.8);
  grow(accuracyBubble, 1.0f, plat::Ease::InBack);
  grow(accuracyTitle, 1.0f, plat::Ease::InBack);
  grow(accuracyText, 1.0f, plat::Ease::InBack);
}

// =======================================================================================
// The tier test

void TrainingTestGameManager::awake() {
  TakeInstance();
  // The countdown waits for the first question to stand and its intro to play.
  SetSetupHold(true);
}

// Loads no difficulty here, unlike the module game: afterCleanUp draws the console for each round.
void TrainingTestGameManager::start() {
  timeRemaining = kStartSeconds;
  firebaseManager = FirebaseManager::instance;
  startMixpanelTracking();
  AssignInitialVariables();
  ButtonAssignment();
  if (plat::Text* t = timeText.get()) t->text = ClockText(timeRemaining);
  NextQuestion();
}

void TrainingTestGameManager::startMixpanelTracking() { trackEvent(kTimedEvent, true); }
void TrainingTestGameManager::endMixPanelTracking() { trackEvent(kTimedEvent, false); }

void TrainingTestGameManager::UpdateTime() {
  // Once the time-out has ended the test, further ticks are ignored, so the results are written
  // and the scene change asked for only once.
  if (gameOver && timedOut_) return;
  if (countDownClock()) {
    timedOut_ = true;
    // A time-out loses the test whatever the rounds so far; the rounds answered are shown.
    std::vector<float> sorted = userAccuracies;
    // Best round first. The copy is sorted, so userAccuracies keeps the order of play.
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    CurrentGame::levelResults = sorted;
    // These values tell the results screen of a loss by the clock: accuracy 0, but not out of
    // lives. The tip flag is cleared because an earlier module game may have left it set.
    CurrentGame::lastPlayedGameAccuracy = 0;
    CurrentGame::ranOutOfLives = false;
    finishedGamePlayTip = false;
    gameOver = true;
    CheckEndGameCondition();
  }
}

void TrainingTestGameManager::afterCleanUp() {
  // The tiers and strip count are drawn first, so the mixer is set up for the new round's console.
  loadRoundDifficulty();
  InitializeMixerParams();
}

void TrainingTestGameManager::afterSongLoaded() {
  // The results label and the pay doubling read the strips this test really played.
  CurrentGame::numberOfFaders = numberOfChannelStrips;
}

void TrainingTestGameManager::loadRoundDifficulty() {
  randomizeLoadout();
  randomizeNumberOfChannelStrips();
  // Keeps the pass mark within a percentage, so 120 becomes 100 and the readout shows "100%".
  accuracyRequiredToPass = std::clamp(CurrentGame::targetAccuracy, 0, 100);
  if (plat::Text* t = accuracyReadOut.get()) t->text = std::to_string(accuracyRequiredToPass) + "%";
}

void TrainingTestGameManager::randomizeLoadout() {
  if (CurrentGame::loadoutMode == "simple") {
    Upgrades::RandomizeUpgradesSimple();
  } else if (CurrentGame::loadoutMode == "complex") {
    // A draw with every effect off leaves nothing to score: draw again.
    bool any = false;
    // Stops at the first draw with something to play. The fader is checked apart from
    // CountFeatures, so a draw of volume alone is accepted too.
    for (int i = 0; i < kComplexDraws && !any; ++i) {
      Upgrades::RandomizeUpgradesComplex();
      any = Upgrades::volumeTier > 0 || Upgrades::CountFeatures() > 0;
    }
    if (!any) {
      plat::logWarning("The tier test drew no effect " + std::to_string(kComplexDraws) +
                       " times; the round is played on the fader");
      // The fader at the test's own volume tier (1 when the test leaves it out).
      auto it = CurrentGame::effectTiers.find("volume");
      // For example, a stored volume tier of 2 is played as 2, while a missing entry or 0 becomes
      // 1, so this round has an effect to score.
      const int volume = it != CurrentGame::effectTiers.end() && it->second > 0 ? it->second : 1;
      Upgrades::SetTiers(volume, 0, 0, 0, 0);
    }
  } else {
    plat::logError("The tier test's loadout mode \"" + CurrentGame::loadoutMode +
                   "\" is unknown; the round is played on the fader");
    Upgrades::SetTiers(1, 0, 0, 0, 0);
  }
  // Runs after every branch, fallbacks included, so the buttons match the tiers really set.
  refreshEffectButtons();
}

void TrainingTestGameManager::refreshEffectButtons() {
  Upgrades* u = Upgrades::instance.get();
  if (!u) return;
  auto set = [](const plat::Ref<plat::Selectable>& b, int tier) {
    if (plat::Selectable* s = b.get()) s->interactable = tier > 0;
  };
  set(u->PanButton, Upgrades::panTier);
  set(u->ReverbButton, Upgrades::reverbTier);
  set(u->DelayButton, Upgrades::delayTier);
  set(u->EQButton, Upgrades::eqTier);
}

// Picks one entry of the options by random index; with three options the bounds passed are 0 and
// 2. An empty list is handled first, since it has no front element and would give an upper bound
// of -1.
int TrainingTestGameManager::drawStripCount() {
  const auto& options = CurrentGame::numberOfFadersOptions;
  if (options.empty()) {
    plat::logError("The tier test has no strip counts to choose from; 1 strip is played");
    return 1;
  }
  plat::logInfo("number of faders options = " + std::to_string(options.front()));
  int pick = options[static_cast<std::size_t>(ChannelData::RandomInt(0, static_cast<int>(options.size()) - 1))];
  return std::clamp(pick, 1, GameConstants::MAX_CHANNEL_STRIPS);
}

// Sets the wanted count, not numberOfChannelStrips itself. afterSongLoaded later publishes the
// count the round was really given.
void TrainingTestGameManager::randomizeNumberOfChannelStrips() { numberOfChannelStripsWanted = drawStripCount(); }

// Keeps no per-effect sums, so the return value can be ignored: without a scorer, scoreRound has
// already set roundAccuracy to 0.
void TrainingTestGameManager::CalculateAccuracy() {
  readAnswers(*this);
  scoreRound(*this);
}

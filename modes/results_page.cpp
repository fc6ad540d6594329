/*
 * Turns the finished game's record in CurrentGame into a verdict, a payment and an animated
 * screen. The start step seeds the balance counter, then takes the win or lose path, which chooses
 * the message and, for a win, pays, saves and records training progress. After that it fills in
 * the texts and the mix list, while a short routine sets the flag that lets update() run the
 * accuracy ring. Continue and Try Again lead to the next scene, and the share button works on its
 * own from the same CurrentGame values.
 */
#include "modes/results_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include "frame/account_prompt.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/quavel_counter.h"
#include "frame/state.h"
#include "modes/backend.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/share.h"

using plat::GameObject;

namespace {

// One generator serves the whole process and is seeded on first use, so tips do not repeat the
// same sequence in each run.
std::mt19937& rng() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}

bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }

bool isTraining(const std::string& type) { return type == "training module" || type == "training test"; }

// The endless games run until their lives or their clock end them; every other game is
// played for three right rounds.
bool playedForRounds(const std::string& type) {
  // Both spellings of the endless type are excluded; an unknown or empty type falls on the side of
  // games played for rounds.
  return type != "Endless" && type != "endless" && type != "FreeMixMode";
}

// Gives null when no file with one of these extensions is found; start() then shows the result
// without a sound.
std::shared_ptr<plat::AudioClip> loadSound(const std::string& path) {
  auto file = plat::Resources::find(path, {".wav", ".flac", ".ogg", ".mp3"});
  if (!file) {
    plat::logWarning("[RESULTS PAGE] The sound \"" + path + "\" is not among the resources");
    return nullptr;
  }
  return plat::AudioClip::load(file->string());
}

void setText(const plat::Ref<plat::Text>& t, const std::string& s) {
  if (plat::Text* p = t.get()) p->text = s;
}

}  // namespace

std::vector<std::string> loadResultsTips(const std::string& effect) {
  std::string name = effect;
  // The unsigned char parameter matters: tolower is undefined for a negative char.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  auto text = plat::Resources::loadText("Tips/" + name);
  std::vector<std::string> tips;
  if (!text) {
    plat::logError("[RESULTS PAGE] The " + effect + " tips (Tips/" + name + ") are missing");
    return tips;
  }
  std::size_t start = 0;
  // The <= admits a start just past a closing line break. That last pass yields an empty line,
  // which is dropped, and ends the loop. The text "a\r\n\nb\n" gives the two tips "a" and "b".
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) tips.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (tips.empty()) plat::logError("[RESULTS PAGE] The " + effect + " tips (Tips/" + name + ") hold no tip");
  return tips;
}

// ---------------------------------------------------------------------------------------
// Rules

int ResultsPageManager::doublingMark(int faders) {
  // The more strips a game has, the higher the mark: 80 for three, 90 for four, and nothing short
  // of 100 from five on.
  if (faders < 4) return 80;
  if (faders == 4) return 90;
  return 100;
}

int ResultsPageManager::payFor(int reward, int accuracy, int faders) {
  // With a reward of 50 and four faders, 90 % pays 100 and 89 % pays 50. The verdict is not
  // checked here; only WinLevel calls this, after gameWon().
  return accuracy >= doublingMark(faders) ? 2 * reward : reward;
}

bool ResultsPageManager::gameWon() {
  if (CurrentGame::lastPlayedGameAccuracy < CurrentGame::targetAccuracy) return false;
  // A game played for three right rounds that ran out of lives is lost, whatever the
  // mean of its best three rounds says: its hearts already told the player so.
  if (CurrentGame::ranOutOfLives && playedForRounds(CurrentGame::gameType)) return false;
  return true;
}

std::string ResultsPageManager::levelLine() {
  // Tested before the fader count, so an endless game shows its target however many strips it had.
  if (CurrentGame::gameType == "Endless") return "Accuracy Target " + std::to_string(CurrentGame::targetAccuracy);
  if (CurrentGame::numberOfFaders <= 3) return "EASY";
  if (CurrentGame::numberOfFaders == 4) return "MEDIUM";
  return "HARD";
}

std::string ResultsPageManager::percentText(float value) {
  // NaN and infinity are shown as "0.0%"; they could not be cast to an integer below.
  if (!std::isfinite(value)) value = 0;
  // Through the float's own shortest decimal, so 91.06f counts as 91.06, not 91.0599.
  char buf[32];
  // to_chars writes no terminator, so the text must be cut at res.ptr before strtod reads it.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  double v = std::strtod(std::string(buf, res.ptr).c_str(), nullptr);
  // Counts in whole tenths: 91.25 gives 912.5, plus a half 913, shown as "91.3%". The tiny extra
  // term lifts a product that binary rounding left just under a half.
  double tenths = std::floor(std::fabs(v) * 10.0 + 0.5 + 1e-9);
  long long t = static_cast<long long>(tenths);
  // The sign is dropped when nothing is left after rounding, so -0.04 reads "0.0%" and not
  // "-0.0%".
  std::string out = (v < 0 && t != 0 ? "-" : "") + std::to_string(t / 10) + "." + std::to_string(t % 10);
  return out + "%";
}

std::string ResultsPageManager::nextScene() {
  return isTraining(CurrentGame::gameType) ? "TrainingMenu" : "GameScene";
}

// ---------------------------------------------------------------------------------------
// Lifecycle

ResultsPageManager::ResultsPageManager() = default;
ResultsPageManager::~ResultsPageManager() = default;

void ResultsPageManager::awake() {
  instance = this;
  // The four lists are filled here because start() may already pick a tip from them by way of
  // message().
  panTips = loadResultsTips("Pan");
  reverbTips = loadResultsTips("Reverb");
  delayTips = loadResultsTips("Delay");
  eqTips = loadResultsTips("EQ");
}

void ResultsPageManager::start() {
  firebaseManager = FirebaseManager::instance;
  m_AudioSource = std::make_unique<plat::AudioSource>();
  m_AudioSource->setLoop(false);
  if (QuavelTracker* counter = balanceCounter.get()) {
    // The balance rolls up from what it was before this game's pay.
    counter->initialNumber = counter->currentNumber = static_cast<float>(PlayerData::numCoins);
  }

  // The verdict has to follow the seeding of the counter above: WinLevel raises numCoins, and a
  // counter seeded afterwards would have nothing to roll up.
  if (!gameWon()) {
    // A clip that was set beforehand is kept; the resource is looked up only when there is none.
    loseClip = loseClip ? loseClip : loadSound("Audio/Sounds/lose");
    m_AudioSource->setClip(loseClip);
    if (loseClip) m_AudioSource->play();
    LoseLevel();
  } else {
    winClip = winClip ? winClip : loadSound("Audio/Sounds/win");
    m_AudioSource->setClip(winClip);
    if (winClip) m_AudioSource->play();
    WinLevel();
  }

  setText(levelReadout, levelLine());
  setText(targetAccuracy, std::to_string(CurrentGame::targetAccuracy) + "%");
  yourAccuracyNum = CurrentGame::lastPlayedGameAccuracy;
  currentAccuracy = 0;
  if (plat::Image* f = fillCircle.get()) f->fillAmount = 0;
  // The ring stands at 0 until this routine sets startFill; the target it climbs to is already
  // stored in yourAccuracyNum.
  startRoutine(WaitToStartFill());
  ResultsList(PrefabResults.get(), ResultsContainer.get());
}

void ResultsPageManager::message(bool won) {
  playTip = readPlayTip ? readPlayTip() : false;
  plat::logInfo("[RESULTS PAGE] The current playTip condition " + std::string(playTip ? "True" : "False"));
  setText(feedbackText, " ");
  // All three conditions must hold for a tip: the game asked for one, it was a training module,
  // and the player is a member. Everyone else gets the closing message, with a heading only after
  // a win.
  if (playTip && CurrentGame::gameType == "training module" && isMember()) {
    showTip();
    return;
  }
  if (plat::Image* i = tipIcon.get()) i->gameObject().setActive(false);
  setText(messageHeader, won ? "Great job!" : " ");
  setText(messageText, "Take on the next challenge to step up your game!");
}

void ResultsPageManager::showTip() {
  const std::string effect = menus_backend::lowestAccuracyEffect();
  const std::vector<std::string>* list = nullptr;
  std::string header;
  if (effect == "Pan") list = &panTips, header = "Trouble with panning?";
  if (effect == "Reverb") list = &reverbTips, header = "Trouble with reverb?";
  if (effect == "Delay") list = &delayTips, header = "Trouble with delay?";
  if (effect == "EQ") list = &eqTips, header = "Trouble with EQ?";
  // Covers an effect name without a list as well as a list whose resource was missing or blank.
  // The draw below relies on it, because size() - 1 would wrap round on an empty list.
  if (!list || list->empty()) {
    plat::logWarning("[RESULTS PAGE] No tip to show for \"" + effect + "\"");
    if (plat::Image* i = tipIcon.get()) i->gameObject().setActive(false);
    setText(messageHeader, " ");
    setText(messageText, "Take on the next challenge to step up your game!");
    return;
  }
  if (plat::Image* i = tipIcon.get()) i->gameObject().setActive(true);
  setText(messageHeader, header);
  std::uniform_int_distribution<std::size_t> pick(0, list->size() - 1);
  setText(messageText, (*list)[pick(rng())]);
}

// Writes the balance as it stands in numCoins, so the caller adds the pay first. Members go to the
// backend, guests to the local account, and other ranks are not saved.
void ResultsPageManager::saveBalance() {
  if (isMember()) {
    menus_backend::saveMemberBalance(*this, PlayerData::numCoins);
    return;
  }
  if (PlayerData::accountTypeRank != GameConstants::GUEST_ACCOUNT_RANK) {
    // No account, no guest file: nothing is written for a player who has neither.
    plat::logInfo("No account! Couldn't save quavels");
    return;
  }
  if (LocalAccountManager* accounts = LocalAccountManager::instance.get()) {
    accounts->UpdateCoins(PlayerData::numCoins);
  } else {
    plat::logError("[RESULTS PAGE] No guest-account manager is running; the balance is not saved");
  }
}

void ResultsPageManager::WinLevel() {
  message(true);
  const int pay = payFor(CurrentGame::reward, CurrentGame::lastPlayedGameAccuracy, CurrentGame::numberOfFaders);
  PlayerData::numCoins += pay;
  // Saved before any training progress is looked at, so the early return below for an unknown
  // level does not cost the player the pay.
  saveBalance();
  setText(rewardReadout, "+" + QuavelTracker::FormatNumber(pay));
  plat::logInfo("Game type is " + CurrentGame::gameType);
  if (CurrentGame::gameType == "training module") {
    const auto& level = CurrentGame::currTrainingLevel;
    auto tier = level.find("tier"), module = level.find("module");
    // Both keys are needed, and find() is used because operator[] would insert a missing one as 0.
    if (tier == level.end() || module == level.end()) {
      // Recording a guessed level would mark the wrong module done.
      plat::logError("[RESULTS PAGE] The training level played is not known; no progress is recorded");
      return;
    }
    const int t = tier->second;
    const int m = module->second;
    plat::logInfo("Incrementing Levels for tier " + std::to_string(t) + " and module " + std::to_string(m));
    menus_backend::incrementCompletedLevels(t, m);
    menus_backend::unlockEffects(t, m);
  }
  // A test has only a tier to record; it has no module and unlocks no effects here.
  if (CurrentGame::gameType == "training test") menus_backend::incrementCompletedTests(CurrentGame::currTierTest);
}

// A lost game leaves the balance untouched, so nothing is saved; only the ring's colour and the
// "+0" differ on screen.
void ResultsPageManager::LoseLevel() {
  message(false);
  if (plat::Image* f = fillCircle.get()) f->color = lostFillColor;
  setText(rewardReadout, "+0");
}

plat::Routine ResultsPageManager::WaitToStartFill() {
  co_await plat::waitSeconds(1.0);
  startFill = true;
}

void ResultsPageManager::update() {
  if (startFill) FillCircleAnimation();
}

void ResultsPageManager::FillCircleAnimation() {
  const float target = static_cast<float>(yourAccuracyNum);
  // Ends the work once the target is reached. An accuracy of 0 returns on the very first call, so
  // the readout keeps the "0" the scene gave it.
  if (currentAccuracy >= target) return;
  // The last step lands on the accuracy itself, so a long frame cannot show more.
  currentAccuracy = std::min(target, currentAccuracy + fillSpeed * plat::Engine::instance().deltaTime());
  // Truncated, so the count never runs ahead of the ring: 71.9 still reads 71. At the default
  // speed of 40 a second, 72 % is reached after 1.8 seconds.
  setText(accuracyReadout, std::to_string(static_cast<int>(std::trunc(currentAccuracy))));
  if (plat::Image* f = fillCircle.get()) f->fillAmount = currentAccuracy / 100.0f;
}

// Adds one row per result under the container, numbering them from "Mix 1". Rows from an earlier
// call are not removed.
void ResultsPageManager::ResultsList(GameObject* prefab, GameObject* container) {
  auto& results = CurrentGame::levelResults;
  // Reverses the game's own list through the reference, not a copy, so "Mix 1" is what was the
  // last entry. A second call would turn the order back.
  std::reverse(results.begin(), results.end());
  if (!prefab || !container) return;
  for (std::size_t i = 0; i < results.size(); ++i) {
    GameObject* row = GameObject::instantiate(*prefab, container);
    // The template is kept inactive, so each copy has to be switched on.
    row->setActive(true);
    plat::rectTransformOf(*row).localScale = {1, 1, 1};
    // The child numbers follow the order in which mixRowTemplate creates them: 0 background, 1
    // bar, 2 label, 3 accuracy. A child added before these would shift the texts to the wrong
    // objects.
    if (GameObject* c = row->child(2))
      if (auto* t = c->getComponent<plat::Text>()) t->text = "Mix " + std::to_string(i + 1);
    if (GameObject* c = row->child(3))
      if (auto* t = c->getComponent<plat::Text>()) t->text = percentText(results[i]);
    // The bar behind the texts shows the same accuracy.
    if (GameObject* c = row->child(1))
      if (auto* img = c->getComponent<plat::Image>())
        img->fillAmount = std::clamp(std::isfinite(results[i]) ? results[i] / 100.0f : 0.0f, 0.0f, 1.0f);
  }
}

void ResultsPageManager::Continue() {
  const std::string next = nextScene();
  // Members go straight on. Other players get the account prompt first, which is handed the next
  // scene; nothing is loaded here in that case.
  if (isMember()) {
    plat::SceneManager::loadScene(next);
    return;
  }
  GameObject* area = promptAreaTransform.get();
  GameObject* tmpl = createAccountPromptPrefab.get();
  // Without a place or a template for the prompt the next scene is loaded anyway, so Continue
  // still leads on.
  if (!area || !tmpl) {
    plat::logError("[RESULTS PAGE] The create-account prompt is not set; going on without it");
    plat::SceneManager::loadScene(next);
    return;
  }
  GameObject* prompt = GameObject::instantiate(*tmpl, area);
  prompt->setActive(true);
  // Signing up or logging in returns to the game scene, even when the prompt's own next scene is
  // the training menu.
  PreviousSceneTracker::sceneToReturnToFromSignUp = "GameScene";
  PreviousSceneTracker::sceneToReturnToFromLogin = "GameScene";
  if (auto* p = prompt->getComponent<CreateAccountPrompt>()) p->nextScene = next;
}

void ResultsPageManager::TryAgain() { plat::SceneManager::loadScene("GameScene"); }

plat::Routine ResultsPageManager::DelayTutPopup() {
  const int threshold = 1000;
  // Awaited, because the static flag read on the next line is only current once the request has
  // finished. Without a manager the flag is taken as it stands.
  if (FirebaseManager* gw = FirebaseManager::instance.get()) co_await startRoutine(gw->GetUpgradePurchaseTutorialCompleted());
  const bool done = FirebaseManager::upgradePurchaseTutorialCompleted;
  plat::logInfo(std::string("upgradePurchaseTutorial value: ") + (done ? "True" : "False"));
  GameObject* overlay = upgradePurchaseTutorialOverlay.get();
  // Either reason is enough to keep the offer hidden: 999 Quavels, or an offer already recorded.
  if (PlayerData::numCoins < threshold || done) {
    plat::logInfo("ResultsPageManager - The upgrade purchase tutorial has been completed");
    if (overlay) overlay->setActive(false);
    co_return;
  }
  plat::logInfo("ResultsPageManager - The upgrade purchase tutorial has not been completed yet");
  if (overlay) overlay->setActive(true);
  // Recorded as soon as the offer is shown, whichever button the player then presses. It is not
  // awaited, so the overlay does not depend on the request finishing.
  if (FirebaseManager* gw = FirebaseManager::instance.get()) startRoutine(gw->SetUpgradePurchaseTutorialCompleted());
}

void ResultsPageManager::StartUpgradeWalkthrough() { plat::SceneManager::loadScene("UpgradePurchaseTutorial"); }

void ResultsPageManager::DismissUpgradeOffer() {
  if (GameObject* o = upgradePurchaseTutorialOverlay.get()) o->setActive(false);
}

// ---------------------------------------------------------------------------------------
// ShareButton

std::string ShareButton::buildMessage(int accuracy, int target) {
  // Each 5 points of target above 50 make one level, and a target between two steps keeps its
  // fraction: 67 gives "3.4".
  const float level = (static_cast<float>(target) - 50.0f) / 5.0f;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, level);
  return "Wow, I got " + std::to_string(accuracy) + "% Accuracy on level " + std::string(buf, res.ptr) +
         " of Velmora!";
}

void ShareButton::ClickShareButton() {
  // Kept in the member because the routine reads it only after the next frame, once the screenshot
  // is saved.
  message = buildMessage(CurrentGame::lastPlayedGameAccuracy, CurrentGame::targetAccuracy);
  startRoutine(TakeScreenshotAndShare());
}

plat::Routine ShareButton::TakeScreenshotAndShare() {
  // The frame with the results on it is the one drawn after this press.
  co_await plat::nextFrame();
  const auto file = plat::Device::temporaryCachePath() / kImageName;
  // The share sheet needs the file, so a failed capture ends the routine before anything is
  // offered.
  if (!plat::saveFramePng(file)) {
    plat::logError("[SHARE] The screen could not be captured; nothing is shared");
    co_return;
  }
  plat::shareFile({file, "Velmora", message}, [](plat::ShareResult r) {
    plat::logInfo("Share result: " + r.result + ", selected app: " + r.selectedApp);
  });
}

#include "modes/endless_game.h"

#include <algorithm>
#include <string_view>

#include "console/upgrades.h"
#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

// ---------------------------------------------------------------------------------------
// The level and the song sources

int EndlessGameManager::LevelOf(int target) { return (target - 50) / 5 + 1; }

std::vector<SongSource> EndlessGameManager::BuildSongSources() {
  std::vector<SongSource> sources;
  const std::string builtIn =
      GameConstants::PATH_TO_AUDIO_RESOURCES + "/" + GameConstants::PATH_TO_MAIN_GAME_AUDIO + "/songs";
  if (auto t = plat::Resources::loadText(builtIn))
    sources.push_back({*t, ""});
  else
    plat::logError("The built-in song list \"" + builtIn + "\" is missing");
  auto file = plat::readFile(plat::Device::persistentDataPath() / kEquippedSongsFile);
  if (!file) return sources;
  for (const std::string& pack : ListLines(*file)) {
    if (pack.empty()) continue;
    // A line becomes part of a path: only a plain folder name is taken.
    if (!plat::isPlainName(pack)) {
      plat::logError("The equipped-songs list names " + plat::excerpt(pack) + ", which is not a pack folder; it is skipped");
      continue;
    }
    auto list = plat::Resources::loadText("PackInfo/" + pack);
    if (!list) {
      plat::logError("The equipped pack " + plat::excerpt(pack) + " has no song list; it is skipped");
      continue;
    }
    sources.push_back({*list, pack});
  }
  return sources;
}

// ---------------------------------------------------------------------------------------
// Creation and start

void EndlessGameManager::awake() {
  TakeInstance();
  // The clock stands still until the first question is built and its intro has played.
  SetSetupHold(true);
}

void EndlessGameManager::start() {
  // Free mix takes its type first: the tiers it reads depend on it, whichever game ran
  // before. The endless game reads them as the launcher left the type.
  if (std::string_view(gameType()) == "FreeMixMode") CurrentGame::gameType = gameType();
  Upgrades::ReadUpgradesFromDB();
  CurrentGame::gameType = gameType();
  timeRemaining = kStartSeconds;
  startMixpanelTracking();
  firebaseManager = FirebaseManager::instance;
  AssignInitialVariables();
  ButtonAssignment();
  InitializeMixerParams();
  if (timed())
    if (plat::Text* t = timeText.get()) t->text = ClockText(timeRemaining);
  NextQuestion();
  startRoutine(GetSkinApplied());
}

void EndlessGameManager::startMixpanelTracking() { trackEvent(kTimedEvent, true); }
void EndlessGameManager::endMixPanelTracking() { trackEvent(kTimedEvent, false); }

// ---------------------------------------------------------------------------------------
// The clock

void EndlessGameManager::UpdateTime() {
  if (gameOver && timedOut_) return;
  if (countDownClock()) {
    timedOut_ = true;
    // The round in play is dropped; the answered rounds make the result.
    EndGame(false);
  }
  if (timedOut_) CheckEndGameCondition();
}

// ---------------------------------------------------------------------------------------
// A question

void EndlessGameManager::NextQuestion() {
  // A second press while a question is being set up starts no second one.
  if (questionBeingSetUp()) return;
  LoadLevelDifficulty();
  SongQuestionGameManager::NextQuestion();
}

void EndlessGameManager::afterQuestionClock() {
  if (score > 0 && score % 3 == 0) CurrentGame::reward += 50;
}

plat::Routine EndlessGameManager::SelectRandomSong() {
  songLoaded = false;
  std::vector<SongSource> sources = BuildSongSources();
  if (sources.empty()) co_return;
  int index = ChannelData::RandomInt(0, static_cast<int>(sources.size()) - 1);
  plat::logWarning("Song source " + std::to_string(index));
  const SongSource& source = sources[static_cast<std::size_t>(index)];
  std::vector<std::string> lines = ListLines(source.listText);
  std::string line = lines[static_cast<std::size_t>(ChannelData::RandomInt(0, static_cast<int>(lines.size()) - 1))];
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  if (!plat::isPlainName(line)) {
    plat::logError("A song list names " + plat::excerpt(line) + ", which is not a song folder; another song is tried");
    co_return;
  }
  std::string folder;
  if (index == 0) {
    folder = GameConstants::PATH_TO_AUDIO_RESOURCES + "/" + GameConstants::PATH_TO_MAIN_GAME_AUDIO + "/" + line;
  } else {
    folder = (plat::Device::persistentDataPath() / "PackInfo" / source.pack / line).string();
  }
  const std::string label = ModeLabel();
  if (plat::GameObject* m = modeText.get())
    if (auto* t = m->getComponent<plat::Text>()) t->text = label;
  co_await startRoutine(LoadSong(folder, index, std::to_string(LevelOf(CurrentGame::targetAccuracy)),
                                 std::to_string(score % 3 + 1)));
  if (songLoaded)
    plat::logInfo("Number of channel strips from song " + std::to_string(numberOfChannelStrips));
}

void EndlessGameManager::CalculateAccuracy() { scoreFaders(true); }

void EndlessGameManager::DetermineIfRightOrWrong() {
  if (!judgeAnswer()) return;
  currentRound += 1;
  score += 1;
  if (timed()) timeRemaining += kRightAnswerSeconds;
  // Every rank's balance is saved at once: a guest who quits mid-game keeps the pay.
  PayQuavels(CurrentGame::reward);
  if (score % 3 == 0) {
    plat::logWarning("Rounds increased");
    if (CurrentGame::targetAccuracy < 90) CurrentGame::targetAccuracy += 5;
    int t = CurrentGame::targetAccuracy;
    if (t >= 80)
      CurrentGame::numberOfFaders = 5;
    else if (t >= 65)
      CurrentGame::numberOfFaders = 4;
    else if (t >= 50)
      CurrentGame::numberOfFaders = 3;
  }
}

// ---------------------------------------------------------------------------------------
// The free-mix variant

void FreeMixModeEQDefaultValues::afterCleanUp() {
  // New answers carry band gains of 1 under this game type (+6 dB on the reference);
  // bands the draw leaves alone stay flat, where the player's sliders start.
  for (auto& a : answers) a.eq.ResetValues();
}

// ---------------------------------------------------------------------------------------
// The lives-and-round ticker

std::string ScrollingDisplayManager::TickerText(int lives, int round) {
  return std::to_string(lives) + (lives == 1 ? " life remaining - round " : " lives remaining - round ") +
         std::to_string(round);
}

void ScrollingDisplayManager::start() { startRoutine(SpawnTimeInterval()); }

plat::Routine ScrollingDisplayManager::SpawnTimeInterval() {
  while (true) {
    SpawnText(livesRemaining, currentRound);
    co_await plat::waitSeconds(3.0);
  }
}

void ScrollingDisplayManager::SpawnText(int lives, int round) {
  plat::GameObject* tmpl = prefab.get();
  if (!tmpl) return;
  plat::GameObject* copy = plat::GameObject::instantiate(*tmpl, mask.get());
  copy->setActive(true);
  plat::Vec3 here = plat::rectTransformOf(gameObject()).worldPosition();
  plat::rectTransformOf(*copy).setWorldPosition({here.x + plat::kReferenceWidth, here.y, here.z});
  if (auto* t = copy->getComponent<plat::Text>()) t->text = TickerText(lives, round);
}

void Scroller::start() {
  plat::Vec3 p = plat::rectTransformOf(gameObject()).worldPosition();
  startRoutine(MoveToPosition({p.x - 2 * plat::kReferenceWidth, p.y, 0}, static_cast<float>(scrollTime)));
}

plat::Routine Scroller::MoveToPosition(plat::Vec3 target, float seconds) {
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  const plat::Vec3 from = rt.worldPosition();
  float t = 0;
  while (true) {
    if (t >= 1.0f) {
      plat::GameObject::destroy(&gameObject());
      co_return;
    }
    t += plat::Engine::instance().deltaTime() / std::max(seconds, 1e-4f);
    float k = std::clamp(t, 0.0f, 1.0f);
    rt.setWorldPosition({from.x + (target.x - from.x) * k, from.y + (target.y - from.y) * k, 0});
    co_await plat::nextFrame();
  }
}

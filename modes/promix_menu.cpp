/*
 * Lets the player open one engineer's stages at a time and starts the pro-mix game on the next
 * one. A photo press goes through OpenCloseSubMenu, which reads the passed stages from the
 * progression object, fills the sub-menu and registers the card with EngineerSelection, so that
 * the card open before it closes. The play control relies on the count and engineer index this
 * left in the progression object, so a sub-menu has to be opened first. It loads the song into the
 * stem-data holder and launches only if that succeeded.
 */
#include "modes/promix_menu.h"

#include <algorithm>

#include "console/promix_stems.h"
#include "frame/promix_progression.h"
#include "modes/launch_game.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

void show(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

// Erases references whose object is gone, so that front().get() on a list that is still not empty
// gives a live object.
template <class T>
void dropMissing(std::vector<plat::Ref<T>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const plat::Ref<T>& r) { return !r; }), list.end());
}

const char* const kNoSongs = "Songs mixed by this engineer are on their way.";
const char* const kNotLoaded = "This stage's song could not be loaded. Please try again.";

}  // namespace

// ---------------------------------------------------------------------------------------
// EngineerSelection

void EngineerSelection::awake() {
  SongStemDataProMix* data = SongStemDataProMix::instance.get();
  if (!data) data = plat::findObjectOfType<SongStemDataProMix>(true);
  stemData = data;
  if (!data) {
    plat::logInfo("No Stem Data found in Engineer selection");
    return;
  }
  // The bundle and the last song's clips are released every time the menu opens.
  data->CleanupSongData();
}

void EngineerSelection::CleanupOldSongData() {
  if (SongStemDataProMix* data = stemData.get()) data->CleanupSongData();
}

void EngineerSelection::SongSelectTorvek(int index) {
  // A second press while a launch is pending must not load another song into the holder the game
  // is about to read.
  if (LaunchGame::isLaunchPending()) return;
  SongStemDataProMix* data = stemData.get();
  // The song is loaded before the launch because the game takes its stems from this holder; on
  // failure the menu stays open.
  if (!data || !data->TorvekSongSelection(index)) {
    plat::logError("[PRO MIX] Song " + std::to_string(index) + " cannot be played");
    return;
  }
  startRoutine(Wait());
  if (LaunchGame* launcher = plat::findObjectOfType<LaunchGame>()) launcher->startRoutine(launcher->loadProMixModuleGame());
}

plat::Routine EngineerSelection::Wait() { co_await plat::waitSeconds(0.1); }

// Keeps the open card at the front of the list. Closing the one it replaces also clears that
// card's isSelected, so its next press opens it again.
void EngineerSelection::AddActiveEngineer(EngineerPhotoButtons* engineer, int) {
  if (!engineer) return;
  dropMissing(selectedEngineers);
  if (selectedEngineers.empty()) {
    selectedEngineers.push_back(engineer);
    return;
  }
  EngineerPhotoButtons* first = selectedEngineers.front().get();
  if (first == engineer) return;
  // Another engineer's sub-menu was open: it closes, and this one takes its place.
  first->HideSubMenuAndProgress();
  selectedEngineers.front() = engineer;
  if (selectedEngineers.size() > 2) selectedEngineers.resize(2);
}

void EngineerSelection::RemoveEngineerFromActive(EngineerPhotoButtons* engineer) {
  selectedEngineers.erase(std::remove_if(selectedEngineers.begin(), selectedEngineers.end(),
                                         [&](const plat::Ref<EngineerPhotoButtons>& r) { return !r || r.get() == engineer; }),
                          selectedEngineers.end());
}

void EngineerSelection::AddToActiveSelections(plat::GameObject* activeSelection) {
  if (!activeSelection) return;
  dropMissing(activeSelections);
  if (activeSelections.empty()) {
    activeSelections.push_back(activeSelection);
    return;
  }
  plat::GameObject* first = activeSelections.front().get();
  // ActiveSelection has just switched this highlight on, so choosing the same engineer twice must
  // return before the line that switches the front entry off.
  if (first == activeSelection) return;
  first->setActive(false);
  activeSelections.front() = activeSelection;
  if (activeSelections.size() > 2) activeSelections.resize(2);
}

void EngineerSelection::ActiveSelection(int engineerIndex) {
  isSelected = true;
  if (engineerIndex < 0 || engineerIndex >= static_cast<int>(engineerPhotoButtons.size())) return;
  // Closing a card leaves it in the list, so the loop's iterators stay valid; AddActiveEngineer
  // accepts it again when it reopens.
  for (auto& e : selectedEngineers)
    if (EngineerPhotoButtons* p = e.get()) p->HideSubMenuAndProgress();
  plat::GameObject* photo = engineerPhotoButtons[static_cast<std::size_t>(engineerIndex)].get();
  plat::GameObject* highlight = photo ? photo->findChild("HexHighlight") : nullptr;
  if (!highlight) return;
  hexHighlight = highlight;
  highlight->setActive(true);
  AddToActiveSelections(highlight);
}

// ---------------------------------------------------------------------------------------
// EngineerPhotoButtons

std::string EngineerPhotoButtons::StageLabel(int completed) {
  // The index is the count of passed stages and so names the next one: 2 passed gives DELAY, and 7
  // gives COMPLETE as none is left.
  static const char* const labels[] = {"FADERS", "PAN", "DELAY", "REVERB", "EQ", "COMPRESSION", "FULL", "COMPLETE"};
  if (completed < 0 || completed > 7) return {};
  return labels[completed];
}

// Prefers the kept instances and searches only when one is unset. What is not found stays empty,
// and the later methods test for that.
void EngineerPhotoButtons::findCompanions() {
  engineerSelectionScript = plat::findObjectOfType<EngineerSelection>(true);
  PlayerProMixProgression* p = PlayerProMixProgression::instance.get();
  proMixProgression = p ? p : plat::findObjectOfType<PlayerProMixProgression>(true);
  SongStemDataProMix* d = SongStemDataProMix::instance.get();
  songStemData = d ? d : plat::findObjectOfType<SongStemDataProMix>(true);
  gameLauncher = plat::findObjectOfType<LaunchGame>(true);
}

void EngineerPhotoButtons::start() {
  findCompanions();
  if (!engineerSelectionScript) plat::logInfo("engineerSelectionScript = null");
  if (!proMixProgression) plat::logInfo("Player proMixProgression = null");
  if (!songStemData) plat::logInfo("SongStemData = null");
  if (!gameLauncher) plat::logInfo("gameLauncher = null");
}

// The index is stored on a closing press too; PlayNextEngineerStage reads it to learn whose stage
// to start.
void EngineerPhotoButtons::OpenCloseSubMenu(int engineerIndex) {
  ShowSubMenuAndProgress(engineerIndex);
  if (PlayerProMixProgression* p = proMixProgression.get()) p->selectedEngineerIndex = engineerIndex;
}

void EngineerPhotoButtons::ShowSubMenuAndProgress(int engineerIndexSelected) {
  if (isSelected) {
    HideSubMenuAndProgress();
    if (EngineerSelection* s = engineerSelectionScript.get()) s->RemoveEngineerFromActive(this);
    return;
  }
  plat::logInfo("open menu");
  // Engineers without a stage record show none passed, not the last engineer's count.
  int passed = 0;
  PlayerProMixProgression* p = proMixProgression.get();
  // Indices 3 and 4 have no record and keep passed at 0. For 0 to 2 the call updates
  // engineerStagesComplete, which later serves as the song number too.
  if (p && engineerIndexSelected >= 0 && engineerIndexSelected < kRecordedEngineers) {
    p->SelectedEngineerProgression(engineerIndexSelected);
    passed = p->engineerStagesComplete;
  }
  stagesShown = passed;
  if (EngineerSelection* s = engineerSelectionScript.get()) {
    s->AddActiveEngineer(this, engineerIndexSelected);
    for (auto& h : s->activeSelections) show(h, false);
  }
  show(stageSubMenu, true);
  show(highlightRing, true);
  show(progressBar, true);
  // A segment is a cover over a filled bar, so a passed stage hides its segment but shows its hex.
  // With 3 passed, entries 0 to 2 change in both lists; the size test guards against a shorter
  // list.
  for (int i = 0; i < passed && i < static_cast<int>(progressBarSegments.size()); ++i)
    show(progressBarSegments[static_cast<std::size_t>(i)], false);
  for (int i = 0; i < passed && i < static_cast<int>(progressHexes.size()); ++i)
    show(progressHexes[static_cast<std::size_t>(i)], true);
  GetCurrentStageText();
  const bool songs = HasSongs(engineerIndexSelected);
  if (plat::Button* b = playButton.get()) b->interactable = songs;
  // Setting the text even when there are songs clears a load failure left by an earlier attempt.
  if (plat::Text* m = messageText.get()) m->text = songs ? "" : kNoSongs;
  isSelected = true;
}

void EngineerPhotoButtons::HideSubMenuAndProgress() {
  plat::logInfo("close menu");
  show(stageSubMenu, false);
  show(highlightRing, false);
  show(progressBar, false);
  for (auto& h : progressHexes) show(h, false);
  isSelected = false;
}

void EngineerPhotoButtons::GetCurrentStageText() {
  const std::string label = StageLabel(stagesShown);
  if (label.empty()) return;
  if (plat::Text* t = stageText.get()) t->text = label;
}

void EngineerPhotoButtons::PlayNextEngineerStage() {
  if (LaunchGame::isLaunchPending()) return;
  PlayerProMixProgression* p = proMixProgression.get();
  // Without a progression object the index is -1, which HasSongs rejects, so p is not null once
  // that test is passed.
  const int engineer = p ? p->selectedEngineerIndex : -1;
  // The game starts only on a complete song: never for an engineer without songs, and
  // never when the stage's song could not be read.
  if (!HasSongs(engineer)) {
    plat::logWarning("[PRO MIX] Engineer " + std::to_string(engineer) + " has no songs to play");
    if (plat::Text* m = messageText.get()) m->text = kNoSongs;
    return;
  }
  SongStemDataProMix* data = songStemData.get();
  // Stage and song share a number: with 2 passed stages, song 2 is loaded, the third counting from
  // 0.
  if (!data || !data->TorvekSongSelection(p->engineerStagesComplete)) {
    if (plat::Text* m = messageText.get()) m->text = kNotLoaded;
    return;
  }
  if (plat::Text* m = messageText.get()) m->text = "";
  startRoutine(Wait());
  LaunchGame* launcher = gameLauncher.get();
  if (!launcher) launcher = plat::findObjectOfType<LaunchGame>();
  if (!launcher) {
    plat::logError("[PRO MIX] No launcher in the scene; the game cannot start");
    return;
  }
  launcher->startRoutine(launcher->loadProMixModuleGame());
}

plat::Routine EngineerPhotoButtons::Wait() { co_await plat::waitSeconds(0.1); }

// ---------------------------------------------------------------------------------------
// The two components without a visible effect

float EngineerContainerMovement::CheckIfSelectedEngineerIsInActivePosition() {
  plat::GameObject* eng = selectedEngineer.get();
  if (!eng) return 0.0f;
  const float y = plat::rectTransformOf(*eng).anchoredPosition.y;
  if (y == activePositionStart.y) return 0.0f;
  const float step = movementSpeed * plat::Engine::instance().deltaTime();
  // The clamp keeps the step from passing the target: with y 11.5, target 12 and a step of 1 the
  // result is 12, not 12.5. This is a height, while the 0 returned above stands for no engineer or
  // one already in place.
  return y < activePositionStart.y ? std::min(y + step, activePositionStart.y) : std::max(y - step, activePositionStart.y);
}

void ProMixModeSongSelection::awake() {
  instance = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
}

void ProMixModeSongSelection::SongIndexSelectionTorvek(int userSelected) {
  // One index per stage, 0 to 6; another value keeps the earlier choice, and the log then shows
  // that one.
  if (userSelected >= 0 && userSelected <= 6) selectedSongIndex = userSelected;
  plat::logInfo("user chose: " + std::to_string(selectedSongIndex));
}

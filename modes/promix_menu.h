#pragma once
// The pro-mix stage selection ("ProMixMenu"): the featured engineers as photo buttons.
// Pressing a photo opens that engineer's stage sub-menu (progress bar and hexes, one per
// passed stage, and the name of the next stage); its play control chooses the song of that
// stage and starts the pro-mix game. Stage k plays song k; only the first engineer has
// songs, so the others' play controls stay inactive.
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class SongStemDataProMix;
class PlayerProMixProgression;
class LaunchGame;
class EngineerPhotoButtons;

class EngineerSelection : public plat::Component {
 public:
  bool isSelected = false;
  std::vector<plat::Ref<plat::GameObject>> engineerNamesButtons;
  // One per engineer 0..4, each with a child "HexHighlight".
  std::vector<plat::Ref<plat::GameObject>> engineerPhotoButtons;
  plat::Ref<plat::GameObject> hexHighlight;
  // At most two entries each; the first is the shown highlight / the open engineer.
  std::vector<plat::Ref<plat::GameObject>> activeSelections;
  std::vector<plat::Ref<EngineerPhotoButtons>> selectedEngineers;
  plat::Ref<SongStemDataProMix> stemData;

  // Highlights engineer entry i (0..4) and closes the open sub-menus.
  void ActiveSelection(int engineerIndex);
  // Plays a given song of the first engineer directly (the stage count is not consulted).
  void SongSelectTorvek(int index);
  // Releases the engineer's bundle and the song's clips.
  void CleanupOldSongData();
  void AddActiveEngineer(EngineerPhotoButtons* engineer, int engineerSelected);
  void RemoveEngineerFromActive(EngineerPhotoButtons* engineer);
  void AddToActiveSelections(plat::GameObject* activeSelection);
  plat::Routine Wait();

 protected:
  void awake() override;
};

class EngineerPhotoButtons : public plat::Component {
 public:
  static constexpr int kStages = 7;
  // Engineers with a stage record (the others show none passed).
  static constexpr int kRecordedEngineers = 3;

  plat::Ref<plat::GameObject> stageSubMenu, highlightRing, progressBar;
  std::vector<plat::Ref<plat::GameObject>> progressBarSegments, progressHexes;
  plat::Ref<plat::Text> stageText, percentageText;
  // The sub-menu's play control, and the line that says why a stage cannot be played.
  plat::Ref<plat::Button> playButton;
  plat::Ref<plat::Text> messageText;
  bool isSelected = false;
  // The passed stages the sub-menu shows.
  int stagesShown = 0;

  plat::Ref<EngineerSelection> engineerSelectionScript;
  plat::Ref<PlayerProMixProgression> proMixProgression;
  plat::Ref<SongStemDataProMix> songStemData;
  plat::Ref<LaunchGame> gameLauncher;

  // "FADERS", "PAN", "DELAY", "REVERB", "EQ", "COMPRESSION", "FULL", "COMPLETE" for 0..7
  // passed stages; empty for another count.
  static std::string StageLabel(int completed);
  // Whether an engineer has songs to play.
  static bool HasSongs(int engineerIndex) { return engineerIndex == 0; }

  void OpenCloseSubMenu(int engineerIndex);
  void PlayNextEngineerStage();
  void ShowSubMenuAndProgress(int engineerIndexSelected);
  void HideSubMenuAndProgress();
  void GetCurrentStageText();
  plat::Routine Wait();

 protected:
  void start() override;

 private:
  void findCompanions();
};

// Keeps the engineers' row steady; it moves nothing.
class EngineerContainerMovement : public plat::Component {
 public:
  std::vector<plat::Ref<plat::GameObject>> engineers;
  plat::Vec3 activePositionStart;
  plat::Ref<plat::GameObject> engineerContainer, selectedEngineer;
  float movementSpeed = 2.0f;

  void SetSelectedEngineer(plat::GameObject* eng) { selectedEngineer = eng; }
  // One step toward the active position, computed and not applied; the step's height.
  float CheckIfSelectedEngineerIsInActivePosition();
};

// A song index chosen on the menu, kept across scenes; nothing reads it.
class ProMixModeSongSelection : public plat::Component {
 public:
  static inline plat::Ref<ProMixModeSongSelection> instance;
  std::vector<plat::Ref<plat::GameObject>> proMixStageSelection;
  int selectedSongIndex = 0;

  void SongIndexSelectionTorvek(int userSelected);
  int GetSongChoice() const { return selectedSongIndex; }

 protected:
  void awake() override;
};

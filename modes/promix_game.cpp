/*
 * Runs a one-round mixing game in which the player's strips are scored against a hidden reference
 * mix. The manager takes over as the console's host, loads the selected song, keeps its target
 * settings in answers and plays them as the reference. Judging an answer reads the player's
 * settings, has them scored against answers and compares the result with the pass mark, which
 * decides overlay, progress and coins. Selecting the song has to come first: it sets the strip
 * count that bounds the later loops and the song details that the console shows.
 */
#include "modes/promix_game.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/promix_stems.h"
#include "console/right_panel.h"
#include "console/round_screen.h"
#include "console/strip_audio.h"
#include "console/upgrades.h"
#include "frame/firebase_manager.h"
#include "frame/promix_progression.h"
#include "frame/round_intro.h"
#include "frame/state.h"
#include "modes/launch_game.h"
#include "modes/promix_menu.h"
#include "modes/promix_sprites.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace {

// Formats with up to six significant digits and no trailing zeros, so 0.5 stays "0.5" and 11100
// stays "11100".
std::string fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// An index outside the preset table gives Off, so a bad reverb value plays dry and does not read
// past the table.
plat::ReverbPreset reverbPresetAt(int index) {
  if (index < 0 || index >= static_cast<int>(GameConstants::REVERB_PRESETS.size())) return plat::ReverbPreset::Off;
  return GameConstants::REVERB_PRESETS[static_cast<std::size_t>(index)];
}

// An index outside the table gives division 0, which the caller passes on to the note length
// calculation.
int delayDivisionAt(int index) {
  if (index < 0 || index >= static_cast<int>(GameConstants::DELAY_PRESETS.size())) return 0;
  return GameConstants::DELAY_PRESETS[static_cast<std::size_t>(index)];
}

// The true argument makes the search include inactive children, so a fader on a hidden strip is
// found as well. A null strip gives null.
SetVolume* faderOf(plat::GameObject* strip) {
  return strip ? strip->getComponentInChildren<SetVolume>(true) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and start

void ProMixModuleGameManager::awake() {
  // A second manager leaves here before active_ is set, and start() checks that flag before doing
  // any work.
  if (_instance && _instance.get() != this) {
    plat::logWarning("More than one ProMixModuleGameManager in scene");
    return;
  }
  _instance = this;
  active_ = true;
  AssignProMixMode();
  // The round engine of the scene and the console's host: the knobs write through it.
  TakeInstance();
  ProMixOverlayHost::setCurrent(this);
  // The song data on the StageSelection object is preferred, and the shared instance is the
  // fallback. Both may be missing at this point; SelectSongStems tries the instance once more.
  plat::GameObject* holder = plat::GameObject::find("StageSelection");
  SongStemDataProMix* data = holder ? holder->getComponent<SongStemDataProMix>() : nullptr;
  if (!data) data = SongStemDataProMix::instance.get();
  songStemData = data;
}

void ProMixModuleGameManager::AssignProMixMode() {
  CurrentGame::gameType = "ProMixMode";
  CurrentGame::numberOfFaders = kStrips;
}

// The order matters: the pass mark and the mixer have to be ready before NextProMixSong builds and
// plays the round. The skin and the pulse run as routines beside it. The result of NextProMixSong
// needs no check, as a failure there already leads back to the stage selection.
void ProMixModuleGameManager::start() {
  if (!active_) return;
  startRoutine(GetSkinApplied());
  Upgrades::ReadUpgradesFromCurrentGame();
  firebaseManager = FirebaseManager::instance;
  playerProMixProgression = PlayerProMixProgression::instance;
  AssignInitialVariables();
  LoadLevelDifficulty();
  ButtonAssignment();
  InitializeMixerParams();
  startRoutine(AccuracyAnimation());
  if (plat::GameObject* o = answersOverlay.get()) o->setActive(false);
  NextProMixSong();
}

void ProMixModuleGameManager::onDestroy() {
  VelmoraGameManager::onDestroy();
  // The host role is given up only if this object still holds it, so a host that has taken over in
  // the meantime is not cleared.
  if (ProMixOverlayHost::current() == this) ProMixOverlayHost::setCurrent(nullptr);
}

void ProMixModuleGameManager::AssignInitialVariables() {
  // As the base, less the round tokens, hearts and the My Mix highlight: one round, no lives.
  ClearGameState();
}

void ProMixModuleGameManager::LoadLevelDifficulty() {
  numberOfChannelStripsWanted = kStrips;
  // Marks from 1 to 100 are kept. A value such as 0 or 101 is replaced by kPassMark, so that an
  // unset mark cannot let every answer pass.
  if (accuracyRequiredToPass <= 0 || accuracyRequiredToPass > 100) {
    plat::logWarning("The pro-mix game has no pass mark of its own; " + std::to_string(kPassMark) + "% is used");
    accuracyRequiredToPass = kPassMark;
  }
  if (plat::Text* t = accuracyReadOut.get()) t->text = std::to_string(accuracyRequiredToPass) + "%";
}

// ---------------------------------------------------------------------------------------
// The round

bool ProMixModuleGameManager::NextProMixSong() {
  if (KnobStatus* store = KnobStatus::instance.get()) store->Init();
  HorizontalTransitionManager::reload();
  CleanUpPreviousQuestion();
  // A failed selection ends the round before any strip is built. The message is handed over before
  // the scene change is requested, and false tells the caller that no round is running.
  if (!SelectSongStems()) {
    const std::string why = "This stage's song could not be loaded";
    plat::logError("[PRO MIX] " + why + "; back to the stage selection");
    RoundScreen::ShowKeptMessage(why + ". Please try again.");
    plat::SceneManager::loadScene(ModeScenes::ProMixMenu);
    return false;
  }
  ReadyAnswerControls();
  // Fills answers, which PlayReference below turns into sound. Swapping the two would play the
  // settings left from before.
  SetStemParameters();
  BuildQuestionStrips(true);
  if (EQWindowManager* eq = EQWindowManager::instance.get()) eq->currentSong = currentSong;
  PlayReference();
  // The clock comes last, once the strips and the reference are in place, and is given the intro
  // pause.
  StartQuestionClock(kIntroPauseSeconds);
  return true;
}

bool ProMixModuleGameManager::SelectSongStems() {
  SongStemDataProMix* data = songStemData.get();
  if (!data) data = SongStemDataProMix::instance.get();
  // Stores the fallback too, so that the later methods, which read the member alone, see the same
  // song.
  songStemData = data;
  // Five strips need five stems and their clips: a song only partly there is not played.
  if (!data || !data->HasSongSelected() || static_cast<int>(data->audioClips.size()) < kStrips) {
    plat::logError("[PRO MIX] No complete song is selected");
    return false;
  }
  HorizontalTransitionManager::setMetadata(mode[2], "1", data->chosenEngineer, data->songTitle, data->genre,
                                           std::to_string(data->BPM), data->key);
  // Extra clips are ignored: the check above asks for at least kStrips, and just the first kStrips
  // are taken.
  for (int i = 0; i < kStrips; ++i) {
    audioClips[static_cast<std::size_t>(i)] = data->audioClips[static_cast<std::size_t>(i)];
    plat::logInfo("Audio Clip: " + data->audioClips[static_cast<std::size_t>(i)]->name());
  }
  numberOfChannelStrips = kStrips;
  // The song the console's card, the EQ window and the delay read-back know.
  currentSong = SongMetadata();
  currentSong.songTitle = data->songTitle;
  currentSong.genre = data->genre;
  currentSong.tempo = data->BPM;
  currentSong.key = data->key;
  currentSong.tracks.clear();
  // Tracks are numbered from 1 while stems are indexed from 0, so stem 0 becomes track 1.
  for (int i = 0; i < kStrips; ++i) currentSong.tracks.push_back({"", data->GetDisplayName(i), i + 1});
  RefreshSongCard();
  std::string engineer;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes beyond ASCII.
  for (char ch : data->chosenEngineer) engineer += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (plat::Text* t = engineerText.get()) t->text = engineer;
  // The stage number shown is one higher than the index, so index 0 reads STAGE 1, while
  // StageLabel receives the index itself.
  if (plat::Text* t = stageText.get())
    t->text = "STAGE " + std::to_string(data->songSelectionIndex + 1) + "  ·  " +
              EngineerPhotoButtons::StageLabel(data->songSelectionIndex);
  if (plat::GameObject* p = engineerPortrait.get())
    if (auto* img = p->getComponent<plat::Image>()) img->setSprite(ProMixSprites::PortraitOf(data->chosenEngineer));
  return true;
}

void ProMixModuleGameManager::SetStemParameters() {
  SongStemDataProMix* data = songStemData.get();
  if (!data) return;
  for (int i = 0; i < numberOfChannelStrips; ++i) {
    // Linear from the start, like every other answer: what scoring, the fader display and
    // the reference playback read is the level itself, and nothing converts it again.
    const ChannelData a = data->ReferenceChannel(i);
    const std::string type = data->GetEQType(i);
    const std::string n = std::to_string(i + 1);
    // Filter positions run from 0 to 1 and are turned into hertz for the log alone. A low-pass of
    // 0.5 reads 200 + 10900 = 11100 Hz and a high-pass of 0.5 reads 2500 Hz; answers keeps the raw
    // position.
    if (type == "lp") plat::logInfo("Reference LP " + n + " = " + fmt(200.0f + 21800.0f * a.eq.LPFreq) + " Hz");
    if (type == "hp") plat::logInfo("Reference HP " + n + " = " + fmt(5000.0f * a.eq.HPFreq) + " Hz");
    if (type == "lowBell") plat::logInfo("Reference lowBell " + n + " = " + fmt(a.eq.lowGain));
    if (type == "midBell") plat::logInfo("Reference midBell " + n + " = " + fmt(a.eq.midGain));
    if (type == "highBell") plat::logInfo("Reference highBell " + n + " = " + fmt(a.eq.highGain));
    answers[static_cast<std::size_t>(i)] = a;
  }
}

// Sends the stored answers to the Reference parameters strip by strip, muting the player's own mix
// on the way. The volume is converted by VolumeLog just for the mixer, so the level in answers
// stays linear for scoring.
void ProMixModuleGameManager::PlayReference() {
  SongStemDataProMix* data = songStemData.get();
  const float wet = data ? data->default_promix_delay_wetness : 0.25f;
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    const ChannelData& a = answers[static_cast<std::size_t>(i)];
    if (SetVolume* f = faderOf(userFaders[static_cast<std::size_t>(i)].get())) f->MuteMix();
    SetMixerParam("ReferenceVol ", i, a.VolumeLog());
    // The band gains are linear factors already.
    SetMixerParam("ReferenceLowGain ", i, a.eq.lowGain);
    SetMixerParam("ReferenceMidGain ", i, a.eq.midGain);
    SetMixerParam("ReferenceHighGain ", i, a.eq.highGain);
    SetMixerParam("ReferenceLP ", i, 200.0f + 21800.0f * a.eq.LPFreq);
    SetMixerParam("ReferenceHP ", i, 5000.0f * a.eq.HPFreq);
    if (plat::AudioSource* src = referenceSource(i)) {
      src->setPanStereo(a.pan);
      src->setReverbPreset(reverbPresetAt(a.vrb));
    }
    // The delay passes through two steps: the stored index picks a note division, and the song
    // data turns that into milliseconds. Index 0 means no delay, which is why the wet level below
    // is then 0.
    SetMixerParam("ReferenceDelay ", i, data ? data->GetNoteLengthInMs(delayDivisionAt(a.delay)) : 0.0f);
    SetMixerParam("ReferenceDelayWet ", i, a.delay != 0 ? wet : 0.0f);
  }
  TurnOnReferenceButton();
}

void ProMixModuleGameManager::CalculateAccuracy() {
  // Has to run before the loop, which replaces the band gains in userAnswers with values worked
  // out from the sliders.
  ReadUserAnswers(false);
  KnobStatus* store = KnobStatus::instance.get();
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    ChannelData& u = userAnswers[static_cast<std::size_t>(i)];
    plat::logInfo("User volume " + std::to_string(i) + " = " + fmt(u.volume));
    // The band sliders set linear gains of 1/2 to 2, compared with the reference's gains.
    if (store) {
      // Maps a slider from 0 to 1 onto a gain on a doubling scale: 0 gives 0.5, the middle 0.5
      // gives 1, which changes nothing, and 1 gives 2. Without a KnobStatus the gains stay as they
      // were read.
      u.eq.lowGain = std::pow(2.0f, 2.0f * store->GetKnobVal(i, "low") - 1.0f);
      u.eq.midGain = std::pow(2.0f, 2.0f * store->GetKnobVal(i, "mid") - 1.0f);
      u.eq.highGain = std::pow(2.0f, 2.0f * store->GetKnobVal(i, "high") - 1.0f);
    }
    plat::logInfo("User low gain " + std::to_string(i) + " = " + fmt(u.eq.lowGain));
  }
  AnswersManager* scorer = AnswersManager::instance.get();
  if (!scorer) {
    plat::logError("The game has no scoring component; the answer counts 0");
    roundAccuracy = 0;
    return;
  }
  // The scorer gets this manager as its song source, so its questions about stems are answered by
  // the methods at the end of this class. Init must precede the calculation, and the results are
  // then read from the scorer's fields.
  scorer->songStemData = this;
  scorer->Init(numberOfChannelStrips, static_cast<float>(accuracyRequiredToPass), userAnswers, answers);
  scorer->CalculateAccuracy();
  roundAccuracy = scorer->accuracy;
  plat::logInfo("Round accuracy = " + fmt(roundAccuracy));
  // Every effect is at its top tier here, so pan is the first with a tier above 0.
  if (Upgrades::panTier > 0) {
    // The else-if chain adds to one running sum per round, for the first effect with a tier above
    // 0. These are sums; no division takes place here.
    panAccuracyAverage += scorer->overallPanAccuracy;
    plat::logInfo("panAccuracyAverage = " + fmt(panAccuracyAverage));
  } else if (Upgrades::reverbTier > 0) {
    reverbAccuracyAverage += scorer->overallReverbAccuracy;
  } else if (Upgrades::delayTier > 0) {
    delayAccuracyAverage += scorer->overallDelayAccuracy;
  } else if (Upgrades::eqTier > 0) {
    eqAccuracyAverage += scorer->overallEQAccuracy;
  }
}

void ProMixModuleGameManager::DetermineIfRightOrWrong() {
  // Recorded before the verdict, so passes and misses both count. A result equal to the pass mark
  // passes, since the test below is a strict less-than.
  userAccuracies.push_back(roundAccuracy);
  roundBeingPlayed += 1;
  if (roundAccuracy < static_cast<float>(accuracyRequiredToPass)) {
    // One round, no lives: a miss costs nothing.
    AnswerOverlay(false);
    return;
  }
  if (PlayerProMixProgression* p = playerProMixProgression.get()) {
    p->ProgressSelectedEngineerByOne();
  } else {
    plat::logError("[PRO MIX] No pro-mix progression: the passed stage is not recorded");
  }
  AnswerOverlay(true);
  score += 1;
  ShowCoinPopup(CurrentGame::reward);
  // The coins have to be added before SaveBalance, or the balance would be saved without the
  // reward. A missing progression object does not stop the payout.
  PlayerData::numCoins += CurrentGame::reward;
  SaveBalance(*this);
}

// ---------------------------------------------------------------------------------------
// The pass-mark pulse

void ProMixModuleGameManager::accuracyAnimation() { startRoutine(AccuracyAnimation()); }

// Grows the bubble and its two texts, holds them and shrinks them back. Each scale is set to 1
// first, so a repeated pulse does not start from an enlarged size.
plat::Routine ProMixModuleGameManager::AccuracyAnimation() {
  co_await plat::waitSeconds(kPulseDelaySeconds);
  if (plat::GameObject* b = accuracyBubble.get()) {
    plat::rectTransformOf(*b).localScale = {1, 1, 1};
    plat::Tween::scale(b, {1.5f, 1.5f, 1.5f}, 0.6f).setEase(plat::Ease::OutBack);
  }
  for (plat::GameObject* g : {accuracyTitle.get(), accuracyText.get()}) {
    if (!g) continue;
    plat::rectTransformOf(*g).localScale = {1, 1, 1};
    plat::Tween::scale(g, {1.4f, 1.4f, 1.4f}, 0.6f).setEase(plat::Ease::OutBack);
  }
  // 0.6 s for the growth to finish plus 0.8 s at full size. The objects are fetched and checked
  // again afterwards, as they may be gone by then.
  co_await plat::waitSeconds(0.6 + 0.8);
  for (plat::GameObject* g : {accuracyBubble.get(), accuracyTitle.get(), accuracyText.get()})
    if (g) plat::Tween::scale(g, {1, 1, 1}, 0.6f).setEase(plat::Ease::InBack);
}

// ---------------------------------------------------------------------------------------
// What the console, the overlay and scoring ask

float ProMixModuleGameManager::noteLengthMs(int noteDivision) {
  SongStemDataProMix* data = songStemData.get();
  return data ? data->GetNoteLengthInMs(noteDivision) : 0.0f;
}

float ProMixModuleGameManager::delayWetLevel() {
  SongStemDataProMix* data = songStemData.get();
  // The same value and fallback as in PlayReference, so the player's delay and the reference's are
  // equally wet.
  return data ? data->default_promix_delay_wetness : 0.25f;
}

std::string ProMixModuleGameManager::channelDisplayName(int channel) { return stemDisplayName(channel); }

std::string ProMixModuleGameManager::stemDisplayName(int channel) {
  SongStemDataProMix* data = songStemData.get();
  // No song or an index out of range gives an empty name, so callers may ask about any channel.
  if (!data || channel < 0 || channel >= data->StemCount()) return {};
  return data->GetDisplayName(channel);
}

void ProMixModuleGameManager::returnToProMixMenu() {
  // The launcher is the normal way back. Without one, the song data is cleaned up here before the
  // stage selection is loaded directly.
  if (LaunchGame* launcher = plat::findObjectOfType<LaunchGame>()) {
    launcher->ProMixMenu();
    return;
  }
  plat::logWarning("[PRO MIX] No launcher in the scene; the stage selection opens directly");
  if (SongStemDataProMix* data = songStemData.get()) data->CleanupSongData();
  plat::SceneManager::loadScene(ModeScenes::ProMixMenu);
}

int ProMixModuleGameManager::songSelectionIndex() const {
  const SongStemDataProMix* data = songStemData.get();
  // -1 stands for no song, since 0 is a valid first stage.
  return data ? data->songSelectionIndex : -1;
}

std::string ProMixModuleGameManager::eqType(int stem) const {
  const SongStemDataProMix* data = songStemData.get();
  // The bounds test belongs to the condition as a whole, so no song or a bad stem gives an empty
  // type; eqFreq gives 0 in the same cases.
  return data && stem >= 0 && stem < data->StemCount() ? data->GetEQType(stem) : std::string();
}

float ProMixModuleGameManager::eqFreq(int stem) const {
  const SongStemDataProMix* data = songStemData.get();
  return data && stem >= 0 && stem < data->StemCount() ? data->GetEQFrequency(stem) : 0.0f;
}

int ProMixModuleGameManager::stemCount() const {
  const SongStemDataProMix* data = songStemData.get();
  return data ? data->StemCount() : 0;
}

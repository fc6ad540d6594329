/*
 * Runs the questions of a mixing game: it loads a random song's stems, draws a hidden setting per
 * channel, builds the strips and judges the player's mix against a pass mark. Each channel has a
 * user source and a reference source that play the same clip, and the two listening buttons change
 * which side is heard. The loading routines report through shared members (currentSong,
 * audioClips, songLoaded, numberOfChannelStrips), so a song must be loaded before settings are
 * drawn, and settings drawn before strips are built. A submit leads to the accuracy, the verdict
 * and then coins or a lost life. EndGame marks the end, and CheckEndGameCondition changes the
 * scene.
 */
#include "console/round_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/answer_overlay.h"
#include "console/channel_strip.h"
#include "console/console_layout.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/mixer_scheme.h"
#include "console/right_panel.h"
#include "console/round_screen.h"
#include "console/strip_audio.h"
#include "console/tokens.h"
#include "console/upgrades.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/round_intro.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace {

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which a plain char above 127 can have.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// %g drops trailing zeros and keeps six significant digits, so 0.5 is logged as "0.5" where
// std::to_string would give "0.500000".
std::string fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Band gain of a position: 0 -> 0.5, 0.5 -> 1, 1 -> 2.
float bandGain(float position) { return std::pow(2.0f, 2.0f * position - 1.0f); }

// Turns the preset index of an answer into the preset itself. An index outside the table falls
// back to Off instead of reading past the array.
plat::ReverbPreset reverbPresetAt(int index) {
  if (index < 0 || index >= static_cast<int>(GameConstants::REVERB_PRESETS.size())) {
    plat::logError("Reverb preset " + std::to_string(index) + " does not exist; the reverb is off");
    return plat::ReverbPreset::Off;
  }
  return GameConstants::REVERB_PRESETS[static_cast<std::size_t>(index)];
}

// Turns a delay index into the note division that noteLengthMs expects. An index outside the table
// gives 0 and an error in the log.
int delayDivisionAt(int index) {
  if (index < 0 || index >= static_cast<int>(GameConstants::DELAY_PRESETS.size())) {
    plat::logError("Delay preset " + std::to_string(index) + " does not exist; the delay is off");
    return 0;
  }
  return GameConstants::DELAY_PRESETS[static_cast<std::size_t>(index)];
}

// Accepts null, so callers can pass a strip slot directly even when its strip was not built or is
// already gone.
SetVolume* faderOf(plat::GameObject* strip) {
  return strip ? strip->getComponentInChildren<SetVolume>(true) : nullptr;
}

// The zoom windows, the right panel's enlarged knob and the EQ window of the console: a
// question's strips are about to go, and nothing may keep acting on them.
void closeConsoleWindows() {
  // The managers are looked up on each call and may be absent. In that case their part is skipped
  // and the rest is still closed.
  if (ZoomWindowManager* zoom = ZoomWindowManager::instance.get()) {
    for (auto& wr : zoom->zoomWindows) {
      ZoomWindow* w = wr.get();
      if (!w) continue;
      // The window is deselected and cleared before it is hidden, so it does not come back in the
      // next question with the old knob or selection.
      w->isSelected = false;
      zoom->clearZoomWindow(w);
      w->gameObject().setActive(false);
    }
    // These arrays and the created-knob fields describe knobs of strips about to be destroyed.
    // They are reset together, since a leftover channel number without its strip would describe a
    // knob that no longer exists.
    for (auto& k : zoom->knobOnEachWindow) k.clear();
    for (auto& k : zoom->currKnobs) k.reset();
    zoom->activeWindows.clear();
    zoom->createdKnob.reset();
    zoom->createdKnobChannel = -1;
    zoom->createdKnobStrip.reset();
  }
  if (RightPanelUIManager* panel = RightPanelUIManager::Instance.get()) {
    panel->isRightPanelZoomOpen = false;
    // kNone is 100, outside the button indices 0 to 3, so no effect button counts as chosen when
    // the next strips appear.
    panel->selectedEffectButtonIndex = RightPanelUIManager::kNone;
    panel->createdKnob.reset();
    panel->createdKnobChannel = -1;
    panel->createdKnobStrip.reset();
    panel->eqOpen = false;
    panel->ClearSelectedChannels();
    panel->selectedChannel.reset();
    panel->UpdateRightPanelActiveStem("");
  }
  if (EQWindowManager* eq = EQWindowManager::instance.get())
    if (eq->isOpen()) eq->CloseEQWindow();
}

// The reverse of reverbPresetAt: the first matching position in the table, or -1 for a preset the
// table does not hold. The -1 can never equal a valid index.
int presetIndex(plat::ReverbPreset p) {
  for (std::size_t i = 0; i < GameConstants::REVERB_PRESETS.size(); ++i)
    if (GameConstants::REVERB_PRESETS[i] == p) return static_cast<int>(i);
  return -1;
}

// The reverse of delayDivisionAt, with the same -1 for a division that is not in the table.
int delayIndex(int division) {
  for (std::size_t i = 0; i < GameConstants::DELAY_PRESETS.size(); ++i)
    if (GameConstants::DELAY_PRESETS[i] == division) return static_cast<int>(i);
  return -1;
}

}  // namespace

// mixer borrows its pointer from mixerOwned. Members are initialised in the order of their
// declaration, so mixerOwned has to stay declared ahead of mixer.
VelmoraGameManager::VelmoraGameManager()
    : mixerOwned(std::make_unique<plat::AudioMixer>(MixerScheme::Layout())), mixer(mixerOwned.get()) {
  // Both arrays are filled for all slots here, whatever the number of strips played, which is why
  // later loops over kSlots use the sources without a null check.
  for (auto& s : userAudioSources) s = std::make_unique<plat::AudioSource>();
  for (auto& s : referenceAudioSources) s = std::make_unique<plat::AudioSource>();
}

VelmoraGameManager::~VelmoraGameManager() {
  for (auto& s : userAudioSources)
    if (s) s->stop();
  for (auto& s : referenceAudioSources)
    if (s) s->stop();
}

// Gives null for an index outside 0 to kSlots - 1. The manager keeps ownership of the source, so
// callers must not delete it.
plat::AudioSource* VelmoraGameManager::userSource(int i) const {
  return i >= 0 && i < kSlots ? userAudioSources[static_cast<std::size_t>(i)].get() : nullptr;
}

plat::AudioSource* VelmoraGameManager::referenceSource(int i) const {
  return i >= 0 && i < kSlots ? referenceAudioSources[static_cast<std::size_t>(i)].get() : nullptr;
}

// Without a positive tempo a note has no length in time, so 0 ms is returned and the song is not
// asked.
float VelmoraGameManager::noteLengthMs(int noteDivision) {
  if (currentSong.tempo <= 0) return 0.0f;
  return currentSong.GetNoteLengthInMs(noteDivision);
}

// ---------------------------------------------------------------------------------------
// Creation and start

void VelmoraGameManager::TakeInstance() {
  instance = this;
  ConsoleHost::setCurrent(this);
}

void VelmoraGameManager::BaseCreationStep() {
  // A second manager leaves the current one in charge and returns before the score multiplier is
  // reset, so it does not disturb the running game's multiplier.
  if (VelmoraGameManager* other = instance.get(); other && other != this) {
    plat::logWarning("More than one VelmoraGameManager in scene");
    return;
  }
  TakeInstance();
  AppUtility::SCORE_MULTIPLYER = 0;
}

void VelmoraGameManager::awake() { BaseCreationStep(); }

// The order matters: the mixer groups and the number of strips wanted must be set before
// NextQuestion starts using them. The upgrades are requested first, and AssignRandomSettings waits
// until they have arrived.
void VelmoraGameManager::BaseStartSequence() {
  Upgrades::ReadUpgradesFromDB();
  startMixpanelTracking();
  firebaseManager = FirebaseManager::instance;
  // The training tutorials of the scene, when it has them (they register their EQ steps).
  trainingTutorials = dynamic_cast<plat::Component*>(EqTutorialSteps::current());
  AssignInitialVariables();
  LoadLevelDifficulty();
  ButtonAssignment();
  InitializeMixerParams();
  NextQuestion();
  plat::logInfo("answers length: " + std::to_string(answers.size()));
}

void VelmoraGameManager::start() { BaseStartSequence(); }

void VelmoraGameManager::onDestroy() {
  for (auto& s : userAudioSources)
    if (s) s->stop();
  for (auto& s : referenceAudioSources)
    if (s) s->stop();
  ConsoleHost::clearIf(this);
  // instance keeps pointing here until a newer manager takes it: the results screen reads
  // the finished game's tip flag through finishedGamePlayTip.
}

void VelmoraGameManager::update() {
  // The flag is derived again from the three holds each frame before the clock moves, so a value
  // written straight into paused does not outlast the next update.
  updatePaused();
  if (!paused) UpdateTime();
}

void VelmoraGameManager::ClearGameState() {
  userAccuracies.clear();
  timerIsRunning = true;
  for (auto& f : userFaders) f.reset();
  for (auto& h : correctFaderHandles) h.reset();
  // The position in each group list is used as the channel index when the strips are built.
  // Without a mixer both lists are empty and the sources are given no output group.
  userMixerGroup = mixer ? mixer->findMatchingGroups(MixerScheme::kUserGroups) : decltype(userMixerGroup){};
  referenceMixerGroup =
      mixer ? mixer->findMatchingGroups(MixerScheme::kReferenceGroups) : decltype(referenceMixerGroup){};
}

void VelmoraGameManager::AssignInitialVariables() {
  ClearGameState();
  TurnOnMyMixButton();
  if (plat::GameObject* r = roundsManager.get()) mixRoundsManager = r->getComponent<MixRoundsManager>();
  if (plat::GameObject* l = livesManagerReference.get()) livesManager = l->getComponent<LivesManager>();
}

void VelmoraGameManager::LoadLevelDifficulty() {
  // The count is forced into 1 to MAX_CHANNEL_STRIPS: a request for 0 faders becomes 1, with a
  // warning in the log.
  int wanted = CurrentGame::numberOfFaders;
  if (wanted < 1 || wanted > GameConstants::MAX_CHANNEL_STRIPS) {
    int c = std::clamp(wanted, 1, GameConstants::MAX_CHANNEL_STRIPS);
    plat::logWarning("A game of " + std::to_string(wanted) + " faders cannot be set up; " + std::to_string(c) +
                     " are used");
    wanted = c;
  }
  numberOfChannelStripsWanted = wanted;
  // Each tier above the first adds ten points. A target of 70 stays 70 at tier 1 and becomes 90 at
  // tier 3; at tier 5 it would be 110, which is cut to 100.
  int mark = CurrentGame::targetAccuracy + AppUtility::CURRENT_TIER * 10 - 10;
  // A pass mark above 100 % could never be met.
  accuracyRequiredToPass = std::min(mark, 100);
  if (plat::Text* t = accuracyReadOut.get()) t->text = std::to_string(accuracyRequiredToPass) + "%";
}

void VelmoraGameManager::CheckEndGameCondition() {
  // Does nothing until EndGame has set gameOver, so it can be called after any question. The
  // tracking is closed before the scene change is requested.
  if (!gameOver) return;
  endMixPanelTracking();
  plat::SceneManager::loadScene(kResultsScene);
}

void VelmoraGameManager::ButtonAssignment() {
  if (plat::Button* b = myMix.get())
    b->onClick.addListener<VelmoraGameManager>(this, [](VelmoraGameManager& m) { m.PlayMyMix(); });
  if (plat::Button* b = reference.get())
    b->onClick.addListener<VelmoraGameManager>(this, [](VelmoraGameManager& m) { m.PlayReference(); });
  // This listener is not permanent: SwapSubmitButtonFunctionality removes it after an answer and
  // adds it again for the next question.
  if (plat::Button* b = submitAnswer.get())
    b->onClick.addListener<VelmoraGameManager>(this, [](VelmoraGameManager& m) { m.CheckAnswer(); });
}

void VelmoraGameManager::InitializeMixerParams() {
  // Covers all slots and both sides, not just the channels in play, so a later question with more
  // strips also starts from neutral values.
  for (int ch = 0; ch < kSlots; ++ch) {
    for (const char* wet : {"UserDelayWet ", "ReferenceDelayWet "}) SetMixerParam(wet, ch, 0.0f);
    for (const char* d : {"UserDelay ", "ReferenceDelay "}) SetMixerParam(d, ch, 0.0f);
    // A low-pass at 22000 Hz lies above the range of hearing and a high-pass at 0 Hz cuts nothing,
    // so both filters are open. The band gains of 1 further down are likewise neutral.
    for (const char* lp : {"UserLP ", "ReferenceLP "}) SetMixerParam(lp, ch, 22000.0f);
    for (const char* hp : {"UserHP ", "ReferenceHP "}) SetMixerParam(hp, ch, 0.0f);
    for (const char* g : {"UserLowGain ", "UserMidGain ", "UserHighGain ", "ReferenceLowGain ", "ReferenceMidGain ",
                          "ReferenceHighGain "})
      SetMixerParam(g, ch, 1.0f);
    for (plat::AudioSource* s : {userSource(ch), referenceSource(ch)}) {
      s->setReverbPreset(plat::ReverbPreset::Off);
      s->setPanStereo(0.0f);
    }
  }
}

// ---------------------------------------------------------------------------------------
// A question

void VelmoraGameManager::CleanUpPreviousQuestion() {
  plat::logInfo("Started Cleanup");
  // An enlarged strip goes back into its row first, so no placeholder or expand layer is
  // left over the console; windows that act on a strip close with it.
  if (ExpandChannelStripManager* expand = ExpandChannelStripManager::instance.get())
    expand->ShrinkExpandedChannelStrip();
  closeConsoleWindows();
  // Uses the strip count of the question that is ending, so this loop has to run before the count
  // is set to 0 below.
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    auto k = static_cast<std::size_t>(i);
    if (plat::GameObject* s = userFaders[k].get()) {
      // The expand manager must let go of the strip before it is destroyed, or it could go on
      // treating a dead strip as the enlarged one.
      if (ExpandChannelStripManager* expand = ExpandChannelStripManager::instance.get()) expand->ForgetExpanded(s);
      plat::GameObject::destroy(s);
    }
    userFaders[k].reset();
    correctFaderHandles[k].reset();
  }
  // With the count at 0, PlayReference and CheckAnswer return at once and the per-strip loops do
  // nothing, until LoadSong has a complete song and sets the count again.
  numberOfChannelStrips = 0;
  for (int i = 0; i < kSlots; ++i) {
    auto k = static_cast<std::size_t>(i);
    // Runs over all slots, so channels unused in the last question are cleared too. Only the
    // player's effects are made neutral here; PlayReference writes the reference effects for each
    // channel in play.
    answers[k] = ChannelData();
    userAnswers[k] = ChannelData();
    referenceSource(i)->setClip(nullptr);
    userSource(i)->setClip(nullptr);
    userSource(i)->setPanStereo(0.0f);
    // The player's side of the mixer starts neutral: the control store is reset for the
    // new question, and the sound must say what the store says.
    userSource(i)->setReverbPreset(plat::ReverbPreset::Off);
    SetMixerParam("UserDelay ", i, 0.0f);
    SetMixerParam("UserDelayWet ", i, 0.0f);
    SetMixerParam("UserLP ", i, 22000.0f);
    SetMixerParam("UserHP ", i, 0.0f);
    for (const char* g : {"UserLowGain ", "UserMidGain ", "UserHighGain "}) SetMixerParam(g, i, 1.0f);
  }
  // A failed stem of the last song must not stand in for this one's.
  for (auto& c : audioClips) c.reset();
  songLoaded = false;
  if (plat::GameObject* o = answersOverlay.get()) o->setActive(false);
  stopGlows();
}

std::string VelmoraGameManager::ModeLabel() const {
  int wanted = numberOfChannelStripsWanted;
  // Fewer than 4 strips give the first label, 4 give mode[1] and 5 give mode[2]. The clamp keeps a
  // larger number on mode[2] instead of running past the labels.
  if (wanted < 4) return mode[0];
  return mode[static_cast<std::size_t>(std::clamp(wanted - 3, 0, 2))];
}

// Splits at \r, \n or the pair \r\n. "a\r\nb" gives "a" and "b", while "a\n" gives "a" and an
// empty last line. Even an empty text gives one empty line, so the result always has an element to
// pick.
std::vector<std::string> VelmoraGameManager::ListLines(const std::string& t) {
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' || t[i] == '\n') {
      lines.push_back(cur);
      cur.clear();
      // Steps over the second half of a \r\n pair, which would otherwise add an empty line after
      // each real one.
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      cur += t[i];
    }
  }
  lines.push_back(cur);
  return lines;
}

plat::Routine VelmoraGameManager::SelectRandomSong() {
  const std::string folder = GameConstants::PATH_TO_AUDIO_RESOURCES + "/" + GameConstants::PATH_TO_MAIN_GAME_AUDIO;
  auto text = plat::Resources::loadText(folder + "/songs");
  // The flag is the routine's only result: each early exit below leaves it false, and
  // LoadQuestionSong reads that as a failed attempt.
  songLoaded = false;
  if (!text) {
    plat::logError("The built-in song list \"" + folder + "/songs\" is missing");
    co_return;
  }
  // An empty line counts as a line, as the list is written; it is refused below.
  std::vector<std::string> lines = ListLines(*text);
  // The upper bound passed is the last valid index. It is never below 0, because ListLines returns
  // at least one line.
  std::string line = lines[static_cast<std::size_t>(ChannelData::RandomInt(0, static_cast<int>(lines.size()) - 1))];
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  // The line becomes part of a resource path, so anything other than a plain name is refused
  // before the path is built.
  if (!plat::isPlainName(line)) {
    plat::logError("The song list names " + plat::excerpt(line) + ", which is not a song folder; another song is tried");
    co_return;
  }
  // The mix number shown to the player counts from 1, so a score of 0 gives "1". Since score rises
  // only on a passed question, a failed one keeps the same number.
  co_await startRoutine(LoadSong(folder + "/" + line, 0, "1", std::to_string(score + 1)));
}

plat::Routine VelmoraGameManager::LoadSong(const std::string& folder, int location, const std::string& level,
                                           const std::string& mixNumber) {
  // Success is declared only in the last lines, after all stems are decoded. An exit on the way
  // leaves songLoaded false and does not touch numberOfChannelStrips.
  songLoaded = false;
  currentSong = SongMetadata(folder, location);
  if (!currentSong.ReadMetadata()) co_return;
  // Must come before the tracks are picked: a song with more tracks than strips gives its first
  // ones in priority order, and channel i stays track i from here on.
  currentSong.SortTracksByPriority();
  HorizontalTransitionManager::setMetadata(ModeLabel(), level, mixNumber, currentSong.songTitle, currentSong.genre,
                                           std::to_string(currentSong.tempo), currentSong.key);
  // A song with fewer tracks than strips wanted gives the strips it has.
  int strips = std::min({numberOfChannelStripsWanted, static_cast<int>(currentSong.tracks.size()), kSlots});
  if (strips < numberOfChannelStripsWanted)
    plat::logWarning("The song \"" + currentSong.songTitle + "\" has " + std::to_string(currentSong.tracks.size()) +
                     " tracks; " + std::to_string(strips) + " strips are played");
  // The tracks are checked here because the pointer from GetTrack is used below without a null
  // test.
  if (strips <= 0 || !currentSong.HasTracks(strips)) co_return;
  // The whole list is built and its names checked before any decoding starts, so one bad track
  // name ends the attempt without work left running.
  std::vector<StemRequest> stems;
  for (int i = 0; i < strips; ++i) {
    const TrackMetadata* track = currentSong.GetTrack(i);
    plat::logInfo("File Name " + track->fileName);
    StemRequest r;
    if (!plat::isPlainName(track->fileName)) {
      plat::logError("The track name " + plat::excerpt(track->fileName) + " is not a file name; the song is skipped");
      co_return;
    }
    // Location 0 means the built-in resources, which are addressed without an extension. Any other
    // location reads .mp3 files from the folder on disk.
    if (location == 0) {
      r.resourcePath = folder + "/" + track->fileName;
      plat::logInfo("File Path " + r.resourcePath);
    } else {
      r.filePath = folder + "/" + track->fileName + ".mp3";
      plat::logInfo("File Path " + r.filePath);
    }
    stems.push_back(std::move(r));
  }
  // The flag lives in this routine's frame, which stays in place while the routine waits, so
  // DecodeStems can write through the pointer.
  bool ok = false;
  co_await startRoutine(DecodeStems(std::move(stems), &ok));
  if (!ok) co_return;
  numberOfChannelStrips = strips;
  songLoaded = true;
  RefreshSongCard();
}

void VelmoraGameManager::RefreshSongCard() {
  if (plat::Text* t = songTitleText.get()) t->text = currentSong.songTitle;
  if (plat::Text* t = songDetailsText.get())
    t->text = currentSong.genre + "  \u00B7  " + std::to_string(currentSong.tempo) + " BPM  \u00B7  " + currentSong.key;
  if (plat::Text* t = effectsSummaryText.get()) t->text = ConsoleLayout::EffectsSummary();
}

plat::Routine VelmoraGameManager::DecodeStems(std::vector<StemRequest> stems, bool* ok) {
  *ok = false;
  // One worker task per stem, so the stems decode side by side. Each task holds its own copy of
  // the request and shares nothing with this routine but its result.
  std::vector<plat::Task<std::shared_ptr<plat::AudioClip>>> tasks;
  tasks.reserve(stems.size());
  for (const StemRequest& s : stems)
    tasks.push_back(plat::runOnWorker([s]() -> std::shared_ptr<plat::AudioClip> {
      if (!s.resourcePath.empty()) return plat::Resources::loadAudioClip(s.resourcePath);
      if (!std::filesystem::exists(s.filePath)) {
        plat::logError("Unable to locate converted song file. " + plat::excerpt(s.filePath, 160));
        return nullptr;
      }
      return plat::AudioClip::load(s.filePath);
    }));
  // The frame loop goes on while the workers decode.
  co_await plat::waitUntil([&tasks] {
    // Waits for all tasks, failed ones included, so none is still running when the results are
    // read or the routine ends.
    return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t.isCompleted(); });
  });
  bool all = true;
  for (std::size_t i = 0; i < tasks.size() && i < audioClips.size(); ++i) {
    // The result is read only from a task that succeeded. A task that threw, or one that returned
    // no clip, leaves null here and makes the whole song fail.
    std::shared_ptr<plat::AudioClip> clip = tasks[i].isCompletedSuccessfully() ? tasks[i].result() : nullptr;
    if (tasks[i].isFaulted()) plat::logError("A stem could not be decoded: " + tasks[i].exception());
    if (!clip) all = false;
    // Stored by index, so the clip of track i ends up with channel i whichever task finished
    // first.
    audioClips[i] = clip;
  }
  if (!all) {
    // One missing stem drops the song: a strip without sound cannot be mixed.
    for (auto& c : audioClips) c.reset();
    plat::logError("The song \"" + currentSong.songTitle + "\" could not be loaded whole; another song is tried");
    co_return;
  }
  *ok = true;
}

plat::Routine VelmoraGameManager::LoadQuestionSong() {
  // Each attempt draws afresh from the whole list, so the same song may come up twice. When all
  // kSongAttempts have failed, the game is given up.
  for (int attempt = 0; attempt < kSongAttempts; ++attempt) {
    co_await startRoutine(SelectRandomSong());
    if (songLoaded) co_return;
  }
  AbandonGame("No song could be loaded for the next mix");
}

// Leaves for the menu without recording results, unlike EndGame. The message is stored and handed
// to RoundScreen before the scene change.
void VelmoraGameManager::AbandonGame(const std::string& why) {
  plat::logError(why + "; the game ends and the menu opens");
  abandonedGameMessage = why + ". Please try again.";
  RoundScreen::ShowKeptMessage(abandonedGameMessage);
  endMixPanelTracking();
  plat::SceneManager::loadScene(kMenuScene);
}

plat::Routine VelmoraGameManager::AssignRandomSettings() {
  // The tiers are copied only after the upgrades have arrived; drawing earlier would use whatever
  // values stood there before loading.
  co_await plat::waitUntil([] { return Upgrades::loaded; });
  EffectTierSet tiers{Upgrades::volumeTier, Upgrades::panTier, Upgrades::reverbTier, Upgrades::delayTier,
                      Upgrades::eqTier};
  // Draws only for channels in play, so the song must be loaded first. The strips come after it,
  // because InitializeReferenceFaders already reads the drawn volume.
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) answers[static_cast<std::size_t>(i)].SetRandomly(tiers);
  if (plat::Text* t = effectsSummaryText.get()) t->text = ConsoleLayout::EffectsSummary();
}

void VelmoraGameManager::InitializeReferenceFaders(int i) {
  plat::AudioSource* src = referenceSource(i);
  if (!src) return;
  src->setClip(audioClips[static_cast<std::size_t>(i)]);
  src->setLoop(true);
  if (static_cast<std::size_t>(i) < referenceMixerGroup.size())
    src->setOutput(referenceMixerGroup[static_cast<std::size_t>(i)]);
  SetMixerParam("ReferenceVol ", i, answers[static_cast<std::size_t>(i)].VolumeLog());
  // Joins the playback position of channel 0, so stems started one after the other in the loop
  // stay aligned.
  src->setTime(referenceSource(0)->time());
  src->play();
}

void VelmoraGameManager::InitializeUserFaders(int i) {
  plat::GameObject* tmpl = faderPrefab.get();
  plat::GameObject* row = mixerContainer.get();
  plat::AudioSource* src = userSource(i);
  // Without a template, a row or a source the slot stays empty, and the loops over the strips skip
  // or tolerate an empty slot.
  if (!tmpl || !row || !src) {
    plat::logError("The console has no strip template or strip row; strip " + std::to_string(i) + " is not built");
    return;
  }
  plat::GameObject* strip = plat::GameObject::instantiate(*tmpl, row);
  strip->setActive(true);
  userFaders[static_cast<std::size_t>(i)] = strip;
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  if (meta) {
    std::string name = channelDisplayName(i);
    // A display name given by the game mode wins, and the song's own track name fills in when that
    // one is empty.
    if (name.empty()) name = currentSong.GetDispName(i);
    meta->Init(i, src, upper(name));
    meta->InitLevelMeter(i);
  }
  if (auto* spawner = strip->getComponent<UpgradesSpawner>()) spawner->Init();
  SetVolume* fader = faderOf(strip);
  // SetVolume counts channels from 1, while the slots, sources and mixer calls here count from 0:
  // slot 0 gets channel 1.
  if (fader) fader->channel = i + 1;
  src->setClip(audioClips[static_cast<std::size_t>(i)]);
  src->setLoop(true);
  src->setPanStereo(0.0f);
  if (static_cast<std::size_t>(i) < userMixerGroup.size()) src->setOutput(userMixerGroup[static_cast<std::size_t>(i)]);
  // Takes the position of the reference's first channel, so both sides run in step and switching
  // between them does not jump in the song.
  src->setTime(referenceSource(0)->time());
  src->play();
  if (meta && meta->volumeSlider) meta->volumeSlider->setValue(GameConstants::DEFAULT_FADER_LEVEL);
  if (fader) fader->Init();
  // The first strip is selected at once, so the right panel has a strip to act on before the
  // player touches anything.
  if (i == 0)
    if (RightPanelUIManager* panel = RightPanelUIManager::Instance.get()) panel->AddToSelectedChannels(strip);
}

// Silences the player's side strip by strip and writes the complete answer to the reference side.
// The sources are neither started nor stopped, since both sides run all the time.
void VelmoraGameManager::PlayReference() {
  if (numberOfChannelStrips <= 0) return;
  const std::string& type = CurrentGame::gameType;
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    const ChannelData& a = answers[static_cast<std::size_t>(i)];
    if (SetVolume* f = faderOf(userFaders[static_cast<std::size_t>(i)].get())) f->MuteMix();
    SetMixerParam("ReferenceVol ", i, a.VolumeLog());
    // Turns the 0 to 1 knob position into a gain: 0.5 gives 1 (no change) and 1 gives 2.
    SetMixerParam("ReferenceLowGain ", i, bandGain(a.eq.lowGain));
    SetMixerParam("ReferenceMidGain ", i, bandGain(a.eq.midGain));
    SetMixerParam("ReferenceHighGain ", i, bandGain(a.eq.highGain));
    // The same mapping as the player's filter knobs, so matching positions sound alike.
    SetMixerParam("ReferenceHP ", i, FilterMapping::HighpassHz(a.eq.HPFreq, type));
    SetMixerParam("ReferenceLP ", i, FilterMapping::LowpassHz(a.eq.LPFreq, type));
    plat::AudioSource* src = referenceSource(i);
    src->setPanStereo(a.pan);
    src->setReverbPreset(reverbPresetAt(a.vrb));
    // The answer holds an index, which is turned into a note division and then into milliseconds
    // at the song's tempo, so the same setting is longer in a slower song.
    SetMixerParam("ReferenceDelay ", i, noteLengthMs(delayDivisionAt(a.delay)));
    // Index 0 stands for no delay and gets no wet signal. Any other index gets the fixed default
    // level.
    SetMixerParam("ReferenceDelayWet ", i, a.delay != 0 ? GameConstants::DEFAULT_DELAY_WET_LEVEL : 0.0f);
  }
  TurnOnReferenceButton();
}

void VelmoraGameManager::PlayMyMix() {
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    if (SetVolume* f = faderOf(userFaders[static_cast<std::size_t>(i)].get())) f->UnmuteMix();
    // Only the level of the reference is taken down. Its effects keep their values and its sources
    // run on unheard, and PlayReference raises the level again.
    SetMixerParam("ReferenceVol ", i, MixerScheme::kReferenceOffDb);
  }
  TurnOnMyMixButton();
}

void VelmoraGameManager::TurnOnMyMixButton() {
  HelperClass::SPRITE_SWAPER(myMixButton.get(), myMixOnSprite);
  HelperClass::SPRITE_SWAPER(referenceButton.get(), referenceOffSprite);
  // The old glow is stopped before a new one starts. Otherwise two endless routines could write to
  // the images at once.
  stopGlows();
  if (plat::Image* g = myMixGlow.get()) myMixGlowRoutine_ = startRoutine(glow(g));
}

void VelmoraGameManager::TurnOnReferenceButton() {
  HelperClass::SPRITE_SWAPER(myMixButton.get(), myMixOffSprite);
  HelperClass::SPRITE_SWAPER(referenceButton.get(), referenceOnSprite);
  stopGlows();
  if (plat::Image* g = referenceGlow.get()) referenceGlowRoutine_ = startRoutine(glow(g));
}

void VelmoraGameManager::stopGlows() {
  stopRoutine(myMixGlowRoutine_);
  stopRoutine(referenceGlowRoutine_);
  // The handles are emptied, so a later call does not act on a routine already stopped. Both
  // images then go transparent, since a glow can be cut off at any brightness.
  myMixGlowRoutine_ = {};
  referenceGlowRoutine_ = {};
  for (plat::Image* g : {myMixGlow.get(), referenceGlow.get()})
    if (g) g->color = plat::Color(1, 1, 1, 0);
}

// An endless pulse of about three seconds: one second up, half a second lit, one second down, half
// a second dark. It ends when stopGlows stops it.
plat::Routine VelmoraGameManager::glow(plat::Image* image) {
  // Held as a Ref and tested before each write, because the image may be gone by the time the
  // routine resumes.
  plat::Ref<plat::Image> img(image);
  for (plat::Image* g : {myMixGlow.get(), referenceGlow.get()})
    if (g) g->color = plat::Color(1, 1, 1, 0);
  float alpha = 0.0f;
  while (true) {
    while (alpha <= 1.0f) {
      alpha += plat::Engine::instance().deltaTime();
      // Values past the end are not drawn. At 0.98 a frame of 0.03 s gives 1.01, which ends the
      // loop unwritten; the exact 1 is set after the pause. The way down does the same at 0.
      if (alpha <= 1.0f && img) img->color.a = alpha;
      co_await plat::nextFrame();
    }
    co_await plat::waitSeconds(0.5);
    if (img) img->color.a = 1.0f;
    while (alpha >= 0.0f) {
      alpha -= plat::Engine::instance().deltaTime();
      if (alpha >= 0.0f && img) img->color.a = alpha;
      co_await plat::nextFrame();
    }
    co_await plat::waitSeconds(0.5);
    if (img) img->color.a = 0.0f;
  }
}

// Gathers the player's mix from where each control leaves its value: volume and EQ from the knob
// store, pan and reverb from the audio source, delay from the mixer. The log flag changes only
// what is logged.
void VelmoraGameManager::ReadUserAnswers(bool log) {
  KnobStatus* store = KnobStatus::instance.get();
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    ChannelData& a = userAnswers[static_cast<std::size_t>(i)];
    a.volume = store ? store->GetKnobVal(i, "volume") : GameConstants::DEFAULT_FADER_LEVEL;
    plat::AudioSource* src = userSource(i);
    a.pan = src ? src->panStereo() : 0.0f;
    a.vrb = src ? presetIndex(src->reverbPreset()) : 0;
    // Starts at 0, so a missing mixer is read as a delay of 0 ms.
    float ms = 0;
    if (mixer) mixer->getFloat(MixerScheme::Param("UserDelay ", i), ms);
    // Goes back the way the delay was set, from milliseconds to a note division at the song's
    // tempo and then to the preset index, so it can be compared with the answer's index.
    a.delay = delayIndex(currentSong.GetNoteValInBeats(ms));
    // Without a store the EQ fields keep what they hold, which after the cleanup is the default of
    // ChannelData.
    if (store) {
      a.eq.LPFreq = store->GetKnobVal(i, "lp");
      a.eq.HPFreq = store->GetKnobVal(i, "hp");
      a.eq.lowGain = store->GetKnobVal(i, "low");
      a.eq.midGain = store->GetKnobVal(i, "mid");
      a.eq.highGain = store->GetKnobVal(i, "high");
    }
    if (log) {
      plat::logInfo("User volume " + std::to_string(i) + " = " + fmt(a.volume));
      plat::logInfo("User delay " + std::to_string(i) + " = " + std::to_string(a.delay));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Submit and the verdict

void VelmoraGameManager::CheckAnswer() {
  // Nothing is scored before the strips stand (or twice for one question).
  if (numberOfChannelStrips <= 0) {
    plat::logWarning("Submit pressed with no strips in play; ignored");
    return;
  }
  // The order is needed: the clock stops first, and the accuracy is taken before
  // ShowCorrectFaderLevels moves the faders to the answer, or the answer would be scored against
  // itself. The button goes dead last, so the same question cannot be submitted twice.
  SetAnsweredHold(true);
  CalculateAccuracy();
  DetermineIfRightOrWrong();
  ShowCorrectFaderLevels();
  SwapSubmitButtonFunctionality(false);
}

void VelmoraGameManager::ShowCorrectFaderLevels() {
  for (int i = 0; i < numberOfChannelStrips && i < kSlots; ++i) {
    plat::GameObject* strip = userFaders[static_cast<std::size_t>(i)].get();
    if (!strip) continue;
    auto* data = strip->getComponent<FaderPrefabData>();
    auto* meta = strip->getComponent<ChannelStripMetaData>();
    if (data && data->handleReference) {
      plat::GameObject* mark = data->handleReference.get();
      // The copy stays behind at the player's level as a mark beside the correct one. It has to be
      // made before the slider moves to the answer below.
      plat::GameObject* copy = plat::GameObject::instantiate(*mark, mark->parent());
      copy->setName("Player Level");
      // Off at once: it must not follow the handle to the reference level this frame.
      if (auto* follow = copy->getComponent<FollowHandle>()) {
        follow->setEnabled(false);
        plat::GameObject::destroy(follow);
      }
      correctFaderHandles[static_cast<std::size_t>(i)] = copy;
    }
    if (meta && meta->volumeSlider) {
      // Locked before it moves, so the player cannot drag the fader away from the correct level
      // while it is shown.
      meta->volumeSlider->interactable = false;
      if (plat::Image* h = meta->volumeSliderHandle.get(); h && faderOutline) h->sprite = faderOutline;
      meta->volumeSlider->setValue(answers[static_cast<std::size_t>(i)].volume);
    }
  }
}

// Undoes what the last answer left behind: the dead submit button, the coin popup and the coin
// display.
void VelmoraGameManager::ReadyAnswerControls() {
  SwapSubmitButtonFunctionality(true);
  if (plat::GameObject* c = coinPrefab.get()) plat::GameObject::destroy(c);
  coinPrefab.reset();
  if (plat::GameObject* c = coins.get()) c->setActive(false);
}

void VelmoraGameManager::BuildQuestionStrips(bool logGroups) {
  for (int i = 0; i < numberOfChannelStrips; ++i) {
    if (logGroups) {
      const auto k = static_cast<std::size_t>(i);
      plat::logInfo("referenceMixerGroup[" + std::to_string(i) + "] = " +
                    (k < referenceMixerGroup.size() && referenceMixerGroup[k] ? referenceMixerGroup[k]->name() : "none"));
    }
    // The reference comes first, because the user source of the same channel takes its start
    // position from reference channel 0.
    InitializeReferenceFaders(i);
    InitializeUserFaders(i);
  }
}

void VelmoraGameManager::SwapSubmitButtonFunctionality(bool active) {
  plat::Button* b = submitAnswer.get();
  if (!b) return;
  // All listeners go first in both cases, so enabling the button twice does not make one press run
  // CheckAnswer twice.
  b->onClick.removeAllListeners();
  b->interactable = active;
  if (active) b->onClick.addListener<VelmoraGameManager>(this, [](VelmoraGameManager& m) { m.CheckAnswer(); });
}

void VelmoraGameManager::AnswerOverlay(bool isRight) {
  plat::GameObject* o = answersOverlay.get();
  if (!o) {
    plat::logError("The game has no answer overlay");
    return;
  }
  o->setActive(true);
  plat::logInfo("Answers Overlay has been activated");
  // The overlay gets the accuracy reached, the mark needed and the verdict, so it does not decide
  // for itself whether the round was passed.
  if (auto* manager = o->getComponentInChildren<AnswersOverlayManager>(true))
    manager->GenerateOverlay(roundAccuracy, static_cast<float>(accuracyRequiredToPass), isRight);
}

void VelmoraGameManager::EndGame(bool outOfLives) {
  // Needs the last round's accuracy in the list, so it runs after DetermineIfRightOrWrong has
  // added it.
  CurrentGame::recordGameResults(userAccuracies);
  CurrentGame::ranOutOfLives = outOfLives;
  // Copied out because the results screen reads the flag after this scene has ended.
  finishedGamePlayTip = playTipInResults;
  gameOver = true;
}

void VelmoraGameManager::DetermineIfRightOrWrong() {
  // Recorded before the verdict, so failed rounds count in the results as well. roundBeingPlayed
  // likewise counts each answer, while currentRound and score rise only on a pass.
  userAccuracies.push_back(roundAccuracy);
  roundBeingPlayed += 1;
  // Reaching the mark exactly is enough: 80 passes when 80 is required.
  bool right = roundAccuracy >= static_cast<float>(accuracyRequiredToPass);
  if (!right) {
    LoseLife();
    return;
  }
  AnswerOverlay(true);
  if (MixRoundsManager* r = mixRoundsManager.get()) r->NextRound();
  currentRound += 1;
  AppUtility::SCORE_MULTIPLYER = currentRound;
  plat::logInfo("SCORE_MULTIPLYER::" + std::to_string(AppUtility::SCORE_MULTIPLYER));
  score += 1;
  // The multiplier has just taken the raised currentRound, so the pay grows with each passed
  // round. A multiplier of 2 at tier 3 with a reward of 10 pays 60.
  PayQuavels(AppUtility::SCORE_MULTIPLYER * AppUtility::CURRENT_TIER * CurrentGame::reward);
  // The third passed question ends the game as won, with lives to spare.
  if (score >= 3) EndGame(false);
}

void VelmoraGameManager::LoseLife() {
  // Both tests run in one call: with one life left the heart goes, the overlay shows, lives
  // becomes 0 and the game ends at once.
  if (lives > 0) {
    if (LivesManager* l = livesManager.get()) l->RemoveHeart();
    AnswerOverlay(false);
    lives -= 1;
  }
  if (lives <= 0) {
    EndGame(true);
    plat::logInfo("Game Over");
  }
}

void VelmoraGameManager::PayQuavels(int amount) {
  // The balance in memory is raised first, because SaveBalance stores the total from PlayerData
  // and takes no amount. The popup shows only the sum just paid.
  PlayerData::numCoins += amount;
  SaveBalance(*this);
  ShowCoinPopup(amount);
}

void VelmoraGameManager::SetMixerParam(const char* word, int channel, float value) {
  // The parameter name is made from the word and the channel, counted from 0. The words end in a
  // space, which is part of the name. Without a mixer the call does nothing.
  if (mixer) mixer->setFloat(MixerScheme::Param(word, channel), value);
}

void VelmoraGameManager::SaveBalance(plat::Component& owner) {
  (void)owner;
  // The rank decides where the balance goes: member rank and above to the backend, a guest to the
  // local account, any other rank nowhere. If the manager needed is missing, an error is logged
  // and the new balance remains in memory.
  const int rank = PlayerData::accountTypeRank;
  if (rank >= GameConstants::MEMBER_ACCOUNT_RANK) {
    FirebaseManager* fm = FirebaseManager::instance.get();
    if (!fm) {
      plat::logError("Firebase manager not started: the backend gateway is missing");
      return;
    }
    // On the gateway: the write finishes even when this scene is gone.
    fm->startRoutine(fm->UpdateCoins(PlayerData::numCoins));
  } else if (rank == GameConstants::GUEST_ACCOUNT_RANK) {
    if (LocalAccountManager* local = LocalAccountManager::instance.get())
      local->UpdateCoins(PlayerData::numCoins);
    else
      plat::logError("No guest account manager; the Quavels stay in memory only");
  } else {
    plat::logInfo("No account! Couldn't save quavels");
  }
}

void VelmoraGameManager::ShowCoinPopup(int amount) {
  plat::GameObject* tmpl = coinPopup.get();
  if (!tmpl) return;
  // A popup still on screen is replaced, so at most one is tracked and ReadyAnswerControls has a
  // single object to remove.
  if (plat::GameObject* old = coinPrefab.get()) plat::GameObject::destroy(old);
  plat::GameObject* popup = plat::GameObject::instantiate(*tmpl, Overlay.get());
  popup->setActive(true);
  coinPrefab = popup;
  if (auto* c = popup->getComponent<CoinParticles>()) c->amount = amount;
  // The centre of the screen, in whole units.
  plat::rectTransformOf(*popup).setWorldPosition(
      {static_cast<float>(static_cast<int>(plat::kReferenceWidth) / 2),
       static_cast<float>(static_cast<int>(plat::kReferenceHeight) / 2), 0});
  if (plat::GameObject* c = coins.get()) {
    c->setActive(true);
    if (plat::GameObject* t = c->findChild("Text"))
      if (auto* text = t->getComponent<plat::Text>()) text->text = "+" + std::to_string(amount);
  }
}

// ---------------------------------------------------------------------------------------
// The clock

void VelmoraGameManager::updatePaused() { paused = introHold_ || answeredHold_ || setupHold_; }

// The three holds are independent and the clock runs only when all are off: ending the intro while
// an answer is held leaves it stopped.
void VelmoraGameManager::SetIntroHold(bool on) {
  introHold_ = on;
  updatePaused();
}

void VelmoraGameManager::SetAnsweredHold(bool on) {
  answeredHold_ = on;
  updatePaused();
}

void VelmoraGameManager::SetSetupHold(bool on) {
  setupHold_ = on;
  updatePaused();
}

plat::Routine VelmoraGameManager::pauseClock(float seconds) {
  // Each intro has its own hold: an earlier one ending never ends a later one, and a
  // submit during the intro keeps the clock held by the answer.
  const std::uint64_t id = ++introHoldId_;
  SetIntroHold(true);
  co_await plat::waitSeconds(seconds);
  // If a second intro starts 2 s into a 3 s one, the first wakes with id 1 while the counter says
  // 2, and leaves the hold to the second.
  if (id == introHoldId_) SetIntroHold(false);
}

void VelmoraGameManager::StartQuestionClock(float introSeconds) {
  // The last question's song and strips are gone: their memory goes back to the system.
  plat::Memory::releaseFreed();
  // The answer of the last question and the setup of this one no longer hold the clock. From here
  // only the intro can delay it.
  SetAnsweredHold(false);
  SetSetupHold(false);
  // A stopped intro never reaches the line that ends its hold, so the case without an intro has to
  // clear that hold itself.
  stopRoutine(introRoutine_);
  if (introSeconds > 0)
    introRoutine_ = startRoutine(pauseClock(introSeconds));
  else
    SetIntroHold(false);
}

// ---------------------------------------------------------------------------------------
// Skin

void VelmoraGameManager::ApplySkins(const std::string&) {
  // This copy of the shared pointer keeps the bundle alive until the swaps are done. Without a
  // bundle the default look stays.
  std::shared_ptr<plat::AssetBundle> bundle = AppUtility::SKIN_PACK_BUNDLE;
  if (!bundle) return;
  auto swap = [&](plat::GameObject* obj, const char* sprite) {
    if (!obj) return;
    // A sprite the skin lacks keeps the default look.
    if (auto s = bundle->loadSprite(sprite)) HelperClass::SPRITE_SWAPER(obj, s);
  };
  swap(background.get(), "main_bg");
  swap(instramentLabel.get(), "instrument_label_display");
  swap(leftPanel.get(), "left_panel");
  swap(mixingBoardPanel.get(), "mixing_board_panel");
  // The template is changed, not the strips on the console, so the skin shows on strips
  // instantiated afterwards. It must therefore be applied before the strips are built.
  if (plat::GameObject* strip = faderPrefab.get()) {
    expandButton = strip->findChild(StripSkinPaths::kExpandButton);
    faderHandle = strip->findChild(StripSkinPaths::kFaderHandle);
    faderTrack = strip->findChild(StripSkinPaths::kFaderTrack);
    levelMeter = strip->findChild(StripSkinPaths::kLevelMeterGlass);
    levelNotches = strip->findChild(StripSkinPaths::kLevelNotches);
    volumePanel = strip->findChild(StripSkinPaths::kVolumePanel);
    swap(expandButton.get(), "expand_button");
    swap(faderHandle.get(), "fader_handle");
    swap(faderTrack.get(), "fader_track");
    swap(levelMeter.get(), "level_meter_glass");
    swap(levelNotches.get(), "level_meter_notches");
    swap(volumePanel.get(), "volume_panel");
  }
}

plat::Routine VelmoraGameManager::GetSkinApplied() {
  ApplySkins("");
  // A routine that waits for this one goes on a frame after the sprites were swapped.
  co_await plat::nextFrame();
}

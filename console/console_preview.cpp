/*
 * Runs the console on one song of the built-in list. BuildPreview adds the component and then
 * fills its options and view, which start() reads: it publishes the effect tiers, sets the mixer
 * to neutral values, applies the skin, loads song and clips, and finally builds the strips. The
 * component owns the mixer and the audio sources, and strips and layout are handed plain pointers
 * to them. When the song cannot be loaded, loaded_ stays false, no strip is built and the
 * transport calls return at once.
 */
#include "console/console_preview.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "console/builtin_clips.h"
#include "console/channel_strip.h"
#include "console/console_sprites.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/right_panel.h"
#include "console/strip_audio.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace {

// toupper is defined for unsigned char values and EOF, so the cast keeps a negative char, such as
// a byte of a UTF-8 title, from being undefined behaviour.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// strtol has to stop at the terminator, so "3x" is refused. The empty string is refused first
// because strtol would stop at its terminator too and give 0. out is written on success alone.
bool parseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (!end || *end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

std::string songFolder(const std::string& name) {
  return GameConstants::PATH_TO_AUDIO_RESOURCES + "/" + GameConstants::PATH_TO_MAIN_GAME_AUDIO + "/" + name;
}

}  // namespace

// Song and skin are taken as plain text here and checked later, in loadSong() and when start()
// loads the bundle.
ConsolePreviewOptions ConsolePreviewOptions::FromEnvironment() {
  ConsolePreviewOptions o;
  if (const char* s = std::getenv("VELMORA_CONSOLE_SONG")) o.song = s;
  if (const char* s = std::getenv("VELMORA_CONSOLE_SKIN")) o.skin = s;
  if (const char* s = std::getenv("VELMORA_CONSOLE_STRIPS")) {
    int n = 0;
    // strips is later used as the bound for indexing sources_ and clips_, so a value outside the
    // range must not get through.
    if (parseInt(s, n) && n >= 1 && n <= GameConstants::MAX_CHANNEL_STRIPS)
      o.strips = n;
    else
      plat::logError(std::string("VELMORA_CONSOLE_STRIPS must be 1..5, not \"") + s + "\"; 5 strips are shown");
  }
  if (const char* s = std::getenv("VELMORA_CONSOLE_TIERS")) {
    std::stringstream in(s);
    std::string part;
    // Collected apart from o.tiers, so a list that fails half-way does not leave a mix of given
    // and default tiers.
    std::array<int, 5> tiers{};
    int count = 0;
    bool ok = true;
    while (std::getline(in, part, ',')) {
      int v = 0;
      // count is tested before the write below, so a sixth value ends the loop instead of running
      // past the array. An empty field, as in "1,,4,4,4", fails in parseInt.
      if (count >= 5 || !parseInt(part, v)) {
        ok = false;
        break;
      }
      tiers[static_cast<std::size_t>(count++)] = v;
    }
    // A short list such as "1,4,4" leaves ok true with count at 3, so both must be tested.
    if (ok && count == 5)
      o.tiers = tiers;
    else
      plat::logError(std::string("VELMORA_CONSOLE_TIERS must be five tiers volume,pan,eq,reverb,delay, not \"") + s +
                     "\"; 1,4,4,4,4 is used");
  }
  return o;
}

// The mixer has to exist from construction on, because BuildPreview passes it to the layout right
// after adding the component.
ConsolePreview::ConsolePreview() : mixer_(std::make_unique<plat::AudioMixer>(MixerScheme::Layout())) {
  for (auto& s : sources_) s = std::make_unique<plat::AudioSource>();
}

// The body runs before the members are destroyed in reverse order (clips_, sources_, mixer_), so
// playback has stopped while clips and mixer still exist.
ConsolePreview::~ConsolePreview() {
  for (auto& s : sources_)
    if (s) s->stop();
}

void ConsolePreview::awake() { ConsoleHost::setCurrent(this); }

void ConsolePreview::onDestroy() {
  for (auto& s : sources_)
    if (s) s->stop();
  ConsoleHost::clearIf(this);
}

// ch counts from 0. A channel outside the array gives null, and the pointer stays owned by this
// component.
plat::AudioSource* ConsolePreview::source(int ch) const {
  if (ch < 0 || ch >= static_cast<int>(sources_.size())) return nullptr;
  return sources_[static_cast<std::size_t>(ch)].get();
}

// Callers must accept 0 as an answer: it is given until start() has loaded the song.
float ConsolePreview::noteLengthMs(int noteDivision) {
  if (!loaded_ || song.tempo <= 0) return 0.0f;
  return song.GetNoteLengthInMs(noteDivision);
}

// A false return may leave clips_ partly filled; start() then returns before buildStrips() would
// use them.
bool ConsolePreview::loadSong() {
  std::vector<std::string> list =
      SongMetadata::ReadSongList(GameConstants::PATH_TO_AUDIO_RESOURCES + "/" + GameConstants::PATH_TO_MAIN_GAME_AUDIO);
  if (list.empty()) return false;
  // The first song is the fallback for a bad option, which is logged but does not fail the load.
  std::string name = list.front();
  if (!options.song.empty()) {
    int index = -1;
    // A number is taken as an index before names are tried: "2" picks the third song, even if a
    // folder is called "2".
    if (parseInt(options.song, index)) {
      if (index >= 0 && index < static_cast<int>(list.size()))
        name = list[static_cast<std::size_t>(index)];
      else
        plat::logError("ConsolePreview: no song " + options.song + " in the song list; " + name + " is played");
    } else if (std::find(list.begin(), list.end(), options.song) != list.end()) {
      name = options.song;
    } else {
      plat::logError("ConsolePreview: no song \"" + options.song + "\" in the song list; " + name + " is played");
    }
  }
  song = SongMetadata(songFolder(name), 0);
  // A song without a tempo above 0 is refused here, before any delay asks for its notes.
  if (!song.ReadMetadata()) return false;
  // Sorting comes before the tracks are picked by index, so with 3 strips the first three in
  // priority order are loaded. buildStrips() asks for the display names with the same indexes.
  song.SortTracksByPriority();
  // The loop below uses the result of GetTrack() without a null test and relies on this check.
  if (!song.HasTracks(options.strips)) return false;
  for (int i = 0; i < options.strips; ++i) {
    const TrackMetadata* track = song.GetTrack(i);
    clips_[static_cast<std::size_t>(i)] = BuiltInClips::Load(song.pathToSongFolder() + "/" + track->fileName);
    if (!clips_[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

// Covers the channels without a strip as well, and runs before the strips are built, so their own
// settings come on top of these values.
void ConsolePreview::neutralMixer() {
  for (int ch = 0; ch < GameConstants::MAX_CHANNEL_STRIPS; ++ch) {
    for (const char* mix : {"User", "Reference"}) {
      std::string m = mix;
      // The trailing space belongs to the prefix given to Param, which takes the channel, counted
      // from 0, separately.
      mixer_->setFloat(MixerScheme::Param((m + "DelayWet ").c_str(), ch), 0.0f);
      mixer_->setFloat(MixerScheme::Param((m + "LP ").c_str(), ch), 22000.0f);
      mixer_->setFloat(MixerScheme::Param((m + "HP ").c_str(), ch), 0.0f);
      for (const char* band : {"LowGain ", "MidGain ", "HighGain "})
        mixer_->setFloat(MixerScheme::Param((m + band).c_str(), ch), 1.0f);
    }
    // Only the player's mix plays here.
    mixer_->setFloat(MixerScheme::Param("ReferenceVol ", ch), MixerScheme::kReferenceOffDb);
    sources_[static_cast<std::size_t>(ch)]->setPanStereo(0.0f);
    sources_[static_cast<std::size_t>(ch)]->setReverbPreset(plat::ReverbPreset::Off);
  }
}

// Index i ties a strip together: source, clip, mixer group and track name of strip i all use it.
void ConsolePreview::buildStrips() {
  auto groups = mixer_->findMatchingGroups("User");
  plat::AudioSource* first = sources_[0].get();
  plat::GameObject* firstStrip = nullptr;
  for (int i = 0; i < options.strips; ++i) {
    plat::AudioSource* src = sources_[static_cast<std::size_t>(i)].get();
    plat::GameObject* strip = plat::GameObject::instantiate(*view.templates.strip, view.mixerRow);
    if (!firstStrip) firstStrip = strip;
    auto* meta = strip->getComponent<ChannelStripMetaData>();
    meta->Init(i, src, upper(song.GetDispName(i)));
    meta->InitLevelMeter(i);
    strip->getComponent<UpgradesSpawner>()->Init();
    auto* fader = strip->getComponentInChildren<SetVolume>(true);
    // SetVolume counts channels from 1, while Init and InitLevelMeter above take the index from 0.
    fader->channel = i + 1;
    src->setClip(clips_[static_cast<std::size_t>(i)]);
    src->setLoop(true);
    src->setPanStereo(0.0f);
    if (static_cast<std::size_t>(i) < groups.size()) src->setOutput(groups[static_cast<std::size_t>(i)]);
    // Building a strip takes time while earlier stems already play, so a later stem starts from
    // the position the first has reached.
    src->setTime(first->time());
    src->play();
    // The slider gets its level first, so fader->Init() runs with the default already in place.
    if (auto* slider = meta->volumeSlider.get()) slider->setValue(GameConstants::DEFAULT_FADER_LEVEL);
    fader->Init();
  }
  playing_ = true;
  if (firstStrip && view.rightPanel) view.rightPanel->AddToSelectedChannels(firstStrip);
}

// The order matters: the tiers must be in CurrentGame before the upgrades are read from it, the
// bundle must be set before the skin is applied, and the skin is applied before strips are copied
// from the templates.
void ConsolePreview::start() {
  // The tiers come as a game's settings do, so the right panel locks absent effects.
  const auto& t = options.tiers;
  CurrentGame::effectTiers = {{"volume", t[0]}, {"pan", t[1]}, {"eq", t[2]}, {"reverb", t[3]}, {"delay", t[4]}};
  Upgrades::ReadUpgradesFromCurrentGame();
  if (view.knobStatus) view.knobStatus->Init();
  if (view.effectsSummary) view.effectsSummary->text = ConsoleLayout::EffectsSummary();
  neutralMixer();
  if (!options.skin.empty()) {
    // Equipped as the store equips a skin pack; a bundle that does not load leaves the
    // default look (the loader has said why).
    if (auto bundle = plat::AssetBundle::loadFromFile(options.skin)) AppUtility::SKIN_PACK_BUNDLE = bundle;
  }
  ConsoleLayout::ApplySkin(view);
  if (!loadSong()) {
    plat::logError("ConsolePreview: the song could not be loaded; the console stays empty");
    if (view.songTitle) view.songTitle->text = "No song";
    return;
  }
  loaded_ = true;
  if (view.songTitle) view.songTitle->text = song.songTitle;
  if (view.songDetails)
    view.songDetails->text = song.genre + "  \u00B7  " + std::to_string(song.tempo) + " BPM  \u00B7  " + song.key;
  if (view.eq) view.eq->currentSong = song;
  buildStrips();
}

// The flag flips first and its new value decides for all strips in one pass, which keeps the stems
// together.
void ConsolePreview::PlayPause() {
  if (!loaded_) return;
  playing_ = !playing_;
  for (int i = 0; i < options.strips; ++i) {
    plat::AudioSource* s = sources_[static_cast<std::size_t>(i)].get();
    if (playing_)
      s->play();
    else
      s->pause();
  }
}

// While paused, just the position moves, and the next PlayPause() starts from the beginning.
void ConsolePreview::Restart() {
  if (!loaded_) return;
  for (int i = 0; i < options.strips; ++i) {
    plat::AudioSource* s = sources_[static_cast<std::size_t>(i)].get();
    s->setTime(0.0);
    if (playing_) s->play();
  }
}

namespace console_scenes {

void BuildPreview(plat::Scene&) {
  // The painter is installed before the layout is built, since the layout uses its sprites by
  // name.
  ConsoleSprites::Install();
  plat::GameObject* host = plat::GameObject::create("Console Preview");
  auto& preview = host->addComponent<ConsolePreview>();
  preview.options = ConsolePreviewOptions::FromEnvironment();
  preview.view = ConsoleLayout::Build(preview.consoleMixer());

  plat::GameObject* controls = preview.view.mixControls;
  const float w = plat::rectTransformOf(*controls).sizeDelta.x;
  plat::GameObject* caption = cui::node("Caption", controls, 0, 0, w, 26);
  cui::label(caption, "TRANSPORT", 17, plat::TextAnchor::MiddleLeft, cui::kMuted, true);
  plat::GameObject* play = cui::node("Play Pause Button", controls, 0, 36, w, 72);
  plat::Button& pb = cui::button(play, "PAUSE", 24);
  plat::Ref<plat::Text> playLabel(play->findChild("Text")->getComponent<plat::Text>());
  // The caption names what the next press will do. It starts as PAUSE because buildStrips() leaves
  // the stems playing.
  pb.onClick.addListener<ConsolePreview>(&preview, [playLabel](ConsolePreview& p) {
    p.PlayPause();
    if (plat::Text* t = playLabel.get()) t->text = p.playing() ? "PAUSE" : "PLAY";
  });
  plat::GameObject* restart = cui::node("Restart Button", controls, 0, 120, w, 72);
  cui::button(restart, "RESTART", 24).onClick.addListener<ConsolePreview>(&preview, [](ConsolePreview& p) {
    p.Restart();
  });
  plat::GameObject* hint = cui::node("Hint", controls, 0, 220, w, 200);
  plat::Text& ht = cui::label(hint,
                              "Drag a knob up or down to turn it. Tap EDIT for the EQ, the arrow to enlarge a strip.",
                              17, plat::TextAnchor::UpperLeft, cui::kMuted);
  ht.horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
}

}  // namespace console_scenes

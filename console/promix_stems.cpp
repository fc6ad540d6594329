/*
 * Holds the song chosen for the pro-mix game and answers questions about its stems.
 * TorvekSongSelection takes the path from bundle to song: it loads the bundle when none is held,
 * parses the song list and the song's stem info, brings the values into range, loads the clips,
 * and only then puts the new stems and clips in place. The getters, ReferenceChannel and the note
 * conversions read those members, so a selection must have succeeded first. stemFiles and
 * audioClips run in parallel, clip i for stem i, and HasSongSelected depends on both.
 */
#include "console/promix_stems.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "console/asset_bundle_helper.h"
#include "console/song_metadata.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/record.h"

namespace {

const char* const kTag = "[PRO MIX] ";

std::string number(float v) { return plat::record::detail::formatFloat(v); }

// Replaces a value outside [lo, hi] (or not finite) by the nearest bound (0 for a value
// that is not finite, when 0 is allowed; else lo), with a warning that names the stem.
template <class T>
void clampField(T& value, T lo, T hi, const std::string& where, const char* field) {
  T fixed = value;
  if constexpr (std::is_floating_point_v<T>) {
    // NaN fails both comparisons below, so it has to be replaced here first. For the range -1..1
    // it becomes 0, for 200..22000 it becomes 200.
    if (!std::isfinite(value)) fixed = (lo <= 0 && hi >= 0) ? T(0) : lo;
  }
  if (fixed < lo) fixed = lo;
  if (fixed > hi) fixed = hi;
  if (fixed == value) return;
  std::string from;
  std::string to;
  if constexpr (std::is_floating_point_v<T>) {
    from = number(value);
    to = number(fixed);
  } else {
    from = std::to_string(value);
    to = std::to_string(fixed);
  }
  plat::logWarning(std::string(kTag) + where + ": " + field + " " + from + " is outside " +
                   (std::is_floating_point_v<T> ? number(lo) : std::to_string(lo)) + ".." +
                   (std::is_floating_point_v<T> ? number(hi) : std::to_string(hi)) + ", used as " + to);
  value = fixed;
}

// Brings every value the game reads into what its controls and preset tables can map.
void validateStem(StemMetadata& s, const std::string& where) {
  // The index ranges follow the table sizes, so a preset added to a table is accepted without a
  // change here. A reverbValue of -1 becomes 0.
  const int lastReverb = static_cast<int>(GameConstants::REVERB_PRESETS.size()) - 1;
  const int lastDelay = static_cast<int>(GameConstants::DELAY_PRESETS.size()) - 1;
  clampField(s.faderValue, ProMixLimits::kMinFaderDb, ProMixLimits::kMaxFaderDb, where, "faderValue");
  clampField(s.panValue, -1.0f, 1.0f, where, "panValue");
  clampField(s.reverbValue, 0, lastReverb, where, "reverbValue");
  clampField(s.delayValue, 0, lastDelay, where, "delayValue");
  // With the whole finite range as bounds, clampField changes only NaN and infinities; a finite
  // value passes however large.
  const float big = std::numeric_limits<float>::max();
  clampField(s.reverbWetness, -big, big, where, "reverbWetness");
  if (s.eq_type == "lp") {
    // 0 means no filter (the knob fully open).
    if (s.eqFreq != 0.0f) clampField(s.eqFreq, ProMixLimits::kMinLowPassHz, ProMixLimits::kMaxLowPassHz, where, "eqFreq");
  } else if (s.eq_type == "hp") {
    clampField(s.eqFreq, 0.0f, ProMixLimits::kMaxHighPassHz, where, "eqFreq");
  } else {
    clampField(s.eqFreq, -big, big, where, "eqFreq");
  }
  // Only the bells use eqValue, so only they are held to the sliders' reach: 9 dB becomes 6.0206
  // dB, a gain of about 2.
  if (s.eq_type == "lowBell" || s.eq_type == "midBell" || s.eq_type == "highBell") {
    clampField(s.eqValue, -ProMixLimits::kMaxBandDb, ProMixLimits::kMaxBandDb, where, "eqValue");
  } else {
    clampField(s.eqValue, -big, big, where, "eqValue");
  }
  clampField(s.compressionThreshold, -big, big, where, "compressionThreshold");
  clampField(s.makeupGainValue, -big, big, where, "makeupGainValue");
}

// Drops the spaces and capitalises the letter after them, so "Velvet Hours" becomes "velvetHours".
// Other letters inside a word keep their case.
std::string lowerCamelCase(std::string_view title) {
  std::string out;
  bool upperNext = false;
  for (char c : title) {
    if (c == ' ') {
      upperNext = !out.empty();
      continue;
    }
    // tolower and toupper are undefined for a negative char other than EOF, so the byte is passed
    // as unsigned.
    const auto u = static_cast<unsigned char>(c);
    if (out.empty()) {
      out += static_cast<char>(std::tolower(u));
    } else {
      out += upperNext ? static_cast<char>(std::toupper(u)) : c;
    }
    upperNext = false;
  }
  return out;
}

}  // namespace

// The row order is the song index: StemInfoAssetName takes the title from here for the asset's
// name, and TorvekSongSelection reads the same position in the bundle's song list. Renaming a
// title therefore changes the asset looked for.
const std::array<SongStemDataProMix::SongRow, SongStemDataProMix::kSongCount>& SongStemDataProMix::TorvekSongs() {
  static const std::array<SongRow, kSongCount> songs = {{
      {"Velvet Hours", "R&B", 110, "Gmin"},
      {"Cold Brick", "Boom Bap", 90, "Emin"},
      {"Glass Teeth", "Trap", 130, "Dmin"},
      {"Night Ferry", "Trap", 130, "A#min"},
      {"Paper Crowns", "Hip Hop", 100, "Dmin"},
      {"Red Static", "Trap", 150, "Emin"},
      {"Slow Honey", "R&B", 85, "Fmin"},
  }};
  return songs;
}

std::string SongStemDataProMix::StemInfoAssetName(int songIndex) {
  if (songIndex < 0 || songIndex >= kSongCount) return {};
  // Index 1, "Cold Brick", gives "coldBrick_stem_info.json".
  std::string name = lowerCamelCase(TorvekSongs()[static_cast<std::size_t>(songIndex)].title) + "_stem_info";
  if (songIndex != 2) name += ".json";
  return name;
}

std::filesystem::path SongStemDataProMix::TorvekBundlePath() {
  return plat::Device::persistentDataPath() / "ProMixMode" / "Torvek" / "torvek";
}

// Only one holder is kept across scene changes. A second one destroys its own object, and its
// onDestroy then finds another instance and returns without unloading anything.
void SongStemDataProMix::awake() {
  if (instance && instance.get() != this) {
    plat::GameObject::destroy(&gameObject());
    return;
  }
  instance = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
}

void SongStemDataProMix::onDestroy() {
  if (instance.get() != this) return;
  if (currentAssetBundleSelected) currentAssetBundleSelected->unload(true);
  currentAssetBundleSelected.reset();
  audioClips.clear();
}

// The old bundle goes before the new one is loaded, and the clips that came from it go too.
// stemFiles stays, but with no clips HasSongSelected is false until a selection succeeds.
bool SongStemDataProMix::LoadEngineerBundle() {
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(currentAssetBundleSelected);
  currentAssetBundleSelected.reset();
  audioClips.clear();
  currentAssetBundleSelected = AssetBundleHelper::LOAD_ASSET_BUNDLE(TorvekBundlePath().string());
  if (!currentAssetBundleSelected) {
    plat::logError(std::string(kTag) + "The engineer's songs cannot be loaded from " + TorvekBundlePath().string());
    return false;
  }
  return true;
}

bool SongStemDataProMix::TorvekSongSelection(int s) {
  if (!currentAssetBundleSelected || !currentAssetBundleSelected->isLoaded()) {
    if (!LoadEngineerBundle()) return false;
  }
  plat::AssetBundle& bundle = *currentAssetBundleSelected;

  const auto listText = bundle.loadText(kSongListAsset);
  ProMixSongs list;
  std::string error;
  if (!listText) {
    plat::logError(std::string(kTag) + "The bundle " + plat::excerpt(bundle.name()) + " has no song list " + kSongListAsset);
    return false;
  }
  if (!plat::record::fromJsonText(*listText, list, &error)) {
    plat::logError(std::string(kTag) + "The song list " + kSongListAsset + " cannot be read: " + error);
    return false;
  }
  songChosen = list;
  if (s < 0 || s >= kSongCount) {
    plat::logWarning(std::string(kTag) + "No song with the index " + std::to_string(s));
    return false;
  }

  // From here on a failure leaves no song selected, so a game never starts on a part of one.
  auto fail = [this](const std::string& why) {
    plat::logError(std::string(kTag) + why);
    audioClips.clear();
    stemFiles = ProMixStems{};
    return false;
  };
  const SongRow& row = TorvekSongs()[static_cast<std::size_t>(s)];
  if (list.ProMixSongInfo.size() <= static_cast<std::size_t>(s)) {
    return fail("The song list has no entry for song " + std::to_string(s) + " (" + std::string(row.title) + ")");
  }
  const std::string asset = StemInfoAssetName(s);
  const auto stemText = bundle.loadText(asset);
  if (!stemText) return fail("The bundle has no stem information " + asset);
  if (s == 2) plat::logInfo(plat::excerpt(*stemText, 512));
  ProMixStems stems;
  if (!plat::record::fromJsonText(*stemText, stems, &error)) {
    return fail("The stem information " + asset + " cannot be read: " + error);
  }
  auto& list_ = stems.ProMixStemMetadata.stems.StemMetadata;
  if (static_cast<int>(list_.size()) < kStemsNeeded) {
    return fail("The song " + std::string(row.title) + " has " + std::to_string(list_.size()) + " stems, " +
                std::to_string(kStemsNeeded) + " are needed");
  }
  // Gathered in a local list, so that a clip missing halfway leaves no mixture of two songs in the
  // members.
  std::vector<std::shared_ptr<plat::AudioClip>> clips;
  // Goes through all stems, not just the five needed, because HasSongSelected wants as many clips
  // as stems.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    StemMetadata& stem = list_[i];
    validateStem(stem, asset + " stem " + std::to_string(i) + " " + plat::excerpt(stem.fileName));
    auto clip = stem.fileName.empty() ? nullptr : bundle.loadAudioClip(stem.fileName);
    if (!clip) return fail("The bundle has no clip " + plat::excerpt(stem.fileName) + " for stem " + std::to_string(i));
    clips.push_back(std::move(clip));
  }

  // No step from here on returns a failure, so the members change together.
  songSelectionIndex = s;
  chosenEngineer = list.ProMixSongInfo[static_cast<std::size_t>(s)].engineerName;
  songTitle = row.title;
  // Genre, tempo and key come from the song table; the stem info has fields of the same kind,
  // which are not used here.
  genre = row.genre;
  BPM = row.bpm;
  key = row.key;
  plat::logInfo(songTitle + " selected");
  stemFiles = std::move(stems);
  // Replaced, not appended to: clip i is always stem i of this song.
  audioClips = std::move(clips);
  return true;
}

// After a cleanup stemFiles still holds the old song, so the clip count has to be compared as
// well: 8 stems against 0 clips is no selection.
bool SongStemDataProMix::HasSongSelected() const {
  return StemCount() >= kStemsNeeded && audioClips.size() == static_cast<std::size_t>(StemCount()) &&
         std::all_of(audioClips.begin(), audioClips.end(), [](const auto& c) { return c != nullptr; });
}

int SongStemDataProMix::StemCount() const {
  return static_cast<int>(stemFiles.ProMixStemMetadata.stems.StemMetadata.size());
}

// The shared lookup behind the getters below. The pointer reaches into stemFiles and is good only
// until the next selection replaces that list, so callers copy what they need.
const StemMetadata* SongStemDataProMix::stemAt(int stem) const {
  const auto& list = stemFiles.ProMixStemMetadata.stems.StemMetadata;
  if (stem < 0 || stem >= static_cast<int>(list.size())) {
    plat::logError(std::string(kTag) + "No stem " + std::to_string(stem) + " in a song of " +
                   std::to_string(list.size()) + " stems");
    return nullptr;
  }
  return &list[static_cast<std::size_t>(stem)];
}

std::string SongStemDataProMix::GetDisplayName(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->displayName : std::string();
}
float SongStemDataProMix::GetStemVolume(int stem) const {
  const auto* s = stemAt(stem);
  // A new stem's fader stands at 0 dB, which is full level and not silence.
  return s ? s->faderValue : StemMetadata{}.faderValue;
}
float SongStemDataProMix::GetStemPan(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->panValue : 0.0f;
}
int SongStemDataProMix::GetReverbPreset(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->reverbValue : 0;
}
float SongStemDataProMix::GetReverbWetness(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->reverbWetness : 0.0f;
}
int SongStemDataProMix::GetDelayPreset(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->delayValue : 0;
}
float SongStemDataProMix::GetEQFrequency(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->eqFreq : 0.0f;
}
float SongStemDataProMix::GetEQGain(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->eqValue : 0.0f;
}
std::string SongStemDataProMix::GetEQType(int stem) const {
  const auto* s = stemAt(stem);
  return s ? s->eq_type : std::string();
}

ChannelData SongStemDataProMix::ReferenceChannel(int stem) const {
  ChannelData a;
  // Starts from an open, flat EQ, so an unknown stem or EQ type leaves it that way; the branches
  // below then move only the one band the stem names.
  a.eq.LPFreq = 1.0f;
  a.eq.HPFreq = 0.0f;
  a.eq.lowGain = a.eq.midGain = a.eq.highGain = 1.0f;
  const StemMetadata* s = stemAt(stem);
  if (!s) return a;
  // Turns dB into a linear factor: 0 gives 1, -20 gives 0.1 and 6.0206 gives about 2.
  auto linear = [](float db) { return std::pow(10.0f, db / 20.0f); };
  a.volume = linear(s->faderValue);
  a.pan = s->panValue;
  a.vrb = s->reverbValue;
  a.reverbWetness = linear(s->reverbWetness);
  a.delay = s->delayValue;
  if (s->eq_type == "lp") {
    // 0 means no filter and is read as 22000 Hz, which maps to 1, fully open. 11100 Hz gives
    // (11100 - 200) / 21800 = 0.5, and the clamp at load keeps the result in 0..1.
    const float f = s->eqFreq == 0.0f ? 22000.0f : s->eqFreq;
    a.eq.LPFreq = (f - 200.0f) / 21800.0f;
  } else if (s->eq_type == "hp") {
    // 2500 Hz gives 0.5; 0 Hz is read as 10 Hz and gives 0.002, not exactly 0.
    const float f = s->eqFreq == 0.0f ? 10.0f : s->eqFreq;
    a.eq.HPFreq = f / 5000.0f;
  } else if (s->eq_type == "lowBell") {
    a.eq.lowGain = linear(s->eqValue);
  } else if (s->eq_type == "midBell") {
    a.eq.midGain = linear(s->eqValue);
  } else if (s->eq_type == "highBell") {
    a.eq.highGain = linear(s->eqValue);
  }
  return a;
}

float SongStemDataProMix::GetNoteLengthInMs(int noteValue) const {
  // Off needs no tempo, so it is answered even when no song is selected.
  if (noteValue == 0) return 0.0f;
  // BPM starts at 0 and is set by a successful selection; a tempo of 0 has no note length.
  if (BPM <= 0) {
    plat::logError(std::string(kTag) + "Note length asked with no song selected");
    return 0.0f;
  }
  return NoteLengths::Ms(noteValue, BPM);
}

int SongStemDataProMix::GetNoteValInBeats(float milliseconds) const {
  if (milliseconds == 0.0f) return 0;
  if (BPM <= 0) {
    plat::logError(std::string(kTag) + "Note value asked with no song selected");
    return 0;
  }
  return NoteLengths::Value(milliseconds, BPM);
}

// The clips are dropped along with their bundle. stemFiles and the song's title and tempo stay,
// and HasSongSelected turns false through the missing clips.
void SongStemDataProMix::CleanupSongData() {
  if (!currentAssetBundleSelected) return;
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(currentAssetBundleSelected);
  // The handle goes with the bundle, so the next selection loads it again rather than
  // reading from an unloaded one.
  currentAssetBundleSelected.reset();
  audioClips.clear();
}

#pragma once
// The pro-mix song data: an engineer's content bundle holds the song list
// "torvek_songs_data.json", one stem-info text per song (the engineer's mix of each stem)
// and the stems' clips. SongStemDataProMix is the long-lived holder of the song the player
// chose: it reads both texts from the bundle, loads the song's clips, knows the song's tempo,
// genre and key, and answers the per-stem questions of the pro-mix game and the console.
//
// Song list:  {"ProMixSongInfo": [{"folderName": ..., "dispName": ..., "engineerName": ...}, ...]}
//             one entry per song index 0..6.
// Stem info:  {"ProMixStemMetadata": {"songTitle": ..., "genre": ..., "BPM": ..., "key": ...,
//              "stems": {"StemMetadata": [ {stem}, ... ]}}}, stem i feeding console channel i;
//             a stem: fileName (its clip in the bundle, no extension), displayName,
//             faderValue (dB), panValue (-1..1), reverbValue (index into
//             GameConstants::REVERB_PRESETS), reverbWetness (dB), delayValue (index into
//             GameConstants::DELAY_PRESETS), eq_type ("lp", "hp", "lowBell", "midBell",
//             "highBell"; anything else: no EQ move), eqFreq (Hz, for "lp" and "hp"; 0: no
//             filter), eqValue (dB, for the bells), compressionThreshold, attackValue,
//             releaseValue, makeupGainValue, priority (kept, not read).
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/channel_data.h"
#include "platform/object.h"

namespace plat {
class AssetBundle;
class AudioClip;
}  // namespace plat

struct ProMixSongInfo {
  std::string folderName;
  std::string dispName;
  std::string engineerName;

  template <class V>
  void visit(V& v) {
    v("folderName", folderName);
    v("dispName", dispName);
    v("engineerName", engineerName);
  }
};

struct ProMixSongs {
  std::vector<::ProMixSongInfo> ProMixSongInfo;

  template <class V>
  void visit(V& v) {
    v("ProMixSongInfo", ProMixSongInfo);
  }
};

struct StemMetadata {
  std::string fileName;
  std::string displayName;
  float faderValue = 0.0f;
  float panValue = 0.0f;
  int reverbValue = 0;
  float reverbWetness = 0.0f;
  int delayValue = 0;
  std::string eq_type;
  float eqFreq = 0.0f;
  float eqValue = 0.0f;
  float compressionThreshold = 0.0f;
  int attackValue = 0;
  int releaseValue = 0;
  float makeupGainValue = 0.0f;
  int priority = 0;

  template <class V>
  void visit(V& v) {
    v("fileName", fileName);
    v("displayName", displayName);
    v("faderValue", faderValue);
    v("panValue", panValue);
    v("reverbValue", reverbValue);
    v("reverbWetness", reverbWetness);
    v("delayValue", delayValue);
    v("eq_type", eq_type);
    v("eqFreq", eqFreq);
    v("eqValue", eqValue);
    v("compressionThreshold", compressionThreshold);
    v("attackValue", attackValue);
    v("releaseValue", releaseValue);
    v("makeupGainValue", makeupGainValue);
    v("priority", priority);
  }
};

struct Stems {
  std::vector<::StemMetadata> StemMetadata;

  template <class V>
  void visit(V& v) {
    v("StemMetadata", StemMetadata);
  }
};

struct ProMixStemMetaData {
  std::string songTitle;
  std::string genre;
  int BPM = 0;
  std::string key;
  Stems stems;

  template <class V>
  void visit(V& v) {
    v("songTitle", songTitle);
    v("genre", genre);
    v("BPM", BPM);
    v("key", key);
    v("stems", stems);
  }
};

struct ProMixStems {
  ProMixStemMetaData ProMixStemMetadata;

  template <class V>
  void visit(V& v) {
    v("ProMixStemMetadata", ProMixStemMetadata);
  }
};

// What the game can map of an engineer's setting; values outside are clamped at load.
struct ProMixLimits {
  // The fader's top is 0 dB; below -80 dB nothing is heard.
  static constexpr float kMinFaderDb = -80.0f;
  static constexpr float kMaxFaderDb = 0.0f;
  // The low-pass knob sweeps 200..22000 Hz, the high-pass knob 0..5000 Hz.
  static constexpr float kMinLowPassHz = 200.0f;
  static constexpr float kMaxLowPassHz = 22000.0f;
  static constexpr float kMaxHighPassHz = 5000.0f;
  // The band sliders reach gains of 1/2 to 2 (about +-6.02 dB).
  static constexpr float kMaxBandDb = 6.0206f;
};

class SongStemDataProMix : public plat::Component {
 public:
  static constexpr int kSongCount = 7;
  // The pro-mix console has five strips, so a song needs at least five stems.
  static constexpr int kStemsNeeded = 5;
  static inline const std::string kSongListAsset = "torvek_songs_data.json";

  // The first holder; a later one destroys its own object.
  static inline plat::Ref<SongStemDataProMix> instance;

  struct SongRow {
    std::string_view title;
    std::string_view genre;
    int bpm;
    std::string_view key;
  };
  // The first engineer's seven songs by index.
  static const std::array<SongRow, kSongCount>& TorvekSongs();
  // The stem-info asset of a song: its title in lower camel case + "_stem_info.json" (for
  // index 2 without ".json"); empty for another index.
  static std::string StemInfoAssetName(int songIndex);
  // The first engineer's bundle in the data folder.
  static std::filesystem::path TorvekBundlePath();

  int songSelectionIndex = 0;
  // The engineer's bundle; null until loaded, and again once cleaned up.
  std::shared_ptr<plat::AssetBundle> currentAssetBundleSelected;
  ProMixSongs songChosen;
  ProMixStems stemFiles;
  float default_promix_delay_wetness = 0.25f;
  std::string chosenEngineer;
  std::string songTitle;
  std::string genre;
  std::string key;
  int BPM = 0;
  // The selected song's stem clips in stem order; empty when no song is selected.
  std::vector<std::shared_ptr<plat::AudioClip>> audioClips;

  // Unloads a held bundle and loads the first engineer's bundle from the data folder;
  // false (logged) when it cannot be loaded.
  bool LoadEngineerBundle();
  // Selects song s of the first engineer, loading the bundle first when none is held.
  // True when the song is complete: its list entry, its stem info with at least five
  // stems (values outside what the game maps are clamped, with a warning) and a clip for
  // every stem. A failed selection leaves no song selected; an index outside 0..6 only
  // reads the song list and keeps the previous selection.
  bool TorvekSongSelection(int songIndex);
  // A complete song is selected and its clips are loaded.
  bool HasSongSelected() const;
  int GetSongChoice() const { return songSelectionIndex; }
  int StemCount() const;

  // Stem i's values (0 <= i < StemCount()); for another index an error is logged and the
  // value of a new stem returned.
  std::string GetDisplayName(int stem) const;
  float GetStemVolume(int stem) const;
  float GetStemPan(int stem) const;
  int GetReverbPreset(int stem) const;
  float GetReverbWetness(int stem) const;
  int GetDelayPreset(int stem) const;
  float GetEQFrequency(int stem) const;
  float GetEQGain(int stem) const;
  std::string GetEQType(int stem) const;

  // The reference channel the pro-mix game plays for stem i: the level linear (from the
  // fader's dB), pan, reverb and delay indexes as set, the reverb wetness linear, and the
  // stem's one EQ move as the console's positions: "lp" (f - 200) / 21800 (0 Hz: 22000),
  // "hp" f / 5000 (0 Hz: 10), a bell's band gain linear; every other band flat.
  ChannelData ReferenceChannel(int stem) const;

  // Milliseconds of a note value (2 half .. 16 sixteenth; 0 off) at BPM.
  float GetNoteLengthInMs(int noteValue) const;
  // The note value nearest to a delay in milliseconds at BPM (0 for 0).
  int GetNoteValInBeats(float milliseconds) const;

  // When a bundle is held: unloads it with every asset loaded from it, drops the handle
  // and clears audioClips. Nothing otherwise.
  void CleanupSongData();

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  const StemMetadata* stemAt(int stem) const;
};

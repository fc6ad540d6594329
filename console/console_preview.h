#pragma once
// "ConsolePreview": the console on one built-in song, with chosen effect tiers and strip
// count, playing the player's mix through the sound device; for playing and screenshots
// before any game mode exists. Chosen through the environment:
//   VELMORA_CONSOLE_SONG    a folder of the built-in song list, or its 0-based index
//                           (default: the first song)
//   VELMORA_CONSOLE_STRIPS  1..5 (default 5)
//   VELMORA_CONSOLE_TIERS   volume,pan,eq,reverb,delay tiers (default 1,4,4,4,4)
//   VELMORA_CONSOLE_SKIN    a skin-pack bundle file to dress the console in (default: none)
#include <array>
#include <memory>
#include <string>

#include "console/console_host.h"
#include "console/console_layout.h"
#include "console/song_metadata.h"
#include "platform/object.h"

namespace plat {
class AudioClip;
class AudioMixer;
class AudioSource;
}  // namespace plat

struct ConsolePreviewOptions {
  std::string song;  // folder name or index; empty: the first
  int strips = 5;
  std::array<int, 5> tiers{1, 4, 4, 4, 4};  // volume, pan, eq, reverb, delay
  std::string skin;                          // a bundle file; empty: the default look

  // From the VELMORA_CONSOLE_* variables; a malformed value is logged and the default kept.
  static ConsolePreviewOptions FromEnvironment();
};

class ConsolePreview : public plat::Component, public ConsoleHost {
 public:
  ConsolePreview();
  ~ConsolePreview() override;

  ConsolePreviewOptions options;
  ConsoleView view;
  SongMetadata song;

  plat::AudioMixer* consoleMixer() override { return mixer_.get(); }
  float noteLengthMs(int noteDivision) override;
  plat::AudioSource* source(int channel) const;
  bool loaded() const { return loaded_; }
  bool playing() const { return playing_; }

  // The transport of the mix controls: pause or resume every stem; back to the start.
  void PlayPause();
  void Restart();

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  bool loadSong();
  void neutralMixer();
  void buildStrips();
  std::unique_ptr<plat::AudioMixer> mixer_;
  std::array<std::unique_ptr<plat::AudioSource>, 5> sources_;
  std::array<std::shared_ptr<plat::AudioClip>, 5> clips_;
  bool loaded_ = false;
  bool playing_ = false;
};

namespace console_scenes {
inline constexpr const char* kPreviewScene = "ConsolePreview";
// Builds the preview's objects into the scene being built.
void BuildPreview(plat::Scene& scene);
}  // namespace console_scenes

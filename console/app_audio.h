#pragma once
// The app's sounds outside the mixing rounds: the main menu's music loop, a one-song player
// with a play/pause button, short sound effects by index, and a sample's play/stop button.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace plat {
class AssetBundle;
class AudioClip;
class AudioSource;
class Button;
struct Sprite;
}  // namespace plat

// Random songs of the preinstalled pack, one after another, while the main menu is the
// active scene (volume 0.5; 0 under any other active scene, without stopping).
class GameSceneAudioLoop : public plat::Component {
 public:
  GameSceneAudioLoop();
  ~GameSceneAudioLoop() override;

  static constexpr float kMenuVolume = 0.5f;
  static inline const std::string kMenuScene = "GameScene";

  // Clip names in the bundle, set with the scene.
  std::vector<std::string> TrackNames;
  // Its own source, made when it starts.
  std::unique_ptr<plat::AudioSource> audioSource;
  // The loaded pack; unloaded when the component goes.
  std::shared_ptr<plat::AssetBundle> ostrelPack;

  // Where the start-up copy puts the pack's bundle in the data folder.
  static std::filesystem::path OstrelBundlePath();
  // The generator of the song picks; tests seed it.
  static std::mt19937& Random();

  // Forever: a random playable song, played to its end. Ends, logged once, when the pack
  // is missing or holds none of the names.
  plat::Routine Loop();

 protected:
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  std::vector<std::string> playable_;
};

// One song played from its start and paused from the same button, and stopped; the store's
// legacy song rows set the song.
class MusicPlayer : public plat::Component {
 public:
  MusicPlayer();
  ~MusicPlayer() override;

  // The first player; a later one keeps working with its own source.
  static inline plat::Ref<MusicPlayer> Instance;

  std::unique_ptr<plat::AudioSource> audioSource;
  std::shared_ptr<plat::AudioClip> SongClip;
  // Button looks: 0 stopped or paused, 1 playing.
  std::array<std::shared_ptr<plat::Sprite>, 2> playPause;
  bool IsPlaying = false;
  plat::Ref<plat::Button> playPauseButton;

  // Plays SongClip (resuming it where it was paused, else from its start) or pauses it.
  void PLAY_PAUSE();
  void STOP();

 protected:
  void awake() override;
  void update() override;

 private:
  void showButton(int look);
};

// Short sound effects by index, played over one another on one source.
class AudioManager : public plat::Component {
 public:
  AudioManager();
  ~AudioManager() override;

  static inline plat::Ref<AudioManager> Instance;

  std::unique_ptr<plat::AudioSource> audioSource;
  std::vector<std::shared_ptr<plat::AudioClip>> soundEffects;

  // An index outside the list is logged and plays nothing.
  void PLAY_AUDIO_CLIP(int index);

 protected:
  void awake() override;
};

// Starts and stops its own sample from one button, whose image shows the state.
class SampleToggle : public plat::Component {
 public:
  SampleToggle();
  ~SampleToggle() override;

  std::shared_ptr<plat::Sprite> playButton;
  std::shared_ptr<plat::Sprite> clearButton;
  // The sample, set with the scene.
  std::shared_ptr<plat::AudioClip> sample;
  std::unique_ptr<plat::AudioSource> audioSource;

  void ToggleSampleOnOff();

 protected:
  void awake() override;
};

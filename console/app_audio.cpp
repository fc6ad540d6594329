/*
 * Runs four independent sound components, each with an audio source of its own that is made in
 * awake or start. The menu loop is a routine that picks clips from a bundle and waits out their
 * length, while update sets just the volume. The song player and the sample button change state on
 * a press and show it by swapping a sprite, and the effect player picks a clip by index. The press
 * handlers use the source directly, so awake has to run before them.
 */
#include "console/app_audio.h"

#include "console/asset_bundle_helper.h"
#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace {

void showSprite(plat::GameObject& go, const std::shared_ptr<plat::Sprite>& sprite) {
  if (auto* img = go.getComponent<plat::Image>()) img->sprite = sprite;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// GameSceneAudioLoop

GameSceneAudioLoop::GameSceneAudioLoop() = default;
// Defined here because the header only forward-declares plat::AudioSource, and unique_ptr needs
// the complete type to destroy it.
GameSceneAudioLoop::~GameSceneAudioLoop() = default;

std::filesystem::path GameSceneAudioLoop::OstrelBundlePath() {
  return plat::Device::persistentDataPath() / "SongPacks" / "Ostrel" / "Android" / "ostrel";
}

// Returned by reference, so seeding it changes the picks that follow.
std::mt19937& GameSceneAudioLoop::Random() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

void GameSceneAudioLoop::start() {
  audioSource = std::make_unique<plat::AudioSource>();
  audioSource->setLoop(false);
  // Sets the volume for the current scene before the first song can play.
  update();
  // Loaded before the routine starts, because Loop gives up at once on a null pack.
  ostrelPack = AssetBundleHelper::LOAD_ASSET_BUNDLE(OstrelBundlePath().string());
  startRoutine(Loop());
}

void GameSceneAudioLoop::update() {
  if (!audioSource) return;
  // Changing just the volume keeps the song in step with the timed wait in Loop.
  audioSource->setVolume(plat::SceneManager::activeSceneName() == kMenuScene ? kMenuVolume : 0.0f);
}

void GameSceneAudioLoop::onDestroy() {
  // Playback stops before the pack that holds the clip is unloaded.
  if (audioSource) audioSource->stop();
  AssetBundleHelper::UNLOAD_ASSET_BUNDLE(ostrelPack);
  ostrelPack.reset();
}

plat::Routine GameSceneAudioLoop::Loop() {
  // Each way out below is taken once and logged once: the loop never idles a frame at a time.
  if (!ostrelPack) {
    plat::logError("[MENU MUSIC] The menu music pack " + OstrelBundlePath().string() + " is missing; no music plays");
    co_return;
  }
  playable_.clear();
  for (const std::string& name : TrackNames) {
    if (ostrelPack->contains(name)) {
      // A name listed twice is kept twice and so is picked twice as often.
      playable_.push_back(name);
    } else {
      plat::logWarning("[MENU MUSIC] The menu music pack has no song " + plat::excerpt(name));
    }
  }
  for (;;) {
    if (playable_.empty()) {
      plat::logError("[MENU MUSIC] No song of the menu music can be played; the music stops");
      co_return;
    }
    // Rebuilt on each turn because the list can shrink. Both bounds are inclusive, and the empty
    // check above keeps size() - 1 from wrapping around.
    std::uniform_int_distribution<std::size_t> pick(0, playable_.size() - 1);
    const std::size_t i = pick(Random());
    auto clip = AssetBundleHelper::LoadSongFromBundle(playable_[i], ostrelPack);
    if (!clip || clip->samples() <= 0) {
      // Dropping the failed entry is what ends the retries: this path does not wait, so keeping it
      // could spin without giving up the frame.
      playable_.erase(playable_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    audioSource->setClip(clip);
    audioSource->play();
    co_await plat::waitSeconds(clip->length());
  }
}

// ---------------------------------------------------------------------------------------
// MusicPlayer

MusicPlayer::MusicPlayer() = default;
MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::awake() {
  audioSource = std::make_unique<plat::AudioSource>();
  audioSource->setLoop(false);
  if (!Instance) Instance = this;
}

void MusicPlayer::showButton(int look) {
  if (auto* b = playPauseButton.get()) showSprite(b->gameObject(), playPause[static_cast<std::size_t>(look)]);
}

void MusicPlayer::PLAY_PAUSE() {
  // The song is needed just for starting; a pause goes through even if SongClip has been cleared
  // since.
  if (!IsPlaying && !SongClip) {
    plat::logWarning("[MUSIC PLAYER] No song to play");
    return;
  }
  IsPlaying = !IsPlaying;
  showButton(IsPlaying ? 1 : 0);
  if (IsPlaying) {
    // A new song starts from its beginning; the song that was paused goes on where it was.
    if (audioSource->clip() != SongClip) audioSource->setClip(SongClip);
    audioSource->play();
  } else {
    audioSource->pause();
  }
}

// Also called by update when a song runs out, so the flag, the button and the source are reset in
// one place.
void MusicPlayer::STOP() {
  IsPlaying = false;
  showButton(0);
  audioSource->stop();
}

// A paused source is not playing either, but PLAY_PAUSE has already cleared IsPlaying, so a pause
// is not turned into a stop.
void MusicPlayer::update() {
  // A song that has played to its end shows the play look again.
  if (IsPlaying && audioSource && !audioSource->isPlaying()) STOP();
}

// ---------------------------------------------------------------------------------------
// AudioManager

AudioManager::AudioManager() = default;
AudioManager::~AudioManager() = default;

void AudioManager::awake() {
  audioSource = std::make_unique<plat::AudioSource>();
  if (!Instance) Instance = this;
}

void AudioManager::PLAY_AUDIO_CLIP(int index) {
  // The negative test comes before the cast, which would turn -1 into a huge index. An empty slot
  // is refused like an index out of range.
  if (index < 0 || static_cast<std::size_t>(index) >= soundEffects.size() || !soundEffects[static_cast<std::size_t>(index)]) {
    plat::logError("[AUDIO MANAGER] No sound effect " + std::to_string(index) + " of " +
                   std::to_string(soundEffects.size()));
    return;
  }
  audioSource->playOneShot(soundEffects[static_cast<std::size_t>(index)]);
}

// ---------------------------------------------------------------------------------------
// SampleToggle

SampleToggle::SampleToggle() = default;
SampleToggle::~SampleToggle() = default;

void SampleToggle::awake() {
  audioSource = std::make_unique<plat::AudioSource>();
  audioSource->setLoop(false);
}

void SampleToggle::ToggleSampleOnOff() {
  // Asks the source instead of keeping a flag, so a press after the sample has run out starts it
  // again.
  if (audioSource->isPlaying()) {
    audioSource->stop();
    showSprite(gameObject(), clearButton);
    return;
  }
  if (audioSource->clip() != sample) audioSource->setClip(sample);
  audioSource->play();
  showSprite(gameObject(), playButton);
}

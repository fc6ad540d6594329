#pragma once
// A console as a game builds it, for the console tests: the screen of ConsoleLayout on a
// test mixer, a host that knows the mixer and a tempo, and strips cloned from the template
// with a looping tone on each user source.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/channel_strip.h"
#include "console/console_host.h"
#include "console/console_layout.h"
#include "console/console_sprites.h"
#include "console/console_ui.h"
#include "console/eq_window.h"
#include "console/knob_status.h"
#include "console/knobs.h"
#include "console/right_panel.h"
#include "console/strip_audio.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace rig {

// The game around the console: its mixer and a song tempo.
class TestHost : public plat::Component, public ConsoleHost {
 public:
  plat::AudioMixer* mixer = nullptr;
  int tempo = 120;
  float wet = GameConstants::DEFAULT_DELAY_WET_LEVEL;
  std::vector<std::string> names;

  plat::AudioMixer* consoleMixer() override { return mixer; }
  float noteLengthMs(int d) override {
    if (d == 0 || tempo == 0) return d == 0 ? 0.0f : INFINITY;
    return 4.0f / static_cast<float>(d) / static_cast<float>(tempo) * 60.0f * 1000.0f;
  }
  float delayWetLevel() override { return wet; }
  std::string channelDisplayName(int ch) override {
    return ch >= 0 && ch < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(ch)] : std::string();
  }

 protected:
  void awake() override { ConsoleHost::setCurrent(this); }
  void onDestroy() override { ConsoleHost::clearIf(this); }
};

inline std::shared_ptr<plat::AudioClip> tone(float hz = 440.0f, float amplitude = 0.5f) {
  std::vector<float> d(2 * plat::kAudioSampleRate);
  for (int i = 0; i < plat::kAudioSampleRate; ++i)
    d[2 * i] = d[2 * i + 1] =
        amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * i / plat::kAudioSampleRate));
  return plat::AudioClip::fromSamples("tone", 2, plat::kAudioSampleRate, std::move(d));
}

struct Console {
  plat::AudioEngine engine;
  plat::AudioMixer mixer{engine, MixerScheme::Layout()};
  std::array<std::unique_ptr<plat::AudioSource>, 5> sources;
  ConsoleView view;
  TestHost* host = nullptr;
  std::vector<plat::GameObject*> strips;
  plat::UiDriver ui;

  Console() {
    for (auto& s : sources) s = std::make_unique<plat::AudioSource>(engine);
    plat::GameObject* h = plat::GameObject::create("Test Host");
    host = &h->addComponentWith<TestHost>([&](TestHost& t) { t.mixer = &mixer; });
    view = ConsoleLayout::Build(&mixer);
  }

  // A strip for channel i, set up as the round engine sets up a user fader.
  plat::GameObject* addStrip(int i, const std::string& name) {
    plat::AudioSource* src = sources[static_cast<std::size_t>(i)].get();
    plat::GameObject* strip = plat::GameObject::instantiate(*view.templates.strip, view.mixerRow);
    auto* meta = strip->getComponent<ChannelStripMetaData>();
    meta->Init(i, src, name);
    meta->InitLevelMeter(i);
    strip->getComponent<UpgradesSpawner>()->Init();
    auto* fader = strip->getComponentInChildren<SetVolume>(true);
    fader->channel = i + 1;
    src->setClip(tone(220.0f * (i + 1)));
    src->setLoop(true);
    src->setPanStereo(0.0f);
    src->setOutput(mixer.findMatchingGroups("User")[static_cast<std::size_t>(i)]);
    src->play();
    meta->volumeSlider->setValue(GameConstants::DEFAULT_FADER_LEVEL);
    fader->Init();
    strips.push_back(strip);
    return strip;
  }

  void addStrips(int n) {
    static const char* kNames[] = {"DRUMS", "BASS", "KEYS", "LEAD", "PAD"};
    if (view.knobStatus) view.knobStatus->Init();
    for (int i = 0; i < n; ++i) addStrip(i, kNames[i]);
  }

  // Past the slide-in and the panel's default selection.
  void settle(int frames = 90) { ui.step(frames); }

  plat::AudioSource& source(int i) { return *sources[static_cast<std::size_t>(i)]; }
  float param(const std::string& name) {
    float v = -12345.0f;
    EXPECT_TRUE(mixer.getFloat(name, v)) << name;
    return v;
  }
  template <class K>
  K* knob(int strip) {
    return strips[static_cast<std::size_t>(strip)]->getComponentInChildren<K>();
  }
  plat::Vec2 centre(const plat::GameObject& g) { return ui.centreOf(g); }
};

// Every console test starts from a fresh engine and fresh shared state.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Engine::reset();
    CurrentGame::resetForTests();
    AppUtility::resetForTests();
    Upgrades::SetTiers(1, 4, 4, 4, 4);
    plat::UiDriver::installSystems();
    plat::installDefaultSprites();  // every image has its default look, as in the game
  }
  void TearDown() override {
    plat::Engine::reset();
    console.reset();
    Upgrades::loaded = false;
  }
  Console& make() {
    console = std::make_unique<Console>();
    return *console;
  }
  std::unique_ptr<Console> console;
};

}  // namespace rig

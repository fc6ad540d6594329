// The two mixes of a question, measured on the offline render: the player's side with every
// control at the reference's positions sounds like the reference side (both mappings agree),
// and switching between My Mix and Reference neither leaves a gap nor clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/eq_window.h"
#include "console/knobs.h"
#include "console/mixer_scheme.h"
#include "console/right_panel.h"
#include "round_rig.h"

namespace {

using namespace roundrig;

constexpr int kWarmUp = 4800;     // 100 ms: every smoothed value has landed
constexpr int kMeasure = 48000;   // 1 s

float rms(const std::vector<float>& v, std::size_t from, std::size_t count) {
  double s = 0;
  for (std::size_t i = from; i < from + count && i < v.size(); ++i) s += static_cast<double>(v[i]) * v[i];
  return static_cast<float>(std::sqrt(s / static_cast<double>(count)));
}

class RoundAudioTest : public RoundTest {
 protected:
  Content content{"audio"};
  void SetUp() override {
    RoundTest::SetUp();
    content.song("Alpha", 5, 4.0f);
    content.list("Alpha");
    CurrentGame::numberOfFaders = 5;
    RigGame::tiers = {1, 4, 4, 4, 4};
  }

  // Every control of the player's strips at the reference's positions, set the way the
  // controls set themselves.
  void matchEveryControl() {
    RigGame* g = game();
    for (int i = 0; i < g->numberOfChannelStrips; ++i) {
      SCOPED_TRACE(i);
      const ChannelData& a = g->answers[static_cast<std::size_t>(i)];
      plat::GameObject* strip = g->userFaders[static_cast<std::size_t>(i)].get();
      strip->getComponent<ChannelStripMetaData>()->volumeSlider->setValue(a.volume);
      ConsoleLookup::StripKnob(strip, "pan")->SetRoundedPos((a.pan + 1.0f) / 2.0f);
      ConsoleLookup::StripKnob(strip, "reverb")->SetRoundedPos(static_cast<float>(a.vrb) / Upgrades::reverbTier);
      ConsoleLookup::StripKnob(strip, "delay")->SetRoundedPos(static_cast<float>(a.delay) / Upgrades::delayTier);
      EQWindowManager* eq = EQWindowManager::instance.get();
      eq->OpenEQWindow(i);
      eq->myLPKnob->getComponent<Knob>()->SetRoundedPos(a.eq.LPFreq);
      eq->myHPKnob->getComponent<Knob>()->SetRoundedPos(a.eq.HPFreq);
      eq->lowSlider->getComponent<plat::Slider>()->setValue(a.eq.lowGain);
      eq->midSlider->getComponent<plat::Slider>()->setValue(a.eq.midGain);
      eq->highSlider->getComponent<plat::Slider>()->setValue(a.eq.highGain);
      eq->CloseEQWindow();
    }
  }

  // One mix alone: the other side's levels off entirely, so the render is that side only.
  std::vector<float> renderSide(bool reference) {
    RigGame* g = game();
    for (int i = 0; i < g->numberOfChannelStrips; ++i) {
      if (reference) {
        g->mixer->setFloat(MixerScheme::Param("UserVol ", i), -INFINITY);
        g->mixer->setFloat(MixerScheme::Param("ReferenceVol ", i), g->answers[static_cast<std::size_t>(i)].VolumeLog());
      } else {
        g->mixer->setFloat(MixerScheme::Param("ReferenceVol ", i), -INFINITY);
        float v = g->userFaders[static_cast<std::size_t>(i)]->getComponent<ChannelStripMetaData>()->volumeSlider->value();
        g->mixer->setFloat(MixerScheme::Param("UserVol ", i), MixerScheme::LevelDb(v));
      }
    }
    plat::MainThread::drain();
    plat::AudioEngine::shared().render(kWarmUp);
    return plat::AudioEngine::shared().render(kMeasure);
  }

  // A question of the same song, untouched by audio.
  void freshQuestion() {
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    registerScenes();
    ChannelData::SeedRandom(77);
    startGame();
  }
  // A reference that moves every control of the console somewhere on some channel.
  void everyEffectReference() {
    RigGame* g = game();
    auto& a = g->answers;
    a[0].volume = 0.8f, a[0].pan = -0.5f, a[0].vrb = 2;
    a[1].volume = 0.4f, a[1].pan = 0.3f, a[1].delay = 3;
    a[2].volume = 0.6f, a[2].eq.HPFreq = 0.4f, a[2].vrb = 4;
    a[3].volume = 0.7f, a[3].eq.LPFreq = 0.3f, a[3].eq.lowGain = 0.8f, a[3].delay = 1;
    a[4].volume = 0.5f, a[4].eq.midGain = 0.2f, a[4].eq.highGain = 0.9f, a[4].pan = 1.0f;
    g->PlayReference();
  }
};

TEST_F(RoundAudioTest, ThePlayersSideAtTheReferencePositionsSoundsLikeTheReference) {
  freshQuestion();
  everyEffectReference();
  matchEveryControl();
  std::vector<float> ref = renderSide(true);

  freshQuestion();
  everyEffectReference();
  matchEveryControl();
  std::vector<float> mine = renderSide(false);

  ASSERT_EQ(ref.size(), mine.size());
  float level = rms(ref, 0, ref.size());
  ASSERT_GT(level, 0.01f) << "the reference is audible";
  double err = 0;
  float worst = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    float d = ref[k] - mine[k];
    err += static_cast<double>(d) * d;
    worst = std::max(worst, std::fabs(d));
  }
  float relative = static_cast<float>(std::sqrt(err / static_cast<double>(ref.size()))) / level;
  // The filter knobs move in hundredths where the reference draws tenths, so the cut-offs
  // can differ by a fraction of a percent; everything else maps exactly.
  EXPECT_LT(relative, 0.01f) << "relative error of the player's side against the reference";
  EXPECT_LT(worst, 0.02f * std::max(0.05f, *std::max_element(ref.begin(), ref.end())));
}

TEST_F(RoundAudioTest, SwitchingMixesLeavesNoGapAndNoClick) {
  CurrentGame::numberOfFaders = 5;
  RigGame::tiers = {1, 0, 0, 0, 0};
  freshQuestion();
  // Faders at the reference levels: both mixes are the same music, so a switch is heard
  // only as a change of nothing, and any dip or jump is the switch's own.
  RigGame* g = game();
  for (int i = 0; i < g->numberOfChannelStrips; ++i)
    g->userFaders[static_cast<std::size_t>(i)]->getComponent<ChannelStripMetaData>()->volumeSlider->setValue(
        g->answers[static_cast<std::size_t>(i)].volume);
  plat::MainThread::drain();
  std::vector<float> out = plat::AudioEngine::shared().render(kWarmUp);
  std::vector<std::size_t> switches;
  for (int k = 0; k < 6; ++k) {
    switches.push_back(out.size() / 2);
    if (k % 2 == 0)
      g->PlayMyMix();
    else
      g->PlayReference();
    plat::MainThread::drain();
    std::vector<float> part = plat::AudioEngine::shared().render(9600);  // 200 ms
    out.insert(out.end(), part.begin(), part.end());
  }
  // Steady level and steepest step before any switch.
  const std::size_t frames = out.size() / 2;
  std::vector<float> left(frames);
  for (std::size_t i = 0; i < frames; ++i) left[i] = out[2 * i];
  const float steady = rms(left, 1000, kWarmUp - 1000);
  ASSERT_GT(steady, 0.01f);
  float steadyStep = 0;
  for (std::size_t i = 1001; i < kWarmUp; ++i) steadyStep = std::max(steadyStep, std::fabs(left[i] - left[i - 1]));
  // Around each switch: 2 ms windows never fall far below the steady level (no gap), and
  // no sample jumps more than the music itself does (no click).
  for (std::size_t s : switches) {
    SCOPED_TRACE(s);
    for (std::size_t w = s; w + 96 < s + 4800; w += 96) EXPECT_GT(rms(left, w, 96), 0.5f * steady) << "gap at " << w;
    float step = 0;
    for (std::size_t i = s; i < s + 4800; ++i) step = std::max(step, std::fabs(left[i] - left[i - 1]));
    EXPECT_LT(step, 1.5f * steadyStep) << "click";
  }
}

}  // namespace

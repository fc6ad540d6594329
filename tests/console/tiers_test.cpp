// Effect tiers: where they come from, how they are limited, and the controls each strip
// gets for them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/channel_data.h"
#include "console/tokens.h"
#include "console_rig.h"
#include "platform/log.h"

namespace {

using plat::GameObject;
using plat::LogCapture;

class TierTest : public rig::ConsoleTest {
 protected:
  // Builds the settings map under the lower-case keys that the game settings and loadouts use; the
  // arguments stand in the same order as those of SetTiers.
  std::map<std::string, int> tiers(int volume, int pan, int eq, int reverb, int delay) {
    return {{"volume", volume}, {"pan", pan}, {"eq", eq}, {"reverb", reverb}, {"delay", delay}};
  }
  // Strips are counted from 0 and must already have been added to the console; the component is
  // dereferenced without a check.
  UpgradesSpawner& spawner(int strip) { return *console->strips[static_cast<std::size_t>(strip)]->getComponent<UpgradesSpawner>(); }
};

TEST_F(TierTest, GameSettingsGiveTheTiersAndLockTheButtonsOfAbsentEffects) {
  auto& c = make();
  CurrentGame::gameType = "training module";
  CurrentGame::effectTiers = tiers(1, 0, 2, 3, 0);
  // Cleared so that the check below proves the read itself sets it.
  Upgrades::loaded = false;
  Upgrades::ReadUpgradesFromCurrentGame();
  EXPECT_TRUE(Upgrades::loaded);
  EXPECT_EQ(Upgrades::panTier, 0);
  EXPECT_EQ(Upgrades::eqTier, 2);
  EXPECT_EQ(Upgrades::reverbTier, 3);
  EXPECT_FALSE(c.view.upgrades->PanButton->interactable);
  EXPECT_FALSE(c.view.upgrades->DelayButton->interactable);
  EXPECT_TRUE(c.view.upgrades->EQButton->interactable);
  // These two games ignore effectTiers: the map still holds 1, 0, 2, 3, 0, yet all five tiers must
  // come out as 4.
  for (const char* type : {"ProMixMode", "FreeMixMode"}) {
    CurrentGame::gameType = type;
    Upgrades::ReadUpgradesFromCurrentGame();
    for (int t : {Upgrades::volumeTier, Upgrades::panTier, Upgrades::eqTier, Upgrades::reverbTier, Upgrades::delayTier})
      EXPECT_EQ(t, 4) << type;
  }
}

// Values below 0 become 0 and values above 4 become 4, so 99 is used as 4. The message must appear
// exactly when a value was changed, which is why each pass has a fresh capture.
TEST_F(TierTest, TiersFromOutsideAreLimitedToZeroToFour) {
  struct Case {
    int given, used;
  } cases[] = {{-1, 0}, {-2, 0}, {0, 0}, {3, 3}, {4, 4}, {5, 4}, {99, 4}};
  for (const Case& t : cases) {
    CurrentGame::gameType = "training module";
    CurrentGame::effectTiers = tiers(1, t.given, t.given, t.given, t.given);
    LogCapture log;
    Upgrades::ReadUpgradesFromCurrentGame();
    EXPECT_EQ(Upgrades::panTier, t.used) << t.given;
    EXPECT_EQ(Upgrades::delayTier, t.used) << t.given;
    EXPECT_EQ(log.contains("outside 0..4"), t.given != t.used) << t.given;
  }
}

TEST_F(TierTest, StripsBuiltWithOutOfRangeTiersGetTheNearestTemplate) {
  // Set directly, as a loadout or a stored record might leave them.
  Upgrades::volumeTier = 1;
  Upgrades::panTier = 5;
  Upgrades::reverbTier = -1;
  Upgrades::delayTier = 7;
  Upgrades::eqTier = 0;
  // Marks the tiers as ready, since strips build no controls before that. Set this way, the
  // numbers skip the limits applied when settings are read, so the spawner has to cope with them
  // itself.
  Upgrades::loaded = true;
  auto& c = make();
  c.addStrips(1);
  c.ui.step();
  auto& s = spawner(0);
  ASSERT_TRUE(s.built());
  // Pan 5 and delay 7 both fall back to the highest tier, 4, with its 21 and 5 notches.
  EXPECT_EQ(s.pan->getComponent<PanKnob>()->numNotches, 21);
  EXPECT_EQ(s.delay->getComponent<DelayKnob>()->numNotches, 5);
  EXPECT_FALSE(s.reverb) << "a negative tier is no tier";
}

TEST_F(TierTest, LoadoutsAndRandomTierTests) {
  // A fixed seed makes the draws repeatable, so the sets collected below cannot vary from run to
  // run.
  ChannelData::SeedRandom(7);
  CurrentGame::loadouts = {tiers(1, 2, 0, 0, 0), tiers(1, 0, 0, 3, 9)};
  std::set<int> pans;
  for (int i = 0; i < 40; ++i) {
    Upgrades::RandomizeUpgradesSimple();
    EXPECT_TRUE(Upgrades::loaded);
    pans.insert(Upgrades::panTier);
    // Pan 0 occurs only in the second loadout, so it tells which one was drawn, and there the
    // delay of 9 must have been limited to 4.
    if (Upgrades::panTier == 0) {
      EXPECT_EQ(Upgrades::delayTier, 4) << "9 is limited";
    }
  }
  // Both loadouts must turn up within the 40 draws, and no mixture or other value may appear.
  EXPECT_EQ(pans, (std::set<int>{0, 2}));
  CurrentGame::effectTiers = tiers(1, 2, 3, 4, 1);
  std::set<int> eqs;
  for (int i = 0; i < 40; ++i) {
    // Here an effect either keeps its own tier or drops to 0, so EQ can only be 0 or 3 and pan 0
    // or 2.
    Upgrades::RandomizeUpgradesComplex();
    eqs.insert(Upgrades::eqTier);
    EXPECT_TRUE(Upgrades::panTier == 0 || Upgrades::panTier == 2);
  }
  EXPECT_EQ(eqs, (std::set<int>{0, 3}));
}

// The count covers pan, EQ, reverb and delay that are above 0 and leaves volume out: tiers 1, 0,
// 0, 0, 0 count as 0. Names are case-sensitive, and an unknown one gives -1, which differs from a
// real tier of 0.
TEST_F(TierTest, CountAndLookUpByName) {
  Upgrades::SetTiers(1, 0, 0, 0, 0);
  EXPECT_EQ(Upgrades::CountFeatures(), 0);
  Upgrades::SetTiers(1, 0, 0, 0, 1);
  EXPECT_EQ(Upgrades::CountFeatures(), 1);
  Upgrades::SetTiers(0, 2, 3, 1, 4);
  EXPECT_EQ(Upgrades::CountFeatures(), 4);
  EXPECT_EQ(Upgrades::getTier("Pan"), 2);
  EXPECT_EQ(Upgrades::getTier("EQ"), 3);
  EXPECT_EQ(Upgrades::getTier("Volume"), 0);
  EXPECT_EQ(Upgrades::getTier("pan"), -1);
}

// The tiers are static and shared, so during a scene change the old component goes after the new
// one has arrived. Only the most recent component may reset them on its way out.
TEST_F(TierTest, ANewerComponentKeepsItsTiersWhenTheOldOneGoes) {
  auto& c = make();
  GameObject* second = GameObject::create("Next Scene Systems");
  second->addComponent<Upgrades>();
  Upgrades::SetTiers(1, 3, 2, 1, 4);
  GameObject::destroy(&c.view.upgrades->gameObject());
  // The destruction needs a frame to run its course; checking earlier would prove nothing about
  // it.
  c.ui.step();
  EXPECT_EQ(Upgrades::panTier, 3);
  EXPECT_EQ(Upgrades::delayTier, 4);
  GameObject::destroy(second);
  c.ui.step();
  EXPECT_EQ(Upgrades::panTier, 0) << "the current one zeroes them when its scene ends";
  EXPECT_EQ(Upgrades::volumeTier, 1);
  EXPECT_TRUE(Upgrades::loaded);
}

// A panel is locked only when both of its effects are at tier 0. With pan 2 and delay 3, neither
// is locked even though EQ and reverb are missing; those just lose their button or label inside
// the panel.
TEST_F(TierTest, EachStripGetsTheControlsOfItsTiers) {
  struct Case {
    int pan, eq, reverb, delay;
    bool panKnob, reverbKnob, delayKnob, eqButton, rdLocked, peLocked;
  } cases[] = {
      {4, 4, 4, 4, true, true, true, true, false, false},
      {0, 0, 0, 0, false, false, false, false, true, true},
      {2, 0, 0, 3, true, false, true, false, false, false},
      {0, 1, 2, 0, false, true, false, true, false, false},
  };
  for (const Case& t : cases) {
    plat::Engine::reset();
    plat::UiDriver::installSystems();
    Upgrades::SetTiers(1, t.pan, t.eq, t.reverb, t.delay);
    auto& c = make();
    c.addStrips(2);
    c.ui.step();
    // Looks at the second strip, so the channel index of 1 expected on the EQ button cannot be a
    // default of 0.
    auto& s = spawner(1);
    std::string what = "tiers " + std::to_string(t.pan) + std::to_string(t.eq) + std::to_string(t.reverb) +
                       std::to_string(t.delay);
    EXPECT_EQ(bool(s.pan), t.panKnob) << what;
    EXPECT_EQ(bool(s.reverb), t.reverbKnob) << what;
    EXPECT_EQ(bool(s.delay), t.delayKnob) << what;
    EXPECT_EQ(bool(s.myReverbDelayPanel), !t.rdLocked) << what;
    EXPECT_EQ(bool(s.myPanEQPanel), !t.peLocked) << what;
    if (t.rdLocked) {
      EXPECT_EQ(s.panel1->child(0)->child(0)->getComponent<plat::Text>()->text, "REVERB - DELAY");
    }
    if (t.peLocked) {
      EXPECT_EQ(s.panel2->child(0)->child(0)->getComponent<plat::Text>()->text, "PANNING - EQ");
      EXPECT_EQ(s.panel2->child(0)->child(1)->getComponent<plat::Text>()->text, "Upgrade required");
    }
    if (s.myPanEQPanel) {
      auto* meta = s.myPanEQPanel->getComponent<PanEQPanelMetaData>();
      EXPECT_EQ(meta->eqButtonArea->activeSelf(), t.eqButton) << what;
      if (t.eqButton) {
        EXPECT_EQ(meta->eqButtonArea->getComponentInChildren<EQButton>()->channelInd, 1);
      }
    }
    if (s.myReverbDelayPanel) {
      EXPECT_EQ(s.myReverbDelayPanel->child(0)->child(0)->activeSelf(), t.reverbKnob) << "reverb label, " << what;
      EXPECT_EQ(s.myReverbDelayPanel->child(1)->child(0)->activeSelf(), t.delayKnob) << "delay label, " << what;
    }
  }
}

// Leaves old settings on the second source and its parameters, then expects the knobs of strip 1
// to overwrite them as soon as they are spawned, without being turned.
TEST_F(TierTest, SpawnedKnobsWriteTheirNeutralValuesAtOnce) {
  auto& c = make();
  c.source(1).setPanStereo(0.6f);
  c.source(1).setReverbPreset(plat::ReverbPreset::Hangar);
  c.mixer.setFloat("UserDelay 2", 333.0f);
  c.mixer.setFloat("UserDelayWet 2", 0.9f);
  c.addStrips(2);
  c.ui.step();
  EXPECT_EQ(c.source(1).panStereo(), 0.0f);
  EXPECT_EQ(c.source(1).reverbPreset(), plat::ReverbPreset::Off);
  EXPECT_EQ(c.param("UserDelay 2"), 0.0f);
  EXPECT_EQ(c.param("UserDelayWet 2"), 0.0f);
}

// Volume tier 0 locks the fader: it is dimmed to half opacity, has no status listener, and a real
// upward drag must leave its value alone.
TEST_F(TierTest, ALockedFaderStaysAtTheDefaultLevel) {
  Upgrades::SetTiers(0, 4, 4, 4, 4);
  auto& c = make();
  c.addStrips(1);
  c.ui.step();
  auto* meta = c.strips[0]->getComponent<ChannelStripMetaData>();
  EXPECT_FALSE(meta->volumeSlider->interactable);
  EXPECT_EQ(meta->volumeSliderHandle->color.a, 0.5f);
  EXPECT_FALSE(meta->volumeSlider->getComponent<SliderStatusListener>());
  plat::Vec2 at = c.ui.centreOf(meta->volumeSlider->gameObject());
  c.ui.drag(at, at + plat::Vec2{0, 120}, 4);
  EXPECT_EQ(meta->volumeSlider->value(), GameConstants::DEFAULT_FADER_LEVEL);
}

TEST_F(TierTest, StripsWaitForTheTiersBeforeTheyGetControls) {
  Upgrades::loaded = false;
  // Zero tiers alone would build locked panels. With loaded also false, the strips must build
  // nothing at all, however many frames go by.
  Upgrades::panTier = Upgrades::eqTier = Upgrades::reverbTier = Upgrades::delayTier = 0;
  auto& c = make();
  c.addStrips(2);
  c.ui.step(20);
  EXPECT_FALSE(spawner(0).built());
  EXPECT_FALSE(c.strips[0]->getComponentInChildren<PanKnob>());
  // The member's selection arrives: pan 2, EQ 1, reverb 0, delay 3.
  Upgrades::SetTiers(1, 2, 1, 0, 3);
  // A single frame after the tiers arrive must be enough for every waiting strip.
  c.ui.step();
  for (int i = 0; i < 2; ++i) {
    auto& s = spawner(i);
    ASSERT_TRUE(s.built());
    EXPECT_EQ(s.pan->getComponent<PanKnob>()->numNotches, 5);
    EXPECT_EQ(s.delay->getComponent<DelayKnob>()->numNotches, 4);
    EXPECT_FALSE(s.reverb);
    EXPECT_TRUE(s.myPanEQPanel->getComponent<PanEQPanelMetaData>()->eqButtonArea->activeSelf());
  }
}

TEST_F(TierTest, TokensAndHearts) {
  auto& c = make();
  MixRoundsManager& rounds = *c.view.rounds;
  rounds.NextRound();
  rounds.NextRound();
  EXPECT_EQ(rounds.round, 2);
  for (int i = 0; i < 3; ++i) {
    GameObject* token = rounds.tokens[static_cast<std::size_t>(i)].get();
    auto* mark = token->child(0)->child(0)->getComponent<plat::Image>();
    // After two rounds, tokens 0 and 1 are done: their own image turns transparent and the mark
    // two levels below it is switched on. Token 2 must still look untouched.
    bool done = i < 2;
    EXPECT_EQ(token->getComponent<plat::Image>()->color.a, done ? 0.0f : 1.0f) << i;
    EXPECT_EQ(mark->enabled(), done) << i;
    if (done) {
      EXPECT_EQ(mark->sprite, rounds.checkIcon);
    }
  }
  LivesManager& lives = *c.view.lives;
  // Goes one mistake further than there are hearts. Hearts turn grey from index 0 upwards, and the
  // fourth call must change nothing and leave the count at 0, not below.
  for (int wrong = 1; wrong <= 4; ++wrong) {
    lives.RemoveHeart();
    for (int h = 0; h < 3; ++h) {
      bool grey = h < std::min(wrong, 3);
      EXPECT_EQ(lives.tokens[static_cast<std::size_t>(h)]->getComponent<plat::Image>()->color,
                grey ? LivesManager::kLost : plat::Color::white())
          << wrong << " wrong, heart " << h;
    }
  }
  EXPECT_EQ(lives.lives, 0);
}

}  // namespace

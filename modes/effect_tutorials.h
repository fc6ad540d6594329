#pragma once
// The effect tutorials a training module may show: which one a game calls for, and the
// seam to the component that shows it. That component lives in a higher folder (the
// tutorials); it implements EffectTutorialSteps and registers itself while its scene is
// open. With none registered there is no tutorial to show, and no seen-flag is stored.
#include <string>

#include "platform/object.h"

enum class EffectTutorial { None, Pan, Reverb, Delay, EQTier1, EQTier2 };

// The tutorial's key in the guest record's flags: "Pan", "Reverb", "Delay", "EQ1", "EQ2"
// (empty for None).
std::string effectTutorialKey(EffectTutorial t);

class EffectTutorialSteps {
 public:
  virtual ~EffectTutorialSteps() = default;
  virtual void panTutorial() = 0;
  virtual void reverbTutorial() = 0;
  virtual void delayTutorial() = 0;
  virtual void eqTier1Tutorial() = 0;
  virtual void eqTier2Tutorial() = 0;
  // Hides every tutorial box: the game runs without a tutorial.
  virtual void tutMessagesToInActive() = 0;

  static EffectTutorialSteps* current();
  // The component implementing EffectTutorialSteps; nullptr clears.
  static void setCurrent(plat::Component* tutorials);
  // The registered component itself (the round engine keeps it as its tutorial link).
  static plat::Component* currentComponent();
};

// The tiers of the game's console and the seen-flags of the player, as the chooser reads
// them.
struct EffectTutorialInputs {
  int panTier = 0, reverbTier = 0, delayTier = 0, eqTier = 0;
  bool panSeen = false, reverbSeen = false, delaySeen = false, eq1Seen = false, eq2Seen = false;
  // The guest's unlocked EQ tier (guests only).
  int eqTierUnlocked = 0;
};

// A guest sees the pan, reverb and delay tutorials only in modules without EQ, the EQ
// ones only in modules without pan, and the second EQ tutorial once EQ tier 2 is unlocked.
EffectTutorial chooseGuestEffectTutorial(const EffectTutorialInputs& in);
// A member gets the tutorial of the first effect present in the order pan, reverb, delay,
// EQ, the second EQ tutorial when the game's EQ tier is above 1.
EffectTutorial chooseMemberEffectTutorial(const EffectTutorialInputs& in);

// Starts the chosen tutorial through the registered steps; None hides the boxes. Returns
// whether a tutorial is now showing: false, with "no tutorial to show" logged, when no
// steps are registered.
bool showEffectTutorial(EffectTutorial t);

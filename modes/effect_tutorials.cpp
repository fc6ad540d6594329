/*
 * Decides which effect tutorial a training game calls for and starts it. A caller fills
 * EffectTutorialInputs, gets a value from the guest or member chooser and passes it to
 * showEffectTutorial, which calls the matching step on the registered component. The choosers only
 * read their inputs and log, and nothing here marks a tutorial as seen, so that is left to the
 * caller's side.
 */
#include "modes/effect_tutorials.h"

#include "console/console_host.h"
#include "platform/log.h"

namespace {

InterfaceRef<EffectTutorialSteps>& stepsRef() {
  // Created on first use, so registration does not depend on the order in which static objects are
  // initialised.
  static InterfaceRef<EffectTutorialSteps> ref;
  return ref;
}

}  // namespace

std::string effectTutorialKey(EffectTutorial t) {
  switch (t) {
    case EffectTutorial::Pan: return "Pan";
    case EffectTutorial::Reverb: return "Reverb";
    case EffectTutorial::Delay: return "Delay";
    case EffectTutorial::EQTier1: return "EQ1";
    case EffectTutorial::EQTier2: return "EQ2";
    case EffectTutorial::None: break;
  }
  return {};
}

EffectTutorialSteps* EffectTutorialSteps::current() { return stepsRef().get(); }
void EffectTutorialSteps::setCurrent(plat::Component* tutorials) { stepsRef().set(tutorials); }
plat::Component* EffectTutorialSteps::currentComponent() {
  // Testing get() first keeps this in agreement with current(): when that gives null, so does
  // this.
  return stepsRef().get() ? stepsRef().component() : nullptr;
}

EffectTutorial chooseGuestEffectTutorial(const EffectTutorialInputs& in) {
  auto once = [](bool seen, EffectTutorial t) { return seen ? EffectTutorial::None : t; };
  // A seen tutorial ends the choice instead of passing to the next effect: panTier 1, reverbTier 1
  // and eqTier 0 with panSeen give None, even if reverb is unseen.
  if (in.panTier > 0 && in.eqTier == 0) return once(in.panSeen, EffectTutorial::Pan);
  if (in.reverbTier > 0 && in.eqTier == 0) return once(in.reverbSeen, EffectTutorial::Reverb);
  if (in.delayTier > 0 && in.eqTier == 0) return once(in.delaySeen, EffectTutorial::Delay);
  if (in.eqTier > 0 && in.panTier == 0) {
    plat::logInfo("[TRAINING MODULE] EQ module");
    if (!in.eq1Seen) return EffectTutorial::EQTier1;
    // The unlocked tier counts here, not the game's: a guest with eq1Seen who plays eqTier 1 with
    // tier 2 unlocked gets the second tutorial.
    if (!in.eq2Seen && in.eqTierUnlocked > 1) return EffectTutorial::EQTier2;
  }
  return EffectTutorial::None;
}

EffectTutorial chooseMemberEffectTutorial(const EffectTutorialInputs& in) {
  plat::logInfo("[TRAINING MODULE] The accountTypeRank is MEMBER_ACCOUNT_RANK or greater");
  // The first effect present settles the result even when its tutorial was seen: panTier 1 and
  // eqTier 2 with panSeen give None, and EQ is not looked at.
  if (in.panTier > 0) return in.panSeen ? EffectTutorial::None : EffectTutorial::Pan;
  if (in.reverbTier > 0) {
    if (in.reverbSeen) return EffectTutorial::None;
    plat::logInfo("[TRAINING MODULE] The reverb tutorial is incomplete");
    return EffectTutorial::Reverb;
  }
  if (in.delayTier > 0) return in.delaySeen ? EffectTutorial::None : EffectTutorial::Delay;
  if (in.eqTier > 0) {
    plat::logInfo("[TRAINING MODULE] EQ module");
    if (!in.eq1Seen) {
      plat::logInfo("[TRAINING MODULE] EQ tut 1 incomplete");
      return EffectTutorial::EQTier1;
    }
    if (!in.eq2Seen && in.eqTier > 1) {
      plat::logInfo("[TRAINING MODULE] EQ tut 1 incomplete");
      return EffectTutorial::EQTier2;
    }
  }
  return EffectTutorial::None;
}

bool showEffectTutorial(EffectTutorial t) {
  EffectTutorialSteps* steps = EffectTutorialSteps::current();
  if (!steps) {
    if (t != EffectTutorial::None)
      plat::logInfo("[TRAINING MODULE] The " + effectTutorialKey(t) + " tutorial is due: no tutorial to show");
    return false;
  }
  switch (t) {
    case EffectTutorial::Pan: steps->panTutorial(); return true;
    case EffectTutorial::Reverb: steps->reverbTutorial(); return true;
    case EffectTutorial::Delay: steps->delayTutorial(); return true;
    case EffectTutorial::EQTier1: steps->eqTier1Tutorial(); return true;
    case EffectTutorial::EQTier2: steps->eqTier2Tutorial(); return true;
    case EffectTutorial::None: break;
  }
  // Reached for None, so boxes still open from an earlier tutorial are hidden.
  steps->tutMessagesToInActive();
  return false;
}

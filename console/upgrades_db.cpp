// The tiers of the horizontal and endless games: the player's saved selection.
#include "console/upgrades.h"
#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "platform/log.h"

void Upgrades::ReadUpgradesFromDB() {
  Upgrades* self = instance.get();
  if (self) self->firebaseManager = FirebaseManager::instance.get();
  if (CurrentGame::gameType == "FreeMixMode") {
    SetTiers(1, kMaxTier, kMaxTier, kMaxTier, kMaxTier);
    return;
  }
  if (!self) {
    plat::logError("No effect-tier component in the scene; the game is played with the fader alone");
    SetTiers(1, 0, 0, 0, 0);
    return;
  }
  // An earlier refresh's tiers stand until this one ends.
  if (self->tier.size() == 4) SetTiers(1, self->tier[0], self->tier[1], self->tier[2], self->tier[3]);
  self->startRoutine(self->updateData());
}

plat::Routine Upgrades::updateData() {
  loaded = false;
  FirebaseManager* gateway = FirebaseManager::instance.get();
  if (gateway) {
    plat::RoutineHandle read = gateway->startRoutine(gateway->updateData());
    co_await read;
    gateway = FirebaseManager::instance.get();
  }
  // Without a gateway (or a signed-in member) the selection is none: the fader alone.
  std::array<int, 4> t = gateway ? gateway->getUpgradeTiers() : std::array<int, 4>{0, 0, 0, 0};
  tier.assign(t.begin(), t.end());
  SetTiers(1, t[0], t[1], t[2], t[3]);
}

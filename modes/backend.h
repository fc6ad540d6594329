#pragma once
// The member-record and progression calls of the menus, the launcher and the results
// screen, in one place: the menus call these, these call the gateway and the progress
// model.
#include <string>

#include "platform/object.h"

namespace menus_backend {

// A member's launcher reloads the training and pro-mix progress, on owner.
void startMemberProgressReloads(plat::Component& owner);
// Writes a member's new absolute balance, on owner.
void saveMemberBalance(plat::Component& owner, int balance);
// The training progress of a won game.
void incrementCompletedLevels(int tier, int module);
void unlockEffects(int tier, int module);
void incrementCompletedTests(int tier);
// The effect the results tip names: "Pan", "Reverb", "Delay" or "EQ".
std::string lowestAccuracyEffect();
// Signs the member out; the start screen follows.
void signOut();
// Tracks an event without properties on the second analytics service.
void track(const std::string& event);
// Unloads the pro-mix engineer bundle and its clips when a stem-data holder is loaded.
void cleanUpProMixSongData();

}  // namespace menus_backend

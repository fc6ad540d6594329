#pragma once
// Scene builders of the round-engine modes.
#include "platform/scene.h"

namespace modes_scenes {
// Registers "EndlessGame", "HorizontalLevelingGameScreen" and "FreeMixEndlessGame".
void registerRoundScenes();
void buildEndlessGame(plat::Scene& scene);
void buildHorizontalGame(plat::Scene& scene);
void buildFreeMixEndlessGame(plat::Scene& scene);
}  // namespace modes_scenes

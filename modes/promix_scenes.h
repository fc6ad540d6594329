#pragma once
// Scene builders of the pro-mix mode.
#include "platform/scene.h"

namespace modes_scenes {
// Registers "ProMixMenu" and "ProMixModuleGame".
void registerProMixScenes();
void buildProMixMenu(plat::Scene& scene);
void buildProMixModuleGame(plat::Scene& scene);
}  // namespace modes_scenes

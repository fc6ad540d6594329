#pragma once
// Scene builders of the training curriculum.
#include "platform/scene.h"

namespace modes_scenes {
// Registers "TrainingMenu", "TrainingModuleGame" and "TrainingTestGame".
void registerTrainingScenes();
void buildTrainingMenu(plat::Scene& scene);
void buildTrainingModuleGame(plat::Scene& scene);
void buildTrainingTestGame(plat::Scene& scene);
}  // namespace modes_scenes

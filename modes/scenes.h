#pragma once
// Scene builders of the game flow: the main menu "GameScene" (taking over the app
// frame's placeholder) and the results screen "ResultsPageLandscape".
#include <memory>
#include <string>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace modes_scenes {
// Registers the builders. Call after the app frame's registrations.
void registerAll();
void buildGameScene(plat::Scene& scene);
void buildResultsPage(plat::Scene& scene);
// The outro a menu plays before a mode loads: a dark cover fading in while a wordmark grows.
std::shared_ptr<const plat::AnimatorController> outroController();
// That outro under root (its backdrop, the cover with the wordmark) and the
// "GameOutroTransition" that plays it under managers.
void buildOutro(plat::GameObject* root, plat::GameObject* managers, const std::string& wordmark);
}  // namespace modes_scenes

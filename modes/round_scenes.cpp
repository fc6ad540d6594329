// The scenes of the round-engine modes: "EndlessGame", the horizontal fader game and the
// free-mix endless variant, each the console screen around its mode's manager.
#include <string>

#include "console/round_screen.h"
#include "modes/endless_game.h"
#include "modes/horizontal_game.h"
#include "modes/launch_game.h"
#include "modes/results_page.h"
#include "modes/round_scenes.h"
#include "platform/scene.h"

namespace modes_scenes {
namespace {

template <class Manager>
Manager& buildRound(const std::string& objectName, const std::string& clockCaption) {
  plat::GameObject* host = plat::GameObject::create(objectName);
  auto& manager = host->addComponent<Manager>();
  RoundScreen::Options o;
  o.clockCaption = clockCaption;
  RoundScreenView view = RoundScreen::Build(manager, o);
  if constexpr (std::is_base_of_v<EndlessGameManager, Manager>) {
    if (view.modeText) manager.modeText = &view.modeText->gameObject();
  }
  return manager;
}

}  // namespace

void buildEndlessGame(plat::Scene&) { buildRound<EndlessGameManager>("EndlessGameManager", "TIME LEFT"); }

void buildHorizontalGame(plat::Scene&) {
  buildRound<HorizontalVolumeGameManager>("HorizontalGameManager", "TIME");
}

void buildFreeMixEndlessGame(plat::Scene&) {
  buildRound<FreeMixModeEQDefaultValues>("FreeMixModeEQDefaultValues", "");
}

void registerRoundScenes() {
  plat::SceneManager::registerScene(ModeScenes::Endless, buildEndlessGame);
  plat::SceneManager::registerScene(ModeScenes::Horizontal, buildHorizontalGame);
  plat::SceneManager::registerScene(ModeScenes::FreeMixEndless, buildFreeMixEndlessGame);
  // The results screen asks the last round engine whether a tip is due.
  ResultsPageManager::readPlayTip = [] { return VelmoraGameManager::finishedGamePlayTip; };
}

}  // namespace modes_scenes

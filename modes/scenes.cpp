#include "modes/scenes.h"

#include "modes/promix_scenes.h"
#include "modes/round_scenes.h"

namespace modes_scenes {

void registerAll() {
  // The app frame registers a placeholder main menu; this is the real one.
  plat::SceneManager::replaceScene("GameScene", buildGameScene);
  plat::SceneManager::registerScene("ResultsPageLandscape", buildResultsPage);
  registerRoundScenes();
  registerProMixScenes();
}

}  // namespace modes_scenes

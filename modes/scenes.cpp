#include "modes/scenes.h"

#include "console/round_screen.h"
#include "modes/promix_scenes.h"
#include "modes/round_scenes.h"
#include "modes/training_scenes.h"

namespace modes_scenes {

void registerAll() {
  // The app frame registers a placeholder main menu; this is the real one.
  plat::SceneManager::replaceScene("GameScene", [](plat::Scene& s) {
    buildGameScene(s);
    // While the menu is up, the game screens' look is drawn in the background.
    RoundScreen::PrepareSprites();
  });
  plat::SceneManager::registerScene("ResultsPageLandscape", buildResultsPage);
  registerRoundScenes();
  registerProMixScenes();
  registerTrainingScenes();
}

}  // namespace modes_scenes

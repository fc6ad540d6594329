#include "modes/scenes.h"

namespace modes_scenes {

void registerAll() {
  // The app frame registers a placeholder main menu; this is the real one.
  plat::SceneManager::replaceScene("GameScene", buildGameScene);
}

}  // namespace modes_scenes

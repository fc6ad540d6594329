/*
 * Registers the console preview's builder with the scene manager under its scene name.
 */
#include "console/scenes.h"

#include "console/console_preview.h"
#include "platform/scene.h"

namespace console_scenes {

void registerAll() { plat::SceneManager::registerScene(kPreviewScene, BuildPreview); }

}  // namespace console_scenes

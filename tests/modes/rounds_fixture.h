#pragma once
// The game-flow world with the real round-engine scenes in place of the stand-ins, and a
// scripted player for them.
#include <memory>

#include "console/round_player.h"
#include "console/round_rig.h"
#include "console/tokens.h"
#include "modes/endless_game.h"
#include "modes/horizontal_game.h"
#include "modes/launch_game.h"
#include "modes/round_scenes.h"
#include "modes_fixture.h"

namespace modestest {

class RoundsTest : public ModesTest {
 protected:
  roundrig::RoundPlayer player{ui};
  // Built-in songs of short tones in front of the game's own content, so stems decode in
  // a moment and the stepped clock does not run ahead of the workers.
  std::unique_ptr<roundrig::Content> songs;

  void SetUp() override {
    ModesTest::SetUp();
    songs = std::make_unique<roundrig::Content>("flow", true);
    for (const char* s : {"Alpha", "Beta", "Gamma", "Delta"}) songs->song(s);
    songs->list("Alpha\nBeta\nGamma\nDelta");
    plat::SceneManager::replaceScene(ModeScenes::Endless, modes_scenes::buildEndlessGame);
    plat::SceneManager::replaceScene(ModeScenes::Horizontal, modes_scenes::buildHorizontalGame);
    plat::SceneManager::replaceScene(ModeScenes::FreeMixEndless, modes_scenes::buildFreeMixEndlessGame);
    ChannelData::SeedRandom(20261227);
  }
  void TearDown() override {
    ModesTest::TearDown();
    songs.reset();
    plat::Workers::waitIdle();
  }

  VelmoraGameManager* game() const { return VelmoraGameManager::instance.get(); }

  // From the main menu, a mode's button, then the first question in play.
  void launch(const std::string& button, const std::string& sceneName) {
    ASSERT_TRUE(ui.click("Main Canvas/Modes/" + button));
    ASSERT_TRUE(engine.stepUntil([&] { return scene() == sceneName; }, 200, 1.0 / 60));
    player.waitForQuestionInPlay();
  }
  void nextQuestion() { player.waitForQuestionInPlay(); }
};

}  // namespace modestest

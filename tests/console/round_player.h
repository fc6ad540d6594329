#pragma once
// A scripted player of a round-engine game, through the UI driver: waits for the intro
// card to let go of the console, moves faders, submits and goes on from the overlay.
#include <gtest/gtest.h>

#include <cmath>

#include "console/channel_strip.h"
#include "console/round_engine.h"
#include "frame/round_intro.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace roundrig {

struct RoundPlayer {
  plat::UiDriver& ui;

  static VelmoraGameManager* game() { return VelmoraGameManager::instance.get(); }

  // The question stands: its strips are built and submit takes presses.
  static bool questionReady() {
    VelmoraGameManager* g = game();
    return g && g->numberOfChannelStrips > 0 && g->submitAnswer && g->submitAnswer->interactable;
  }

  // Steps until the intro card has played and let go of the console (it takes the
  // touches while up): it rests hidden until the next question reloads it.
  void waitForPlay() {
    ASSERT_TRUE(plat::Engine::instance().stepUntil(
        [&] {
          plat::GameObject* b = ui.find("Intro Card/Stage/Backdrop");
          plat::GameObject* card = ui.find("Intro Card");
          auto* c = card ? card->getComponent<HorizontalTransitionManager>() : nullptr;
          return b && !b->activeInHierarchy() && c && c->stateControl == 6;
        },
        1200, 1.0 / 60.0))
        << "the intro card did not end";
    ui.step(1);
  }
  // The next question can be played.
  void waitForQuestionInPlay() {
    ASSERT_TRUE(plat::Engine::instance().stepUntil(questionReady, 900, 1.0 / 60.0)) << "no question was set up";
    waitForPlay();
  }

  // Moves strip i's fader to v as a player would: a press and drag on the fader, then a
  // last nudge of a hair so the value lands exactly (the drag resolves to a float).
  void setFader(int i, float v) {
    plat::GameObject* strip = game()->userFaders[static_cast<std::size_t>(i)].get();
    ASSERT_NE(strip, nullptr);
    auto* meta = strip->getComponent<ChannelStripMetaData>();
    plat::Slider* s = meta->volumeSlider.get();
    plat::RectTransform* area = s->handleRect->parentRectTransform();
    plat::Canvas::forceUpdateCanvases();
    plat::Rect r = area->worldRect();
    plat::Vec2 from = ui.centreOf(s->handleRect->gameObject());
    float y = r.y + v * r.height;
    ui.drag(from, {from.x, y}, 4);
    for (int k = 0; k < 8 && s->value() != v; ++k) {
      y = std::nextafter(y, s->value() < v ? 1e9f : -1e9f);
      ui.drag({from.x, y}, {from.x, y}, 1);
    }
    ui.step(2);
  }
  void matchFaders() {
    for (int i = 0; i < game()->numberOfChannelStrips; ++i)
      setFader(i, game()->answers[static_cast<std::size_t>(i)].volume);
  }
  // Every fader at the end farthest from its reference.
  void missFaders() {
    for (int i = 0; i < game()->numberOfChannelStrips; ++i)
      setFader(i, game()->answers[static_cast<std::size_t>(i)].volume >= 0.5f ? 0.0f : 1.0f);
  }
  void submit() { ASSERT_TRUE(ui.click("Main Canvas/Left Panel/Mix Controls/Submit Button")); }
  // Goes on from the answer overlay: its first window, then the rows window when it shows.
  void continueOverlay() {
    ASSERT_TRUE(ui.click("Answers Layer/Answers Overlay/First Answer Window/Continue Button"));
    ui.step(1);
    if (ui.isVisible("Answers Layer/Answers Overlay/Answers Feedback Overlay")) {
      ASSERT_TRUE(ui.click("Answers Layer/Answers Overlay/Answers Feedback Overlay/Next Button"));
    }
  }
};

}  // namespace roundrig

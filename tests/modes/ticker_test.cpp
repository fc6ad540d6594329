// The lives-and-round ticker: its text, a new one every 3 s, each scrolling two screen
// widths to the left and then gone.
#include <gtest/gtest.h>

#include "modes/endless_game.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace {

// Builds a small canvas by hand with a mask, an inactive text template and the ticker, then steps
// the engine in tenths of a second. The ticker clones the template under the mask, so the mask's
// child count tells how many texts are alive.
TEST(Ticker, TextsScrollAcrossEveryThreeSeconds) {
  EXPECT_EQ(ScrollingDisplayManager::TickerText(1, 4), "1 life remaining - round 4");
  EXPECT_EQ(ScrollingDisplayManager::TickerText(3, 0), "3 lives remaining - round 0");

  plat::Engine::reset();
  plat::UiDriver::installSystems();
  plat::GameObject* canvas = plat::GameObject::create("Canvas");
  canvas->addComponent<plat::Canvas>();
  plat::GameObject* mask = plat::GameObject::create("Mask", canvas);
  plat::GameObject* tmpl = plat::GameObject::create("Text", canvas);
  tmpl->addComponent<plat::Text>();
  tmpl->addComponentWith<Scroller>([](Scroller& s) { s.scrollTime = 4; });
  // Inactive, so the template itself neither shows nor scrolls.
  tmpl->setActive(false);
  plat::GameObject* host = plat::GameObject::create("ScrollingText", canvas);
  auto& ticker = host->addComponentWith<ScrollingDisplayManager>([&](ScrollingDisplayManager& t) {
    t.prefab = tmpl;
    t.mask = mask;
    t.livesRemaining = 2;
    t.currentRound = 3;
  });
  (void)ticker;
  plat::Engine& e = plat::Engine::instance();
  e.step(0.1);
  ASSERT_EQ(mask->childCount(), 1u);
  plat::GameObject* first = mask->child(0);
  EXPECT_EQ(first->getComponent<plat::Text>()->text, "2 lives remaining - round 3");
  const float startX = plat::rectTransformOf(*first).worldPosition().x;
  EXPECT_NEAR(startX, plat::rectTransformOf(*host).worldPosition().x + plat::kReferenceWidth, 1.0f);
  e.stepFrames(30, 0.1);  // 3 s
  EXPECT_EQ(mask->childCount(), 2u) << "a new text every 3 s";
  // After 3 of its 4 s the text has covered three quarters of two screen widths, which is 1.5
  // widths.
  EXPECT_NEAR(plat::rectTransformOf(*first).worldPosition().x, startX - 2 * plat::kReferenceWidth * 3.0f / 4.0f, 60);
  // Unlike the raw pointer, this reference turns false once the object is destroyed.
  plat::Ref<plat::GameObject> firstRef(first);
  // Brings the first text to about 4.5 s.
  e.stepFrames(15, 0.1);  // past its 4 s
  EXPECT_FALSE(firstRef) << "gone once it has scrolled across";
  plat::Engine::reset();
}

}  // namespace

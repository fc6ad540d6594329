#pragma once
// The on-screen Quavel balance. In the main menu it shows the balance at once; elsewhere
// it counts toward a new balance so that a gain rolls up on screen.
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

class QuavelTracker : public plat::Cloneable<QuavelTracker> {
 public:
  // The scene that shows the balance without counting.
  static inline const std::string kInstantScene = "GameScene";
  // Shown while a member's balance has not been read.
  static inline const std::string kNotLoadedText = "--";

  // The text on the same object; taken at start.
  plat::Ref<plat::Text> balanceText;
  // Speed factor: a count from initialNumber to the balance takes 1 / animationTime s.
  float animationTime = 1.0f;
  float initialNumber = 0;
  float currentNumber = 0;

  // A whole number grouped by thousands: 12345 -> "12,345".
  static std::string FormatNumber(long long value);

  void onCloned(const plat::CloneMap&) override { balanceText.reset(); }

 protected:
  void start() override;
  void update() override;

 private:
  void show(long long value);
};

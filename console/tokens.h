#pragma once
// A game's progress on screen: three round tokens (each right round puts a check mark on
// the next one) and three hearts (one greys out for each wrong round).
#include <array>
#include <memory>

#include "platform/object.h"
#include "platform/ui.h"

class MixRoundsManager : public plat::Cloneable<MixRoundsManager> {
 public:
  // Each token's first child's first child is the image that shows the check mark.
  std::array<plat::Ref<plat::GameObject>, 3> tokens;
  std::shared_ptr<plat::Sprite> checkIcon;
  int round = 0;  // the next token

  void MarkAsCompleted(int token);
  void NextRound();
  void onCloned(const plat::CloneMap& map) override;
};

class LivesManager : public plat::Cloneable<LivesManager> {
 public:
  static constexpr plat::Color kLost{0.5f, 0.5f, 0.5f, 1.0f};
  std::array<plat::Ref<plat::GameObject>, 3> tokens;
  int lives = 3;

  // Greys the next heart; nothing once all three are grey.
  void RemoveHeart();
  void onCloned(const plat::CloneMap& map) override;
};

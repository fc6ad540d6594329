#pragma once
// The animated title card that opens every round: it plays once when the scene starts,
// halts with its stage hidden, and plays again with new texts after each reload().
#include <string>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class HorizontalTransitionManager : public plat::Cloneable<HorizontalTransitionManager> {
 public:
  // All set by the scene; the card expects every one of them to be present.
  plat::Ref<plat::Animator> transition;
  plat::Ref<plat::Animator> Hex;
  plat::Ref<plat::Animator> SongDetails;
  plat::Ref<plat::GameObject> backdrop;
  plat::Ref<plat::GameObject> animationObject;
  plat::Ref<plat::GameObject> objectMode, objectLevel, objectMix, objectTitle, objectGenre;

  // The step that runs next (1..7).
  int stateControl = 1;
  // The stage's scale, remembered when it is hidden.
  plat::Vec3 defaultScale{1, 1, 1};

  // Shared by every card: true while a step waits or while the card is halted.
  static inline bool wait = false;
  // The texts shown at the next step 1; they outlive the scene.
  static inline std::string mode = "Placeholder";
  static inline std::string level = "Placeholder";
  static inline std::string mix = "Placeholder";
  static inline std::string songTitle = "Placeholder";
  static inline std::string songGenre = "Placeholder";

  // Tempo and key are accepted but not shown.
  static void setMetadata(const std::string& gameMode, const std::string& gameLevel, const std::string& gameMix,
                          const std::string& metaTitle, const std::string& metaGenre, const std::string& metaBpm,
                          const std::string& metaKey);
  // Lets a halted card replay from the next frame.
  static void reload();

  void ControlAnimation();
  plat::Routine Waiting(float seconds);

  // Fresh-process values of the statics.
  static void resetForTests();

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
  void update() override;
};

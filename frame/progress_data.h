#pragma once
// The training progression: the player's progress through the curriculum, the
// curriculum read from the built-in "training_config" resource, the rules by which a won
// level or test advances the progress, and the unlock of effect tiers by completed
// modules. Its state is static; the newest component is the instance the member
// routines run on.
#include <array>
#include <map>
#include <string>

#include "frame/records.h"
#include "platform/object.h"
#include "platform/routine.h"

class ProgressData : public plat::Component {
 public:
  // The four effects a module can unlock, in the order they are considered.
  static inline const std::array<std::string, 4> kUnlockableEffects = {"pan", "reverb", "delay", "eq"};

  static inline TrainingProgressData trainingProgress;
  static inline TrainingConfigData trainingConfig;
  static inline plat::Ref<ProgressData> instance;
  // "pan", "reverb", "delay", "eq": entry tier - 1 is true while that unlock was not shown.
  static inline std::map<std::string, std::array<bool, 4>> newlyUnlockedEffects;

  // A won level of module moduleInd of tier tierInd; saves the progress.
  void IncrementCompletedLevels(int tierInd, int moduleInd);
  // A won tier test; saves the progress.
  void IncrementCompletedTests(int tierInd);
  // Raises the owned tiers of the effects that a completed module unlocks.
  void UnlockEffects(int tierInd, int moduleInd);
  void UnlockEffectsLocal(int tierInd, int moduleInd);
  plat::Routine UnlockEffectsDB(int tierInd, int moduleInd);
  void SetEffectAsNewlyUnlocked(const std::string& effectName, int tier);
  void UnsetEffectAsNewlyUnlocked(const std::string& effectName, int tier);

  // The guest record's progress becomes the one in use.
  void readProgressFromLocal();
  // Reloads the member's progress from the database and takes it (a routine).
  plat::Routine readProgressFromDB();
  void setProgressToLocal(const TrainingProgressData& record);
  void setProgressToDB(const TrainingProgressData& record);
  // Reads "training_config"; a missing or malformed resource is logged and changes nothing.
  void readConfigFromXML();

  // The live instance, made on an object kept across scenes when no scene holds one.
  static ProgressData& ensureInstance();

  // Back to a fresh record and no pending unlocks (the account-state reset).
  static void resetAccountState();
  static void resetForTests();

 protected:
  void awake() override;

 private:
  static void clearNewlyUnlocked();
  void save();
  // False (with a logged error) when the indexes do not lie within the progress record
  // and the configuration.
  static bool locate(int tierInd, int moduleInd, const char* operation);
};

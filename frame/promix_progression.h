#pragma once
// The pro-mix stage progress: how many stages of each featured engineer the player has
// passed (0..6). A guest's record is the guest file's, a member's the one stored under
// users/<uid>/proMixProgress. The record is taken again whenever the account in use
// changes, so one account's stages never reach another's.
#include <optional>
#include <string>
#include <vector>

#include "frame/records.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/services/database.h"

class LocalAccountManager;

class PlayerProMixProgression : public plat::Component {
 public:
  static inline plat::Ref<PlayerProMixProgression> instance;

  // The record shown and advanced.
  ProMixProgress proMixProgress;
  // The count of the engineer last asked for.
  int engineerStagesComplete = 0;
  // 0 Torvek, 1 Pellacio, 2 Dovrane; only 0 advances.
  int selectedEngineerIndex = 0;
  // Copies filled by LoadProMixProgress only.
  int torvekStagesComplete = 0, pellacioStagesComplete = 0, dovraneStagesComplete = 0;
  std::vector<int> EngineerList = {0, 1, 2};
  plat::Ref<LocalAccountManager> localAccountManager;
  // The realtime database's address (a setting, the gateway's database).
  std::string DB_URL;
  std::optional<plat::services::DatabaseReference> databaseReference;
  bool firebaseDatabase = false;

  void SelectedEngineerProgression(int engineer);
  void ProgressSelectedEngineerByOne();
  void TorvekProgressByOne();
  void UpdateProMixProgress(int engineer, int progress);
  void setProMixProgressToLocal(const ProMixProgress& record);
  void setProMixProgressToDB(const ProMixProgress& record);
  void syncWithLocal();
  plat::Routine syncWithDB();
  // The single shared node "ProMixProgress" at the database root (not per player).
  plat::Routine SaveProMixProgress();
  plat::Routine LoadProMixProgress();

  // Whether a record of the account in use has been taken.
  bool hasRecord() const { return hasRecord_; }
  // The live instance, made on an object kept across scenes when no scene holds one.
  static PlayerProMixProgression& ensureInstance();
  // Drops the record of the account that is going (the account-state reset).
  static void resetAccountState();

 protected:
  void awake() override;
  void update() override;

 private:
  void sync();
  bool duplicate_ = false;
  bool hasRecord_ = false;
  bool synced_ = false;
  int syncedRank_ = -1;
  std::uint64_t syncedGeneration_ = 0;
};

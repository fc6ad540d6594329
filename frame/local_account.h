#pragma once
// The guest's data: one record kept in memory by LocalAccountManager and stored whole as
// "local_account_data.xml" in the persistent data folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "frame/records.h"
#include "platform/object.h"

// Field order is the element order of the file.
struct LocalAccountData {
  std::optional<std::string> userName;
  std::optional<std::string> discordUsername;
  std::optional<std::string> Email;
  bool localAccountExists = true;
  int numCoins = 0;
  int delayTierUnlocked = 0;
  int reverbTierUnlocked = 0;
  int panTierUnlocked = 0;
  int eqTierUnlocked = 0;
  TrainingProgressData trainingProgress;
  ProMixProgress proMixProgress;
  bool tutorial = false;
  bool panTutComplete = false;
  bool reverbTutComplete = false;
  bool delayTutComplete = false;
  bool eqTut1Complete = false;
  bool eqTut2Complete = false;
  bool trainingModeTutorialComplete = false;
  bool gameSceneTutorial = false;
  bool storeTutorial = false;
  bool trainingStore = false;
  bool mixMakerTutorial = false;
  PurchasedPackRoot PurchasedSongPack = emptyPackRoot();
  PurchasedPackRoot PurchasedSkinPack = emptyPackRoot();

  static PurchasedPackRoot emptyPackRoot() {
    PurchasedPackRoot root;
    root.PurchasedPack.emplace();
    return root;
  }

  template <class V>
  void visit(V& v) {
    v("userName", userName);
    v("discordUsername", discordUsername);
    v("Email", Email);
    v("localAccountExists", localAccountExists);
    v("numCoins", numCoins);
    v("delayTierUnlocked", delayTierUnlocked);
    v("reverbTierUnlocked", reverbTierUnlocked);
    v("panTierUnlocked", panTierUnlocked);
    v("eqTierUnlocked", eqTierUnlocked);
    v("trainingProgress", trainingProgress);
    v("proMixProgress", proMixProgress);
    v("tutorial", tutorial);
    v("panTutComplete", panTutComplete);
    v("reverbTutComplete", reverbTutComplete);
    v("delayTutComplete", delayTutComplete);
    v("eqTut1Complete", eqTut1Complete);
    v("eqTut2Complete", eqTut2Complete);
    v("trainingModeTutorialComplete", trainingModeTutorialComplete);
    v("gameSceneTutorial", gameSceneTutorial);
    v("storeTutorial", storeTutorial);
    v("trainingStore", trainingStore);
    v("mixMakerTutorial", mixMakerTutorial);
    v("PurchasedSongPack", PurchasedSongPack);
    v("PurchasedSkinPack", PurchasedSkinPack);
  }
};

// Long-lived keeper of the guest record; the first one stays across scene changes.
class LocalAccountManager : public plat::Component {
 public:
  static inline plat::Ref<LocalAccountManager> instance;

  LocalAccountData localAccountData;
  // Written into localAccountExists when a member signs in; set in the scene.
  bool KeepLocalData = false;
  TrainingProgressData trainingProgressData;

  // The guest file: the persistent data folder joined with the file name.
  static std::filesystem::path localAccountFilePath();

  // True when the file was read into localAccountData (and the balance loaded);
  // false when there is none or it cannot be used, leaving the record in memory as it was.
  bool ReadLocalAccountDataXML();
  // Replaces the file with the whole record in memory.
  void WriteLocalAccountDataXML();
  void CreateLocalAccountDataXML();
  void RemoveLocalAccount();

  void ReadCoins();
  // balance is the new absolute value.
  void UpdateCoins(int balance);
  void SetTutorialCompleted();
  bool GetTutorialCompleted() const;
  // Keys "pan", "reverb", "delay", "eq".
  void SetEffectsUnlocked(const std::map<std::string, int>& tiers);
  int getEQTierUnlocked() const;

  // effect: "Pan", "Reverb", "Delay", "EQ1" or "EQ2".
  bool GetTrainingTutorialComplete(const std::string& effect);
  // In memory only; the file gets it with the next write.
  void UpdateTrainingTutorialComplete(const std::string& effect);
  bool GetLocalPopupsComplete(const std::string& popup);
  void UpdateLocalPopupsComplete(const std::string& popup);
  bool LocalAccountExists() const;

 protected:
  void awake() override;

 private:
  bool* trainingTutorialFlag(const std::string& effect);
};

#pragma once
// Plain records kept in the guest file and in the member's database documents. Each
// lists its stored fields once in visit(), in the order they are written.
#include <optional>
#include <string>
#include <vector>

#include "platform/record.h"

struct RanksData {
  static constexpr const char* kXmlName = "RanksData";
  bool completed = false;
  // One flag per level; true = won.
  std::vector<bool> levels;

  // A fresh rank: six levels, none won.
  RanksData();

  // Levels won; levels are won in order, so also the index of the next level.
  int levelsCompleted() const;
  // completed rises once levelsCompleted reaches levelsRequired; true when it rose now.
  bool setCompleted(int levelsRequired);

  template <class V>
  void visit(V& v) {
    v("completed", completed);
    v("levels", levels);
  }
};

struct ModuleData {
  static constexpr const char* kXmlName = "ModuleData";
  std::string moduleName;
  bool completed = false;
  bool mastered = false;
  std::vector<RanksData> ranks;

  // Empty, for readers that fill it.
  ModuleData() = default;
  ModuleData(std::string name, int rankCount);

  // Ranks completed; also the index of the module's current rank.
  int ranksCompleted() const;
  // The flags only ever rise; true when the flag rose now.
  bool setCompleted(int ranksRequired);
  bool setMastered(int ranksRequired);

  template <class V>
  void visit(V& v) {
    v("moduleName", moduleName);
    v("completed", completed);
    v("mastered", mastered);
    v("ranks", ranks);
  }
};

struct TierData {
  static constexpr const char* kXmlName = "TierData";
  // Module names in the order every tier holds them.
  static inline const std::vector<std::string> kModuleNames = {"volume", "pan", "reverb", "delay", "eq", "full"};

  bool completed = false;
  bool testCompleted = false;
  std::vector<ModuleData> modules;

  // Empty, for readers that fill it.
  TierData() = default;
  // The six modules, each with rankCount fresh ranks.
  explicit TierData(int rankCount);

  int modulesCompleted() const;
  // completed rises once modulesCompleted reaches modulesRequired and the test was won.
  bool setCompleted(int modulesRequired);
  // Completed ranks among the first AppUtility::TEST_UNLOCK_CRITERIA ranks of every
  // module, divided by AppUtility::TIERS_COMPLETION_RATE (0 when that is 0).
  int EligibleForTheTestCompleted() const;

  template <class V>
  void visit(V& v) {
    v("completed", completed);
    v("testCompleted", testCompleted);
    v("modules", modules);
  }
};

struct TrainingProgressData {
  // Ranks per module in each tier of a fresh record.
  static constexpr int kRanksPerTier[4] = {5, 4, 3, 2};

  std::vector<TierData> tiers;

  // Fresh progress: four tiers with 5, 4, 3 and 2 ranks per module, nothing won.
  TrainingProgressData();

  // Empty when the record has the shape of a fresh one (4 tiers of the 6 modules in
  // order, 5/4/3/2 ranks, 6 levels a rank); otherwise what differs first.
  std::string shapeError() const;

  int tiersCompleted() const;
  // How many tiers have their test won (a count, 0..4).
  int testCompleted() const;

  template <class V>
  void visit(V& v) {
    v("tiers", tiers);
  }
};

struct PurchasedPackList {
  static constexpr const char* kXmlName = "PurchasedPackList";
  std::optional<std::string> packName;
  bool IsPurchased = false;

  template <class V>
  void visit(V& v) {
    v("packName", packName);
    v("IsPurchased", IsPurchased);
  }
};

struct PurchasedPack {
  static constexpr const char* kXmlName = "PurchasedPack";
  // In the order of purchase.
  std::vector<PurchasedPackList> purchasedPackLists;

  template <class V>
  void visit(V& v) {
    v("purchasedPackLists", purchasedPackLists);
  }
};

struct PurchasedPackRoot {
  // A new root holds none; whoever creates a root for use gives it one.
  std::optional<::PurchasedPack> PurchasedPack;

  template <class V>
  void visit(V& v) {
    v("PurchasedPack", PurchasedPack);
  }
};

struct ProMixProgress {
  static constexpr int kMaxStages = 6;
  int torvekStagesComplete = 0;
  int pellacioStagesComplete = 0;
  int dovraneStagesComplete = 0;

  template <class V>
  void visit(V& v) {
    v("torvekStagesComplete", torvekStagesComplete);
    v("pellacioStagesComplete", pellacioStagesComplete);
    v("dovraneStagesComplete", dovraneStagesComplete);
  }

  // Brings every count within 0..kMaxStages; the names of the counts it changed, empty
  // when all were within.
  std::string clampCounts();
};

// The training curriculum, read from the built-in "training_config" resource.
struct RankConfigData {
  static constexpr const char* kXmlName = "RankConfigData";
  int numChannelStrips = 0;
  int numLevelsForCompletion = 0;

  template <class V>
  void visit(V& v) {
    v("numChannelStrips", numChannelStrips);
    v("numLevelsForCompletion", numLevelsForCompletion);
  }
};

struct ModuleConfigData {
  static constexpr const char* kXmlName = "ModuleConfigData";
  // From "volume", "pan", "reverb", "delay", "eq".
  std::vector<std::string> effects;
  int numRanksForCompletion = 0;
  int numRanksForMastery = 0;
  std::vector<RankConfigData> ranks;

  template <class V>
  void visit(V& v) {
    v("effects", effects);
    v("numRanksForCompletion", numRanksForCompletion);
    v("numRanksForMastery", numRanksForMastery);
    v("ranks", ranks);
  }
};

struct TestConfigData {
  // "simple" or "complex".
  std::string loadoutMode;
  std::vector<std::string> effects;
  std::vector<int> numberOfChannelStripsOptions;
  int accuracyThreshold = 0;

  template <class V>
  void visit(V& v) {
    v("loadoutMode", loadoutMode);
    v("effects", effects);
    v("numberOfChannelStripsOptions", numberOfChannelStripsOptions);
    v("accuracyThreshold", accuracyThreshold);
  }
};

struct TierConfigData {
  static constexpr const char* kXmlName = "TierConfigData";
  int effectTier = 0;
  int numModulesForCompletion = 0;
  std::vector<ModuleConfigData> modules;
  TestConfigData test;

  template <class V>
  void visit(V& v) {
    v("effectTier", effectTier);
    v("numModulesForCompletion", numModulesForCompletion);
    v("modules", modules);
    v("test", test);
  }
};

struct TrainingConfigData {
  // Pass mark of a module level, indexed by the current rank's levels won (capped at 5).
  std::vector<int> accuracyThresholdAtEachLevel;
  int numTiersForCompletion = 0;
  std::vector<TierConfigData> tiers;

  template <class V>
  void visit(V& v) {
    v("accuracyThresholdAtEachLevel", accuracyThresholdAtEachLevel);
    v("numTiersForCompletion", numTiersForCompletion);
    v("tiers", tiers);
  }

  // Empty when the configuration fits the progress record and the rules that index it;
  // otherwise what is wrong first.
  std::string shapeError() const;
};

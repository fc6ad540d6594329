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

  template <class V>
  void visit(V& v) {
    v("completed", completed);
    v("testCompleted", testCompleted);
    v("modules", modules);
  }

 private:
  // The rank count the tier was built with; not stored.
  int ranksLength = 0;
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

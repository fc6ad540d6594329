#include "frame/records.h"

#include <string>

RanksData::RanksData() : levels(6, false) {}

ModuleData::ModuleData(std::string name, int rankCount)
    : moduleName(std::move(name)), ranks(static_cast<std::size_t>(rankCount)) {}

TierData::TierData(int rankCount) : ranksLength(rankCount) {
  modules.reserve(kModuleNames.size());
  for (const auto& name : kModuleNames) modules.emplace_back(name, rankCount);
}

TrainingProgressData::TrainingProgressData() {
  tiers.reserve(4);
  for (int ranks : kRanksPerTier) tiers.emplace_back(ranks);
}

std::string TrainingProgressData::shapeError() const {
  if (tiers.size() != 4) return std::to_string(tiers.size()) + " tiers instead of 4";
  for (std::size_t t = 0; t < tiers.size(); ++t) {
    const auto& tier = tiers[t];
    const std::string where = "tier " + std::to_string(t);
    if (tier.modules.size() != TierData::kModuleNames.size())
      return where + " has " + std::to_string(tier.modules.size()) + " modules instead of 6";
    for (std::size_t m = 0; m < tier.modules.size(); ++m) {
      const auto& mod = tier.modules[m];
      if (mod.moduleName != TierData::kModuleNames[m])
        return where + " module " + std::to_string(m) + " is not \"" + TierData::kModuleNames[m] + "\"";
      if (mod.ranks.size() != static_cast<std::size_t>(kRanksPerTier[t]))
        return where + " module " + mod.moduleName + " has " + std::to_string(mod.ranks.size()) + " ranks instead of " +
               std::to_string(kRanksPerTier[t]);
      for (std::size_t r = 0; r < mod.ranks.size(); ++r)
        if (mod.ranks[r].levels.size() != 6)
          return where + " module " + mod.moduleName + " rank " + std::to_string(r) + " has " +
                 std::to_string(mod.ranks[r].levels.size()) + " levels instead of 6";
    }
  }
  return {};
}

std::string ProMixProgress::clampCounts() {
  std::string changed;
  auto clamp = [&](int& count, const char* name) {
    if (count >= 0 && count <= kMaxStages) return;
    count = count < 0 ? 0 : kMaxStages;
    if (!changed.empty()) changed += ", ";
    changed += name;
  };
  clamp(torvekStagesComplete, "torvekStagesComplete");
  clamp(pellacioStagesComplete, "pellacioStagesComplete");
  clamp(dovraneStagesComplete, "dovraneStagesComplete");
  return changed;
}

#include "frame/records.h"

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

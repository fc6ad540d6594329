/*
 * Builds the training progress records, checks their shape and works out what is complete. The
 * constructors lay out the tiers, modules, ranks and levels with nothing done, and shapeError
 * compares a record or a configuration with the expected layout, returning the first mismatch as
 * text or an empty string when it fits. Completion climbs from levels to ranks, modules and tiers:
 * each setCompleted counts the finished items one step below, so a caller has to update the lower
 * step first.
 */
#include "frame/records.h"

#include <algorithm>
#include <string>

#include "frame/state.h"

RanksData::RanksData() : levels(6, false) {}

ModuleData::ModuleData(std::string name, int rankCount)
    : moduleName(std::move(name)), ranks(static_cast<std::size_t>(rankCount)) {}

TierData::TierData(int rankCount) {
  modules.reserve(kModuleNames.size());
  for (const auto& name : kModuleNames) modules.emplace_back(name, rankCount);
}

TrainingProgressData::TrainingProgressData() {
  tiers.reserve(4);
  for (int ranks : kRanksPerTier) tiers.emplace_back(ranks);
}

// Each size is checked before anything is indexed by it; the test for four tiers is what keeps
// kRanksPerTier[t] in range below.
std::string TrainingProgressData::shapeError() const {
  if (tiers.size() != 4) return std::to_string(tiers.size()) + " tiers instead of 4";
  for (std::size_t t = 0; t < tiers.size(); ++t) {
    const auto& tier = tiers[t];
    const std::string where = "tier " + std::to_string(t);
    if (tier.modules.size() != TierData::kModuleNames.size())
      return where + " has " + std::to_string(tier.modules.size()) + " modules instead of 6";
    for (std::size_t m = 0; m < tier.modules.size(); ++m) {
      const auto& mod = tier.modules[m];
      // Modules are matched by position, so the right names in another order are refused too.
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

// Brings each count into 0..kMaxStages and returns the names of those it changed, or an empty
// string. With a maximum of 6, counts of 9, 3 and -1 become 6, 3 and 0, and the result is
// "torvekStagesComplete, dovraneStagesComplete".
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

int RanksData::levelsCompleted() const { return static_cast<int>(std::count(levels.begin(), levels.end(), true)); }

// Returns true only on the call that sets the flag, so a caller can act once on the change. Later
// calls return false, and the flag is not taken back here. The module and tier versions follow the
// same pattern.
bool RanksData::setCompleted(int levelsRequired) {
  if (completed || levelsCompleted() < levelsRequired) return false;
  completed = true;
  return true;
}

int ModuleData::ranksCompleted() const {
  return static_cast<int>(std::count_if(ranks.begin(), ranks.end(), [](const RanksData& r) { return r.completed; }));
}

bool ModuleData::setCompleted(int ranksRequired) {
  if (completed || ranksCompleted() < ranksRequired) return false;
  completed = true;
  return true;
}

// Counts the same finished ranks as setCompleted but against its own threshold, and does not look
// at the completed flag.
bool ModuleData::setMastered(int ranksRequired) {
  if (mastered || ranksCompleted() < ranksRequired) return false;
  mastered = true;
  return true;
}

int TierData::modulesCompleted() const {
  return static_cast<int>(
      std::count_if(modules.begin(), modules.end(), [](const ModuleData& m) { return m.completed; }));
}

bool TierData::setCompleted(int modulesRequired) {
  // Finished modules are not enough for a tier: its test must have been passed as well.
  if (completed || !testCompleted || modulesCompleted() < modulesRequired) return false;
  completed = true;
  return true;
}

int TierData::EligibleForTheTestCompleted() const {
  // Guards the division at the end.
  if (AppUtility::TIERS_COMPLETION_RATE == 0) return 0;
  int count = 0;
  // Looks at the first TEST_UNLOCK_CRITERIA ranks of each module; the max keeps a negative setting
  // from turning into a huge unsigned bound. With a criterion of 2 and a rate of 3, seven finished
  // ranks give 7 / 3 = 2, as the remainder is dropped.
  for (const auto& m : modules)
    for (std::size_t r = 0; r < m.ranks.size() && r < static_cast<std::size_t>(std::max(0, AppUtility::TEST_UNLOCK_CRITERIA)); ++r)
      if (m.ranks[r].completed) ++count;
  return count / AppUtility::TIERS_COMPLETION_RATE;
}

int TrainingProgressData::tiersCompleted() const {
  return static_cast<int>(std::count_if(tiers.begin(), tiers.end(), [](const TierData& t) { return t.completed; }));
}

int TrainingProgressData::testCompleted() const {
  return static_cast<int>(std::count_if(tiers.begin(), tiers.end(), [](const TierData& t) { return t.testCompleted; }));
}

namespace {
// The match is exact and lower case, so "EQ" is unknown.
bool knownEffect(const std::string& e) {
  return e == "volume" || e == "pan" || e == "reverb" || e == "delay" || e == "eq";
}
}  // namespace

std::string TrainingConfigData::shapeError() const {
  // Extra pass marks and extra tiers are accepted here, unlike in the progress record, which must
  // have exactly four tiers.
  if (accuracyThresholdAtEachLevel.size() < 6)
    return std::to_string(accuracyThresholdAtEachLevel.size()) + " pass marks instead of at least 6";
  for (int mark : accuracyThresholdAtEachLevel)
    if (mark < 0 || mark > 100) return "a pass mark of " + std::to_string(mark) + " is not a percentage";
  if (tiers.size() < 4) return std::to_string(tiers.size()) + " tiers instead of at least 4";
  for (std::size_t t = 0; t < tiers.size(); ++t) {
    const auto& tier = tiers[t];
    const std::string where = "tier " + std::to_string(t);
    if (tier.modules.size() != TierData::kModuleNames.size())
      return where + " has " + std::to_string(tier.modules.size()) + " modules instead of 6";
    if (tier.numModulesForCompletion < 1 || tier.numModulesForCompletion > 6)
      return where + " needs " + std::to_string(tier.numModulesForCompletion) + " modules to complete";
    for (std::size_t m = 0; m < tier.modules.size(); ++m) {
      const auto& mod = tier.modules[m];
      const std::string at = where + " module " + TierData::kModuleNames[m];
      // kRanksPerTier covers four tiers. A later tier is measured against its own rank count, so
      // for it the next check refuses just an empty list.
      const std::size_t ranks = t < 4 ? static_cast<std::size_t>(TrainingProgressData::kRanksPerTier[t]) : mod.ranks.size();
      if (mod.ranks.size() != ranks || ranks == 0)
        return at + " has " + std::to_string(mod.ranks.size()) + " ranks instead of " + std::to_string(ranks);
      // A threshold of 0 would be met with nothing finished, and setCompleted would succeed on its
      // first call. The check on levels below keeps the same rule for ranks.
      if (mod.numRanksForCompletion < 1 || mod.numRanksForMastery < 1)
        return at + " has a completion or mastery threshold below 1";
      for (const auto& e : mod.effects)
        if (!knownEffect(e)) return at + " names an unknown effect \"" + e + "\"";
      for (const auto& r : mod.ranks) {
        if (r.numChannelStrips < 1 || r.numChannelStrips > 5)
          return at + " has a rank of " + std::to_string(r.numChannelStrips) + " channel strips";
        if (r.numLevelsForCompletion < 1) return at + " has a rank completed by fewer than 1 level";
      }
    }
    const auto& test = tier.test;
    if (test.loadoutMode != "simple" && test.loadoutMode != "complex")
      return where + " test has the loadout mode \"" + test.loadoutMode + "\"";
    // An empty list would pass the range loop below unnoticed, so it is refused on its own.
    if (test.numberOfChannelStripsOptions.empty()) return where + " test offers no channel-strip count";
    for (int n : test.numberOfChannelStripsOptions)
      if (n < 1 || n > 5) return where + " test offers " + std::to_string(n) + " channel strips";
    for (const auto& e : test.effects)
      if (!knownEffect(e)) return where + " test names an unknown effect \"" + e + "\"";
    if (test.accuracyThreshold < 0 || test.accuracyThreshold > 100)
      return where + " test has a pass mark of " + std::to_string(test.accuracyThreshold);
  }
  return {};
}

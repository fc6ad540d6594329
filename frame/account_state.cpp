#include "frame/account_state.h"

#include <map>
#include <vector>

#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/progress_data.h"
#include "frame/promix_progression.h"
#include "frame/state.h"
#include "platform/log.h"

namespace {
std::map<int, AccountState::Callback>& callbacks() {
  static std::map<int, AccountState::Callback> c;
  return c;
}
int nextToken = 1;
}  // namespace

void AccountState::reset() {
  const bool wasMember = PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK;
  if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->resetAccountState();

  PlayerData::username.reset();
  PlayerData::email.reset();
  PlayerData::numCoins = 0;
  PlayerData::accountTypeRank = GameConstants::NO_ACCOUNT_RANK;
  PlayerData::dizizOdedTutorial = false;
  PlayerData::mixSwitchTutorial = false;
  CurrentGame::playedDailyChallenge = true;
  ProgressData::resetAccountState();
  PlayerProMixProgression::resetAccountState();

  // While a member is signed in, these fields of the record in memory hold the member's
  // flags (the sign-in reads put them there); they go with the member.
  if (wasMember) {
    if (LocalAccountManager* lam = LocalAccountManager::instance.get()) {
      LocalAccountData& d = lam->localAccountData;
      d.gameSceneTutorial = d.mixMakerTutorial = d.storeTutorial = d.trainingModeTutorialComplete = false;
      lam->trainingProgressData = TrainingProgressData{};
    }
  }

  // Callbacks may register or remove others: call a copy.
  std::vector<Callback> pending;
  for (const auto& [token, cb] : callbacks()) pending.push_back(cb);
  for (const auto& cb : pending) {
    try {
      cb();
    } catch (const std::exception& e) {
      plat::logError(std::string("[ACCOUNT STATE] A reset callback failed: ") + e.what());
    }
  }
  plat::logInfo("[ACCOUNT STATE] Account state cleared");
}

int AccountState::onReset(Callback cb) {
  const int token = nextToken++;
  callbacks()[token] = std::move(cb);
  return token;
}

void AccountState::removeOnReset(int token) { callbacks().erase(token); }

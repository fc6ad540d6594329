#include "frame/start_screen.h"

#include "frame/account_prompt.h"
#include "frame/local_account.h"
#include "frame/state.h"
#include "platform/log.h"
#include "platform/scene.h"

using plat::GameObject;

void StartScreenManager::PlayButtonPressed() {
  GameObject* tmpl = createAccountPromptPrefab.get();
  GameObject* parent = mainCanvasTransform.get();
  if (tmpl && parent) {
    GameObject* copy = GameObject::instantiate(*tmpl, parent);
    copy->setActive(true);
    if (auto* prompt = copy->getComponent<CreateAccountPrompt>()) prompt->nextScene = "GameScene";
  } else {
    plat::logError("[START SCREEN] The create-account prompt or its canvas is not set");
  }

  PlayerData::accountTypeRank = GameConstants::GUEST_ACCOUNT_RANK;
  const std::string here = plat::SceneManager::activeSceneName();
  PreviousSceneTracker::sceneToReturnToFromLogin = here;
  PreviousSceneTracker::sceneToReturnToFromSignUp = here;

  LocalAccountManager* accounts = LocalAccountManager::instance.get();
  if (!accounts) {
    plat::logError("[START SCREEN] No guest-account manager is running; the guest account cannot be created");
    return;
  }
  // The start screen shows with a guest file after a sign-out. That file may hold the only
  // copy of a guest's progress (a guest who signed in to an existing account never
  // uploaded it), so it is played on rather than replaced; it counts as this device's
  // guest account again.
  if (accounts->ReadLocalAccountDataXML()) {
    plat::logInfo("Continuing the local account");
    if (!accounts->localAccountData.localAccountExists) {
      accounts->localAccountData.localAccountExists = true;
      accounts->WriteLocalAccountDataXML();
    }
    return;
  }
  plat::logInfo("Creating a new local account");
  accounts->CreateLocalAccountDataXML();
  // When the new file could not be written or read back, the fresh record in memory
  // still gives the balance, so no earlier player's Quavels carry over.
  if (!accounts->ReadLocalAccountDataXML()) accounts->ReadCoins();
}

void StartScreenManager::SignInButtonPressed() {
  const std::string here = plat::SceneManager::activeSceneName();
  PreviousSceneTracker::sceneToReturnToFromLogin = here;
  PreviousSceneTracker::sceneToReturnToFromSignUp = here;
  plat::SceneManager::loadScene("LogInScreen");
}

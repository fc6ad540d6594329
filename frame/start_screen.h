#pragma once
// The start screen's manager: Play makes the player a guest with a new guest account and
// offers an account on the way to the main menu.
#include <string>

#include "platform/object.h"

class StartScreenManager : public plat::Component {
 public:
  // Set in the scene.
  plat::Ref<plat::GameObject> createAccountPromptPrefab;
  plat::Ref<plat::GameObject> mainCanvasTransform;
  std::string signUpScreen;
  std::string logInScreen;
  std::string tutorialScreen;
  std::string menu;

  void PlayButtonPressed();
};

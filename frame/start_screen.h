#pragma once
// The start screen's manager: Play makes the player a guest and offers an account on the
// way to the main menu; Sign In opens the log-in screen.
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

  // Keeps a guest account this device still holds and goes on with it; makes a new one
  // only when there is none (or it cannot be read).
  void PlayButtonPressed();
  void SignInButtonPressed();
};

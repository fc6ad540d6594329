#pragma once
// The create-account prompt: a box over the current screen that offers sign-up, log-in
// or going on without an account. The start screen, the main menu and the results screen
// each place a copy of its template.
#include <optional>
#include <string>

#include "platform/object.h"

class CreateAccountPrompt : public plat::Cloneable<CreateAccountPrompt> {
 public:
  // Where "not now" leads; none closes the prompt and leaves the player where they are.
  std::optional<std::string> nextScene;
  plat::Ref<plat::GameObject> signUpButton;
  plat::Ref<plat::GameObject> dontSignUpButton;

  void SetNextScene(const std::string& scene) { nextScene = scene; }
  void SignUpPressed();
  void LogInPressed();
  void DontSignUpPressed();
  void MayBeLater();

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
};

// Builds the prompt's template under parent: an inactive full-screen object (a dimmed
// cover that takes every touch, with the box in its middle) named "CreateAccountPrompt".
plat::GameObject* buildCreateAccountPromptTemplate(plat::GameObject* parent);

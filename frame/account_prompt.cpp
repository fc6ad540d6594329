/*
 * Runs the create-account prompt and builds its template. The builder lays out the cover, the box
 * and three buttons, and binds each button to a method of the component on the root. Sign-up and
 * log-in load their own scenes; "Not now" loads nextScene if one was set and otherwise removes the
 * prompt.
 */
#include "frame/account_prompt.h"

#include "frame/ui_build.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

using plat::GameObject;
using plat::Vec2;

// Drops whatever scene was set before, so SetNextScene has to be called after awake has run.
void CreateAccountPrompt::awake() { nextScene.reset(); }

void CreateAccountPrompt::SignUpPressed() { plat::SceneManager::loadScene("SignUpScreen"); }

void CreateAccountPrompt::LogInPressed() { plat::SceneManager::loadScene("LogInScreen"); }

void CreateAccountPrompt::DontSignUpPressed() {
  plat::logInfo("Pressed Don't Sign Up");
  // An empty name counts as none. The destroy below then takes the root, and with it the cover and
  // the box.
  if (nextScene && !nextScene->empty()) {
    plat::SceneManager::loadScene(*nextScene);
    return;
  }
  GameObject::destroy(&gameObject());
}

void CreateAccountPrompt::MayBeLater() { plat::SceneManager::loadScene("GameScene"); }

void CreateAccountPrompt::onCloned(const plat::CloneMap& map) {
  // Points the copy at its own buttons instead of the template's.
  signUpButton = map.remap(signUpButton);
  dontSignUpButton = map.remap(dontSignUpButton);
}

GameObject* buildCreateAccountPromptTemplate(GameObject* parent) {
  using namespace uibuild;
  GameObject* root = stretched(parent, "CreateAccountPrompt");
  // The dimmed cover takes every touch so nothing behind the prompt can be pressed.
  image(root, "white", plat::Color(0.02f, 0.03f, 0.04f, 0.72f));
  auto& prompt = root->addComponent<CreateAccountPrompt>();

  GameObject* box = panel(root, "Box", {0.5f, 0.5f}, {0, 0}, {1040, 560});
  GameObject* header = placed(box, "Header", {0.5f, 1.0f}, {0, -48}, {940, 70});
  text(header, "<b>Save your progress?</b>", 50);
  GameObject* body = placed(box, "Message", {0.5f, 1.0f}, {0, -140}, {900, 170});
  text(body,
                        "With an account your Quavels, unlocked effects and training progress follow you to "
                        "any device. As a guest they stay on this one.",
                        30, plat::TextAnchor::UpperCenter, kMuted);

  auto bind = [](plat::Button& b, void (CreateAccountPrompt::*fn)(), CreateAccountPrompt* p) {
    b.onClick.addListener<CreateAccountPrompt>(p, [fn](CreateAccountPrompt& c) { (c.*fn)(); });
  };
  // The upper two buttons are 440 wide with centres at -250 and 250, so they span -470 to -30 and
  // 30 to 470 and leave 50 free at each side of the 1040 box.
  auto& signUp = houseButton(box, "Sign Up Button", "Sign Up", {0.5f, 0.0f}, {-250, 150}, {440, 96}, "button_accent");
  bind(signUp, &CreateAccountPrompt::SignUpPressed, &prompt);
  auto& logIn = houseButton(box, "Log In Button", "Log In", {0.5f, 0.0f}, {250, 150}, {440, 96});
  bind(logIn, &CreateAccountPrompt::LogInPressed, &prompt);
  auto& later = houseButton(box, "Not Now Button", "Not now", {0.5f, 0.0f}, {0, 44}, {440, 72}, "button", 28);
  bind(later, &CreateAccountPrompt::DontSignUpPressed, &prompt);
  prompt.signUpButton = &signUp.gameObject();
  prompt.dontSignUpButton = &later.gameObject();

  root->setActive(false);
  return root;
}

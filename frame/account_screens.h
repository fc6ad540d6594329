#pragma once
// The account screens: "LogInScreen" and "SignUpScreen" (twins, each with a log-in form,
// a registration form and Google and Apple sign-in), the account information panel with
// its log-out and delete buttons, and the small helpers of these screens: Tab navigation
// through a form, input-field titles, the Google-button switch and the info menu's
// tutorial links.
#include <optional>
#include <string>

#include "frame/firebase_manager.h"
#include "frame/user_information.h"
#include "platform/object.h"
#include "platform/ui.h"

// What both account screens do; LogInManager and SignUpManager differ only in their
// scene and the name of the back operation.
class AccountScreenManager : public plat::Component {
 public:
  plat::Ref<FirebaseManager> firebaseManager;
  plat::Ref<plat::GameObject> getStartedMenu;
  plat::Ref<plat::GameObject> loginMenu;
  // Local x just off screen, where hidden panels wait.
  float menuWidth = 2400;
  plat::Ref<plat::GameObject> loginUI;
  plat::Ref<plat::InputField> emailLoginField;
  plat::Ref<plat::InputField> passwordLoginField;
  plat::Ref<plat::Text> warningLoginText;
  plat::Ref<plat::GameObject> registerUI;
  plat::Ref<plat::InputField> usernameRegisterField;
  plat::Ref<plat::InputField> emailRegisterField;
  plat::Ref<plat::InputField> passwordRegisterField;
  plat::Ref<plat::InputField> passwordRegisterVerifyField;
  plat::Ref<plat::Text> warningRegisterText;
  std::string LevelSelectionSceneName;

  void LoginButton();
  void LoginGoogleButton();
  void RegisterButton();
  void SetLoginErrorMessage(const std::string& message);
  void SetRegisterErrorMessage(const std::string& message);
  void EnableLoadingCircle();
  void DisableLoadingCircle();
  void OpenLoginScreen();
  void OpenGetStartedScreen();
  void GSBackToStart();
  void OpenRegisterScreen();
  void SkipToRegister() { OpenRegisterScreen(); }
  void LoginScreen();
  void FadeAwayImg(plat::CanvasGroup* group, bool fadeOut);
  void ResetPosition(plat::GameObject* panel);

  // The live log-in or sign-up screen's manager, whichever is loaded; null when none is.
  static AccountScreenManager* live();
  static inline const std::string kAccountCreatedMessage = "Account created.";

 protected:
  void start() override;
  // Loads the scene the back button leads to: the one recorded by the menu shell, else
  // the one the start screen set to return to.
  void backToPreviousScene(const std::string& fallback);
};

class LogInManager : public AccountScreenManager {
 public:
  static inline plat::Ref<LogInManager> instance;
  void LoginBackToPrevScene();

 protected:
  void awake() override;
};

class SignUpManager : public AccountScreenManager {
 public:
  static inline plat::Ref<SignUpManager> instance;
  void SignUpBackToPrevScene();

 protected:
  void awake() override;
};

// Tab moves to the selected control's neighbour below, Shift+Tab (left Shift) to the one
// above; the form's first control is selected when the component starts or is enabled.
class ChangeInput : public plat::Component {
 public:
  plat::EventSystem* system = nullptr;
  plat::Ref<plat::Selectable> firstInput;

 protected:
  void start() override;
  void onEnable() override;
  void update() override;

 private:
  bool started_ = false;
};

// Shows the field's title while the field is empty.
class InputFieldChanged : public plat::Component {
 public:
  plat::Ref<plat::GameObject> Title;
  plat::Ref<plat::InputField> input;
  void OnTextChanged(const std::string& text);
};

class RuntimeEnvironmentCheck : public plat::Component {
 public:
  plat::Ref<plat::GameObject> google_sign_in_button;
  plat::Ref<plat::GameObject> apple_sign_in_button;

 protected:
  void start() override;
};

class InfoMenuManager : public plat::Component {
 public:
  void toFirstTutorial();
  void toReverbTutorial();
};

// The account information panel: the member's name and e-mail, log-out and deletion.
class AccountInfoSet : public plat::Component {
 public:
  plat::Ref<plat::Text> UserName;
  plat::Ref<plat::Text> Email;
  std::shared_ptr<UserSharedInformation> basicInfo;
  // Where the panel says what went wrong (a failed deletion).
  plat::Ref<plat::Text> message;

  void LOG_OUT();
  void DELETE_ACCOUNT();

 protected:
  void start() override;
};

class Logout : public plat::Component {
 public:
  plat::Ref<FirebaseManager> firebaseManager;
  void LogoutButton();

 protected:
  void start() override;
};

class ObjectReferences : public plat::Component {
 public:
  static inline plat::Ref<ObjectReferences> Instance;
  plat::Ref<plat::GameObject> StatsGetter;
  std::vector<plat::Ref<plat::GameObject>> UIELEMENTS;
  std::shared_ptr<UserSharedInformation> basicInfo;
  void GetBasicAccountDetails();

 protected:
  void awake() override;
};

// Scene builders.
namespace account_scenes {
void buildLogInScreen(plat::Scene& scene);
void buildSignUpScreen(plat::Scene& scene);
// The account information panel under parent, named "Account Info": texts "User Name"
// and "Email", "Message", and the buttons "Log Out Button" and "Delete Account Button".
plat::GameObject* buildAccountInfoPanel(plat::GameObject* parent, plat::Vec2 anchor, plat::Vec2 position);
}  // namespace account_scenes

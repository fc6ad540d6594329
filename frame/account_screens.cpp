/*
 * Runs the log-in and sign-up screens, the account panel and some small form helpers, and builds
 * their objects. buildScreen puts both forms on one panel, hands their fields to a LogInManager or
 * SignUpManager and binds the buttons. The shared AccountScreenManager methods then read those
 * fields, pass them to the backend gateway, show messages and switch forms without loading a
 * scene. The managers take the gateway once, in start, while the account panel looks up the
 * current one at each press.
 */
#include "frame/account_screens.h"

#include "frame/apple_sign_in.h"
#include "frame/player_text.h"
#include "frame/scene_loader.h"
#include "frame/state.h"
#include "frame/ui_build.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/services/apple_sign_in.h"
#include "platform/tween.h"

using plat::GameObject;
using plat::Vec2;

namespace {

// Shared by the slides and the fades, so a panel's movement and its change of opacity end
// together.
constexpr float kSlideSeconds = 0.5f;
constexpr plat::Color kErrorText{0.96f, 0.45f, 0.45f, 1.0f};
// The log-in and register forms use the same limit. A lower one on the log-in form would make a
// long password that registration accepted impossible to type.
constexpr int kMaxPasswordLength = 128;

// The colour follows from the text itself: only an exact match with kAccountCreatedMessage is
// shown in teal, and any other message counts as an error. Changing that wording at a call site
// without the constant would turn the success message red.
void setMessage(const plat::Ref<plat::Text>& target, const std::string& message) {
  plat::Text* t = target.get();
  if (!t) return;
  t->text = message;
  t->color = message == AccountScreenManager::kAccountCreatedMessage ? uibuild::kTeal : kErrorText;
}

std::string fieldText(const plat::Ref<plat::InputField>& f) { return f ? f->text() : std::string(); }

// Searched for at each call instead of being kept; the result can be null, which both callers
// check.
SceneLoader* overlay() { return plat::findObjectOfType<SceneLoader>(); }

void slideIn(GameObject* panel) {
  plat::Tween::moveLocalX(panel, 0, kSlideSeconds).setEase(plat::Ease::InSine);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Both account screens

AccountScreenManager* AccountScreenManager::live() {
  // A reference can still yield a manager that is already marked destroyed, so both tests are
  // needed. The log-in manager wins if both are alive; with neither, the result is nullptr and
  // callers must allow for it.
  if (LogInManager* l = LogInManager::instance.get(); l && !l->destroyed()) return l;
  if (SignUpManager* s = SignUpManager::instance.get(); s && !s->destroyed()) return s;
  return nullptr;
}

void AccountScreenManager::start() { firebaseManager = FirebaseManager::instance; }

void AccountScreenManager::LoginButton() {
  FirebaseManager* gw = firebaseManager.get();
  if (!gw) {
    plat::logError("[ACCOUNT SCREEN] No backend gateway is running; cannot log in");
    SetLoginErrorMessage("Login Failed!");
    return;
  }
  // The fields go to the gateway as typed, and a missing field reads as an empty string.
  gw->LoginWithEmail(fieldText(emailLoginField), fieldText(passwordLoginField));
}

void AccountScreenManager::LoginGoogleButton() {
  if (FirebaseManager* gw = firebaseManager.get())
    gw->LoginWithGoogle();
  else
    plat::logError("[ACCOUNT SCREEN] No backend gateway is running; cannot sign in with Google");
}

void AccountScreenManager::RegisterButton() {
  // A name of blanks is no name.
  const std::string userName = playertext::cleaned(fieldText(usernameRegisterField));
  // The checks run in the order name, passwords, gateway, and the first that fails sets its
  // message and ends the call, so the player sees one problem at a time. Only the name is cleaned;
  // the email and password are passed on unchanged.
  if (userName.empty()) {
    SetRegisterErrorMessage("Missing Username");
    return;
  }
  if (fieldText(passwordRegisterField) != fieldText(passwordRegisterVerifyField)) {
    SetRegisterErrorMessage("Password Does Not Match!");
    return;
  }
  FirebaseManager* gw = firebaseManager.get();
  if (!gw) {
    plat::logError("[ACCOUNT SCREEN] No backend gateway is running; cannot register");
    SetRegisterErrorMessage("Register Failed!");
    return;
  }
  gw->RegisterWithEmail(fieldText(emailRegisterField), fieldText(passwordRegisterField), userName);
}

void AccountScreenManager::SetLoginErrorMessage(const std::string& message) { setMessage(warningLoginText, message); }

void AccountScreenManager::SetRegisterErrorMessage(const std::string& message) {
  setMessage(warningRegisterText, message);
}

void AccountScreenManager::EnableLoadingCircle() {
  // The loading display is the scene loader's own transition. In a scene without a loader nothing
  // is shown.
  if (SceneLoader* o = overlay()) o->ExitToLoginAnimation();
}

void AccountScreenManager::DisableLoadingCircle() {
  if (SceneLoader* o = overlay()) o->EnterFromLoginAnimation();
}

// Sets the starting opacity before the tween, so a fade begins from a known value even if an
// earlier one was cut short: fading in jumps to 0 and rises to 1 over half a second. A null group
// is skipped, which lets callers pass the result of getComponent directly.
void AccountScreenManager::FadeAwayImg(plat::CanvasGroup* group, bool fadeOut) {
  if (!group) return;
  group->alpha = fadeOut ? 1.0f : 0.0f;
  plat::Tween::alphaCanvas(group, fadeOut ? 0.0f : 1.0f, kSlideSeconds);
}

// Parks a panel without animation: x becomes menuWidth, y and z stay, and the panel is switched
// off. A later slide to x 0 then starts from there.
void AccountScreenManager::ResetPosition(GameObject* panel) {
  if (plat::isMissing(panel)) return;
  auto& rt = plat::rectTransformOf(*panel);
  plat::Vec3 p = rt.localPosition();
  rt.setLocalPosition({menuWidth, p.y, p.z});
  panel->setActive(false);
}

void AccountScreenManager::LoginScreen() {
  if (GameObject* r = registerUI.get()) r->setActive(false);
  if (GameObject* l = loginUI.get()) l->setActive(true);
}

// Switches to the log-in form first, so that happens even when there is no menu to slide.
void AccountScreenManager::OpenLoginScreen() {
  LoginScreen();
  GameObject* menu = loginMenu.get();
  if (!menu) return;
  // The fade sets the opacity to 0 before the menu is activated; the other way round, the menu
  // could appear at full strength for a moment.
  FadeAwayImg(menu->getComponent<plat::CanvasGroup>(), false);
  menu->setActive(true);
  slideIn(menu);
}

void AccountScreenManager::OpenGetStartedScreen() {
  GameObject* menu = getStartedMenu.get();
  if (!menu) return;
  FadeAwayImg(menu->getComponent<plat::CanvasGroup>(), false);
  menu->setActive(true);
  slideIn(menu);
}

void AccountScreenManager::GSBackToStart() {
  GameObject* menu = getStartedMenu.get();
  if (!menu) return;
  // The tween outlives this call, and the menu may be destroyed before it ends, so the callback
  // holds a reference it can test. Switching the menu off only on completion keeps it visible
  // while it slides out.
  plat::Ref<GameObject> ref(menu);
  plat::Tween::moveLocalX(menu, menuWidth, kSlideSeconds).setEase(plat::Ease::OutSine).setOnComplete([ref] {
    if (GameObject* m = ref.get()) m->setActive(false);
  });
  FadeAwayImg(menu->getComponent<plat::CanvasGroup>(), true);
}

void AccountScreenManager::OpenRegisterScreen() {
  if (GameObject* menu = loginMenu.get()) {
    menu->setActive(true);
    // Unlike OpenLoginScreen, the panel arrives at full opacity, with no fade.
    if (auto* g = menu->getComponent<plat::CanvasGroup>()) g->alpha = 1.0f;
    plat::Ref<AccountScreenManager> self(this);
    plat::Tween::moveLocalX(menu, 0, kSlideSeconds).setEase(plat::Ease::InSine).setOnComplete([self] {
      // The get-started menu is parked only when the slide has ended, so it stays in place while
      // the login menu moves in. The manager is reached through a reference because the scene may
      // have changed by then.
      if (AccountScreenManager* m = self.get()) m->ResetPosition(m->getStartedMenu.get());
    });
    if (auto* img = menu->getComponent<plat::Image>()) img->color = plat::Color::white();
  }
  // Outside the menu check, so the forms are switched even without a menu. The register form sits
  // on the same panel as the log-in form, which is why the login menu is the one moved above.
  if (GameObject* l = loginUI.get()) l->setActive(false);
  if (GameObject* r = registerUI.get()) r->setActive(true);
}

// Tries the recorded scene, then the fallback, then the start screen. Each of the first two is
// used only if such a scene exists, so an empty or unknown name moves on to the next; the start
// screen is loaded without a test.
void AccountScreenManager::backToPreviousScene(const std::string& fallback) {
  // On a run where no menu recorded a scene, the start screen's choice is the way back.
  std::string target = PreviousSceneTracker::PreviousScene;
  if (!plat::SceneManager::hasScene(target)) target = fallback;
  if (!plat::SceneManager::hasScene(target)) target = FirebaseManager::StartScreenSceneName;
  plat::SceneManager::loadScene(target);
}

namespace {
template <class T>
bool registerFirst(T& self, plat::Ref<T>& instance) {
  // The first live manager keeps the place and a later one destroys its whole object. A holder
  // already marked destroyed does not count, so the manager of a reopened screen can take over.
  // Each manager type has its own instance, so a log-in and a sign-up manager do not displace each
  // other.
  if (T* live = instance.get(); live && live != &self && !live->destroyed()) {
    plat::logInfo("StartGameManager Instance already exists, destroying object");
    GameObject::destroy(&self.gameObject());
    return false;
  }
  instance = &self;
  plat::logInfo("Created an instance of StartGameManager");
  return true;
}
}  // namespace

void LogInManager::awake() { registerFirst(*this, instance); }
void SignUpManager::awake() { registerFirst(*this, instance); }

void LogInManager::LoginBackToPrevScene() { backToPreviousScene(PreviousSceneTracker::sceneToReturnToFromLogin); }
void SignUpManager::SignUpBackToPrevScene() {
  backToPreviousScene(PreviousSceneTracker::sceneToReturnToFromSignUp);
}

// ---------------------------------------------------------------------------------------
// Small helpers

void ChangeInput::start() {
  system = &plat::EventSystem::current();
  // Lets onEnable act from now on. An enable that comes before start is ignored, because the first
  // selection is made here; later ones, such as when the player switches back to this form, select
  // the first input again.
  started_ = true;
  if (plat::Selectable* s = firstInput.get()) s->select();
}

void ChangeInput::onEnable() {
  if (!started_) return;
  if (plat::Selectable* s = firstInput.get()) s->select();
}

void ChangeInput::update() {
  if (!system || !plat::Input::getKeyDown(plat::Key::Tab)) return;
  GameObject* selected = system->currentSelectedGameObject();
  plat::Selectable* current = selected ? selected->getComponent<plat::Selectable>() : nullptr;
  // With nothing selected, or an object that is not selectable, Tab does nothing.
  if (!current) return;
  plat::Selectable* next = plat::Input::getKey(plat::Key::LeftShift) ? current->findSelectableOnUp()
                                                                     : current->findSelectableOnDown();
  // At the end of a chain there is no neighbour and the selection stays. In the log-in form Tab
  // goes from email to password to the Log In button and stops there; with left Shift held it goes
  // back up.
  if (next) next->select();
}

void InputFieldChanged::OnTextChanged(const std::string& text) {
  if (GameObject* t = Title.get()) t->setActive(text.empty());
}

void RuntimeEnvironmentCheck::start() {
  if (GameObject* g = google_sign_in_button.get()) g->setActive(true);
}

void InfoMenuManager::toFirstTutorial() { plat::SceneManager::loadScene("HorizontalTutorial"); }
void InfoMenuManager::toReverbTutorial() { plat::SceneManager::loadScene("ReverbTier1Tutorial"); }

// ---------------------------------------------------------------------------------------
// Account information

void AccountInfoSet::start() {
  // Loads the shared information only if none was assigned. If that fails too, the texts are left
  // as they are.
  if (!basicInfo) basicInfo = UserSharedInformation::load();
  if (!basicInfo) return;
  if (plat::Text* t = UserName.get()) {
    // The name is the player's own text, so markup in it must appear as typed characters and not
    // change how the panel is drawn.
    t->richText = false;
    t->text = playertext::forDisplay(basicInfo->Name.value_or(""));
  }
  if (plat::Text* t = Email.get()) {
    t->richText = false;
    t->text = playertext::forDisplay(basicInfo->Email.value_or(""), playertext::kMaxEmailLength);
  }
}

// Clears the flags and the shared account details before the gateway signs out, so whatever the
// sign-out sets off no longer finds the old account's values. They are cleared even when no
// gateway is running.
void AccountInfoSet::LOG_OUT() {
  AppUtility::NEW_USER = false;
  AppUtility::STATUS_CHECK = false;
  if (basicInfo) basicInfo->SET_VALUES_TO_NULL();
  if (FirebaseManager* gw = FirebaseManager::instance.get()) gw->SignOut();
}

void AccountInfoSet::DELETE_ACCOUNT() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  // A deletion already under way is not started twice, and its message is left alone.
  if (!gw || gw->deletionInProgress()) return;
  if (plat::Text* m = message.get()) m->text.clear();
  plat::Ref<AccountInfoSet> self(this);
  // The deletion runs on the gateway: this panel may be gone before it ends.
  gw->startRoutine(gw->DeleteAccount([self](bool deleted, const std::string& why) {
    // A successful deletion writes nothing here. Only a failure puts its reason on the panel, and
    // only if the panel still exists.
    if (deleted) return;
    if (AccountInfoSet* a = self.get())
      if (plat::Text* m = a->message.get()) m->text = why;
  }));
}

void Logout::start() { firebaseManager = FirebaseManager::instance; }

void Logout::LogoutButton() {
  if (FirebaseManager* gw = firebaseManager.get()) gw->SignOut();
}

void ObjectReferences::awake() {
  // The first live component stays the shared one. A later one is not destroyed and still switches
  // on its own elements below.
  if (!Instance || Instance->destroyed()) Instance = this;
  for (auto& e : UIELEMENTS)
    if (GameObject* g = e.get()) g->setActive(true);
  if (FirebaseManager* gw = FirebaseManager::instance.get(); gw && gw->user) GetBasicAccountDetails();
}

void ObjectReferences::GetBasicAccountDetails() {
  if (!basicInfo) basicInfo = UserSharedInformation::load();
  FirebaseManager* gw = FirebaseManager::instance.get();
  // Tested again although awake has checked the user, since this method can also be called
  // directly. Without a signed-in user the stored details remain unchanged.
  if (!basicInfo || !gw || !gw->user) return;
  basicInfo->SET_USER_SHARED_INFORMATION(gw->user->displayName, gw->user->email);
}

// ---------------------------------------------------------------------------------------
// Scenes

namespace account_scenes {

using namespace uibuild;

namespace {

constexpr float kFormWidth = 740;
// The left margin of 60 plus the width of 740 leaves 60 on the right of the 860 wide panel.
constexpr float kFormLeft = 60;

// A child of a fixed size whose top-left corner sits at (x, -y) from the parent's
// top-left corner.
GameObject* at(GameObject* parent, const std::string& name, float x, float y, float w, float h) {
  // Callers count y downwards while the layout counts it upwards, hence the sign change: y = 200
  // is placed at -200.
  return placed(parent, name, {0.0f, 1.0f}, {x, -y}, {w, h});
}

struct Field {
  plat::InputField* input;
  GameObject* object;
};

// A captioned input field in the gallery look; its hint shows while it is empty.
Field field(GameObject* form, const std::string& name, const std::string& label, const std::string& hint, float y,
            plat::InputField::ContentType type, int limit) {
  // A field takes 110 in height: a caption of 30, a gap of 6 and a box of 74. The forms set theirs
  // 130 or 120 apart, which leaves 20 or 10 between them; the last register field starts at 540
  // and ends at 650, just above the message at 664.
  caption(at(form, name + " Caption", kFormLeft, y, kFormWidth, 30), label);
  GameObject* f = at(form, name, kFormLeft, y + 36, kFormWidth, 74);
  slicedImage(f, "input_field");
  GameObject* hintObj = at(f, "Title", 22, 0, kFormWidth - 44, 74);
  auto& hintText = text(hintObj, hint, 28, plat::TextAnchor::MiddleLeft, kMuted);
  hintText.fontStyle = plat::FontStyle::Italic;
  GameObject* textObj = at(f, "Text", 22, 0, kFormWidth - 44, 74);
  auto& typed = text(textObj, "", 28, plat::TextAnchor::MiddleLeft, kText);
  auto& input = f->addComponentWith<plat::InputField>([&](plat::InputField& in) {
    in.textComponent = &typed;
    in.contentType = type;
    in.characterLimit = limit;
  });
  auto& changed = f->addComponentWith<InputFieldChanged>([&](InputFieldChanged& c) {
    c.Title = hintObj;
    c.input = &input;
  });
  // The hint is a separate object, so it goes away only because this listener passes each change
  // of the text to OnTextChanged.
  input.onValueChanged.addListener<InputFieldChanged>(
      &changed, [](InputFieldChanged& c, const std::string& t) { c.OnTextChanged(t); });
  return {&input, f};
}

plat::Text& messageText(GameObject* form, float y) {
  GameObject* m = at(form, "Message", kFormLeft, y, kFormWidth, 52);
  auto& t = text(m, "", 28, plat::TextAnchor::MiddleCenter, kErrorText);
  t.fontStyle = plat::FontStyle::Bold;
  return t;
}

// A line of small text that works as a link.
plat::Button& linkButton(GameObject* form, const std::string& name, const std::string& label, float y) {
  GameObject* g = at(form, name, kFormLeft, y, kFormWidth, 56);
  // Fully transparent, but it gives the button a graphic of the full 740 by 56, so a press beside
  // the letters counts too.
  auto& hit = image(g, "white", plat::Color(0, 0, 0, 0));
  auto& b = g->addComponent<plat::Button>();
  b.targetGraphic = &hit;
  GameObject* t = stretched(g, "Text");
  text(t, label, 26, plat::TextAnchor::MiddleCenter, kTeal);
  return b;
}

// Tab order of a form: each control's neighbours are the previous and next in the list,
// and the ends have none.
void chain(const std::vector<plat::Selectable*>& order) {
  // For {email, password, button}, email gets no upper and password as lower neighbour, password
  // gets email and the button, and the button gets password and nothing. ChangeInput follows these
  // links for Tab.
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto& nav = order[i]->navigation;
    nav.mode = plat::Navigation::Mode::Explicit;
    nav.selectOnUp = i > 0 ? order[i - 1] : nullptr;
    nav.selectOnDown = i + 1 < order.size() ? order[i + 1] : nullptr;
  }
}

template <class Manager>
void bindClick(plat::Button& b, Manager* m, void (AccountScreenManager::*fn)()) {
  b.onClick.addListener<Manager>(m, [fn](Manager& mgr) { (mgr.*fn)(); });
}

template <class Manager>
void buildScreen(bool startOnRegister, void (Manager::*back)()) {
  // Both screens get the same layout with both forms; they differ in the manager's type, the form
  // shown first and where Back leads. That is why a link can change forms without leaving the
  // scene.
  GameObject* root = canvas("Main Canvas");
  image(stretched(root, "Background"), "white", kBackground);
  auto& manager = root->addComponent<Manager>();
  manager.LevelSelectionSceneName = FirebaseManager::LevelSelectionSceneName;
  // The local x at which a panel waits when it is out of view; ResetPosition and GSBackToStart
  // move panels there.
  manager.menuWidth = 2400;

  auto& backButton = houseButton(root, "Back Button", "Back", {0.0f, 1.0f}, {40, -40}, {200, 72}, "button", 30);
  backButton.onClick.addListener<Manager>(&manager, [back](Manager& m) { (m.*back)(); });

  // Left: the game's name and the sign-in providers.
  text(placed(root, "Title", {0.0f, 0.5f}, {140, 230}, {760, 150}), "<b>VELMORA</b>", 110,
       plat::TextAnchor::MiddleLeft);
  text(placed(root, "Tagline", {0.0f, 0.5f}, {140, 130}, {760, 60}), "Train your ears. Match the mix.", 36,
       plat::TextAnchor::MiddleLeft, kMuted);
  caption(placed(root, "Providers Caption", {0.0f, 0.5f}, {140, 10}, {560, 34}), "OR CONTINUE WITH");
  auto& google = houseButton(root, "Google Button", "Sign in with Google", {0.0f, 0.5f}, {140, -70}, {560, 92});
  bindClick(google, &manager, &AccountScreenManager::LoginGoogleButton);
  auto& apple = houseButton(root, "Apple Button", "Sign in with Apple", {0.0f, 0.5f}, {140, -180}, {560, 92});
  auto& appleAuth = apple.gameObject().addComponent<AppleAuthentication>();
  apple.onClick.addListener<AppleAuthentication>(&appleAuth, [](AppleAuthentication& a) { a.SignInWithAppleButtonPressed(); });
  // Inert where the platform has no Sign in with Apple.
  apple.interactable = plat::services::appleSignInSupported();
  GameObject* appleNote = placed(root, "Apple Note", {0.0f, 0.5f}, {140, -252}, {560, 40});
  text(appleNote, apple.interactable ? "" : "Sign in with Apple is not available on this device.", 22,
       plat::TextAnchor::MiddleLeft, kMuted);
  root->addComponentWith<RuntimeEnvironmentCheck>([&](RuntimeEnvironmentCheck& c) {
    c.google_sign_in_button = &google.gameObject();
    c.apple_sign_in_button = &apple.gameObject();
  });

  // Right: the panel with the two forms.
  // The panel rests at local x 0 in its area; the slide operations move it from there.
  GameObject* area = placed(root, "Menu Area", {1.0f, 0.5f}, {-120 - 430, 0}, {860, 920});
  // With the pivot in the centre, the offset of -550 applies to the middle of the area. Its right
  // edge is then 430 further on, 120 from the edge of the screen.
  plat::rectTransformOf(*area).pivot = {0.5f, 0.5f};
  GameObject* menu = panel(area, "Login Menu", {0.5f, 0.5f}, {0, 0}, {860, 920});
  // The fades and the opacity reset in OpenRegisterScreen work on this group; without it they are
  // skipped.
  menu->addComponent<plat::CanvasGroup>();
  manager.loginMenu = menu;

  GameObject* login = stretched(menu, "Login Form");
  caption(at(login, "Form Caption", kFormLeft, 50, kFormWidth, 34), "LOG IN");
  text(at(login, "Heading", kFormLeft, 92, kFormWidth, 70), "<b>Welcome back</b>", 52, plat::TextAnchor::MiddleLeft);
  Field email = field(login, "Email Field", "EMAIL", "you@example.com", 200, plat::InputField::ContentType::EmailAddress,
                      static_cast<int>(playertext::kMaxEmailLength));
  Field password = field(login, "Password Field", "PASSWORD", "Your password", 330, plat::InputField::ContentType::Password,
                         kMaxPasswordLength);
  auto& loginMessage = messageText(login, 468);
  auto& loginButton = houseButton(login, "Log In Button", "Log In", {0.0f, 1.0f}, {kFormLeft, -540}, {kFormWidth, 96},
                                  "button_accent", 36);
  bindClick(loginButton, &manager, &AccountScreenManager::LoginButton);
  auto& toRegister = linkButton(login, "Register Link", "No account yet? Create one", 666);
  bindClick(toRegister, &manager, &AccountScreenManager::OpenRegisterScreen);
  // The register link is left out, so Tab ends at the Log In button.
  chain({email.input, password.input, &loginButton});
  login->addComponentWith<ChangeInput>([&](ChangeInput& c) { c.firstInput = email.input; });
  // The button handlers read the fields through these references. One left unset would read as
  // empty text, or for a message would show nothing, without any error.
  manager.loginUI = login;
  manager.emailLoginField = email.input;
  manager.passwordLoginField = password.input;
  manager.warningLoginText = &loginMessage;

  GameObject* reg = stretched(menu, "Register Form");
  caption(at(reg, "Form Caption", kFormLeft, 50, kFormWidth, 34), "CREATE ACCOUNT");
  text(at(reg, "Heading", kFormLeft, 92, kFormWidth, 70), "<b>Join Velmora</b>", 52, plat::TextAnchor::MiddleLeft);
  Field user = field(reg, "Username Field", "USER NAME", "How others see you", 180, plat::InputField::ContentType::Standard,
                     static_cast<int>(playertext::kMaxNameLength));
  Field regEmail = field(reg, "Email Field", "EMAIL", "you@example.com", 300, plat::InputField::ContentType::EmailAddress,
                         static_cast<int>(playertext::kMaxEmailLength));
  Field regPassword = field(reg, "Password Field", "PASSWORD", "At least 6 characters", 420,
                            plat::InputField::ContentType::Password, kMaxPasswordLength);
  Field verify = field(reg, "Verify Password Field", "CONFIRM PASSWORD", "The same password again", 540,
                       plat::InputField::ContentType::Password, kMaxPasswordLength);
  auto& registerMessage = messageText(reg, 664);
  auto& registerButton = houseButton(reg, "Register Button", "Create Account", {0.0f, 1.0f}, {kFormLeft, -724},
                                     {kFormWidth, 92}, "button_accent", 36);
  bindClick(registerButton, &manager, &AccountScreenManager::RegisterButton);
  auto& toLogin = linkButton(reg, "Login Link", "Already have an account? Log in", 834);
  bindClick(toLogin, &manager, &AccountScreenManager::LoginScreen);
  // Follows the order on the screen, with the second password entry straight after the first. The
  // link back to log-in is not part of it.
  chain({user.input, regEmail.input, regPassword.input, verify.input, &registerButton});
  reg->addComponentWith<ChangeInput>([&](ChangeInput& c) { c.firstInput = user.input; });
  manager.registerUI = reg;
  manager.usernameRegisterField = user.input;
  manager.emailRegisterField = regEmail.input;
  manager.passwordRegisterField = regPassword.input;
  manager.passwordRegisterVerifyField = verify.input;
  manager.warningRegisterText = &registerMessage;

  // The form the player came for is the one shown.
  login->setActive(!startOnRegister);
  reg->setActive(startOnRegister);
}

}  // namespace

void buildLogInScreen(plat::Scene&) { buildScreen<LogInManager>(false, &LogInManager::LoginBackToPrevScene); }

void buildSignUpScreen(plat::Scene&) { buildScreen<SignUpManager>(true, &SignUpManager::SignUpBackToPrevScene); }

GameObject* buildAccountInfoPanel(GameObject* parent, Vec2 anchor, Vec2 position) {
  GameObject* p = panel(parent, "Account Info", anchor, position, {760, 430});
  caption(at(p, "Caption", 48, 40, 664, 30), "ACCOUNT");
  auto& name = text(at(p, "User Name", 48, 80, 664, 60), "", 40, plat::TextAnchor::MiddleLeft);
  name.fontStyle = plat::FontStyle::Bold;
  auto& mail = text(at(p, "Email", 48, 140, 664, 44), "", 28, plat::TextAnchor::MiddleLeft, kMuted);
  auto& message = text(at(p, "Message", 48, 196, 664, 80), "", 26, plat::TextAnchor::MiddleLeft, kErrorText);
  // The warning before a deletion is too long for one line at this size, so the text wraps within
  // its 80 high box.
  message.horizontalOverflow = plat::Text::HorizontalWrap::Wrap;
  auto& info = p->addComponentWith<AccountInfoSet>([&](AccountInfoSet& a) {
    a.UserName = &name;
    a.Email = &mail;
    a.message = &message;
  });
  // Two buttons of 320 fill the 760 wide panel: the first runs from 48 to 368, the second from 392
  // to 712, with 48 left at the right.
  auto& logOut = houseButton(p, "Log Out Button", "Log Out", {0.0f, 1.0f}, {48, -300}, {320, 88});
  logOut.onClick.addListener<AccountInfoSet>(&info, [](AccountInfoSet& a) { a.LOG_OUT(); });
  auto& del = houseButton(p, "Delete Account Button", "Delete Account", {0.0f, 1.0f}, {392, -300}, {320, 88});
  // Deleting asks once more: the first press only says what the second will do.
  plat::Ref<plat::Text> delLabel(del.gameObject().findChild("Text")->getComponent<plat::Text>());
  plat::Ref<plat::Text> msg(&message);
  // Held through a shared pointer so that the state lasts from one press to the next and is the
  // same for every copy of the callback.
  auto armed = std::make_shared<bool>(false);
  del.onClick.addListener<AccountInfoSet>(&info, [armed, delLabel, msg](AccountInfoSet& a) {
    if (!*armed) {
      *armed = true;
      if (plat::Text* l = delLabel.get()) l->text = "Confirm Delete";
      if (plat::Text* m = msg.get()) m->text = "Press again to delete your account and all its progress for good.";
      return;
    }
    *armed = false;
    // The label and the armed state go back before the deletion starts, so after a failed attempt
    // the player has to press twice again.
    if (plat::Text* l = delLabel.get()) l->text = "Delete Account";
    a.DELETE_ACCOUNT();
  });
  return p;
}

}  // namespace account_scenes

/*
 * Builds the app frame's scenes in code and registers them by name. Each builder creates a canvas,
 * places its texts and buttons on it, adds the manager component and connects the buttons to that
 * manager. The splash scene differs: it creates the long-lived managers and the fade overlay
 * instead of a screen of its own. Scenes reach one another only by their registered names, so a
 * builder can be changed without touching the others as long as its name stays.
 */
#include "frame/scenes.h"

#include "frame/account_prompt.h"
#include "frame/account_screens.h"
#include "frame/apple_sign_in.h"
#include "frame/questionnaire.h"
#include "frame/analytics.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/scene_loader.h"
#include "frame/start_screen.h"
#include "frame/ui_build.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace frame_scenes {

using plat::GameObject;
using plat::Vec2;
using namespace uibuild;

namespace {

// The overlay: a top-most canvas whose first child holds the three covers.
void buildOverlay(plat::Scene&) {
  // The order of 1000 keeps the covers above the other canvases, including the account canvas with
  // its 50.
  GameObject* root = canvas("SceneLoader", 1000);
  // Must stay the root's first child: SceneLoader::content() takes child 0 and switches all the
  // covers on and off through it.
  GameObject* contentObj = stretched(root, "Content");

  GameObject* splash = stretched(contentObj, "SplashScreen");
  auto& splashGroup = splash->addComponent<plat::CanvasGroup>();
  image(splash, "white", kBackground);
  GameObject* title = placed(splash, "Title", {0.5f, 0.5f}, {0, 60}, {1200, 200});
  text(title, "<b>VELMORA</b>", 120, plat::TextAnchor::MiddleCenter, kText);
  GameObject* subtitle = placed(splash, "Subtitle", {0.5f, 0.5f}, {0, -80}, {1200, 80});
  text(subtitle, "Train your ears. Match the mix.", 40, plat::TextAnchor::MiddleCenter, kAccent);

  GameObject* white = stretched(contentObj, "WhiteScreen");
  auto& whiteGroup = white->addComponent<plat::CanvasGroup>();
  // Activating the content for the splash activates this cover as well, so it starts transparent
  // and lets clicks through to what lies below.
  whiteGroup.alpha = 0.0f;
  whiteGroup.blocksRaycasts = false;
  image(white, "white", plat::Color::white());

  GameObject* circle = placed(contentObj, "CircleAnimation", {0.5f, 0.5f}, {0, -260}, {96, 96});
  auto& circleGroup = circle->addComponent<plat::CanvasGroup>();
  circleGroup.alpha = 0.0f;
  circleGroup.blocksRaycasts = false;
  image(circle, "circle", kAccent);

  // Hands over the groups, not their objects, because the fades work on a group's alpha.
  root->addComponentWith<SceneLoader>([&](SceneLoader& s) {
    s.splashScreenCanvasGroup = &splashGroup;
    s.whiteScreenCanvasGroup = &whiteGroup;
    s.circleAnimationCanvasGroup = &circleGroup;
  });
}

void buildStartScreen(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  GameObject* bg = stretched(root, "Background");
  image(bg, "white", kBackground);
  // Where the splash shows it, so the fade from the splash reads as one picture.
  GameObject* title = placed(root, "Title", {0.5f, 0.5f}, {0, 60}, {1200, 200});
  text(title, "<b>VELMORA</b>", 120);
  GameObject* subtitle = placed(root, "Subtitle", {0.5f, 0.5f}, {0, -80}, {1200, 80});
  text(subtitle, "Train your ears. Match the mix.", 40, plat::TextAnchor::MiddleCenter, kMuted);

  auto& manager = root->addComponent<StartScreenManager>();
  // PlayButtonPressed() puts its copy of the account prompt under this canvas.
  manager.mainCanvasTransform = root;
  // The click handlers hold this reference and test it on each click, so a click does nothing once
  // the manager is gone.
  plat::Ref<StartScreenManager> ref(&manager);
  houseButton(root, "Play Button", "Play", {0.5f, 0.0f}, {0, 200}, {420, 110}, "button_accent", 44)
      .onClick.addListener([ref] {
        if (auto* m = ref.get()) m->PlayButtonPressed();
      });
  houseButton(root, "Sign In Button", "Sign In", {0.5f, 0.0f}, {0, 84}, {420, 90}, "button", 36)
      .onClick.addListener([ref] {
        if (auto* m = ref.get()) m->SignInButtonPressed();
      });
  // Sign in with Apple, inert where the platform does not offer it.
  auto& apple = houseButton(root, "Apple Button", "Sign in with Apple", {1.0f, 0.0f}, {-60, 60}, {460, 80}, "button", 28);
  GameObject* appleError = placed(root, "Apple Error", {1.0f, 0.0f}, {-60, 150}, {460, 40});
  // Created empty and before the AppleManager, which is given this text as the place for its
  // errors.
  auto& appleErrorText = text(appleError, "", 22, plat::TextAnchor::MiddleRight, kMuted);
  auto& appleManager = apple.gameObject().addComponentWith<AppleManager>([&](AppleManager& a) { a.ERROR = &appleErrorText; });
  apple.onClick.addListener<AppleManager>(&appleManager, [](AppleManager& a) { a.AppleSignInClicked(); });
  // One platform check decides both whether the button reacts and, on the next line, whether it is
  // shown at all.
  apple.interactable = plat::services::appleSignInSupported();
  apple.gameObject().setActive(apple.interactable);
  // Last, so a copy placed under the canvas covers everything above.
  manager.createAccountPromptPrefab = buildCreateAccountPromptTemplate(root);
}

// Where the main menu sends a player without an account who asks for theirs: the
// create-account prompt, whose "not now" leads back to the main menu.
void buildCreateAccount(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  image(stretched(root, "Background"), "white", kBackground);
  text(placed(root, "Title", {0.5f, 1.0f}, {0, -120}, {1200, 160}), "<b>VELMORA</b>", 96);
  // The screen shows a copy and leaves the template as it was built, the same way
  // StartScreenManager uses it.
  GameObject* copy = GameObject::instantiate(*buildCreateAccountPromptTemplate(root), root);
  copy->setActive(true);
  // The prompt clears its next scene when it is created, which here is after this
  // builder has run: the scene sets it once everything has been created.
  struct SetNextScene : plat::Component {
    // Filled in by the builder below and tested in start(), since the prompt may be missing by
    // then.
    plat::Ref<CreateAccountPrompt> prompt;
    void start() override {
      if (auto* p = prompt.get()) p->SetNextScene(FirebaseManager::LevelSelectionSceneName);
    }
  };
  // Looks the prompt up on the copy, not on the template, because the copy is the one the player
  // sees.
  root->addComponentWith<SetNextScene>([&](SetNextScene& s) { s.prompt = copy->getComponent<CreateAccountPrompt>(); });
}

// The account information screen, opened over the main menu for a member.
void buildAccountInfo(plat::Scene&) {
  // Order 50 leaves this canvas below the fade overlay's 1000, so a cover still hides it.
  GameObject* root = canvas("Account Canvas", 50);
  root->addComponent<ObjectReferences>();
  // Partly transparent, so the menu underneath shows through dimmed.
  image(stretched(root, "Backdrop"), "white", plat::Color(0.02f, 0.03f, 0.04f, 0.72f));
  account_scenes::buildAccountInfoPanel(root, {0.5f, 0.5f}, {0, 170});
  questionnaire_scenes::buildCommunityNameField(root, {0.5f, 0.5f}, {0, -200});
  houseButton(root, "Close Button", "Close", {1.0f, 1.0f}, {-40, -40}, {200, 72}, "button", 30).onClick.addListener([] {
    // Removes this scene alone, which uncovers the menu it was opened over. The name must match
    // the one in registerAll().
    plat::SceneManager::unloadSceneAsync("AccountInfo");
  });
}

// Holds just a background and a heading. It is registered as "GameScene", the name the start
// screen's prompt is given as its next scene.
void buildGameScene(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  GameObject* bg = stretched(root, "Background");
  image(bg, "white", kBackground);
  GameObject* title = placed(root, "Title", {0.5f, 1.0f}, {0, -60}, {1400, 120});
  text(title, "<b>Main Menu</b>", 72);
}

// The only control here is Reconnect, so leaving this screen depends on what the manager's
// Reconnect() does.
void buildDisconnection(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  GameObject* bg = stretched(root, "Background");
  image(bg, "white", kBackground);
  GameObject* msg = placed(root, "Message", {0.5f, 0.5f}, {0, 120}, {1400, 120});
  text(msg, "No connection to the game servers.", 56);
  // Sits on the canvas object itself, so the manager and the button that calls it belong to the
  // same tree.
  auto& mgr = root->addComponent<DisconnectionSceneManager>();
  plat::Ref<DisconnectionSceneManager> ref(&mgr);
  button(root, "Reconnect Button", "Reconnect", {0.5f, 0.5f}, {0, -80}, {420, 120}, [ref] {
    if (auto* m = ref.get()) m->Reconnect();
  });
}

}  // namespace

// The guest-account manager is created before the gateway and the overlay comes last; keep that
// order when adding objects.
void buildSplashScreen(plat::Scene& scene) {
  GameObject* lam = scene.create("LocalAccountManager");
  lam->addComponent<LocalAccountManager>();
  GameObject* gw = scene.create("FirebaseManager");
  // The callback sets the gateway's flags as part of adding the component, so they are not left to
  // a later step.
  gw->addComponentWith<FirebaseManager>([](FirebaseManager& f) {
    f.firebaseActive = true;
    f.debugMode = false;
  });
  // The façade rides on the gateway's object so it lives for the whole run.
  gw->addComponent<_FirebaseAnalytics>();
  scene.create("AndroidScreenOrientationLock")->addComponent<AndroidScreenOrientationLock>();
  // Loading this scene again builds a second overlay, which SceneLoader::awake() destroys in
  // favour of the kept one.
  buildOverlay(scene);
}

// These strings are the keys that scene loads use: the start screen's Sign In, for example, loads
// "LogInScreen". Renaming one means changing its callers too.
void registerAll() {
  plat::SceneManager::registerScene("SplashScreen", buildSplashScreen);
  plat::SceneManager::registerScene("StartScreen", buildStartScreen);
  plat::SceneManager::registerScene("GameScene", buildGameScene);
  plat::SceneManager::registerScene("Disconnection", buildDisconnection);
  plat::SceneManager::registerScene("LogInScreen", account_scenes::buildLogInScreen);
  plat::SceneManager::registerScene("SignUpScreen", account_scenes::buildSignUpScreen);
  plat::SceneManager::registerScene("OnboardingQuestionnaire", questionnaire_scenes::buildOnboardingQuestionnaire);
  plat::SceneManager::registerScene("AccountInfo", buildAccountInfo);
  plat::SceneManager::registerScene("CreateAccount", buildCreateAccount);
}

}  // namespace frame_scenes

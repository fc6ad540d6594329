#include "frame/scenes.h"

#include "frame/account_prompt.h"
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
  GameObject* root = canvas("SceneLoader", 1000);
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
  whiteGroup.alpha = 0.0f;
  whiteGroup.blocksRaycasts = false;
  image(white, "white", plat::Color::white());

  GameObject* circle = placed(contentObj, "CircleAnimation", {0.5f, 0.5f}, {0, -260}, {96, 96});
  auto& circleGroup = circle->addComponent<plat::CanvasGroup>();
  circleGroup.alpha = 0.0f;
  circleGroup.blocksRaycasts = false;
  image(circle, "circle", kAccent);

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
  manager.mainCanvasTransform = root;
  plat::Ref<StartScreenManager> ref(&manager);
  houseButton(root, "Play Button", "Play", {0.5f, 0.0f}, {0, 200}, {420, 110}, "button_accent", 44)
      .onClick.addListener([ref] {
        if (auto* m = ref.get()) m->PlayButtonPressed();
      });
  // Last, so a copy placed under the canvas covers everything above.
  manager.createAccountPromptPrefab = buildCreateAccountPromptTemplate(root);
}

void buildGameScene(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  GameObject* bg = stretched(root, "Background");
  image(bg, "white", kBackground);
  GameObject* title = placed(root, "Title", {0.5f, 1.0f}, {0, -60}, {1400, 120});
  text(title, "<b>Main Menu</b>", 72);
}

void buildDisconnection(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  GameObject* bg = stretched(root, "Background");
  image(bg, "white", kBackground);
  GameObject* msg = placed(root, "Message", {0.5f, 0.5f}, {0, 120}, {1400, 120});
  text(msg, "No connection to the game servers.", 56);
  auto& mgr = root->addComponent<DisconnectionSceneManager>();
  plat::Ref<DisconnectionSceneManager> ref(&mgr);
  button(root, "Reconnect Button", "Reconnect", {0.5f, 0.5f}, {0, -80}, {420, 120}, [ref] {
    if (auto* m = ref.get()) m->Reconnect();
  });
}

}  // namespace

void buildSplashScreen(plat::Scene& scene) {
  GameObject* lam = scene.create("LocalAccountManager");
  lam->addComponent<LocalAccountManager>();
  GameObject* gw = scene.create("FirebaseManager");
  gw->addComponentWith<FirebaseManager>([](FirebaseManager& f) {
    f.firebaseActive = true;
    f.debugMode = false;
  });
  // The façade rides on the gateway's object so it lives for the whole run.
  gw->addComponent<_FirebaseAnalytics>();
  scene.create("AndroidScreenOrientationLock")->addComponent<AndroidScreenOrientationLock>();
  buildOverlay(scene);
}

void registerAll() {
  plat::SceneManager::registerScene("SplashScreen", buildSplashScreen);
  plat::SceneManager::registerScene("StartScreen", buildStartScreen);
  plat::SceneManager::registerScene("GameScene", buildGameScene);
  plat::SceneManager::registerScene("Disconnection", buildDisconnection);
}

}  // namespace frame_scenes

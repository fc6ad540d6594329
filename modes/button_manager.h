#pragma once
// The menus' shared button handlers: scene changes (whole scenes, and the info scenes
// that open over the current one), panel fades, the store's drawers, button-text
// colours and the analytics taps. Other components reach it through Instance.
#include <map>
#include <memory>
#include <string>

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

// What the downloader drop-down asks of the pack download list: the store's download
// checker implements it and is found by this type among the loaded scenes.
class DownloadActivity {
 public:
  virtual ~DownloadActivity() = default;
  // A pack download has been started during this run of the app.
  virtual bool IsSomethingDownloading() const = 0;
};

class ButtonManager : public plat::Component {
 public:
  static constexpr double kInfoSceneDelay = 0.5;
  static inline const plat::Color kActiveText{255 / 255.0f, 235 / 255.0f, 4 / 255.0f, 1};

  // The first live one; a later one neither replaces it nor goes away.
  static inline plat::Ref<ButtonManager> Instance;

  bool IsActiveMenu = false;
  bool IsActiveDownload = false;
  bool IsActiveSubMenu = false;

  // Objects and panels.
  void ACTIVATE_OBJECT(plat::GameObject* obj);
  void SHOW_PANEL(plat::GameObject* obj);
  void HIDE_PANEL(plat::GameObject* obj);
  void ACTIVATE_PANEL_BUTTON(plat::GameObject* obj);
  void DISABLE_PANEL_BUTTON(plat::GameObject* obj);
  void TWEAK_ON(plat::GameObject* obj);
  void TWEAK_OFF(plat::GameObject* obj);
  void SIDE_PANEL_FRONT(plat::GameObject* obj);
  void SIDE_PANEL_BACK(plat::GameObject* obj);
  void EAR_TRAINING_SUB_MENU(plat::GameObject* obj);
  void ACTIVE_BUTTON(plat::Text* text);
  void UNACTIVE_BUTTON(plat::Text* text);

  // Drawers and drop-downs.
  void DROP_DOWN_CLICK(plat::Animator* drawer);
  void DROP_DOWN_CLICK_DOWNLOADER(plat::Animator* drawer);
  void SONG_PACK_STORE_FRONT(plat::Animator* drawer);
  void SONG_PACK_STORE_AWAY(plat::Animator* drawer);
  void SKIN_PACK_STORE_FRONT(plat::Animator* drawer);
  void SKIN_PACK_STORE_AWAY(plat::Animator* drawer);
  void NFT_PACK_STORE_FRONT(plat::Animator* drawer);
  void NFT_PACK_STORE_AWAY(plat::Animator* drawer);
  void PANEL_TRUE(plat::Animator* drawer);
  void PANEL_FALSE(plat::Animator* drawer);

  // Scenes. The switches take the name of the info scene being left.
  void LOAD_SCENE(const std::string& scene);
  void LOAD_ADDITIVE_SCENE(const std::string& scene);
  void UNLOAD_ADDITIVE_SCENE(const std::string& scene);
  void LOAD_ACCOUNT(const std::string& leaving);
  void LOAD_STORE(const std::string& leaving);
  void LOAD_STATS(const std::string& leaving);
  void LOAD_TUTORIAL(const std::string& leaving);
  void LOAD_NOTIFICATION(const std::string& leaving);

  // Analytics taps.
  void BASIC_TRAINING_MODE();
  void MIX_MAKER_MODE();
  void PRO_MIXMODE();
  void MIX_TRAINING_SUB_MENU_OPENED();
  void GUEST_USER();
  void SONG_PACK_TAB();
  void SKIN_PACK_TAB();
  void NFT_PACK_TAB();
  void FADER_TRAINING();
  void PAN_TRAINING();
  void REVERB_TRAINING();
  void DELAY_TRAINING();
  void EQ_TRAINING();
  void FULL_TRAINING();
  void TEST_TRAINING();

  // Deletes the member's record and account, then signs out. Runs on the gateway, which
  // outlives this menu's scene; a failure is logged there and keeps the player signed in.
  void DELETE_ACCOUNT();
  // The first engineer's pro-mix bundle, loaded afresh into the stem-data holder.
  void LOAD_BUNDLE();

  // The routines behind the scene operations.
  plat::Routine LoadScene(std::string scene);
  plat::Routine LoadAccount(std::string leaving);
  plat::Routine LoadStore(std::string leaving);
  plat::Routine LoadStats(std::string leaving);
  plat::Routine LoadTutorial(std::string leaving);
  plat::Routine LoadNotification(std::string leaving);

  // An additive scene that is open or on its way (started here and not yet activated).
  static bool isOpenOrOpening(const std::string& scene);
  static void resetForTests();

 protected:
  void awake() override;

 private:
  plat::Routine switchInfoScene(std::string target, std::string leaving);
  // Starts the additive load unless the scene is open or already on its way.
  std::shared_ptr<plat::AsyncOperation> openAdditive(const std::string& scene, bool holdActivation);
  static inline std::map<std::string, std::shared_ptr<plat::AsyncOperation>> opening_;
};

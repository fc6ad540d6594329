/*
 * Ties the panels together by data: UIManager keeps a panel object, an icon and an open flag for
 * each, and a static table of member pointers lets the same code handle all five. Scene references
 * may be empty, so the methods test them before use. UpgradeStorePanel lets the menu drive the
 * store without knowing its class, and DropdownTemplate reports to a DropdownMenu when its list
 * comes and goes.
 */
#pragma once
// The main menu's panels: one sliding settings container that holds the account, info,
// store, notification and stats panels, at most one of them open; players without an
// account get the create-account prompt instead. And the small helpers of the menu and
// other screens.
#include <array>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class FirebaseManager;
class LocalAccountManager;

// What the store panel asks of the upgrade store placed in it: the store component
// implements it and is found by this type among the panel's shown children.
class UpgradeStorePanel {
 public:
  virtual ~UpgradeStorePanel() = default;
  virtual void ForceLayoutUpdate() = 0;
  // Fades the store out.
  virtual void HideStore() = 0;
};

class UIManager : public plat::Component {
 public:
  static constexpr float kMoveSeconds = 0.5f;
  // Channels run from 0 to 1, so the 0-255 values are divided; the alpha is 175 / 255, about 0.69.
  static inline const plat::Color kClosedStoreBannerColor{4 / 255.0f, 31 / 255.0f, 26 / 255.0f, 175 / 255.0f};

  static inline plat::Ref<UIManager> instance;

  plat::Ref<FirebaseManager> firebaseManager;
  plat::Ref<LocalAccountManager> localAccountManager;
  plat::Ref<plat::GameObject> createAccountPromptPrefab;
  plat::Ref<plat::GameObject> popupOverlayTransform;
  plat::Ref<plat::Image> topBanner;
  plat::Ref<plat::GameObject> settingsContainer;
  // Where the container rests when a panel is open; read once in start(), so the container must be
  // in its open position until then.
  plat::Vec3 settingsPos;
  plat::Ref<plat::GameObject> accountMenu, infoMenu, storeMenu, notifMenu, statMenu;
  plat::Ref<plat::GameObject> returnIcon;
  plat::Ref<plat::Image> myAccountIcon, infoIcon, storeIcon, notifIcon, statIcon;
  plat::Color activeIconColor = plat::Color::white();
  plat::Color inactiveIconColor{0.55f, 0.58f, 0.64f, 1};
  plat::Ref<plat::Text> userName, emailAddress;
  // The record of which panel is open. Closing clears the flag at once, though the panel object
  // itself stays active while it slides out.
  bool accountMenuActive = false, infoMenuActive = false, storeMenuActive = false, notifMenuActive = false,
       statMenuActive = false;
  plat::Ref<plat::GameObject> StatsGetter;

  // Buttons.
  void EnableAccountMenu();
  void EnableInfoMenu();
  void EnableStoreMenu();
  void EnableNotifMenu();
  void EnableStatMenu();
  void SignOutUser();

  void GetAccountDetails();
  void OpenCreateAccountPrompt();
  plat::Routine CloseStoreWindow();
  // Sets the alpha in one step, with no animation; a null group is ignored.
  static void FadeAwayImg(plat::CanvasGroup* group, bool fadeAway);

 protected:
  void awake() override;
  void start() override;

 private:
  // The values index kSlots, so their order must match that table's rows; kPanelCount comes last
  // to give the size.
  enum Panel { Account, Info, Store, Notif, Stat, kPanelCount };
  struct Slot {
    plat::Ref<plat::GameObject> UIManager::*panel;
    plat::Ref<plat::Image> UIManager::*icon;
    bool UIManager::*flag;
  };
  static const std::array<Slot, kPanelCount> kSlots;
  void toggle(Panel p);
  void open(Panel p);
  // Takes the container out; toggle() and CloseStoreWindow() call it only after anyOpen() returned
  // false.
  void leave();
  bool anyOpen() const;
  void rebuildStoreLayout();
  float screenHeight() const;
};

class GreyButtons : public plat::Component {
 public:
  plat::Ref<plat::Image> endlessButtonImage;
  plat::Ref<plat::Image> multiplayerButton;
  plat::Color white = plat::Color::white();
  plat::Color grey{0.45f, 0.47f, 0.52f, 1};

 protected:
  void start() override;
};

class GoHome : public plat::Component {
 public:
  plat::Ref<plat::GameObject> returnIcon;
  void GoHomeNow();

 protected:
  void awake() override;
};

class DropdownMenu : public plat::Cloneable<DropdownMenu> {
 public:
  plat::Ref<plat::GameObject> arrow;
  // Flips on each DropdownClicked(); start() clears it, so a copied menu begins closed.
  bool dropdownSelected = false;
  void DropdownClicked();

 protected:
  void start() override { dropdownSelected = false; }
};

class DropdownTemplate : public plat::Cloneable<DropdownTemplate> {
 public:
  // When empty, report() falls back to this component's own object, unless the component is
  // already destroyed.
  plat::Ref<plat::GameObject> self;
  plat::Ref<DropdownMenu> dropdownMenu;
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override { report(); }
  void onDestroy() override { report(); }

 private:
  void report();
};

class ButtonToggle : public plat::Component {
 public:
  std::shared_ptr<plat::Sprite> Delay1Inactive, Delay1Active, Delay2Inactive, Delay2Active, Delay3Inactive,
      Delay3Active, Delay4Inactive, Delay4Active;
  // Entry i belongs to tier i + 1.
  std::array<std::shared_ptr<plat::Sprite>, 4> DelayActiveSprite;

  void setDelayInactive(plat::GameObject* tier1, plat::GameObject* tier2, plat::GameObject* tier3,
                        plat::GameObject* tier4);
  void setSelectedActive(plat::GameObject* button, int tier);

 protected:
  void start() override;
};

class SimplePopup : public plat::Component {
 public:
  plat::Ref<plat::GameObject> popup;
  void OpenPopup();
};

class UpdateLayout : public plat::Component {
 protected:
  void start() override;
};

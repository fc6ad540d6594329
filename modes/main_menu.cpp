/*
 * Icon presses arrive at toggle(), which sends a player below member rank to the account prompt
 * and otherwise opens or closes one panel. The panels share a container: open() slides it into
 * view and closes whichever panel was open before, and leave() slides it out once anyOpen() finds
 * no flag set. The flags therefore decide, not what is drawn, and delayed steps check them again
 * because the player may have pressed another icon in the meantime. The remaining classes are
 * small screen helpers.
 */
#include "modes/main_menu.h"

#include "frame/account_prompt.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/state.h"
#include "frame/stats_refresh.h"
#include "frame/user_information.h"
#include "modes/backend.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"

using plat::GameObject;

namespace {
bool isMember() { return PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK; }
bool inMainMenu() { return plat::SceneManager::activeSceneName() == "GameScene"; }
void setShown(const plat::Ref<GameObject>& g, bool on) {
  if (GameObject* o = g.get()) o->setActive(on);
}
}  // namespace

const std::array<UIManager::Slot, UIManager::kPanelCount> UIManager::kSlots = {{
    {&UIManager::accountMenu, &UIManager::myAccountIcon, &UIManager::accountMenuActive},
    {&UIManager::infoMenu, &UIManager::infoIcon, &UIManager::infoMenuActive},
    {&UIManager::storeMenu, &UIManager::storeIcon, &UIManager::storeMenuActive},
    {&UIManager::notifMenu, &UIManager::notifIcon, &UIManager::notifMenuActive},
    {&UIManager::statMenu, &UIManager::statIcon, &UIManager::statMenuActive},
}};

void UIManager::awake() {
  // A living manager keeps its place and the newcomer removes its own object; an instance already
  // destroyed is replaced.
  if (instance && instance.get() != this && !instance->destroyed()) {
    plat::logInfo("Instance already exists, destroying object");
    GameObject::destroy(&gameObject());
    return;
  }
  instance = this;
}

float UIManager::screenHeight() const { return plat::kReferenceHeight; }

void UIManager::start() {
  if (plat::Image* b = topBanner.get()) b->gameObject().setActive(true);
  firebaseManager = FirebaseManager::instance;
  localAccountManager = LocalAccountManager::instance;
  if (GameObject* c = settingsContainer.get()) {
    auto& rt = plat::rectTransformOf(*c);
    // The position found here is the open one; it is saved before the container is raised by
    // screenHeight(), where leave() also sends it.
    settingsPos = rt.localPosition();
    rt.setLocalPosition({settingsPos.x, settingsPos.y + screenHeight(), settingsPos.z});
  }
  if (isMember()) GetAccountDetails();
}

void UIManager::GetAccountDetails() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  if (!gw || !gw->user) return;
  const auto& u = *gw->user;
  // Shown as typed by the player: markup is not interpreted.
  if (plat::Text* t = userName.get()) {
    t->richText = false;
    t->text = u.displayName;
  }
  if (plat::Text* t = emailAddress.get()) {
    t->richText = false;
    t->text = u.email;
  }
  if (auto info = UserSharedInformation::load()) info->SET_USER_SHARED_INFORMATION(u.displayName, u.email);
}

bool UIManager::anyOpen() const {
  for (const Slot& s : kSlots)
    if (this->*s.flag) return true;
  return false;
}

void UIManager::FadeAwayImg(plat::CanvasGroup* group, bool fadeAway) {
  if (group) group->alpha = fadeAway ? 0.0f : 1.0f;
}

void UIManager::EnableAccountMenu() { toggle(Account); }
void UIManager::EnableInfoMenu() { toggle(Info); }
void UIManager::EnableStoreMenu() { toggle(Store); }
void UIManager::EnableNotifMenu() { toggle(Notif); }
void UIManager::EnableStatMenu() { toggle(Stat); }

void UIManager::toggle(Panel p) {
  if (!isMember()) {
    setShown(returnIcon, true);
    OpenCreateAccountPrompt();
    return;
  }
  const Slot& s = kSlots[p];
  if (!(this->*s.flag)) {
    open(p);
    return;
  }
  if (plat::Image* icon = (this->*s.icon).get()) icon->color = inactiveIconColor;
  this->*s.flag = false;
  if (p == Stat) {
    // The banner that the stats panel hid comes back with the rest of the menu.
    if (plat::Image* b = topBanner.get()) b->gameObject().setActive(true);
  }
  // The store gets 0.5 s to fade before the container leaves; CloseStoreWindow() calls leave()
  // itself.
  if (p == Store) {
    startRoutine(CloseStoreWindow());
    return;
  }
  if (anyOpen()) return;
  leave();
}

void UIManager::leave() {
  GameObject* c = settingsContainer.get();
  // Outside the main menu the icon stays, since GoHome shows it there as the way back.
  if (inMainMenu()) setShown(returnIcon, false);
  if (!c) return;
  FadeAwayImg(c->getComponent<plat::CanvasGroup>(), true);
  // The slide may end after this manager is gone; get() on the Ref then gives null and the
  // callback does nothing.
  plat::Ref<UIManager> self(this);
  plat::Tween::moveLocalY(c, settingsPos.y + screenHeight(), kMoveSeconds)
      .setEase(plat::Ease::OutQuart)
      .setOnComplete([self] {
        UIManager* m = self.get();
        // A panel opened while the container slides out has set its flag, and hiding the container
        // now would hide that panel.
        if (!m || m->anyOpen()) return;
        setShown(m->settingsContainer, false);
      });
}

void UIManager::open(Panel p) {
  const Slot& s = kSlots[p];
  if (p == Stat) {
    if (plat::Image* b = topBanner.get()) b->gameObject().setActive(false);
    // Each component of StatsGetter that is a StatsRefresh is updated, on every opening of the
    // panel.
    if (GameObject* g = StatsGetter.get())
      for (auto& comp : g->components())
        if (auto* reader = dynamic_cast<StatsRefresh*>(comp.get())) reader->UpdateAll();
  }
  if (plat::Image* icon = (this->*s.icon).get()) icon->color = activeIconColor;
  setShown(settingsContainer, true);
  setShown(returnIcon, true);
  // Must be set before the loop that closes the others: toggle() would otherwise find no flag set
  // and send the container away. With Stats open and Info pressed, Info is set, toggle(Stat)
  // clears Stats and brings back the banner, and anyOpen() is still true, so the container stays.
  this->*s.flag = true;
  // toggle() leaves a closing panel shown, so it can travel out with the container; the panels are
  // swapped here instead.
  for (int i = 0; i < kPanelCount; ++i) setShown(this->*kSlots[i].panel, i == p);
  for (int i = 0; i < kPanelCount; ++i)
    if (i != p && this->*kSlots[i].flag) toggle(static_cast<Panel>(i));
  GameObject* c = settingsContainer.get();
  if (!c) return;
  FadeAwayImg(c->getComponent<plat::CanvasGroup>(), false);
  auto move = plat::Tween::moveLocalY(c, settingsPos.y, kMoveSeconds).setEase(plat::Ease::InQuart);
  if (p == Account || p == Store) {
    plat::Ref<UIManager> self(this);
    move.setOnComplete([self] {
      if (UIManager* m = self.get()) m->rebuildStoreLayout();
    });
  }
}

void UIManager::rebuildStoreLayout() {
  GameObject* store = storeMenu.get();
  if (!store) return;
  if (auto* upgrades = store->getComponentInChildren<UpgradeStorePanel>()) upgrades->ForceLayoutUpdate();
}

plat::Routine UIManager::CloseStoreWindow() {
  if (GameObject* store = storeMenu.get())
    if (auto* upgrades = store->getComponentInChildren<UpgradeStorePanel>()) upgrades->HideStore();
  if (plat::Image* b = topBanner.get()) b->color = kClosedStoreBannerColor;
  co_await plat::waitSeconds(0.5);
  if (anyOpen()) co_return;
  leave();
}

void UIManager::OpenCreateAccountPrompt() {
  GameObject* overlay = popupOverlayTransform.get();
  GameObject* tmpl = createAccountPromptPrefab.get();
  if (!overlay || !tmpl) return;
  for (std::size_t i = 0; i < overlay->childCount(); ++i)
    if (!overlay->child(i)->destroyed()) return;  // a prompt is open
  const std::string here = plat::SceneManager::activeSceneName();
  // Set only when a prompt is about to open, so sign-up and login both lead back to the scene it
  // was opened from.
  PreviousSceneTracker::sceneToReturnToFromSignUp = here;
  PreviousSceneTracker::sceneToReturnToFromLogin = here;
  GameObject::instantiate(*tmpl, overlay)->setActive(true);
}

void UIManager::SignOutUser() {
  menus_backend::signOut();
  menus_backend::track("Log Out");
}

// ---------------------------------------------------------------------------------------
// Small helpers

void GreyButtons::start() {
  // Only the tint changes; the buttons' press handling is not touched.
  plat::Color c = isMember() ? white : grey;
  if (plat::Image* i = endlessButtonImage.get()) i->color = c;
  if (plat::Image* i = multiplayerButton.get()) i->color = c;
}

void GoHome::awake() { setShown(returnIcon, !inMainMenu()); }

void GoHome::GoHomeNow() { plat::SceneManager::loadScene("GameScene"); }

void DropdownMenu::DropdownClicked() {
  dropdownSelected = !dropdownSelected;
  if (GameObject* a = arrow.get()) plat::rectTransformOf(*a).localRotation = dropdownSelected ? 180.0f : 0.0f;
}

// Runs at awake and again at destruction, so the arrow turns when the list appears and turns back
// when it goes. An object with any name but "Dropdown List" is ignored and leaves the arrow alone.
void DropdownTemplate::report() {
  GameObject* s = self.get();
  if (!s && !destroyed()) s = &gameObject();
  if (s && s->name() == "Dropdown List")
    if (DropdownMenu* m = dropdownMenu.get()) m->DropdownClicked();
}

void DropdownTemplate::onCloned(const plat::CloneMap& map) {
  // After cloning, self must mean the copy, as report() tests that object's name.
  self = map.remap(self);
  dropdownMenu = map.remap(dropdownMenu);
}

// Fills the table that setSelectedActive() indexes; before this its entries are null.
void ButtonToggle::start() { DelayActiveSprite = {Delay1Active, Delay2Active, Delay3Active, Delay4Active}; }

void ButtonToggle::setDelayInactive(GameObject* t1, GameObject* t2, GameObject* t3, GameObject* t4) {
  const std::array<std::pair<GameObject*, std::shared_ptr<plat::Sprite>>, 4> pairs = {
      {{t1, Delay1Inactive}, {t2, Delay2Inactive}, {t3, Delay3Inactive}, {t4, Delay4Inactive}}};
  for (auto& [obj, sprite] : pairs)
    if (!plat::isMissing(obj))
      if (auto* img = obj->getComponent<plat::Image>()) img->sprite = sprite;
}

// Tiers run from 1 to 4 and others are ignored: tier 3 reads entry 2, Delay3Active. Call it after
// setDelayInactive(), which resets the sprites of the buttons it is given.
void ButtonToggle::setSelectedActive(GameObject* button, int tier) {
  if (tier < 1 || tier > 4 || plat::isMissing(button)) return;
  if (auto* img = button->getComponent<plat::Image>()) img->sprite = DelayActiveSprite[tier - 1];
}

void SimplePopup::OpenPopup() { setShown(popup, true); }

void UpdateLayout::start() { plat::runLayoutPass(); }

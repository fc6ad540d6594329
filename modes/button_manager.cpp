/*
 * Handles taps on the menu buttons: it shows, fades and reorders panels, toggles drawers, changes
 * scenes, forwards analytics events and starts the account deletion and the bundle load. Additive
 * loads pass through openAdditive, which records the pending operation in the static opening_ map;
 * isOpenOrOpening reads that map so a repeated tap does not load a scene twice. The info scene
 * handlers funnel into switchInfoScene, which waits, opens the target and then unloads the scene
 * being left.
 */
#include "modes/button_manager.h"

#include "console/promix_stems.h"
#include "frame/analytics.h"
#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "frame/transitions.h"
#include "platform/log.h"

using plat::GameObject;

namespace {

constexpr const char* kMissingObject = "A gameobject is not attached to the button";

// Adds the CanvasGroup when the object has none, so alpha can be set on panels built without one.
plat::CanvasGroup& groupOf(GameObject& g) {
  if (auto* c = g.getComponent<plat::CanvasGroup>()) return *c;
  return g.addComponent<plat::CanvasGroup>();
}

void sortAs(GameObject* obj, float alpha, int order) {
  if (plat::isMissing(obj)) return;
  groupOf(*obj).alpha = alpha;
  auto* canvas = obj->getComponent<plat::Canvas>();
  if (!canvas) canvas = &obj->addComponent<plat::Canvas>();
  // A nested canvas keeps its own order only as a layer of its own.
  if (!canvas->isRootCanvas()) canvas->overrideSorting = true;
  canvas->sortingOrder = order;
}

// Runs f only while an analytics instance exists; otherwise the event is dropped without a log
// line.
template <class F>
void analytics(F&& f) {
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) f(*a);
}

// Ranks are ordered and the comparison is strict: a rank equal to MEMBER_ACCOUNT_RANK already
// counts as a member.
bool belowMember() { return PlayerData::accountTypeRank < GameConstants::MEMBER_ACCOUNT_RANK; }

}  // namespace

void ButtonManager::awake() {
  if (!Instance) Instance = this;
  // Runs for a later instance too, even though that one does not become Instance, so the tracker
  // is updated each time a ButtonManager wakes.
  PreviousSceneTracker::PreviousScene = plat::SceneManager::activeSceneName();
}

void ButtonManager::resetForTests() {
  // Instance and opening_ are both static and would otherwise carry over from one test into the
  // next.
  Instance.reset();
  opening_.clear();
}

// ---------------------------------------------------------------------------------------
// Objects and panels

void ButtonManager::ACTIVATE_OBJECT(GameObject* obj) {
  if (!plat::isMissing(obj)) obj->setActive(true);
}

void ButtonManager::SHOW_PANEL(GameObject* obj) { ACTIVATE_OBJECT(obj); }

void ButtonManager::HIDE_PANEL(GameObject* obj) {
  if (!plat::isMissing(obj)) obj->setActive(false);
}

void ButtonManager::ACTIVATE_PANEL_BUTTON(GameObject* obj) {
  // Checked before the routine starts and reported as an error, whereas SHOW_PANEL and HIDE_PANEL
  // skip a missing object silently.
  if (plat::isMissing(obj)) {
    plat::logError(kMissingObject);
    return;
  }
  startRoutine(AnimationManager::ActivatePanel(0, 1, 0.5f, obj));
}

void ButtonManager::DISABLE_PANEL_BUTTON(GameObject* obj) {
  if (plat::isMissing(obj)) {
    plat::logError(kMissingObject);
    return;
  }
  startRoutine(AnimationManager::DisablePanel(1, 0, 0.5f, obj));
}

// A missing object is passed on as nullptr rather than skipped, so TWEAK_RENDERER is called in
// either case.
void ButtonManager::TWEAK_ON(GameObject* obj) { AnimationManager::TWEAK_RENDERER(1, plat::isMissing(obj) ? nullptr : obj); }

void ButtonManager::TWEAK_OFF(GameObject* obj) {
  AnimationManager::TWEAK_RENDERER(0, plat::isMissing(obj) ? nullptr : obj);
}

// The front state is alpha 1 at order 2 and the back state alpha 0 at order 1, so a pair of panels
// can trade places while both stay active.
void ButtonManager::SIDE_PANEL_FRONT(GameObject* obj) { sortAs(obj, 1, 2); }

void ButtonManager::SIDE_PANEL_BACK(GameObject* obj) { sortAs(obj, 0, 1); }

void ButtonManager::EAR_TRAINING_SUB_MENU(GameObject* obj) {
  // The flag, not the object's own active state, decides the result: from the initial false the
  // first call shows the object and the second hides it. One flag serves the whole component,
  // whichever object is passed.
  IsActiveSubMenu = !IsActiveSubMenu;
  if (!plat::isMissing(obj)) obj->setActive(IsActiveSubMenu);
}

void ButtonManager::ACTIVE_BUTTON(plat::Text* text) {
  if (text) text->color = kActiveText;
}

void ButtonManager::UNACTIVE_BUTTON(plat::Text* text) {
  if (text) text->color = plat::Color::white();
}

// ---------------------------------------------------------------------------------------
// Drawers and drop-downs

void ButtonManager::DROP_DOWN_CLICK(plat::Animator* drawer) {
  IsActiveMenu = !IsActiveMenu;
  if (drawer) drawer->setBool("IsActive", IsActiveMenu);
}

void ButtonManager::DROP_DOWN_CLICK_DOWNLOADER(plat::Animator* drawer) {
  auto* checker = plat::findObjectOfType<DownloadActivity>();
  // Leaves before the flag flips, so a refused click does not put IsActiveDownload out of step
  // with the drawer.
  if (!checker || !checker->IsSomethingDownloading()) return;
  IsActiveDownload = !IsActiveDownload;
  if (drawer) drawer->setBool("IsActive", IsActiveDownload);
}

// The song pack drawer is driven by move_away, where false means front. The handlers below it use
// move_front, where true means front, so the values are reversed between the two groups.
void ButtonManager::SONG_PACK_STORE_FRONT(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_away", false); }
void ButtonManager::SONG_PACK_STORE_AWAY(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_away", true); }
void ButtonManager::SKIN_PACK_STORE_FRONT(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", true); }
void ButtonManager::SKIN_PACK_STORE_AWAY(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", false); }
void ButtonManager::NFT_PACK_STORE_FRONT(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", true); }
void ButtonManager::NFT_PACK_STORE_AWAY(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", false); }
void ButtonManager::PANEL_TRUE(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", true); }
void ButtonManager::PANEL_FALSE(plat::Animator* d) { AnimationManager::ANIMATION_STATE(d, "move_front", false); }

// ---------------------------------------------------------------------------------------
// Scenes

bool ButtonManager::isOpenOrOpening(const std::string& scene) {
  if (plat::SceneManager::getSceneByName(scene)) return true;
  auto it = opening_.find(scene);
  if (it == opening_.end()) return false;
  // An entry blocks a new load only while its operation is neither done nor failed. Past that
  // point, with the scene not found above, the entry is stale: it is erased so that the scene can
  // be opened again, for example after it was unloaded.
  if (it->second && !it->second->isDone && !it->second->failed) return true;
  opening_.erase(it);
  return false;
}

// Returns nullptr both when the load is refused as a duplicate and when it could not start, so a
// caller that uses the operation must test it first.
std::shared_ptr<plat::AsyncOperation> ButtonManager::openAdditive(const std::string& scene, bool holdActivation) {
  if (isOpenOrOpening(scene)) {
    plat::logInfo("[BUTTON MANAGER] \"" + scene + "\" is already open or opening; the load is ignored");
    return nullptr;
  }
  auto op = plat::SceneManager::loadSceneAsync(scene, plat::LoadSceneMode::Additive);
  if (!op) return nullptr;  // unknown: the scene manager has logged it
  // With holdActivation the scene loads but does not appear until the caller sets this flag to
  // true; until then it still counts as opening.
  op->allowSceneActivation = !holdActivation;
  opening_[scene] = op;
  return op;
}

void ButtonManager::LOAD_SCENE(const std::string& scene) {
  plat::SceneManager::loadSceneAsync(scene, plat::LoadSceneMode::Single);
}

void ButtonManager::LOAD_ADDITIVE_SCENE(const std::string& scene) {
  // This branch loads CreateAccount directly, without the delay or the duplicate check of the
  // additive path.
  if (scene == "AccountInfo" && belowMember()) {
    plat::SceneManager::loadScene("CreateAccount");
    return;
  }
  startRoutine(LoadScene(scene));
}

// The name is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the wait. The load starts before the wait, so the two overlap: a scene ready
// after 0.2 seconds appears at about 0.5, and one that needs 0.8 appears when it is ready.
plat::Routine ButtonManager::LoadScene(std::string scene) {
  auto op = openAdditive(scene, true);
  if (!op) co_return;
  co_await plat::waitSeconds(kInfoSceneDelay);
  op->allowSceneActivation = true;
}

void ButtonManager::UNLOAD_ADDITIVE_SCENE(const std::string& scene) { plat::SceneManager::unloadSceneAsync(scene); }

plat::Routine ButtonManager::switchInfoScene(std::string target, std::string leaving) {
  // Without this check openAdditive would refuse the target as already open, and the unload below
  // would then close it, leaving no info scene on screen.
  if (target == leaving) {
    plat::logInfo("[BUTTON MANAGER] \"" + target + "\" is the scene being left; the switch is ignored");
    co_return;
  }
  // The wait comes before the load here, so opening_ holds no entry for this switch during the
  // first half second. Two overlapping switches to one target are sorted out afterwards, when the
  // later one reaches openAdditive and finds the scene open or opening.
  co_await plat::waitSeconds(kInfoSceneDelay);
  openAdditive(target, false);
  // Last: this component may live in the scene being left.
  if (plat::SceneManager::getSceneByName(leaving)) plat::SceneManager::unloadSceneAsync(leaving);
}

void ButtonManager::LOAD_ACCOUNT(const std::string& leaving) {
  // Only the account scene depends on the rank; the store, stats, tutorial and notification
  // switches below do not check it.
  if (belowMember()) {
    plat::SceneManager::loadScene("CreateAccount");
    return;
  }
  startRoutine(LoadAccount(leaving));
}

void ButtonManager::LOAD_STORE(const std::string& leaving) {
  // Sent on the tap itself, before the wait and whether or not the switch goes ahead.
  analytics([](_FirebaseAnalytics& a) { a.OPEN_STORE(); });
  startRoutine(LoadStore(leaving));
}

void ButtonManager::LOAD_STATS(const std::string& leaving) { startRoutine(LoadStats(leaving)); }
void ButtonManager::LOAD_TUTORIAL(const std::string& leaving) { startRoutine(LoadTutorial(leaving)); }
void ButtonManager::LOAD_NOTIFICATION(const std::string& leaving) { startRoutine(LoadNotification(leaving)); }

// Not a coroutine itself: it hands back the routine of switchInfoScene, which holds its own copies
// of both names, so nothing local has to survive the return. The four functions below work the
// same way.
plat::Routine ButtonManager::LoadAccount(std::string leaving) { return switchInfoScene("AccountInfo", std::move(leaving)); }
plat::Routine ButtonManager::LoadStore(std::string leaving) { return switchInfoScene("StoreInfo", std::move(leaving)); }
plat::Routine ButtonManager::LoadStats(std::string leaving) { return switchInfoScene("StatsInfo", std::move(leaving)); }
plat::Routine ButtonManager::LoadTutorial(std::string leaving) {
  return switchInfoScene("TutorialInfo", std::move(leaving));
}
plat::Routine ButtonManager::LoadNotification(std::string leaving) {
  return switchInfoScene("NotificationInfo", std::move(leaving));
}

// ---------------------------------------------------------------------------------------
// Analytics taps

void ButtonManager::BASIC_TRAINING_MODE() { analytics([](_FirebaseAnalytics& a) { a.BASIC_TRAINING_MODE_SELECTED(); }); }
void ButtonManager::MIX_MAKER_MODE() { analytics([](_FirebaseAnalytics& a) { a.MIX_MAKER_MODE_SELECTED(); }); }
void ButtonManager::PRO_MIXMODE() { analytics([](_FirebaseAnalytics& a) { a.PRO_MIX_MODE_SELECTED(); }); }
void ButtonManager::MIX_TRAINING_SUB_MENU_OPENED() {
  analytics([](_FirebaseAnalytics& a) { a.MIX_TRAINING_SUB_MENU_OPENED(); });
}
void ButtonManager::GUEST_USER() { analytics([](_FirebaseAnalytics& a) { a.GUEST_USER(); }); }
void ButtonManager::SONG_PACK_TAB() { analytics([](_FirebaseAnalytics& a) { a.SONG_PACK_TAB(); }); }
void ButtonManager::SKIN_PACK_TAB() { analytics([](_FirebaseAnalytics& a) { a.SKIN_PACK_TAB(); }); }
void ButtonManager::NFT_PACK_TAB() { analytics([](_FirebaseAnalytics& a) { a.NFT_PACK_TAB(); }); }
void ButtonManager::FADER_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.FADER_TRAINING(); }); }
void ButtonManager::PAN_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.PAN_TRAINING(); }); }
void ButtonManager::REVERB_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.REVERB_TRAINING(); }); }
void ButtonManager::DELAY_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.DELAY_TRAINING(); }); }
void ButtonManager::EQ_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.EQ_TRAINING(); }); }
void ButtonManager::FULL_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.FULL_TRAINING(); }); }
void ButtonManager::TEST_TRAINING() { analytics([](_FirebaseAnalytics& a) { a.TEST_TRAINING(); }); }

// ---------------------------------------------------------------------------------------
// Account and content

void ButtonManager::DELETE_ACCOUNT() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  if (!gw) {
    plat::logError("[BUTTON MANAGER] No backend gateway is running; the account is not deleted");
    return;
  }
  // A repeated tap while a deletion is running is ignored, so a second run is not started on the
  // same account.
  if (gw->deletionInProgress()) return;
  gw->startRoutine(gw->DeleteAccount());
}

void ButtonManager::LOAD_BUNDLE() {
  // Relies on the registered holder instead of searching the scenes; with none registered the call
  // logs an error and changes nothing.
  SongStemDataProMix* holder = SongStemDataProMix::instance.get();
  if (!holder) {
    plat::logError("[BUTTON MANAGER] No pro-mix stem-data holder is loaded; the engineer bundle is not loaded");
    return;
  }
  holder->LoadEngineerBundle();
}

// Ownership records of the signed-in member: the upgrade store's per-key song packs and
// skins, the pack store's owned lists, the equipped skin and the item-store purchases.
#include <ctime>
#include <functional>
#include <set>

#include "frame/firebase_detail.h"
#include "frame/firebase_manager.h"
#include "frame/local_account.h"
#include "frame/store_cards.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/ui.h"

using namespace firebase_detail;

namespace {
const char* trueFalse(bool b) { return b ? "True" : "False"; }

// A name that becomes one key under users/<uid>: refused when it would name another path.
bool plainKey(const std::string& name, const char* what) {
  // checkDatabaseKey answers with a reason, and an empty one means the name can be used. A refusal
  // is logged with a shortened name, so the caller just has to stop.
  std::string why = plat::services::checkDatabaseKey(name);
  if (why.empty()) return true;
  plat::logError(std::string("[FIREBASE MANAGER] The ") + what + " name " + excerpt(name) +
                 " cannot be a record key: " + why);
  return false;
}

// Entries of extra that list does not name yet, appended in their order.
void addMissing(PurchasedPackRoot& into, const PurchasedPackRoot& extra) {
  // An absent list becomes an empty one first, so into holds a list afterwards even when extra has
  // none.
  if (!into.PurchasedPack) into.PurchasedPack.emplace();
  if (!extra.PurchasedPack) return;
  std::set<std::string> have;
  for (const auto& e : into.PurchasedPack->purchasedPackLists)
    if (e.packName) have.insert(*e.packName);
  // A name counts once: [A] extended by [A, B, B] gives [A, B]. An entry without a name has
  // nothing to compare by, so it is appended regardless.
  for (const auto& e : extra.PurchasedPack->purchasedPackLists)
    if (!e.packName || have.insert(*e.packName).second) into.PurchasedPack->purchasedPackLists.push_back(e);
}

// Each object is checked by itself, because a card may lack one of them; the skin cards pass no
// pack. The check mark is hidden through alpha 0 and its object stays active.
void showOwnership(bool owned, plat::GameObject* pack, plat::GameObject* button, plat::GameObject* check) {
  if (!plat::isMissing(button))
    if (auto* b = button->getComponent<plat::Button>()) b->interactable = owned;
  if (!plat::isMissing(pack)) pack->setActive(!owned);
  if (!plat::isMissing(check))
    if (auto* img = check->getComponent<plat::Image>()) img->color = owned ? plat::Color(1, 1, 1, 1) : plat::Color(1, 1, 1, 0);
}

// The upgrade store's ownership kept one key per name: the folder under users/<uid>, the
// name's kind in a refusal and in the log line.
struct OwnedKey {
  // Ends in a slash, as the name is appended to it directly to form the path.
  const char* folder;
  const char* what;
  const char* shown;
};
constexpr OwnedKey kSongPackKey{"songPacks/", "song pack", "Song pack"};
constexpr OwnedKey kSkinKey{"reskins/", "skin", "Skin"};

// The four ownership checks: read the key, log whether it exists, then show it. Without
// a signed-in user it ends at once, or after one frame's wait when waitOneFrame.
plat::Routine readOwnership(FirebaseManager* gateway, OwnedKey kind, std::string name, bool waitOneFrame,
                            std::function<void(bool owned)> show) {
  // The name is checked before any waiting or reading, since it becomes the last part of a
  // database path.
  if (!plainKey(name, kind.what)) co_return;
  if (!gateway->user && !waitOneFrame) co_return;
  if (!co_await OneFrameWithoutUser(gateway)) co_return;
  auto node = gateway->userNode(kind.folder + name);
  if (!node) co_return;
  auto snap = co_await NodeRead(gateway, node->getValueAsync());
  // A read without a result ends here without calling show, so the card keeps its present look
  // instead of turning to "not owned".
  if (!snap) co_return;
  // Existence alone means owned. The stored position is not looked at, so a pack saved at position
  // 0 counts as owned too.
  const bool exists = snap->exists();
  plat::logInfo(std::string("[FIREBASE MANAGER] ") + kind.shown + " " + name + " purchased: " + trueFalse(exists));
  show(exists);
}
}  // namespace

PurchasedPackRoot FirebaseManager::emptyPackRoot() { return LocalAccountData::emptyPackRoot(); }

plat::Routine FirebaseManager::setSongPackPurchase(std::string songPack, int pos) {
  // This is a plain function, not a coroutine, so the name is checked at the call itself and a
  // refused one yields an empty routine that writes nothing.
  if (!plainKey(songPack, "song pack")) return plat::Routine();
  return writeUserValue("songPacks/" + songPack, pos, UserWait::None);
}

void FirebaseManager::makeSongPackPurchase(std::string songPack, int pos) {
  // Started on the gateway, so the caller does not have to await the write.
  startRoutine(setSongPackPurchase(std::move(songPack), pos));
}

plat::Routine FirebaseManager::setReskinPurchase(std::string reskin, int pos) {
  if (!plainKey(reskin, "skin")) return plat::Routine();
  return writeUserValue("reskins/" + reskin, pos, UserWait::None);
}

void FirebaseManager::makeReskinPurchase(std::string reskin, int pos) {
  startRoutine(setReskinPurchase(std::move(reskin), pos));
}

plat::Routine FirebaseManager::isSongpackPurchased(plat::GameObject* storeItem, std::string songpackName) {
  // The item is held through a Ref because the read takes several frames and the store may destroy
  // the object meanwhile. This check passes true and so allows a frame for the user to appear; the
  // skin check below does not.
  return readOwnership(this, kSongPackKey, std::move(songpackName), true,
                       [item = plat::Ref<plat::GameObject>(storeItem)](bool owned) {
                         if (plat::GameObject* g = item.get())
                           if (auto* card = g->getComponent<SongPackCardState>()) card->isPurchased = owned;
                       });
}

plat::Routine FirebaseManager::isReskinPurchased(plat::GameObject* storeItem, std::string reskinName) {
  return readOwnership(this, kSkinKey, std::move(reskinName), false,
                       [item = plat::Ref<plat::GameObject>(storeItem)](bool owned) {
                         // A destroyed item or one without the card component is skipped;
                         // isPurchased changes just when the read gave an answer.
                         if (plat::GameObject* g = item.get())
                           if (auto* card = g->getComponent<ReskinCardState>()) card->isPurchased = owned;
                       });
}

plat::Routine FirebaseManager::SongPackIsPurchased(std::string packName, plat::GameObject* pack,
                                                   plat::GameObject* button, plat::GameObject* check) {
  // The raw pointers become Refs at the call, before any frame passes, and are resolved again when
  // the answer arrives.
  return readOwnership(this, kSongPackKey, std::move(packName), false,
                       [packRef = plat::Ref<plat::GameObject>(pack), buttonRef = plat::Ref<plat::GameObject>(button),
                        checkRef = plat::Ref<plat::GameObject>(check)](bool owned) {
                         showOwnership(owned, packRef.get(), buttonRef.get(), checkRef.get());
                       });
}

plat::Routine FirebaseManager::ReskinIsPurchased(std::string reskinName, plat::GameObject* button,
                                                 plat::GameObject* check) {
  // Skin cards have no separate pack object to hide, hence the nullptr.
  return readOwnership(this, kSkinKey, std::move(reskinName), false,
                       [buttonRef = plat::Ref<plat::GameObject>(button), checkRef = plat::Ref<plat::GameObject>(check)](
                           bool owned) { showOwnership(owned, nullptr, buttonRef.get(), checkRef.get()); });
}

plat::Routine FirebaseManager::updatePurchasedSongPacks(std::vector<std::string> packList) {
  if (!user) co_return;
  // Collected apart from songPackPurchased, so readers see the former list until the whole pass is
  // done.
  std::vector<int> owned;
  for (const auto& name : packList) {
    if (!plainKey(name, "song pack")) continue;
    auto node = userNode("songPacks/" + name);
    if (!node) co_return;
    auto snap = co_await NodeRead(this, node->getValueAsync());
    // A stale result belongs to an account state that has been reset. Leaving here keeps the old
    // account's positions out of the new one's list.
    if (snap.stale()) co_return;
    // Packs without a stored value leave no gap: absent, 2, absent, 0 gives {2, 0}. An index into
    // the result therefore does not match an index into packList.
    if (!snap || !snap->exists()) continue;
    if (auto pos = parseStoredInt(snap->value())) {
      plat::logInfo("[FIREBASE MANAGER] Song pack " + name + " is owned at position " + std::to_string(*pos));
      owned.push_back(*pos);
    } else {
      plat::logWarning("[FIREBASE MANAGER] The stored position of song pack " + name +
                       " is not a whole number: " + excerpt(valueText(snap->value())));
    }
  }
  songPackPurchased = std::move(owned);
}

plat::Routine FirebaseManager::setPackDocument(std::string key, PurchasedPackRoot FirebaseManager::*field,
                                               bool* read) {
  if (!user) {
    // A guest's lists live in the guest file, which holds the entry just added.
    if (LocalAccountManager* lam = LocalAccountManager::instance.get()) lam->WriteLocalAccountDataXML();
    co_await plat::nextFrame();
    co_return;
  }
  if (!*read) {
    // Never replace a stored list that was not read: read it and keep both.
    auto node = userNode(key);
    if (!node) co_return;
    // Entries added in memory during this wait are still saved, because the merge below reads the
    // field after it.
    auto stored = co_await NodeRead(this, node->getValueAsync());
    // *read stays false, so the next save tries the read again, and the new entries remain in
    // memory. A stale result is dropped without a warning.
    if (!stored) {
      if (!stored.stale())
        plat::logWarning("[FIREBASE MANAGER] The owned list at " + key +
                         " was not saved: the stored list could not be read first");
      co_return;
    }
    PurchasedPackRoot merged;
    // No raw JSON means nothing is stored yet; merged then starts empty and receives the entries
    // from memory.
    if (auto raw = stored->getRawJsonValue()) {
      std::string error;
      // Returning before the write preserves a document that cannot be parsed. As *read stays
      // false, later saves stop here too until the stored text can be read.
      if (!plat::record::fromJsonText(*raw, merged, &error)) {
        plat::logError("[FIREBASE MANAGER] The owned list at " + key + " is not readable (" + error +
                       "); it is left as it is");
        co_return;
      }
    }
    // Stored entries come first, then those known only in memory: stored [A, B] and memory [B, C]
    // give [A, B, C].
    addMissing(merged, this->*field);
    this->*field = std::move(merged);
    *read = true;
  }
  auto node = userNode(key);
  if (!node) co_return;
  // The text is fixed at this moment, so an entry added while the write is under way needs another
  // save.
  auto task = node->setRawJsonValueAsync(plat::record::toJson(this->*field).dump());
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) {
    logTaskFailure(task.exception());
    co_return;
  }
  // Skin saves log this same line, as both lists share the routine.
  plat::logInfo("Song Pack Updated");
}

plat::Routine FirebaseManager::getPackDocument(std::string key, PurchasedPackRoot FirebaseManager::*field,
                                               bool* read) {
  if (!user) {
    if (LocalAccountManager* lam = LocalAccountManager::instance.get()) lam->ReadLocalAccountDataXML();
    co_return;
  }
  auto node = userNode(key);
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  // Without a result *read keeps its value, so a list never read so far is still read before its
  // first save.
  if (!snap) co_return;
  auto raw = snap->getRawJsonValue();
  plat::logInfo("Data Loaded" + raw.value_or(std::string()));
  plat::logInfo("Song Pack Loaded");
  // An absent document leaves the field alone but still counts as read, which lets the next save
  // write the list directly.
  if (raw) {
    PurchasedPackRoot stored;
    std::string error;
    if (!plat::record::fromJsonText(*raw, stored, &error)) {
      plat::logError("[FIREBASE MANAGER] The owned list at " + key + " is not readable (" + error + ")");
      co_return;
    }
    // Lists only grow: an entry bought here whose save has not landed yet stays.
    addMissing(stored, this->*field);
    this->*field = std::move(stored);
  }
  *read = true;
}

plat::Routine FirebaseManager::SetSongPackPurchased() {
  // Key, field and flag belong together and must match those in GetSongPackPurchased; a mixed-up
  // flag would let one list be overwritten unread.
  return setPackDocument("SongPacked/PurchasedPack", &FirebaseManager::purchasedSongPack, &songPacksRead_);
}
plat::Routine FirebaseManager::SetSkinPackPurchased() {
  return setPackDocument("SkinPacked/PurchasedPack", &FirebaseManager::purchasedSkinPack, &skinPacksRead_);
}
plat::Routine FirebaseManager::GetSongPackPurchased(float, float) {
  return getPackDocument("SongPacked/PurchasedPack", &FirebaseManager::purchasedSongPack, &songPacksRead_);
}
plat::Routine FirebaseManager::GetSkinPackPurchased(float, float) {
  return getPackDocument("SkinPacked/PurchasedPack", &FirebaseManager::purchasedSkinPack, &skinPacksRead_);
}

plat::Routine FirebaseManager::setEquipSkin(std::string skin) {
  return writeUserValue("equippedReskin", std::move(skin), UserWait::OneFrame);
}

plat::Routine FirebaseManager::getEquipSkin(std::string skin, std::shared_ptr<plat::Sprite> equip,
                                            std::shared_ptr<plat::Sprite> unequip, plat::GameObject* checkBox,
                                            plat::GameObject* equippedText) {
  if (!user) co_return;
  // Taken before the read is awaited, since both objects may be gone when it returns.
  plat::Ref<plat::GameObject> box(checkBox), label(equippedText);
  auto node = userNode("equippedReskin");
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  // An absent key counts as not equipped, whatever skin was asked for.
  const bool equipped = snap->exists() && valueText(snap->value()) == skin;
  if (plat::GameObject* g = box.get())
    if (auto* img = g->getComponent<plat::Image>()) img->sprite = equipped ? equip : unequip;
  if (plat::GameObject* g = label.get())
    if (auto* t = g->getComponent<plat::Text>()) t->text = equipped ? "Equipped" : "Equip";
}

plat::Routine FirebaseManager::updateSkin() {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode("equippedReskin");
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  // An absent key clears the skin, while a failed read returned above and keeps the last one.
  appliedSkin = snap->exists() ? valueText(snap->value()) : std::string();
}

std::string FirebaseManager::purchaseDate(int year, int month, int day) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

plat::Routine FirebaseManager::AddPurchasedItem(std::string nameOfItem) {
  if (!co_await OneFrameWithoutUser(this)) co_return;
  auto node = userNode("purchasedItems");
  if (!node) co_return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 125, 6 and 4 become 2025, 7 and 4, stored as
  // "7/4/2025".
  nlohmann::json entry = {{"name", nameOfItem},
                          {"dateTime", purchaseDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)}};
  // push makes a new key for every purchase, so buying the same item twice leaves two entries. The
  // name is stored as a value, which is why it needs no key check.
  auto task = node->push().setValueAsync(std::move(entry));
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}

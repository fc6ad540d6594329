// Ownership records: the upgrade store's per-key packs and skins, the pack store's owned
// lists, the equipped skin and the item-store purchases.
#include <ctime>

#include "frame/store_cards.h"
#include "platform/ui.h"
#include "records_fixture.h"

using namespace recordstest;
using plat::LogLevel;

namespace {

// Checks who owns what, in two storage forms: one key per item for the upgrade store, and whole
// lists for the pack store. The list tests work on the gateway's copy in memory, push a purchase
// onto it, save, and compare the stored document. Saving depends on whether the stored list has
// been read for this account, so the order of reading, pushing and resetting matters throughout.
// The card tests pass small object trees to the gateway and look at what it switched on or off.
class SongCard : public plat::Component, public SongPackCardState {};
class SkinCard : public plat::Component, public ReskinCardState {};

// Starts from emptyPackRoot, because the inner pack is dereferenced straight away and has to
// exist.
PurchasedPackRoot listOf(std::initializer_list<const char*> names) {
  PurchasedPackRoot r = FirebaseManager::emptyPackRoot();
  for (const char* n : names) r.PurchasedPack->purchasedPackLists.push_back({std::string(n), true});
  return r;
}
// A root without an inner pack gives an empty result, and an entry without a name shows as "?", so
// comparisons fail cleanly instead of throwing.
std::vector<std::string> namesIn(const PurchasedPackRoot& r) {
  std::vector<std::string> out;
  if (r.PurchasedPack)
    for (const auto& e : r.PurchasedPack->purchasedPackLists) out.push_back(e.packName.value_or("?"));
  return out;
}
// Builds the document as stored. PurchasedPack appears inside it again, although it is also the
// last part of the path it is stored under. The order of names counts, since the list is an array.
json documentOf(std::initializer_list<const char*> names) {
  json list = json::array();
  for (const char* n : names) list.push_back({{"packName", n}, {"IsPurchased", true}});
  return {{"PurchasedPack", {{"purchasedPackLists", list}}}};
}

class Ownership : public RecordsFixture {
 protected:
  // A store card: the card object with its button, a sample object and a check mark.
  struct Card {
    plat::GameObject* item;
    plat::GameObject* pack;
    plat::GameObject* button;
    plat::GameObject* check;
  };
  // The card carries both the song and the skin state, so one helper serves both kinds of check.
  // The button and check mark get the components the gateway changes.
  Card makeCard(const std::string& name) {
    Card c;
    c.item = plat::GameObject::create(name);
    c.item->addComponent<SongCard>();
    c.item->addComponent<SkinCard>();
    c.pack = plat::GameObject::create("Sample", c.item);
    c.button = plat::GameObject::create("Buy", c.item);
    c.button->addComponent<plat::Image>();
    c.button->addComponent<plat::Button>();
    c.check = plat::GameObject::create("Check", c.item);
    c.check->addComponent<plat::Image>();
    return c;
  }
};

TEST_F(Ownership, UpgradeStorePacksAndSkinsAreOwnedByTheirKeys) {
  signUp("ada@example.com");
  gw()->makeSongPackPurchase("Legacy Pack 2", 1);
  gw()->makeReskinPurchase("Neon", 3);
  // The purchases return at once, so the test waits for the later write and then looks at the
  // earlier one.
  ASSERT_TRUE(until([&] { return stored("reskins/Neon") == 3; }));
  EXPECT_EQ(stored("songPacks/Legacy Pack 2"), 1);

  struct Case {
    const char* name;
    bool owned;
  };
  for (const Case& c : {Case{"Legacy Pack 2", true}, Case{"Legacy Pack 3", false}}) {
    SCOPED_TRACE(c.name);
    Card card = makeCard(c.name);
    card.pack->setActive(true);
    // The button starts opposite to the expected result, so the check has to change it in both
    // rows. For the owned pack the active sample has to be switched off too.
    card.button->getComponent<plat::Button>()->interactable = !c.owned;
    ASSERT_TRUE(run(gw()->SongPackIsPurchased(c.name, card.pack, card.button, card.check)));
    EXPECT_EQ(card.button->getComponent<plat::Button>()->interactable, c.owned);
    EXPECT_EQ(card.pack->activeSelf(), !c.owned);
    EXPECT_EQ(card.check->getComponent<plat::Image>()->color, plat::Color(1, 1, 1, c.owned ? 1.0f : 0.0f));
    ASSERT_TRUE(run(gw()->isSongpackPurchased(card.item, c.name)));
    EXPECT_EQ(card.item->getComponent<SongCard>()->isPurchased, c.owned);
  }
  // Differs from the bought name in case alone, which is enough to make the second one not owned.
  for (const Case& c : {Case{"Neon", true}, Case{"neon", false}}) {
    SCOPED_TRACE(c.name);
    Card card = makeCard(c.name);
    ASSERT_TRUE(run(gw()->ReskinIsPurchased(c.name, card.button, card.check)));
    EXPECT_EQ(card.button->getComponent<plat::Button>()->interactable, c.owned);
    EXPECT_EQ(card.check->getComponent<plat::Image>()->color.a, c.owned ? 1.0f : 0.0f);
    ASSERT_TRUE(run(gw()->isReskinPurchased(card.item, c.name)));
    EXPECT_EQ(card.item->getComponent<SkinCard>()->isPurchased, c.owned);
  }
}

TEST_F(Ownership, ChecksWithoutAUserOrWithAFailedReadChangeNothing) {
  signUp("ada@example.com");
  gw()->makeReskinPurchase("Neon", 3);
  ASSERT_TRUE(until([&] { return stored("reskins/Neon") == 3; }));
  Card card = makeCard("Neon");
  // The skin is owned, so an answered read would enable this button. Staying disabled shows that
  // the failed read was not applied.
  card.button->getComponent<plat::Button>()->interactable = false;
  plat::LogCapture cap;
  plat::embedded::faults().failNext("database.get", "offline");
  ASSERT_TRUE(run(gw()->ReskinIsPurchased("Neon", card.button, card.check)));
  EXPECT_TRUE(cap.contains("Failed to register task with offline", LogLevel::Warning));
  EXPECT_FALSE(cap.contains("purchased:"));
  gw()->user.reset();
  auto h = gw()->startRoutine(gw()->isReskinPurchased(card.item, "Neon"));
  EXPECT_FALSE(h.running());
  EXPECT_FALSE(card.button->getComponent<plat::Button>()->interactable);
  EXPECT_FALSE(card.item->getComponent<SkinCard>()->isPurchased);
}

TEST_F(Ownership, ANameThatWouldNameAnotherPathIsRefused) {
  signUp("ada@example.com");
  // A slash would lead to another node and a dot is not allowed in a Firebase key. The routines
  // still have to end normally, with an error logged and nothing stored for the account.
  for (const char* bad : {"../quavels", "a/b", "x.y", ""}) {
    SCOPED_TRACE(bad);
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->setSongPackPurchase(bad, 1)));
    ASSERT_TRUE(run(gw()->setReskinPurchase(bad, 1)));
    EXPECT_TRUE(cap.contains("cannot be a record key", LogLevel::Error));
  }
  settle();
  EXPECT_TRUE(storedUser().is_null());
}

TEST_F(Ownership, LegacyPackPositionsAreReadInListOrder) {
  signUp("ada@example.com");
  // Stored in reverse, yet the result follows the list passed in: Pack One gives 0, Pack Four
  // gives 3, and the two names without a record add nothing. A stored 0 still counts as purchased.
  seed("songPacks/Pack Four", 3);
  seed("songPacks/Pack One", 0);
  ASSERT_TRUE(run(gw()->updatePurchasedSongPacks({"Pack One", "Pack Two", "Pack Three", "Pack Four"})));
  EXPECT_EQ(gw()->getPurchasedSongPacks(), (std::vector<int>{0, 3}));
}

TEST_F(Ownership, ABoughtSkinPackIsStoredInItsOwnListOnly) {
  signUp("ada@example.com");
  // A song list is in place from the start, so a skin purchase written to the wrong node would
  // change it.
  seed("SongPacked/PurchasedPack", documentOf({"Ostrel"}));
  ASSERT_TRUE(run(gw()->GetSongPackPurchased(0)));
  ASSERT_TRUE(run(gw()->GetSkinPackPurchased(0)));
  EXPECT_EQ(namesIn(gw()->purchasedSongPack), (std::vector<std::string>{"Ostrel"}));
  gw()->purchasedSkinPack.PurchasedPack->purchasedPackLists.push_back({std::string("Neon"), true});
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->SetSkinPackPurchased()));
  EXPECT_TRUE(cap.contains("Song Pack Updated"));
  EXPECT_EQ(stored("SkinPacked/PurchasedPack"), documentOf({"Neon"}));
  EXPECT_EQ(stored("SongPacked/PurchasedPack"), documentOf({"Ostrel"}));
  // The skin list is emptied in memory, so the Neon found afterwards must come from the database.
  // The song list must come through that read unchanged.
  gw()->purchasedSkinPack = FirebaseManager::emptyPackRoot();
  gw()->purchasedSongPack = listOf({"Ostrel"});
  ASSERT_TRUE(run(gw()->GetSkinPackPurchased(0)));
  EXPECT_EQ(namesIn(gw()->purchasedSkinPack), (std::vector<std::string>{"Neon"}));
  EXPECT_EQ(namesIn(gw()->purchasedSongPack), (std::vector<std::string>{"Ostrel"}));
}

TEST_F(Ownership, AListIsNeverWrittenOverAStoredListThatWasNotRead) {
  struct Case {
    const char* name;
    bool readFails;
    json after;
  };
  const Case cases[] = {
      {"the read succeeds", false, documentOf({"Old", "New"})},
      {"the read fails", true, documentOf({"Old"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountState::reset();
    // The row's index makes the name, m0 and then m1, so the second row starts with an account
    // that has nothing stored.
    signUp(std::string("m") + std::to_string(&c - cases) + "@example.com");
    seed("SongPacked/PurchasedPack", documentOf({"Old"}));
    // A purchase before the list has been read.
    gw()->purchasedSongPack.PurchasedPack->purchasedPackLists.push_back({std::string("New"), true});
    // Saving has to read the stored list first, and this fault hits that read. With an answer, Old
    // and New are joined in that order. Without one the save is dropped with a warning, since
    // writing New alone would lose Old.
    if (c.readFails) plat::embedded::faults().failNext("database.get", "offline");
    plat::LogCapture cap;
    ASSERT_TRUE(run(gw()->SetSongPackPurchased()));
    settle();
    EXPECT_EQ(stored("SongPacked/PurchasedPack"), c.after);
    EXPECT_EQ(cap.contains("was not saved", LogLevel::Warning), c.readFails);
  }
}

// An absent list counts as a normal load and logs both lines, while a damaged one logs an error.
// Neither may replace what is held in memory.
TEST_F(Ownership, ReadingAnAbsentOrDamagedListKeepsTheOneInMemory) {
  signUp("ada@example.com");
  gw()->purchasedSongPack = listOf({"Kept"});
  plat::LogCapture cap;
  ASSERT_TRUE(run(gw()->GetSongPackPurchased(0)));
  EXPECT_TRUE(cap.contains("Data Loaded"));
  EXPECT_TRUE(cap.contains("Song Pack Loaded"));
  EXPECT_EQ(namesIn(gw()->purchasedSongPack), (std::vector<std::string>{"Kept"}));
  seed("SongPacked/PurchasedPack", json{{"PurchasedPack", {{"purchasedPackLists", "not a list"}}}});
  ASSERT_TRUE(run(gw()->GetSongPackPurchased(0)));
  EXPECT_TRUE(cap.contains("is not readable", LogLevel::Error));
  EXPECT_EQ(namesIn(gw()->purchasedSongPack), (std::vector<std::string>{"Kept"}));
}

TEST_F(Ownership, WithoutAUserTheListsAreTheGuestFiles) {
  LocalAccountData guest;
  guest.numCoins = 40;
  // The file is written and read back first, so the record that receives the purchase matches the
  // guest file.
  writeGuestFile(guest);
  ASSERT_TRUE(lam()->ReadLocalAccountDataXML());
  lam()->localAccountData.PurchasedSkinPack.PurchasedPack->purchasedPackLists.push_back({std::string("Neon"), true});
  ASSERT_TRUE(run(gw()->SetSkinPackPurchased()));
  auto file = readGuestFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(namesIn(file->PurchasedSkinPack), (std::vector<std::string>{"Neon"}));
  // Zeroed so that the 40 coins can only come from reading the file again: without a user, asking
  // for the song list reloads the whole guest record.
  PlayerData::numCoins = 0;
  ASSERT_TRUE(run(gw()->GetSongPackPurchased(0)));
  EXPECT_EQ(PlayerData::numCoins, 40);  // the guest file was read again
}

TEST_F(Ownership, EquippedSkinIsComparedExactly) {
  signUp("ada@example.com");
  auto equip = std::make_shared<plat::Sprite>();
  auto unequip = std::make_shared<plat::Sprite>();
  plat::GameObject* box = plat::GameObject::create("Box");
  box->addComponent<plat::Image>();
  plat::GameObject* label = plat::GameObject::create("Label");
  label->addComponent<plat::Text>();
  // Uses EXPECT because an ASSERT cannot stand in a lambda that returns a value.
  auto show = [&](const char* skin) {
    EXPECT_TRUE(run(gw()->getEquipSkin(skin, equip, unequip, box, label)));
    return label->getComponent<plat::Text>()->text;
  };
  EXPECT_EQ(show("Neon"), "Equip");
  EXPECT_EQ(box->getComponent<plat::Image>()->sprite, unequip);
  ASSERT_TRUE(run(gw()->setEquipSkin("Neon")));
  EXPECT_EQ(show("Neon"), "Equipped");
  EXPECT_EQ(box->getComponent<plat::Image>()->sprite, equip);
  EXPECT_EQ(show("neon"), "Equip");
  ASSERT_TRUE(run(gw()->updateSkin()));
  EXPECT_EQ(gw()->appliedSkin, "Neon");
}

TEST_F(Ownership, EachItemBoughtAddsAnEntryWithTheLocalDate) {
  // Month, day and year without leading zeros, so 4 July gives 7/4.
  EXPECT_EQ(FirebaseManager::purchaseDate(2025, 7, 4), "7/4/2025");
  EXPECT_EQ(FirebaseManager::purchaseDate(2024, 12, 31), "12/31/2024");
  signUp("ada@example.com");
  ASSERT_TRUE(run(gw()->AddPurchasedItem("Headphones")));
  ASSERT_TRUE(run(gw()->AddPurchasedItem("Headphones")));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0: July 2025 arrives as 125 and 6, and
  // becomes 2025 and 7.
  const std::string today = FirebaseManager::purchaseDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  json items = stored("purchasedItems");
  // Buying the same item twice leaves two entries under different keys. The keys themselves are
  // not compared.
  ASSERT_EQ(items.size(), 2u);
  for (const auto& [key, item] : items.items()) EXPECT_EQ(item, (json{{"name", "Headphones"}, {"dateTime", today}}));
}

TEST_F(Ownership, ResetEmptiesTheListsAndForgetsTheyWereRead) {
  signUp("ada@example.com");
  seed("SkinPacked/PurchasedPack", documentOf({"Neon"}));
  ASSERT_TRUE(run(gw()->GetSkinPackPurchased(0)));
  signUp("bob@example.com");
  AccountState::reset();
  EXPECT_TRUE(namesIn(gw()->purchasedSkinPack).empty());
  EXPECT_TRUE(namesIn(gw()->purchasedSongPack).empty());
  seed("SkinPacked/PurchasedPack", documentOf({"Gold"}));
  // Ruby is pushed before Bob's list has been read. Had the reset kept the mark from Ada's read,
  // the save would skip reading and store Ruby alone. Gold in front of it shows that the stored
  // list was fetched first.
  gw()->purchasedSkinPack.PurchasedPack->purchasedPackLists.push_back({std::string("Ruby"), true});
  ASSERT_TRUE(run(gw()->SetSkinPackPurchased()));
  EXPECT_EQ(stored("SkinPacked/PurchasedPack"), documentOf({"Gold", "Ruby"}));
}

}  // namespace

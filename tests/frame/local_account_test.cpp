/*
 * Exercises the guest account record and the XML file it is kept in: creation, reading, rewriting,
 * and behaviour when the file is absent, damaged or cannot be opened. The fixture points the
 * device's data directory at a temporary one, so the manager's file can be written, broken and
 * inspected directly. Most tests change the record through the manager and then read the file with
 * a second one, which separates what was saved from what is merely in memory. PlayerData::numCoins
 * is a shared static that a successful read also sets. The last test leaves the file out and takes
 * the records through JSON.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "frame/local_account.h"
#include "frame/state.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/record.h"
#include "platform/scene.h"

namespace fs = std::filesystem;
using plat::LogCapture;
using plat::LogLevel;

namespace {

// Binary mode keeps the bytes as they are, which the exact comparisons below rely on. A file that
// cannot be opened gives an empty string and no failure.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream is flushed and closed on return, so the manager can
// read the file straight away.
void writeAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Counts direct entries of any kind, directories included. Tests use it to notice stray temporary
// or set-aside files.
std::size_t filesIn(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// Holds the manager under test as a component owned by the engine, so the pointer dies with the
// engine reset in TearDown.
class LocalAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("velmora-frame-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused by the system, so a directory left by an earlier crashed run could
    // have the same name. It is cleared, because several tests count files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::Device::resetForTests();
    // The data directory has to be set before the manager is created and before any read or write,
    // or the account file would land elsewhere.
    plat::Device::configure({dir, {}, {}});
    plat::Engine::reset();
    PlayerData::resetForTests();
    manager = &plat::GameObject::create("LocalAccountManager")->addComponent<LocalAccountManager>();
    // The tests build this path themselves, so it must match the name the manager uses.
    file = dir / "local_account_data.xml";
  }
  void TearDown() override {
    plat::Engine::reset();
    plat::Device::resetForTests();
    fs::remove_all(dir);
  }

  // A record read back from disk by a second manager's reader, so the test sees the file
  // and not the first manager's memory.
  LocalAccountData onDisk() {
    // This reader is a plain local object, not a component of the engine. Its read also sets
    // PlayerData::numCoins, so calling onDisk() overwrites that shared balance; a test that checks
    // the balance must set it again afterwards.
    LocalAccountManager reader;
    EXPECT_TRUE(reader.ReadLocalAccountDataXML());
    return reader.localAccountData;
  }

  fs::path dir, file;
  LocalAccountManager* manager = nullptr;
};

// The progress block of a new record, built from the curriculum's shape.
std::string freshProgressXml() {
  // The order is part of the format: other code addresses modules by index, for example 2 for
  // reverb and 5 for full.
  const char* modules[] = {"volume", "pan", "reverb", "delay", "eq", "full"};
  std::string s = "  <trainingProgress>\n    <tiers>\n";
  // Higher tiers have fewer ranks. With six modules per tier that makes (5 + 4 + 3 + 2) * 6 = 84
  // ranks, and with six levels in each, 504 boolean elements.
  for (int ranks : {5, 4, 3, 2}) {
    s += "      <TierData>\n        <completed>false</completed>\n        <testCompleted>false</testCompleted>\n"
         "        <modules>\n";
    for (const char* m : modules) {
      s += "          <ModuleData>\n            <moduleName>" + std::string(m) +
           "</moduleName>\n            <completed>false</completed>\n            <mastered>false</mastered>\n"
           "            <ranks>\n";
      for (int r = 0; r < ranks; ++r) {
        s += "              <RanksData>\n                <completed>false</completed>\n                <levels>\n";
        // Every rank has six levels, whatever its tier.
        for (int l = 0; l < 6; ++l) s += "                  <boolean>false</boolean>\n";
        s += "                </levels>\n              </RanksData>\n";
      }
      s += "            </ranks>\n          </ModuleData>\n";
    }
    s += "        </modules>\n      </TierData>\n";
  }
  return s + "    </tiers>\n  </trainingProgress>\n";
}

TEST_F(LocalAccountTest, NewAccountFileHasTheExactDefaultForm) {
  // Values that differ from the defaults are planted first, so a create that wrote the current
  // record would be caught: 999 coins or a userName element would appear in the file.
  manager->localAccountData.numCoins = 999;  // whatever the scene held is replaced
  manager->localAccountData.userName = "old";
  LogCapture logs;
  manager->CreateLocalAccountDataXML();
  EXPECT_TRUE(logs.contains("Created a new local account with"));

  // The text is compared byte for byte, so indentation, element order, the space in empty elements
  // and the final newline are all fixed. Optional texts that are not set, such as userName and
  // Email, have no element at all, while an empty pack list is still written. Adding a field to
  // the record means adding its line here.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<LocalAccountData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <localAccountExists>true</localAccountExists>\n"
      "  <numCoins>0</numCoins>\n"
      "  <delayTierUnlocked>0</delayTierUnlocked>\n"
      "  <reverbTierUnlocked>0</reverbTierUnlocked>\n"
      "  <panTierUnlocked>0</panTierUnlocked>\n"
      "  <eqTierUnlocked>0</eqTierUnlocked>\n" +
      freshProgressXml() +
      "  <proMixProgress>\n"
      "    <torvekStagesComplete>0</torvekStagesComplete>\n"
      "    <pellacioStagesComplete>0</pellacioStagesComplete>\n"
      "    <dovraneStagesComplete>0</dovraneStagesComplete>\n"
      "  </proMixProgress>\n"
      "  <tutorial>false</tutorial>\n"
      "  <panTutComplete>false</panTutComplete>\n"
      "  <reverbTutComplete>false</reverbTutComplete>\n"
      "  <delayTutComplete>false</delayTutComplete>\n"
      "  <eqTut1Complete>false</eqTut1Complete>\n"
      "  <eqTut2Complete>false</eqTut2Complete>\n"
      "  <trainingModeTutorialComplete>false</trainingModeTutorialComplete>\n"
      "  <gameSceneTutorial>false</gameSceneTutorial>\n"
      "  <storeTutorial>false</storeTutorial>\n"
      "  <trainingStore>false</trainingStore>\n"
      "  <mixMakerTutorial>false</mixMakerTutorial>\n"
      "  <PurchasedSongPack>\n"
      "    <PurchasedPack>\n"
      "      <purchasedPackLists />\n"
      "    </PurchasedPack>\n"
      "  </PurchasedSongPack>\n"
      "  <PurchasedSkinPack>\n"
      "    <PurchasedPack>\n"
      "      <purchasedPackLists />\n"
      "    </PurchasedPack>\n"
      "  </PurchasedSkinPack>\n"
      "</LocalAccountData>\n";
  EXPECT_EQ(readAll(file), expected);
}

TEST_F(LocalAccountTest, ReaderToleratesOrderUnknownAndMissingElements) {
  // The skin packs come before fields that a new file writes ahead of them, legacyLives is no
  // field of the record, and most fields are absent. Reading must match elements by name and not
  // by position.
  writeAll(file,
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<LocalAccountData>\n"
           "  <PurchasedSkinPack><PurchasedPack><purchasedPackLists>\n"
           "    <PurchasedPackList><packName>Neon</packName><IsPurchased>true</IsPurchased></PurchasedPackList>\n"
           "  </purchasedPackLists></PurchasedPack></PurchasedSkinPack>\n"
           "  <numCoins>42</numCoins>\n"
           "  <legacyLives>3</legacyLives>\n"
           "  <userName>ann &amp; co</userName>\n"
           "  <localAccountExists>false</localAccountExists>\n"
           "  <eqTierUnlocked>2</eqTierUnlocked>\n"
           "</LocalAccountData>\n");
  manager->localAccountData.panTierUnlocked = 4;  // not in the file: must come back as a new record's 0
  ASSERT_TRUE(manager->ReadLocalAccountDataXML());
  const LocalAccountData& d = manager->localAccountData;
  EXPECT_EQ(d.numCoins, 42);
  // The read also publishes the balance to the shared player state.
  EXPECT_EQ(PlayerData::numCoins, 42);
  // The escaped ampersand is turned back into plain text.
  EXPECT_EQ(d.userName, "ann & co");
  // An absent optional element stays unset, which differs from being present and empty.
  EXPECT_FALSE(d.Email.has_value());
  EXPECT_FALSE(d.localAccountExists);
  EXPECT_EQ(d.eqTierUnlocked, 2);
  EXPECT_EQ(d.panTierUnlocked, 0);
  // The file has no progress block, so the full default shape must be there: four tiers, with two
  // ranks per module in the last.
  ASSERT_EQ(d.trainingProgress.tiers.size(), 4u);
  EXPECT_EQ(d.trainingProgress.tiers[3].modules[5].ranks.size(), 2u);
  // The song pack element is missing too, yet the record holds a pack with an empty list, as a new
  // record does.
  ASSERT_TRUE(d.PurchasedSongPack.PurchasedPack.has_value());
  EXPECT_TRUE(d.PurchasedSongPack.PurchasedPack->purchasedPackLists.empty());
  ASSERT_TRUE(d.PurchasedSkinPack.PurchasedPack.has_value());
  ASSERT_EQ(d.PurchasedSkinPack.PurchasedPack->purchasedPackLists.size(), 1u);
  EXPECT_EQ(d.PurchasedSkinPack.PurchasedPack->purchasedPackLists[0].packName, "Neon");
}

// A missing file is the normal state of a device with no guest. The read returns false, logs
// ordinary lines only, leaves the record alone and creates nothing.
TEST_F(LocalAccountTest, NoFileIsNoGuestAndNotAnError) {
  manager->localAccountData.numCoins = 7;
  LogCapture logs;
  EXPECT_FALSE(manager->ReadLocalAccountDataXML());
  EXPECT_TRUE(logs.contains("In localAccountManager.ReadLocalAccountDataXML()"));
  EXPECT_TRUE(logs.contains("Trying to read file: " + file.string()));
  EXPECT_TRUE(logs.contains("No local account data found."));
  for (const auto& e : logs.entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
  // The failed read must not reset the record to defaults on its way out.
  EXPECT_EQ(manager->localAccountData.numCoins, 7);
  EXPECT_EQ(filesIn(dir), 0u);
}

TEST_F(LocalAccountTest, UnusableFileCountsAsNoGuestButIsKeptAside) {
  // Five ways for content to be unusable: broken markup, another root, a value of the wrong type,
  // a document type with an entity, and no bytes at all. The entity case expects refusal, so the 9
  // behind &x; must never arrive as a balance.
  const std::map<std::string, std::string> cases = {
      {"truncated", "<?xml version=\"1.0\"?>\n<LocalAccountData>\n  <numCoins>5</num"},
      {"wrong root", "<SomethingElse><numCoins>5</numCoins></SomethingElse>"},
      {"bad value", "<LocalAccountData><numCoins>lots</numCoins></LocalAccountData>"},
      {"entity", "<!DOCTYPE LocalAccountData [<!ENTITY x \"9\">]><LocalAccountData><numCoins>&x;</numCoins>"
                 "</LocalAccountData>"},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The case before left both a set-aside file and a new account file; without clearing them,
    // the checks on existence could pass on leftovers.
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    writeAll(file, text);
    manager->localAccountData = LocalAccountData{};
    // The values 7 and 3 differ from each other and from the 5 in the files, so the checks show
    // that neither the record nor the shared balance was touched, even by a parse that failed
    // half-way.
    manager->localAccountData.numCoins = 7;
    PlayerData::numCoins = 3;
    LogCapture logs;
    EXPECT_FALSE(manager->ReadLocalAccountDataXML());
    EXPECT_TRUE(logs.contains("[LOCAL ACCOUNT MANAGER] The guest account file", LogLevel::Error));
    EXPECT_EQ(manager->localAccountData.numCoins, 7);
    EXPECT_EQ(PlayerData::numCoins, 3);
    // The damaged file is moved and not copied: the normal name is free afterwards, and the bytes
    // are kept unchanged under the new one.
    EXPECT_FALSE(fs::exists(file));
    const fs::path aside = dir / "local_account_data.xml.unreadable";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(readAll(aside), text);
    // Starting over as a guest writes a new file and leaves the old one where it was put.
    manager->CreateLocalAccountDataXML();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(readAll(aside), text);
  }
}

TEST_F(LocalAccountTest, FileThatCannotBeOpenedIsLeftInPlaceAndReadLater) {
  manager->CreateLocalAccountDataXML();
  manager->UpdateCoins(250);
  const std::string before = readAll(file);
  manager->localAccountData.numCoins = 7;
  {
    // No descriptor left to open the file with, as when the system runs out of them.
    struct rlimit old {};
    // The old limit is saved first so that it can be put back. Only the soft limit is lowered,
    // since an unprivileged process can raise that again up to the hard limit. Descriptors already
    // open keep working, but any new open fails.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    LogCapture logs;
    // The result is stored and checked only after the limit is restored, so that the test
    // framework's own reporting does not run without descriptors.
    const bool read = manager->ReadLocalAccountDataXML();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(read);
    EXPECT_TRUE(logs.contains("cannot be read", LogLevel::Error));
  }
  EXPECT_EQ(manager->localAccountData.numCoins, 7);  // the record in memory is untouched
  // Failing to open a file says nothing about its content, so it must not be treated like a
  // damaged one: the bytes and the name stay.
  EXPECT_EQ(readAll(file), before);
  EXPECT_EQ(filesIn(dir), 1u);  // nothing was moved aside
  ASSERT_TRUE(manager->ReadLocalAccountDataXML());  // once it can be opened, it reads as ever
  EXPECT_EQ(PlayerData::numCoins, 250);

  // Not a plain file at all: left alone too.
  fs::remove(file);
  // A directory under the account file's name can't be read as a file. The read fails, but nothing
  // is renamed.
  fs::create_directory(file);
  EXPECT_FALSE(manager->ReadLocalAccountDataXML());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST_F(LocalAccountTest, NamesOfAnyTextReadBackAndTheFileStaysXml10) {
  using namespace std::string_literals;
  // The s suffix is needed for the name with a zero byte; as a plain literal it would end there.
  // The others cover white space that parsers may trim or normalise, control characters that XML
  // 1.0 forbids, text that looks like an escape itself and must return literally, bytes that are
  // not valid UTF-8, and ordinary non-ASCII text.
  const std::string names[] = {"   ", " Mo ", "tab\there", "two\nlines", "cr\r\nlf", "bell\x07", "nul\0x"s,
                               "\x1b[2J", "_x0041_", "\xff\xfe", "Zo\xc3\xab"};
  for (const auto& name : names) {
    SCOPED_TRACE(plat::excerpt(name));
    // A new record for each name keeps the previous one from hiding a field that failed to be
    // written.
    manager->CreateLocalAccountDataXML();
    manager->localAccountData.userName = name;
    // Doubling the name puts special characters in the middle of a value as well as at its ends.
    manager->localAccountData.discordUsername = name + name;
    manager->localAccountData.Email = name + "@example.com";
    manager->WriteLocalAccountDataXML();
    const std::string text = readAll(file);
    EXPECT_EQ(text.find("&#"), std::string::npos) << "a character reference XML 1.0 readers refuse";
    // Carriage return is not in the allowed set. Parsers turn a raw one into a line feed, so
    // "cr\r\nlf" could not come back unchanged if it were written as it is.
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << "byte " << int(c);
    const LocalAccountData back = onDisk();
    EXPECT_EQ(back.userName, name);
    EXPECT_EQ(back.discordUsername, name + name);
    EXPECT_EQ(back.Email, name + "@example.com");
  }
}

TEST_F(LocalAccountTest, InterruptedWriteKeepsThePreviousFileWhole) {
  manager->CreateLocalAccountDataXML();
  manager->UpdateCoins(100);
  const std::string before = readAll(file);

  // A crash of an earlier run left a partial temporary file beside the guest file.
  writeAll(dir / "local_account_data.xml.tmp1_0", before.substr(0, before.size() / 2));
  EXPECT_EQ(onDisk().numCoins, 100);

  // The next write stops half-way: the file size limit cuts the data short.
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file size limit raises SIGXFSZ, whose default action ends the process. When it
  // is ignored, the write call fails with an error instead, which is the case wanted here.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Half the present size is sure to be too small, because the new record is about as long as the
  // old one. As above, only the soft limit is lowered so that it can be restored.
  small.rlim_cur = before.size() / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  manager->localAccountData.numCoins = 5000;
  manager->WriteLocalAccountDataXML();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  // The old content survives entirely, so a write cannot be truncating the real file in place. The
  // new balance lives only in memory until a write succeeds.
  EXPECT_EQ(readAll(file), before);
  EXPECT_EQ(onDisk().numCoins, 100);
  // The same record is written again with the limit lifted, which shows that the failure left
  // nothing behind to block later saves.
  manager->WriteLocalAccountDataXML();
  EXPECT_EQ(onDisk().numCoins, 5000);
}

TEST_F(LocalAccountTest, BalanceAndUnlocksAreWrittenWhole) {
  manager->CreateLocalAccountDataXML();
  manager->UpdateCoins(900);
  manager->UpdateCoins(250);  // an absolute value, not an increment
  EXPECT_EQ(onDisk().numCoins, 250);

  // onDisk() has just set the shared balance to 250 through its own read, so it is cleared here;
  // otherwise ReadCoins() could do nothing and still pass.
  PlayerData::numCoins = 0;
  manager->ReadCoins();
  EXPECT_EQ(PlayerData::numCoins, 250);

  // Four different numbers are used so that a mix-up between two effects would be seen. With equal
  // values, a swap of pan and reverb would pass.
  manager->SetEffectsUnlocked({{"pan", 1}, {"reverb", 2}, {"delay", 3}, {"eq", 4}});
  LocalAccountData d = onDisk();
  EXPECT_EQ(d.panTierUnlocked, 1);
  EXPECT_EQ(d.reverbTierUnlocked, 2);
  EXPECT_EQ(d.delayTierUnlocked, 3);
  EXPECT_EQ(d.eqTierUnlocked, 4);
  EXPECT_EQ(manager->getEQTierUnlocked(), 4);

  EXPECT_FALSE(manager->GetTutorialCompleted());
  manager->SetTutorialCompleted();
  // Setting the tutorial flag saves at once, unlike the training tutorial flags tested next.
  EXPECT_TRUE(onDisk().tutorial);
  EXPECT_TRUE(manager->GetTutorialCompleted());
}

TEST_F(LocalAccountTest, TrainingTutorialFlagsByExactName) {
  // Pairs the name callers pass with the field it should change, as a pointer to member, so that
  // one loop serves all five.
  struct Case {
    const char* name;
    bool LocalAccountData::*flag;
  };
  const Case known[] = {{"Pan", &LocalAccountData::panTutComplete},
                        {"Reverb", &LocalAccountData::reverbTutComplete},
                        {"Delay", &LocalAccountData::delayTutComplete},
                        {"EQ1", &LocalAccountData::eqTut1Complete},
                        {"EQ2", &LocalAccountData::eqTut2Complete}};
  manager->CreateLocalAccountDataXML();
  for (std::size_t i = 0; i < std::size(known); ++i) {
    const Case& c = known[i];
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(manager->GetTrainingTutorialComplete(c.name));
    manager->UpdateTrainingTutorialComplete(c.name);
    EXPECT_TRUE(manager->localAccountData.*c.flag);
    EXPECT_TRUE(manager->GetTrainingTutorialComplete(c.name));
    // Only the flags further down the table are checked, because the earlier ones were set by
    // previous rounds. After "Pan", for example, the other four must still be false.
    for (std::size_t j = i + 1; j < std::size(known); ++j)
      EXPECT_FALSE(manager->localAccountData.*known[j].flag) << known[j].name;
  }
  // Set in memory only until the next write.
  EXPECT_FALSE(onDisk().eqTut2Complete);
  // A coin update writes the whole record and not just the balance, so flags that were waiting in
  // memory are saved with it.
  manager->UpdateCoins(1);
  EXPECT_TRUE(onDisk().eqTut2Complete);

  // A separate manager starts from default flags, since the fixture's now has all five set.
  LocalAccountManager fresh;
  // Names are matched by case and in full: "eq1" is not "EQ1", and "EQ" is no prefix match for
  // either EQ flag.
  for (const char* wrong : {"eq1", "pan", "EQ", "Volume", ""}) {
    SCOPED_TRACE(wrong);
    LogCapture logs;
    EXPECT_FALSE(fresh.GetTrainingTutorialComplete(wrong));
    fresh.UpdateTrainingTutorialComplete(wrong);
    // One line comes from the query and one from the update, so each reports the unknown name
    // itself.
    EXPECT_EQ(logs.count("[LOCAL ACCOUNT MANAGER] There was no relevant effect called"), 2u);
  }
  const LocalAccountData untouched;
  for (const Case& c : known) EXPECT_EQ(fresh.localAccountData.*c.flag, untouched.*c.flag) << c.name;
}

TEST_F(LocalAccountTest, PopupFlagsAndAccountMarker) {
  LogCapture logs;
  // storeTutorial is a field of the record, but neither call accepts it as a name. The two log
  // different texts, one speaking of an effect and the other of a popup, so each is looked for
  // separately.
  EXPECT_FALSE(manager->GetLocalPopupsComplete("storeTutorial"));
  EXPECT_TRUE(logs.contains("[LOCAL ACCOUNT MANAGER] There was no relevant effect called"));
  manager->UpdateLocalPopupsComplete("storeTutorial");
  EXPECT_TRUE(logs.contains("[LOCAL ACCOUNT MANAGER] There was no relevant popup called"));
  EXPECT_FALSE(manager->localAccountData.storeTutorial);

  manager->UpdateLocalPopupsComplete("trainingModeTutorialComplete");
  EXPECT_TRUE(logs.contains("Training Menu Tutorial now complete"));
  EXPECT_TRUE(manager->GetLocalPopupsComplete("trainingModeTutorialComplete"));
  EXPECT_FALSE(fs::exists(file));  // in memory only

  // The answer is true although no file exists at this point, so it must not be taken as proof
  // that a guest file is on disk.
  EXPECT_TRUE(manager->LocalAccountExists());
}

TEST_F(LocalAccountTest, RemoveLocalAccountRewritesOnlyTheMarker) {
  // With no file there is nothing to mark, and the call must not create one.
  manager->RemoveLocalAccount();
  EXPECT_EQ(filesIn(dir), 0u);

  manager->CreateLocalAccountDataXML();
  manager->UpdateCoins(60);
  manager->localAccountData.numCoins = 1;  // memory drifted; the file is read again first
  // KeepLocalData decides the marker that is written: false marks the account as gone, and true,
  // further down, marks it as present again. The file and the rest of its content stay in both
  // cases.
  manager->KeepLocalData = false;
  manager->RemoveLocalAccount();
  ASSERT_TRUE(fs::exists(file));
  LocalAccountData d = onDisk();
  EXPECT_FALSE(d.localAccountExists);
  // The saved 60 wins over the 1 in memory. Had the record in memory been written out, the drifted
  // value would have replaced the guest's real balance.
  EXPECT_EQ(d.numCoins, 60);

  manager->KeepLocalData = true;
  manager->RemoveLocalAccount();
  EXPECT_TRUE(onDisk().localAccountExists);
}

TEST_F(LocalAccountTest, FirstManagerStaysAcrossScenesAndACopyDestroysItself) {
  EXPECT_EQ(LocalAccountManager::instance.get(), manager);
  // A Ref tests false once its object is destroyed, so the fate of both objects can be checked
  // without touching a dangling pointer.
  plat::Ref<plat::GameObject> firstObject(&manager->gameObject());

  LogCapture logs;
  auto* copyObject = plat::GameObject::create("LocalAccountManager");
  copyObject->addComponent<LocalAccountManager>();
  plat::Ref<plat::GameObject> copyRef(copyObject);
  EXPECT_TRUE(logs.contains("LocalAccountManager instance already exists, destroying object "));
  EXPECT_EQ(LocalAccountManager::instance.get(), manager);

  plat::SceneManager::registerScene("Next", [](plat::Scene& s) { s.create("Other"); });
  ASSERT_TRUE(plat::SceneManager::loadScene("Next"));
  // Destruction is checked only after a frame has run, since the copy removes its object from
  // within its own creation and the engine needs a chance to finish that.
  plat::Engine::instance().step(0.1);
  EXPECT_FALSE(copyRef);
  // The first object outlives the scene change, so the account record in memory carries over from
  // scene to scene.
  ASSERT_TRUE(firstObject);
  EXPECT_EQ(LocalAccountManager::instance.get(), manager);
}

// Works on bare records with no file or engine, so the fixture is not used.
TEST(GuestRecords, OwnedPacksAndProgressKeepTheirShapeThroughJson) {
  LocalAccountData d;
  // The dereference relies on a new LocalAccountData already holding an empty song pack. A bare
  // PurchasedPackRoot, checked further down, holds none.
  d.PurchasedSongPack.PurchasedPack->purchasedPackLists.push_back({std::string("Ostrel"), true});
  // These are the last rank and the last level of the second tier, which has four ranks of six
  // levels; an array cut short by one in the conversion would be noticed here.
  d.trainingProgress.tiers[1].modules[2].ranks[3].levels[5] = true;
  d.proMixProgress.torvekStagesComplete = 4;

  const auto pack = plat::record::toJson(d.PurchasedSongPack);
  EXPECT_EQ(pack, nlohmann::json::parse(R"({"PurchasedPack":{"purchasedPackLists":[{"packName":"Ostrel","IsPurchased":true}]}})"));
  EXPECT_EQ(plat::record::toJson(PurchasedPackRoot{}), nlohmann::json::object());  // a new root holds none

  PurchasedPackRoot packBack;
  ASSERT_TRUE(plat::record::fromJson(pack, packBack));
  ASSERT_TRUE(packBack.PurchasedPack.has_value());
  ASSERT_EQ(packBack.PurchasedPack->purchasedPackLists.size(), 1u);
  EXPECT_EQ(packBack.PurchasedPack->purchasedPackLists[0].packName, "Ostrel");

  TrainingProgressData progressBack;
  // The default record already has four tiers, so they are removed first; otherwise a conversion
  // that ignored the list would still show the right count.
  progressBack.tiers.clear();
  ASSERT_TRUE(plat::record::fromJson(plat::record::toJson(d.trainingProgress), progressBack));
  ASSERT_EQ(progressBack.tiers.size(), 4u);
  EXPECT_EQ(progressBack.tiers[1].modules[2].moduleName, "reverb");
  EXPECT_TRUE(progressBack.tiers[1].modules[2].ranks[3].levels[5]);
  // The neighbour must stay false, which rules out a conversion that fills the whole rank or
  // shifts it by one.
  EXPECT_FALSE(progressBack.tiers[1].modules[2].ranks[3].levels[4]);

  ProMixProgress proBack;
  ASSERT_TRUE(plat::record::fromJson(plat::record::toJson(d.proMixProgress), proBack));
  EXPECT_EQ(proBack.torvekStagesComplete, 4);
}

}  // namespace

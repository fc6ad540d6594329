/*
 * Keeps the guest account as one record in memory and saves it whole as an XML file in the
 * device's persistent data folder. A read replaces the record only after the file has parsed
 * completely, and then copies its coins to PlayerData::numCoins. Coins, unlocked tiers and the
 * main tutorial flag are saved as soon as they are set, whereas the training and popup flags
 * change in memory and reach the file with the next save. The getters answer from memory, so a
 * successful read or a create has to come first for them to reflect the file.
 */
#include "frame/local_account.h"

#include <system_error>

#include "frame/state.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"

namespace fs = std::filesystem;

namespace {
// Passed to both the XML writer and the reader, so that saved files and later reads agree on the
// root element.
constexpr const char* kRootName = "LocalAccountData";
constexpr const char* kNoEffect = "[LOCAL ACCOUNT MANAGER] There was no relevant effect called";
constexpr const char* kNoPopup = "[LOCAL ACCOUNT MANAGER] There was no relevant popup called";

const char* boolText(bool b) { return b ? "true" : "false"; }

// A guest file whose content is unusable is moved aside rather than left where the next
// write would replace it, so whatever it held can still be recovered. One that could not
// be opened or read is left where it is: nothing says its content is bad, and the next
// read may well succeed.
void keepUnreadable(const fs::path& path, const std::string& reason) {
  // Moving the file can fail too; the log line then says so, and the file remains under its own
  // name.
  auto aside = plat::keepAside(path, "unreadable");
  std::string where = aside ? "it was kept as " + aside->string() : "it could not be moved aside";
  plat::logError("[LOCAL ACCOUNT MANAGER] The guest account file " + path.string() + " cannot be used (" + reason +
                 "); " + where);
}
}  // namespace

fs::path LocalAccountManager::localAccountFilePath() {
  return plat::Device::persistentDataPath() / GameConstants::PATH_TO_LOCAL_ACCOUNT_DATA_IN_PERSISTENT_DATA_PATH;
}

// The first object to wake becomes the shared instance and survives scene changes. A later one
// destroys itself and must return before the lines below, or it would take the instance's place.
void LocalAccountManager::awake() {
  if (instance && instance.get() != this) {
    plat::logInfo("LocalAccountManager instance already exists, destroying object ");
    plat::GameObject::destroy(&gameObject());
    return;
  }
  instance = this;
  plat::GameObject::dontDestroyOnLoad(&gameObject());
}

// False covers every case without a usable file: missing, unreachable, unreadable or not parsing.
// In each of them the record in memory and the coin count stay as they were.
bool LocalAccountManager::ReadLocalAccountDataXML() {
  plat::logInfo("In localAccountManager.ReadLocalAccountDataXML()");
  const fs::path path = localAccountFilePath();
  plat::logInfo("Trying to read file: " + path.string());

  std::error_code ec;
  // The overload with an error code reports trouble through ec instead of throwing.
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) {
    // A file that is simply missing can set ec as well, so that code is singled out: it is the
    // normal state before a guest account is created and is logged as information, not as an
    // error.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      plat::logError("[LOCAL ACCOUNT MANAGER] Cannot reach the guest account file " + path.string() + ": " +
                     ec.message());
      return false;
    }
    plat::logInfo("No local account data found.");
    return false;
  }

  // Only a plain file is opened: a pipe or a device there could block the game.
  std::string why = "it is not a plain file";
  // The initial text of why serves when the file is not opened at all; readFile is given the same
  // string to explain a failure of its own.
  auto text = fs::is_regular_file(status) ? plat::readFile(path, &why) : std::nullopt;
  if (!text) {
    plat::logError("[LOCAL ACCOUNT MANAGER] The guest account file " + path.string() + " cannot be read (" + why +
                   "); it is left as it is");
    return false;
  }
  // Parse into a fresh record: a file that fails half-way must not change the one in memory.
  LocalAccountData parsed;
  std::string error;
  if (!plat::record::fromXml(*text, kRootName, parsed, &error)) {
    // Only content that does not parse is moved aside. The earlier exits leave the file in place.
    keepUnreadable(path, error);
    return false;
  }
  localAccountData = std::move(parsed);
  // Comes after the new record is in place, since ReadCoins copies from localAccountData.
  ReadCoins();
  return true;
}

void LocalAccountManager::WriteLocalAccountDataXML() {
  const fs::path path = localAccountFilePath();
  // Temporary file and rename: a crash mid-write leaves the previous file whole.
  if (!plat::writeFileAtomic(path, plat::record::toXml(localAccountData, kRootName)))
    plat::logError("[LOCAL ACCOUNT MANAGER] The guest account could not be saved to " + path.string());
}

// Starts again from the record's default values and saves them, replacing both the record in
// memory and any file already there.
void LocalAccountManager::CreateLocalAccountDataXML() {
  localAccountData = LocalAccountData{};
  const LocalAccountData& d = localAccountData;
  std::string line = "Created a new local account with";
  line += std::string("\nlocalAccountExists: ") + boolText(d.localAccountExists);
  line += "\nnumCoins: " + std::to_string(d.numCoins);
  line += "\ndelayTierUnlocked: " + std::to_string(d.delayTierUnlocked);
  line += "\nreverbTierUnlocked: " + std::to_string(d.reverbTierUnlocked);
  line += "\npanTierUnlocked: " + std::to_string(d.panTierUnlocked);
  line += "\neqTierUnlocked: " + std::to_string(d.eqTierUnlocked);
  line += std::string("\ntutorial: ") + boolText(d.tutorial);
  line += std::string("\npanTutComplete: ") + boolText(d.panTutComplete);
  line += std::string("\nreverbTutComplete: ") + boolText(d.reverbTutComplete);
  line += std::string("\ndelayTutComplete: ") + boolText(d.delayTutComplete);
  line += std::string("\neqTut1Complete: ") + boolText(d.eqTut1Complete);
  line += std::string("\neqTut2Complete: ") + boolText(d.eqTut2Complete);
  line += std::string("\ntrainingModeTutorialComplete: ") + boolText(d.trainingModeTutorialComplete);
  line += std::string("\ngameSceneTutorial: ") + boolText(d.gameSceneTutorial);
  line += std::string("\nstoreTutorial: ") + boolText(d.storeTutorial);
  line += std::string("\ntrainingStore: ") + boolText(d.trainingStore);
  line += std::string("\nmixMakerTutorial: ") + boolText(d.mixMakerTutorial);
  plat::logInfo(line);
  WriteLocalAccountDataXML();
}

// The file is read first so that the save carries its latest content with only the one flag
// changed. Without a usable file nothing is written. The read also sets PlayerData::numCoins.
void LocalAccountManager::RemoveLocalAccount() {
  if (!ReadLocalAccountDataXML()) return;
  localAccountData.localAccountExists = KeepLocalData;
  WriteLocalAccountDataXML();
}

void LocalAccountManager::ReadCoins() { PlayerData::numCoins = localAccountData.numCoins; }

// Only the record and the file are updated; PlayerData::numCoins is not set here.
void LocalAccountManager::UpdateCoins(int balance) {
  localAccountData.numCoins = balance;
  WriteLocalAccountDataXML();
}

void LocalAccountManager::SetTutorialCompleted() {
  localAccountData.tutorial = true;
  WriteLocalAccountDataXML();
}

bool LocalAccountManager::GetTutorialCompleted() const { return localAccountData.tutorial; }

// Tiers are stored as given, with no range check. The map uses lower-case names, unlike the "Pan"
// and "Reverb" expected by trainingTutorialFlag.
void LocalAccountManager::SetEffectsUnlocked(const std::map<std::string, int>& tiers) {
  auto take = [&](const char* key, int& field) {
    // A key the caller left out keeps the tier already held.
    if (auto it = tiers.find(key); it != tiers.end()) field = it->second;
  };
  take("pan", localAccountData.panTierUnlocked);
  take("reverb", localAccountData.reverbTierUnlocked);
  take("delay", localAccountData.delayTierUnlocked);
  take("eq", localAccountData.eqTierUnlocked);
  WriteLocalAccountDataXML();
}

int LocalAccountManager::getEQTierUnlocked() const { return localAccountData.eqTierUnlocked; }

// Gives a pointer into the record so that the getter and the setter share one list of names. EQ
// has two separate flags, "EQ1" and "EQ2"; plain "EQ" matches neither and gives nullptr.
bool* LocalAccountManager::trainingTutorialFlag(const std::string& effect) {
  LocalAccountData& d = localAccountData;
  if (effect == "Pan") return &d.panTutComplete;
  if (effect == "Reverb") return &d.reverbTutComplete;
  if (effect == "Delay") return &d.delayTutComplete;
  if (effect == "EQ1") return &d.eqTut1Complete;
  if (effect == "EQ2") return &d.eqTut2Complete;
  return nullptr;
}

// An unknown name also gives false, so only the log line tells it from a tutorial not yet
// completed.
bool LocalAccountManager::GetTrainingTutorialComplete(const std::string& effect) {
  if (bool* flag = trainingTutorialFlag(effect)) return *flag;
  plat::logInfo(kNoEffect);
  return false;
}

// Changes the flag in memory without saving; the file gets it with the next
// WriteLocalAccountDataXML. A successful read before that replaces the record, and the change with
// it.
void LocalAccountManager::UpdateTrainingTutorialComplete(const std::string& effect) {
  if (bool* flag = trainingTutorialFlag(effect)) {
    *flag = true;
    return;
  }
  plat::logInfo(kNoEffect);
}

bool LocalAccountManager::GetLocalPopupsComplete(const std::string& popup) {
  if (popup == "trainingModeTutorialComplete") return localAccountData.trainingModeTutorialComplete;
  plat::logInfo(kNoEffect);
  return false;
}

// As with the training flags, the change stays in memory until something saves the record.
void LocalAccountManager::UpdateLocalPopupsComplete(const std::string& popup) {
  if (popup == "trainingModeTutorialComplete") {
    localAccountData.trainingModeTutorialComplete = true;
    plat::logInfo("Training Menu Tutorial now complete");
    return;
  }
  plat::logInfo(kNoPopup);
}

// Reports the flag in the record, not whether a file is on disk; after RemoveLocalAccount the file
// is still there.
bool LocalAccountManager::LocalAccountExists() const { return localAccountData.localAccountExists; }

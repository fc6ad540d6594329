/*
 * Answers questions about the machine from one process-wide state: where folders lie, whether a
 * network is up, the screen and the stored preferences. Each folder look-up copies its override
 * under the mutex, releases it, then lets resolve pick a source and create the folder. Preferences
 * build on that: the data folder is resolved first, then the mutex is taken, the file is loaded if
 * the cache belongs to another path, and a change rewrites the whole file.
 */
#include "platform/device.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// The single shared state. The prefs map mirrors the file at prefsPath and counts only while
// prefsLoaded is true; privateFolderFailed describes the folder in privateFolder and no other.
struct DeviceState {
  std::mutex m;
  DeviceFolders overrides;
  std::optional<NetworkReachability> reach;
  Device::Orientation orientation;
  int width = 1920, height = 1080;
  bool prefsLoaded = false;
  fs::path prefsPath;
  std::map<std::string, std::string> prefs;
  fs::path privateFolder;  // the data folder last made owner-only
  bool privateFolderFailed = false;
};

DeviceState& state() {
  static DeviceState s;
  return s;
}

fs::path homeDir() {
  const char* h = std::getenv("HOME");
  // An unset or empty HOME falls back to the temporary directory, so the result is never an empty
  // path.
  return h && *h ? fs::path(h) : fs::temp_directory_path();
}

std::optional<fs::path> envPath(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset, so the next source is tried.
  if (v && *v) return fs::path(v);
  return std::nullopt;
}

// Reads the settings file afresh at each call. A missing file, invalid JSON, an absent key or a
// value that is not a string all give nothing, and resolve goes on to its fallback.
std::optional<fs::path> settingsPath(const char* key) {
  fs::path cfg;
  if (auto x = envPath("XDG_CONFIG_HOME"))
    cfg = *x;
  else
    cfg = homeDir() / ".config";
  auto text = readFile(cfg / "velmora" / "settings.json");
  if (!text) return std::nullopt;
  // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    logError("The settings file " + (cfg / "velmora" / "settings.json").string() + " is not valid JSON; ignored");
    return std::nullopt;
  }
  if (j.contains(key) && j[key].is_string()) return fs::path(j[key].get<std::string>());
  return std::nullopt;
}

fs::path dataHome() {
  if (auto x = envPath("XDG_DATA_HOME")) return *x / "velmora";
  return homeDir() / ".local" / "share" / "velmora";
}

void makePrivateOnce(const fs::path& folder);

// privateFolder: create it owner-only (see makePrivateOnce) rather than with the defaults.
fs::path resolve(const std::optional<fs::path>& over, const char* env, const char* key, const fs::path& fallback,
                 bool privateFolder = false) {
  fs::path p;
  // The first source present wins, even if its folder cannot be created. With both
  // VELMORA_CACHE_DIR and "cacheFolder" set and no override, the variable is used and the settings
  // file is not read.
  if (over)
    p = *over;
  else if (auto e = envPath(env))
    p = *e;
  else if (auto s = settingsPath(key))
    p = *s;
  else
    p = fallback;
  if (privateFolder) {
    // Locks the state's mutex, which is not recursive, so resolve must be called without holding
    // it.
    makePrivateOnce(p);
    return p;
  }
  std::error_code ec;
  // The error code keeps a failure from throwing; the path is returned regardless, and the caller
  // meets the error when using it.
  fs::create_directories(p, ec);
  return p;
}

// The player's data folder holds every record of the player: owner-only. Checked once
// per folder (and again if it has gone), not at every look-up.
void makePrivateOnce(const fs::path& folder) {
  auto& s = state();
  {
    std::lock_guard<std::mutex> l(s.m);
    std::error_code ec;
    // Only the last folder is remembered, so moving to another and back checks again. A failed
    // folder returns here too, which keeps the log to one message.
    if (s.privateFolder == folder && (s.privateFolderFailed || fs::is_directory(folder, ec))) return;
  }
  // Runs with the mutex released, so file work does not hold up other users of the state.
  bool ok = ensurePrivateFolder(folder);  // logs what went wrong, once: a failure is not retried
  std::lock_guard<std::mutex> l(s.m);
  s.privateFolder = folder;
  s.privateFolderFailed = !ok;
}

// The caller must hold s.m. The cache is reused only for the same path, so a changed data folder
// brings in its own preferences.
void loadPrefsLocked(DeviceState& s, const fs::path& path) {
  if (s.prefsLoaded && path == s.prefsPath) return;
  // Set before reading, so a missing or unreadable file counts as loaded and empty rather than
  // being read at every look-up.
  s.prefsLoaded = true;
  s.prefsPath = path;
  s.prefs.clear();
  auto text = readFile(path);
  if (!text) return;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    logError("Preferences file " + path.string() + " is unreadable; kept aside and started afresh");
    keepAside(path, "corrupt");
    return;
  }
  // Only string values are kept: {"a": "1", "b": 2} loads just "a".
  for (auto& [k, v] : j.items())
    if (v.is_string()) s.prefs[k] = v.get<std::string>();
}

void savePrefsLocked(DeviceState& s) {
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : s.prefs) j[k] = v;
  // Mode 0600 keeps the file to its owner, like the folder around it.
  writeFileAtomic(s.prefsPath, j.dump(2), 0600);
}

}  // namespace

namespace Device {

void configure(const DeviceFolders& folders) {
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  // An unset member leaves an earlier override in place; only resetForTests removes one.
  if (folders.persistentData) s.overrides.persistentData = folders.persistentData;
  if (folders.streamingAssets) s.overrides.streamingAssets = folders.streamingAssets;
  if (folders.temporaryCache) s.overrides.temporaryCache = folders.temporaryCache;
  // The data folder may have moved, so the next preference call loads again.
  s.prefsLoaded = false;
}

void resetForTests() {
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  s.overrides = {};
  s.reach.reset();
  s.orientation = {};
  s.width = 1920;
  s.height = 1080;
  s.prefsLoaded = false;
  s.prefs.clear();
  // Forgetting the folder makes the next look-up check it again, even after a failure.
  s.privateFolder.clear();
}

fs::path persistentDataPath() {
  std::optional<fs::path> over;
  {
    auto& s = state();
    std::lock_guard<std::mutex> l(s.m);
    // Copied inside its own block so the mutex is free again before resolve runs.
    over = s.overrides.persistentData;
  }
  return resolve(over, "VELMORA_DATA_DIR", "dataFolder", dataHome(), true);
}

fs::path streamingAssetsPath() {
  std::optional<fs::path> over;
  {
    auto& s = state();
    std::lock_guard<std::mutex> l(s.m);
    over = s.overrides.streamingAssets;
  }
  return resolve(over, "VELMORA_STREAMING_ASSETS_DIR", "streamingAssetsFolder",
                 fs::path(VELMORA_GENERATED_CONTENT_DIR) / "StreamingAssets");
}

fs::path temporaryCachePath() {
  std::optional<fs::path> over;
  {
    auto& s = state();
    std::lock_guard<std::mutex> l(s.m);
    over = s.overrides.temporaryCache;
  }
  return resolve(over, "VELMORA_CACHE_DIR", "cacheFolder", fs::temp_directory_path() / "velmora-cache");
}

NetworkReachability internetReachability() {
  {
    auto& s = state();
    std::lock_guard<std::mutex> l(s.m);
    // A forced value wins and skips the probe.
    if (s.reach) return *s.reach;
  }
  // Any interface that is up, not loopback, and has an address counts as a network.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool found = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so this test must come before the
    // family is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    int fam = a->ifa_addr->sa_family;
    // Other families, such as link-layer entries, do not count: an interface needs an IPv4 or IPv6
    // address.
    if (fam == AF_INET || fam == AF_INET6) found = true;
  }
  freeifaddrs(list);
  return found ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void overrideReachability(std::optional<NetworkReachability> r) {
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  s.reach = r;
}

// Hands out the live object, so callers change the orientation by writing through the reference.
Orientation& orientation() { return state().orientation; }

int screenWidth() { return state().width; }
int screenHeight() { return state().height; }
void setScreenSize(int width, int height) {
  state().width = width;
  state().height = height;
}

std::optional<std::string> getString(const std::string& key) {
  // Resolved before locking, because persistentDataPath takes the same mutex.
  fs::path path = persistentDataPath() / "prefs.json";
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  loadPrefsLocked(s, path);
  auto it = s.prefs.find(key);
  if (it == s.prefs.end()) return std::nullopt;
  return it->second;
}

void setString(const std::string& key, const std::string& value) {
  fs::path path = persistentDataPath() / "prefs.json";
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  loadPrefsLocked(s, path);
  s.prefs[key] = value;
  savePrefsLocked(s);
}

// A key stored with an empty value still counts as present.
bool hasKey(const std::string& key) { return getString(key).has_value(); }

void deleteKey(const std::string& key) {
  fs::path path = persistentDataPath() / "prefs.json";
  auto& s = state();
  std::lock_guard<std::mutex> l(s.m);
  loadPrefsLocked(s, path);
  // erase returns 0 for an unknown key, and then the file is not rewritten.
  if (s.prefs.erase(key)) savePrefsLocked(s);
}

}  // namespace Device
}  // namespace plat

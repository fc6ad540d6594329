#pragma once
// The device: data folders, reachability, orientation, screen size and string
// preferences. Folders come from (first wins): configure(), the environment
// (VELMORA_DATA_DIR, VELMORA_STREAMING_ASSETS_DIR, VELMORA_CACHE_DIR), the settings file
// ($XDG_CONFIG_HOME/velmora/settings.json: "dataFolder", "streamingAssetsFolder",
// "cacheFolder"), then the defaults under the user's data directory.
#include <filesystem>
#include <optional>
#include <string>

namespace plat {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct DeviceFolders {
  std::optional<std::filesystem::path> persistentData;
  std::optional<std::filesystem::path> streamingAssets;
  std::optional<std::filesystem::path> temporaryCache;
};

namespace Device {
// Overrides the folders (app options, tests). Unset members keep their other sources.
void configure(const DeviceFolders& folders);
// Drops overrides and cached state (tests).
void resetForTests();

std::filesystem::path persistentDataPath();
std::filesystem::path streamingAssetsPath();
std::filesystem::path temporaryCachePath();

NetworkReachability internetReachability();
// Forces the reachability the device reports (tests); nothing returns to probing.
void overrideReachability(std::optional<NetworkReachability> r);

struct Orientation {
  bool autorotateToPortrait = true;
  bool autorotateToPortraitUpsideDown = true;
  bool autorotateToLandscapeLeft = true;
  bool autorotateToLandscapeRight = true;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
};
Orientation& orientation();

int screenWidth();
int screenHeight();
void setScreenSize(int width, int height);

// String preferences by key, kept in "prefs.json" in the persistent data folder.
std::optional<std::string> getString(const std::string& key);
void setString(const std::string& key, const std::string& value);
bool hasKey(const std::string& key);
void deleteKey(const std::string& key);
}  // namespace Device

}  // namespace plat

#pragma once
// State shared across scenes and subsystems: who is playing, app-wide constants, shared
// tuning values and flags, the hand-over of one game from the menus to the game scene,
// and the scenes the account screens return to. All of it lives for the whole process
// and is touched on the main thread only. resetForTests() restores a fresh process.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace plat {
class AssetBundle;
class AudioClip;
struct Sprite;
enum class ReverbPreset;
}  // namespace plat

// Skin image-name lists read from a skin bundle; defined by the skin-pack store.
struct SkinPackStripes;

struct PlayerData {
  static inline std::optional<std::string> username;
  static inline std::optional<std::string> email;
  // The live Quavel balance: change it first, then save the new absolute value.
  static inline int numCoins = 0;
  // One of GameConstants' *_ACCOUNT_RANK values.
  static inline int accountTypeRank = 0;
  static inline bool dizizOdedTutorial = false;
  static inline bool mixSwitchTutorial = false;

  static void resetForTests();
};

// Never changed after start-up, so there is nothing to reset.
struct GameConstants {
  static inline const std::string PATH_TO_AUDIO_RESOURCES = "Audio";
  static inline const std::string PATH_TO_MAIN_GAME_AUDIO = "MainGameSongs";
  static inline const std::string PATH_TO_TUTORIAL_AUDIO = "MainTutorial";
  static inline const std::string PATH_TO_PROMIX_AUDIO = "ProMixSongs";
  static inline const std::string PATH_TO_TORVEK_AUDIO = "Torvek";
  static inline const std::string PATH_TO_TRAINING_CONFIG = "training_config";
  static inline const std::string PATH_TO_LOCAL_ACCOUNT_DATA_IN_PERSISTENT_DATA_PATH = "local_account_data.xml";
  static inline const std::string UPGRADES_CONFIG_FILE = "upgrades";

  static constexpr int NO_ACCOUNT_RANK = 0;
  static constexpr int GUEST_ACCOUNT_RANK = 1;
  static constexpr int MEMBER_ACCOUNT_RANK = 2;

  static constexpr int MAX_CHANNEL_STRIPS = 5;
  static constexpr int ACCURACY_DIFFICULTY_COEFF = 2;
  static constexpr int NUM_TIERS = 4;
  static constexpr int DRAG_RESISTANCE = 200;
  static constexpr float KNOB_RANGE_IN_DEGREES = 270.0f;
  static constexpr float DEFAULT_DELAY_WET_LEVEL = 0.5f;
  static constexpr float DEFAULT_FADER_LEVEL = 0.5f;

  // Bonus per scored effect, indexed by the effect's tier 0..4.
  static constexpr std::array<int, 5> REWARDS_FOR_EACH_TIER = {0, 10, 20, 30, 40};
  static constexpr int REWARD_FOR_TRAINING_TEST = 500;

  // The preset tables are parallel; index 0 is always off.
  static const std::array<plat::ReverbPreset, 5> REVERB_PRESETS;
  static inline const std::array<std::string, 5> REVERB_PRESET_NAMES = {"Off", "Bathroom", "Cave", "Hangar",
                                                                        "Sewer Pipe"};
  // Note division of each delay setting, 0 = off.
  static constexpr std::array<int, 5> DELAY_PRESETS = {0, 2, 4, 8, 16};
  static inline const std::array<std::string, 5> DELAY_PRESET_NAMES = {"Off", "Half", "Quarter", "Eighth",
                                                                       "Sixteenth"};
  static inline const std::array<std::string, 5> DELAY_PRESET_NUMBER_NAMES = {"Off", "1/2", "1/4", "1/8", "1/16"};

  static inline const std::vector<std::string> genreDropdownOptions = {
      "Rock", "Hip-hop", "Pop",  "RnB",     "House", "Funk",  "Electronic", "Ambience",     "Instrumental",
      "Heavy Metal", "Folk", "Country", "Jazz", "Gospel", "Soul", "Trance", "Experimental", "Other"};
  static inline const std::vector<std::string> experienceLevelDropdownOptions = {"Beginner", "Intermediate",
                                                                                 "Advanced"};
  static inline const std::vector<std::string> ageDropdownOptions = {
      "Under 10 years old", "11-19 years old", "20-29 years old", "30-39 years old", "40-49 years old",
      "50-59 years old",    "60-69 years old", "70-79 years old", "80-89 years old", "90-99 years old"};
};

struct AppUtility {
  // The equipped skin pack's bundle; null means the default look.
  static inline std::shared_ptr<plat::AssetBundle> SKIN_PACK_BUNDLE;
  static inline std::shared_ptr<SkinPackStripes> CHANNEL_STRIP;
  static inline std::shared_ptr<SkinPackStripes> MIXING_CONSOLE_PREFAB;
  static inline std::shared_ptr<SkinPackStripes> PAN_EQ;
  static inline std::shared_ptr<SkinPackStripes> REVERB_DELAY;

  static inline int MODULES_COMPLETION_RATE = 0;
  static inline int TIERS_COMPLETION_RATE = 1;
  static inline int TEST_UNLOCK_RATIO = 12;
  static inline int TEST_UNLOCK_CRITERIA = 2;
  static inline int SCORE_MULTIPLYER = 1;
  // The training tier being played, counted from 1.
  static inline int CURRENT_TIER = 1;

  static inline std::string SKIN_STORE_PACK = "SKIN_STORE_PACK";
  static inline std::string SONG_STORE_PACK = "SONG_STORE_PACK";
  // Which pack store opened the payment panel.
  static inline std::optional<std::string> CURRENT_STORE;

  // Set by the member record check: the record was empty / the check has finished.
  static inline bool NEW_USER = false;
  static inline bool STATUS_CHECK = false;

  static void resetForTests();
};

struct CurrentGame {
  // "Horizontal", "Endless", "ProMixMode", "FreeMixMode", "training module", "training test".
  static inline std::string gameType = "Horizontal";
  static inline int numberOfFaders = 0;
  static inline std::vector<int> numberOfFadersOptions;
  static inline int targetAccuracy = 0;
  static inline int reward = 0;
  // Keys "volume", "pan", "eq", "reverb", "delay"; 0 = absent, 1..4.
  static inline std::map<std::string, int> effectTiers;
  static inline std::vector<std::map<std::string, int>> loadouts;
  // "simple" or "complex".
  static inline std::string loadoutMode = "simple";
  // Keys "tier" and "module".
  static inline std::map<std::string, int> currTrainingLevel;
  static inline int currTierTest = 0;
  static inline std::vector<float> levelResults;
  static inline int lastPlayedGameAccuracy = 0;
  // True when the finished game ended because its lives ran out; set by the round engine,
  // cleared by every launch. A game played for three right rounds that ends so is lost,
  // whatever the mean of its best rounds.
  static inline bool ranOutOfLives = false;
  static inline bool mainGame = false;
  static inline bool playedDailyChallenge = true;
  static inline std::array<std::shared_ptr<plat::AudioClip>, 3> loopOfTheDay;
  static constexpr int NumLevels = 9;

  // Records a finished game: levelResults = the round accuracies from best to worst, and
  // lastPlayedGameAccuracy = the floor of the mean of the best three, a round never
  // played counting 0 (a game can end by time before its third round).
  static void recordGameResults(std::vector<float> roundAccuracies);

  static void resetForTests();
};

struct PreviousSceneTracker {
  static inline std::string PreviousScene = "NO SCENE";
  static inline std::string sceneToReturnToFromLogin = "StartScreen";
  static inline std::string sceneToReturnToFromSignUp = "StartScreen";

  static void resetForTests();
};

struct HelperClass {
  // Puts sprite on the image of the given object; a missing object or one without an
  // image is logged and left alone.
  static void SPRITE_SWAPER(plat::GameObject* image, std::shared_ptr<plat::Sprite> sprite);
  // True when the object is missing (never set, or destroyed); false when present.
  static bool IsObjectNotNull(const plat::GameObject* obj) { return plat::isMissing(obj); }
};

#pragma once
// The long-lived gateway to the hosted backend: authentication, the realtime database
// and (later) cloud storage. It runs the start-up sequence once per process and routes
// the player to the start screen or the main menu by account rank.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frame/records.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/services/auth.h"
#include "platform/services/database.h"
#include "platform/services/google_sign_in.h"
#include "platform/ui.h"

class LocalAccountManager;
struct LocalAccountData;
namespace plat {
class GameObject;
struct Sprite;
}  // namespace plat
class LogInManager;
class SignUpManager;
struct QuestionnaireData;

using GoogleSignInConfiguration = plat::services::GoogleSignInConfiguration;

class FirebaseManager : public plat::Component {
 public:
  static inline plat::Ref<FirebaseManager> instance;

  // Scene-set switches.
  bool debugMode = false;
  bool firebaseActive = true;

  // The realtime-database endpoint and the Google web client ID are settings
  // (VELMORA_DB_URL, VELMORA_GOOGLE_WEB_CLIENT_ID), not built into the code. The web
  // client id defaults to the one the embedded Google sign-in serves; a setting that is
  // present but empty leaves Google sign-in unconfigured.
  static inline const std::string kEmbeddedWebClientId =
      "100000000000-velmoraembeddedofflineclient0000.apps.googleusercontent.com";
  std::string DB_URL;
  std::optional<std::string> webClientId;

  plat::services::DependencyStatus dependencyStatus = plat::services::DependencyStatus::UnavailableOther;
  plat::services::Auth* auth = nullptr;
  std::optional<plat::services::User> user;
  std::optional<plat::services::DatabaseReference> dBreference, mainDB;
  std::optional<plat::services::DatabaseReference> databaseReference;
  bool firebaseDatabase = false;  // the default instance was opened at creation
  GoogleSignInConfiguration configuration;
  plat::Ref<LocalAccountManager> localAccountManager;
  // Where log-in and registration last reported; messages go to the live account screen.
  plat::Ref<LogInManager> logInManager;
  plat::Ref<SignUpManager> signUpManager;

  // The member's training and pro-mix progress as last read (or freshly created) by
  // reloadProgressData / reloadProMixProgressData; none until then.
  std::optional<TrainingProgressData> progressData;
  std::optional<ProMixProgress> proMixProgress;

  // Tip statistics (users/<uid>/Averages): games of the current cycle, per-effect game
  // counts and per-effect sums of the games' mean accuracies, and the lowest mean found.
  float currentGameNum = 0;
  float panGameNum = 0, reverbGameNum = 0, delayGameNum = 0, eqGameNum = 0;
  float panAccuracy = 0, reverbAccuracy = 0, delayAccuracy = 0, eqAccuracy = 0;
  float lowestAccuracy = 0;
  std::string lowestAccuracyEffect;

  // Effect tiers: selected for play (as last read by updateData) and owned (as last read
  // by updatePurchasedTiers), each a tier number 0..4.
  int pan = 0, eq = 0, vrb = 0, delay = 0;
  int panTierPurchased = 0, eqTierPurchased = 0, vrbTierPurchased = 0, delayTierPurchased = 0;
  // True once the last updatePurchasedTiers read every key without a failure.
  bool purchasedTiersLoaded = false;

  // Ownership: the stored positions of the owned legacy song packs (updatePurchasedSongPacks),
  // the packs bought in the pack store (present, with an empty list when nothing is owned),
  // and the equipped upgrade-store skin as last read by updateSkin.
  std::vector<int> songPackPurchased;
  PurchasedPackRoot purchasedSongPack = emptyPackRoot();
  PurchasedPackRoot purchasedSkinPack = emptyPackRoot();
  std::string appliedSkin;
  static PurchasedPackRoot emptyPackRoot();

  // Tutorial and feature flags.
  bool introTutorialCompleted = false;
  bool gameTutorialCompleted = false;
  bool mixMakerTutorialCompleted = false;
  static inline bool upgradePurchaseTutorialCompleted = false;
  bool panTutComplete = false, reverbTutComplete = false, delayTutComplete = false;
  bool eqTut1Complete = false, eqTut2Complete = false;
  bool trainingModeTutorialComplete = false;
  bool checkComplete = false;
  bool popUpCheckComplete = false;

  // How long (game time) start-up waits for the backend's answer before it goes on as if
  // the check had failed.
  static constexpr double kStartupTimeoutSeconds = 10.0;
  // How long (game time) an e-mail log-in, an account creation or a Google sign-in waits for
  // the service's answer before it is given up as failed, so the player can try again.
  static constexpr double kSignInTimeoutSeconds = 30.0;

  static constexpr const char* StartScreenSceneName = "StartScreen";
  static constexpr const char* LevelSelectionSceneName = "GameScene";
  static constexpr const char* TutorialSceneName = "HorizontalTutorial";

  const std::optional<plat::services::User>& User() const { return user; }
  const std::optional<plat::services::User>& getUser() const { return user; }

  void CheckFirebaseDependencies();
  void InitFirebase();
  plat::Routine GoToStartScreen();
  plat::Routine GoToMenuScreen();
  // After the first scene was loaded again (reconnect): leave it for the scene that the
  // account rank already decided, without checking the backend again.
  void ReturnFromSplash();
  bool hasRouted() const { return routed_; }

  // Member set-up after a sign-in or at start-up with a remembered account.
  void LoginRoutine();

  // Sign-in, sign-up and the account lifecycle. A sign-in asked for while another is in
  // flight (a repeated tap) is ignored.
  void LoginWithEmail(std::string email, std::string password);
  plat::Routine Login(std::string email, std::string password);
  void RegisterWithEmail(std::string email, std::string password, std::string userName);
  plat::Routine Register(std::string email, std::string password, std::string userName);
  void LoginWithGoogle();
  void OnSignIn();
  void OnAuthenticationFinished(const plat::Task<plat::services::GoogleSignInUser>& task);
  void SignInWithGoogleOnFirebase(std::string idToken);
  void signInWithAppleOnFirebase(const plat::services::User& signedIn);
  // The completion of every sign-in: record check, guest upload for a new account,
  // member set-up, main menu.
  plat::Routine LoginSuccessful();
  plat::Routine GetAllData();
  void SignOut();
  // Removes the member's record, then the account; when the account cannot be deleted
  // the record is put back and the member stays signed in. done gets whether it worked
  // and, when not, the message for the player.
  using DeleteDone = std::function<void(bool deleted, const std::string& message)>;
  plat::Routine DeleteAccount(DeleteDone done = {});
  void SyncLoaclDataWithDB(const LocalAccountData& record);
  plat::Routine setUserName(LocalAccountData record);
  plat::Routine setEmail(LocalAccountData record);
  plat::Routine setDiscordUserName(LocalAccountData record);
  plat::Routine GetDiscordUserName(plat::Ref<plat::Text> text);
  plat::Routine setOnboardingQuestionnaireData(QuestionnaireData answers);
  bool signInInProgress() const { return signInInFlight_ || completing_; }
  bool deletionInProgress() const { return deleting_; }

  static inline const std::string kDeleteFailedMessage = "Your account could not be deleted. Please try again.";

  // The Quavel balance (users/<uid>/quavels), an absolute figure. The member's balance is
  // "not loaded" from every account-state reset until a read of it succeeds; until then no
  // write replaces the stored balance: UpdateCoins keeps the figure, reads the stored
  // balance and saves what was earned since on top of it once that read succeeds.
  // GetCoins tries a bounded number of times, each read given a time-out.
  static constexpr int kBalanceReadAttempts = 3;
  static constexpr double kBalanceReadTimeoutSeconds = 10.0;
  static constexpr double kBalanceRetryPauseSeconds = 2.0;
  plat::Routine GetCoins();
  plat::Routine UpdateCoins(int _coins);
  plat::Routine AddCoins(int _coins);
  bool balanceLoaded() const { return balanceLoaded_; }

  // Tutorial and feature flags (users/<uid>/<key>). Reads fill the flag named with each;
  // callers read it from memory once the routine has ended.
  // tutorial -> introTutorialCompleted, then the overlay's log-in cover fades out (also
  // when the read fails or finds no user).
  plat::Routine GetTutorialCompleted();
  // gameSceneTutorial -> the record's gameSceneTutorial and gameTutorialCompleted.
  plat::Routine GetGameTutorialCompleted();
  // mixMakerTutorial -> the record's mixMakerTutorial and mixMakerTutorialCompleted.
  plat::Routine GetMixMakerTutorialCompleted();
  // storeTutorial -> the record's storeTutorial.
  plat::Routine GetStoreTutorialComplete();
  // trainingStore -> the record's trainingModeTutorialComplete.
  plat::Routine GetTrainingTutorialComplete();
  // UpgradePurchaseTutorial -> upgradePurchaseTutorialCompleted.
  plat::Routine GetUpgradePurchaseTutorialCompleted();
  // Present at all: DizizOdedTutorial -> PlayerData::dizizOdedTutorial, MixSwitchTutorial
  // -> PlayerData::mixSwitchTutorial.
  plat::Routine GetDizizOdedTutCompleted();
  plat::Routine GetMixSwitchTutCompleted();
  // playedDailyChallenge -> CurrentGame::playedDailyChallenge.
  plat::Routine GetDailyChallengeCompleted();
  // Effect-tutorial flags (Tutorials/<key>): a missing key is written as false; each ends
  // by raising checkComplete.
  plat::Routine InitPanTutComplete();
  plat::Routine InitReverbTutComplete();
  plat::Routine InitDelayTutComplete();
  plat::Routine InitEQTut1Complete();
  plat::Routine InitEQTut2Complete();

  // Writes of true. The game, mix-maker, store and training ones take the guest file
  // below member rank.
  plat::Routine SetTutorialCompleted();
  plat::Routine SetGameTutorialCompleted();
  plat::Routine SetMixMakerTutorialCompleted();
  plat::Routine SetStoreTutorialCompleted();
  plat::Routine SetTrainingTutorialCompleted();
  plat::Routine SetUpgradePurchaseTutorialCompleted();
  plat::Routine SetDizizOdedTutCompleted();
  plat::Routine SetMixSwitchTutCompleted();
  plat::Routine SetDailyChallengeCompleted();
  // Raise the gateway flag at once, then write true under Tutorials.
  plat::Routine UpdatePanTutComplete();
  plat::Routine UpdateReverbTutComplete();
  plat::Routine UpdateDelayTutComplete();
  plat::Routine UpdateEQTut1Complete();
  plat::Routine UpdateEQTut2Complete();
  // Training pop-ups (TrainingPopups/<popup>); the one known is "TrainingModeTutorial".
  plat::Routine GetPopUpComplete(std::string popup);
  plat::Routine UpdatePopUpComplete(std::string popup);

  // Starters: the init ones first clear checkComplete, getPopUpComplete clears
  // popUpCheckComplete.
  void initPanTutComplete();
  void initReverbTutComplete();
  void initDelayTutComplete();
  void initEQTut1Complete();
  void initEQTut2Complete();
  void updatePanTutComplete();
  void updateReverbTutComplete();
  void updateDelayTutComplete();
  void updateEQTut1Complete();
  void updateEQTut2Complete();
  void getPopUpComplete(std::string popup);
  void updatePopUpComplete(std::string popup);
  // A guest's effect-tutorial flags into the member's record: true ones raised, false
  // ones initialised.
  void setTutorialsCompleted(bool localPanTutComplete, bool localReverbTutComplete, bool localDelayTutComplete,
                             bool localEQTut1Complete, bool localEQTut2Complete);

  // Selected effect tiers (users/<uid>/panTier, eqTier, vrbTier, delayTier).
  plat::Routine setPanTier(int tier);
  plat::Routine setEqTier(int tier);
  plat::Routine setVrbTier(int tier);
  plat::Routine setDelayTier(int tier);
  // Starts the four writes on the gateway; the fields are not changed.
  void setUpgradeTiers(int panTier, int eqTier, int vrbTier, int delayTier);
  // Reads the four selected tiers one after another into pan, eq, vrb, delay.
  plat::Routine updateData();
  // {pan, eq, vrb, delay}, a copy.
  std::array<int, 4> getUpgradeTiers() const;

  // Owned effect tiers (users/<uid>/panTierPurchased, ...).
  plat::Routine setPanTierPurchased(int tier);
  plat::Routine setEqTierPurchased(int tier);
  plat::Routine setVrbTierPurchased(int tier);
  plat::Routine setDelayTierPurchased(int tier);
  void setPurchasedTiers(int panTierPurchased, int eqTierPurchased, int vrbTierPurchased, int delayTierPurchased);
  void makePanPurchase(int tier);
  void makeEQPurchase(int tier);
  void makeReverbPurchase(int tier);
  void makeDelayPurchase(int tier);
  // Reads the four owned tiers one after another into the fields of the same names.
  plat::Routine updatePurchasedTiers();
  // "pan", "eq", "reverb", "delay" to the owned tiers, a copy.
  std::map<std::string, int> getPurchasedTiers() const;

  // Per-key ownership of the upgrade store's legacy song packs and skins
  // (users/<uid>/songPacks/<pack>, users/<uid>/reskins/<skin>, holding the card's position).
  plat::Routine setSongPackPurchase(std::string songPack, int pos);
  void makeSongPackPurchase(std::string songPack, int pos);
  plat::Routine setReskinPurchase(std::string reskin, int pos);
  void makeReskinPurchase(std::string reskin, int pos);
  // Sets isPurchased of the SongPackCardState / ReskinCardState on storeItem.
  plat::Routine isSongpackPurchased(plat::GameObject* storeItem, std::string songpackName);
  plat::Routine isReskinPurchased(plat::GameObject* storeItem, std::string reskinName);
  // Shows the card as owned (button interactable, pack hidden, check opaque white) or not.
  plat::Routine SongPackIsPurchased(std::string packName, plat::GameObject* pack, plat::GameObject* button,
                                    plat::GameObject* check);
  plat::Routine ReskinIsPurchased(std::string reskinName, plat::GameObject* button, plat::GameObject* check);
  // Reads songPacks/<name> for each of the legacy pack names, in order (the store passes
  // its list of the four legacy packs).
  plat::Routine updatePurchasedSongPacks(std::vector<std::string> packList);
  std::vector<int> getPurchasedSongPacks() const { return songPackPurchased; }

  // The pack store's owned lists (users/<uid>/SongPacked/PurchasedPack and
  // SkinPacked/PurchasedPack, raw JSON). Without a signed-in user they rewrite or read
  // the guest file. A member's list is written only once it has been read (or found
  // absent) since the account-state reset: a write before that reads the stored list
  // first and saves it together with the entries added in memory.
  plat::Routine SetSongPackPurchased();
  plat::Routine SetSkinPackPurchased();
  // Neither argument is read (callers pass 0).
  plat::Routine GetSongPackPurchased(float seconds = 0, float unused = 0);
  plat::Routine GetSkinPackPurchased(float seconds = 0, float unused = 0);

  // The skin equipped in the upgrade store (users/<uid>/equippedReskin).
  plat::Routine setEquipSkin(std::string skin);
  plat::Routine getEquipSkin(std::string skin, std::shared_ptr<plat::Sprite> equip,
                             std::shared_ptr<plat::Sprite> unequip, plat::GameObject* checkBox,
                             plat::GameObject* equippedText);
  plat::Routine updateSkin();

  // One entry per item bought in the item store, under a generated key of
  // users/<uid>/purchasedItems: {"name", "dateTime" as M/D/YYYY of the local date}.
  plat::Routine AddPurchasedItem(std::string nameOfItem);
  // 4 July 2025 -> "7/4/2025".
  static std::string purchaseDate(int year, int month, int day);

  // Progress records (users/<uid>/trainingProgress and proMixProgress, raw JSON). A reload
  // of an absent record writes a fresh one and holds it once that write succeeded; a
  // stored document of another shape is refused with a logged error.
  plat::Routine reloadProgressData();
  plat::Routine setProgressData(TrainingProgressData record);
  const std::optional<TrainingProgressData>& GetProgressData() const { return progressData; }
  plat::Routine reloadProMixProgressData();
  plat::Routine setProMixProgressData(ProMixProgress record);
  const std::optional<ProMixProgress>& GetProMixProgressData() const { return proMixProgress; }

  // Tip statistics. The lower-case starters start the routine of the same name on the
  // gateway; all need a signed-in user.
  plat::Routine InitCurrentGameNum();
  plat::Routine InitEffectGameNum();
  plat::Routine InitPanAccuracy();
  plat::Routine InitReverbAccuracy();
  plat::Routine InitDelayAccuracy();
  plat::Routine InitEQAccuracy();
  plat::Routine UpdateCurrentGameNum();
  // effect: "Pan", "Reverb", "Delay" or "EQ".
  plat::Routine UpdateEffectGameNum(std::string effect);
  plat::Routine UpdatePanAccuracy(float average);
  plat::Routine UpdateReverbAccuracy(float average);
  plat::Routine UpdateDelayAccuracy(float average);
  plat::Routine UpdateEQAccuracy(float average);
  plat::Routine SetAccuraciesToZero();
  plat::Routine SetCurrentGameNumToZero();
  plat::Routine SetEffectGameNumsToZero();
  void initCurrentGameNum();
  void initEffectGameNum();
  void initPanAccuracy();
  void initReverbAccuracy();
  void initDelayAccuracy();
  void initEQAccuracy();
  void updateCurrentGameNum();
  void updateEffectGameNum(std::string effect);
  void updatePanAccuracy(float average);
  void updateReverbAccuracy(float average);
  void updateDelayAccuracy(float average);
  void updateEQAccuracy(float average);
  void setAccuraciesToZero();
  void setCurrentGameNumToZero();
  void setEffectGameNumsToZero();
  // Every effect without a game this cycle gets the accuracy 100.
  void inactiveEffectsToMax();
  // Picks the lowest mean accuracy (sum over game count, for effects played this cycle)
  // into lowestAccuracy and lowestAccuracyEffect; a tie keeps the earlier effect in the
  // order Pan, Reverb, Delay, EQ, and with none below 100 the result is 100 and "Pan".
  // The sums are left as they are, so a second call gives the same answer.
  void findLowestAccuracy();
  // An effect's mean accuracy this cycle: its sum over its game count, or the field itself
  // when it has no games (100 after inactiveEffectsToMax). effect as above; 0 for others.
  float meanAccuracy(const std::string& effect) const;

  // The database node of the signed-in member, users/<uid>/<key>.
  std::optional<plat::services::DatabaseReference> userNode(const std::string& key) const;

  // Clears everything this gateway holds for the signed-in account and drops the results
  // of requests still in flight for it. Run through AccountState::reset().
  void resetAccountState();
  // Changes at every account-state reset; a request issued for one account applies its
  // result only while this is unchanged.
  std::uint64_t accountGeneration() const { return accountGeneration_; }

 protected:
  void awake() override;
  void start() override;

 private:
  // The worker-thread half of the dependency check writes here; the main thread reads it
  // only after the check's main-thread continuation has been queued behind it.
  struct CheckResult {
    plat::services::DependencyStatus status = plat::services::DependencyStatus::UnavailableOther;
    bool opened = false;
  };
  void routeAfterCheck();
  plat::Routine routeWhenTheCheckTimesOut();
  void copyBuiltInContent();
  // No signed-in user at the start: wait one frame and look again (OneFrame), or end
  // at once (None).
  enum class UserWait { OneFrame, None };
  plat::Routine writeUserValue(std::string key, nlohmann::json value, UserWait wait,
                               std::string failurePrefix = "Failed to register task with ");
  // Reads a tier number into *field; false when the read failed.
  plat::Routine readTier(std::string key, int* field, bool* failed);
  plat::Routine readTiers(std::vector<std::pair<std::string, int*>> keys, bool* allRead);
  // Marks a sign-in as started; false (and logged) when one is already in flight.
  bool beginSignIn(const char* what);
  void endSignIn() { signInInFlight_ = false; }
  // The guest record a new account receives: the guest file's when this device still
  // holds a guest account; none otherwise.
  std::optional<LocalAccountData> guestRecordForUpload();
  void uploadGuestData(LocalAccountData record);
  // Lifts the log-in wait cover when the main menu has not done so in time.
  plat::Routine LiftLoginCoverLater();
  // Ends the Google sign-in whose answer is still awaited after kSignInTimeoutSeconds.
  plat::Routine GiveUpGoogleSignInLater(std::uint64_t attempt);
  std::uint64_t googleAttempts_ = 0;
  std::uint64_t googleAwaited_ = 0;  // the attempt whose answer is awaited; 0 for none
  bool duplicate_ = false;
  bool routed_ = false;
  std::uint64_t accountGeneration_ = 0;
  bool balanceLoaded_ = false;
  // The last balance passed to UpdateCoins while the balance was not loaded: what the
  // player earned since the reset (the in-memory balance counts from 0 until loaded).
  std::optional<int> unsavedBalance_;
  int balanceReads_ = 0;          // GetCoins routines under way
  std::uint64_t balanceWrites_ = 0;  // balance writes issued so far
  void writeBalance(int coins);
  bool songPacksRead_ = false, skinPacksRead_ = false;
  enum class FlagKind { StoredBool, Presence };
  plat::Routine readUserFlag(std::string key, UserWait wait, FlagKind kind, std::function<void(bool)> apply,
                             std::function<void()> atEnd = {});
  plat::Routine writeUserFlag(std::string key, UserWait wait, std::function<void(bool ok)> done = {},
                              bool LocalAccountData::*guestField = nullptr);
  plat::Routine initTutorialFlag(std::string key, bool FirebaseManager::*field, std::string initLog, bool pan);
  plat::Routine raiseTutorialFlag(std::string key, bool FirebaseManager::*field);
  plat::Routine popUpRoutine(std::string popup, bool raiseCheck);
  template <class Record>
  plat::Routine reloadRecord(std::string key, std::optional<Record> FirebaseManager::*field);
  plat::Routine writeRecordJson(std::string key, std::string json);
  plat::Routine loadStatistic(std::string key, float* field, bool logCreated);
  plat::Routine writeStatistic(std::string key, float value);
  // Adds average to the accuracy sum of effect (a name of the tip statistics) and saves it.
  plat::Routine addToAccuracy(const std::string& effect, float average);
  plat::Routine setPackDocument(std::string key, PurchasedPackRoot FirebaseManager::*field, bool* read);
  plat::Routine getPackDocument(std::string key, PurchasedPackRoot FirebaseManager::*field, bool* read);
  bool signInInFlight_ = false;
  bool completing_ = false;
  bool deleting_ = false;
};

// Small start-up companions.
class NetworkConnection {
 public:
  // True when the device reports no internet reachability at all.
  static bool checkNetworkConnection();
};

class DisconnectionSceneManager : public plat::Component {
 public:
  void Reconnect();
};

class AndroidScreenOrientationLock : public plat::Component {
 protected:
  void awake() override;
};

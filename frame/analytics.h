#pragma once
// The product-analytics façade: one operation per usage event, each sending its event at
// once and printing a debug line, plus the training-time counter and its timer routine.
#include <string>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/services/analytics.h"

// Event names, and the two values of the training-time measurement.
struct EventsName {
  static inline const std::string ON_BOARDING_STARTED = "ON_BOARDING_STARTED";
  static inline const std::string ON_BOARDING_COMPLETED = "ON_BOARDING_COMPLETED";
  static inline const std::string ACCOUNT_LOGIN_FIREBASE = "ACCOUNT_LOGIN_FIREBASE";
  static inline const std::string ACCOUNT_LOGIN_GOOGLE = "ACCOUNT_LOGIN_GOOGLE";
  static inline const std::string ACCOUNT_LOGIN_APPLE = "ACCOUNT_LOGIN_APPLE";
  static inline const std::string GUEST_USER = "GUEST_USER";
  static inline const std::string MIX_MAKER_MODE = "MIX_MAKER_MODE";
  static inline const std::string BASIC_TRAINING_MODE = "BASIC_TRAINING_MODE";
  static inline const std::string PRO_MIX_MODE = "PRO_MIX_MODE";
  static inline const std::string MIX_TRAINING_SUB_MENU_OPENED = "MIX_TRAINING_SUB_MENU_OPENED";
  static inline const std::string ON_BOARDING_SKIPED = "ON_BOARDING_SKIPED";
  static inline const std::string ON_BOARDING_QUESTION_AGE = "ON_BOARDING_QUESTION_AGE";
  static inline const std::string ON_BOARDING_QUESTION_ROLE = "ON_BOARDING_QUESTION_ROLE";
  static inline const std::string ON_BOARDING_QUESTION_SKILL = "ON_BOARDING_QUESTION_SKILL";
  static inline const std::string ON_BOARDING_QUESTION_GENRE = "ON_BOARDING_QUESTION_GENRE";
  static inline const std::string STORE_OPEND = "STORE_OPENED";
  static inline const std::string SKIN_PACK_TAB = "SKIN_PACK_TAB";
  static inline const std::string NFT_PACK_TAB = "NFT_PACK_TAB";
  static inline const std::string FADER_TRAINING = "FADER_TRAINING";
  static inline const std::string REVERB_TRAINING = "REVERB_TRAINING";
  static inline const std::string PAN_TRAINING = "PAN_TRAINING";
  static inline const std::string EQ_TRAINING = "EQ_TRAINING";
  static inline const std::string DELAY_TRAINING = "DELAY_TRAINING";
  static inline const std::string FULL_TRAINING = "FULL_TRAINING";
  static inline const std::string TEST_TRAINING = "TEST_TRAINING";
  static inline const std::string STORE_PURCHASE = "STORE_PURCHASE";
  static inline const std::string PURCHASE_HISTORY = "PURCHASE_HISTORY";
  // The event name of the training module chosen last.
  static inline std::string CURRENT_TRAINING_MODULE = "";
  static inline const std::string TIME_SPENT_IN_TRAINING = "TIME_SPENT_IN_TRAINING";
  // Seconds of training-module play since the app started; advanced only by the timer.
  static inline float TRACK_TIME = 0.0f;

  static void resetForTests();
};

class _FirebaseAnalytics : public plat::Component {
 public:
  // The first façade; a later one serves no caller.
  static inline plat::Ref<_FirebaseAnalytics> Instance;

  void ON_BOARDING_STARTED(const std::string& email, const std::string& userName);
  void ON_BOARDING_COMPLETED(const std::string& email, const std::string& userName);
  void STORE_PURCHASE(const std::string& choice);
  void PURCHASE_HISTORY(const std::string& price);
  void ON_BOARDING_SKIPED(const std::string& paramName, const std::string& value);
  void MIX_MAKER_MODE_SELECTED();
  void ACCOUNT_LOGIN_FIREBASE();
  void ACCOUNT_LOGIN_GOOGLE();
  void ACCOUNT_LOGIN_APPLE();
  void GUEST_USER();
  void ACCOUNT_REGISTERED_FIREBASE();
  void ACCOUNT_REGISTERED_GOOGLE();
  void ACCOUNT_REGISTERD_APPLE();
  void BASIC_TRAINING_MODE_SELECTED();
  void PRO_MIX_MODE_SELECTED();
  void OPEN_STORE();
  void NFT_PACK_TAB();
  void SONG_PACK_TAB();
  void SKIN_PACK_TAB();
  // The training choices also remember the module in EventsName::CURRENT_TRAINING_MODULE.
  void FADER_TRAINING();
  void REVERB_TRAINING();
  void PAN_TRAINING();
  void DELAY_TRAINING();
  void FULL_TRAINING();
  void EQ_TRAINING();
  void TEST_TRAINING();
  // eventName is both the event and its one parameter's name; an unanswered question
  // is passed as empty text.
  void ON_BOARDING_QUESTION_CHOICE(const std::string& eventName, const std::string& value);
  void TIME_SPENT_IN_TRAINING(const std::string& eventName, const std::string& value);
  void MIX_TRAINING_SUB_MENU_OPENED();

  // Counts seconds into EventsName::TRACK_TIME until the component running it goes away.
  // It uses nothing of this object, so it may run on any component.
  plat::Routine TIMER_START();

  // TRACK_TIME as the reports write it.
  static std::string formatSeconds(float seconds);

 protected:
  void awake() override;
  void start() override;

 private:
  void send(const std::string& name, plat::services::EventParameters parameters, const std::string& debugLine);
  void training(const std::string& name);
};

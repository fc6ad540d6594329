// The member's progress records and tip statistics under users/<uid>.
#include <charconv>
#include <cmath>

#include "frame/firebase_detail.h"
#include "frame/firebase_manager.h"
#include "platform/log.h"
#include "platform/record.h"

using namespace firebase_detail;

namespace {

// A stored document mapped onto its record, refused unless it has the record's shape.
bool takeRecord(const std::string& key, const std::string& raw, TrainingProgressData& out) {
  std::string error;
  TrainingProgressData rec;
  // On a failure out is not touched, and reloadRecord ends without writing, so both the held
  // record and the stored text survive.
  if (!plat::record::fromJsonText(raw, rec, &error)) {
    plat::logError("[FIREBASE MANAGER] The stored " + key + " is not readable (" + error + "); it is left as it is");
    return false;
  }
  // The shape is checked on the local rec, so a document that parses but does not fit never
  // reaches out, not even in part.
  if (std::string why = rec.shapeError(); !why.empty()) {
    plat::logError("[FIREBASE MANAGER] The stored " + key + " has another shape (" + why + "); it is left as it is");
    return false;
  }
  out = std::move(rec);
  return true;
}

// This overload repairs where the training one refuses: once the text has parsed, clampCounts
// pulls the stage counts into 0..6, so a stored 9 reads as 6 and a stored -2 as 0, and the record
// is accepted. The repair happens in memory; the stored document keeps its counts until a record
// is next written.
bool takeRecord(const std::string& key, const std::string& raw, ProMixProgress& out) {
  std::string error;
  ProMixProgress rec;
  if (!plat::record::fromJsonText(raw, rec, &error)) {
    plat::logError("[FIREBASE MANAGER] The stored " + key + " is not readable (" + error + "); it is left as it is");
    return false;
  }
  if (std::string changed = rec.clampCounts(); !changed.empty())
    plat::logWarning("[FIREBASE MANAGER] The stored " + key + " holds stage counts outside 0..6 (" + changed +
                     "); they read as the nearest of 0 and 6");
  out = rec;
  return true;
}

// Accepts a JSON number or a string holding nothing but a number, so 12.5 and "12.5" give the same
// result. Anything else gives nullopt, which means unreadable and must not be taken for 0.
std::optional<float> parseStoredFloat(const nlohmann::json& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<float>(d);
  }
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  float f = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), f);
  // from_chars reports success even when it stops early, so the end pointer is compared too:
  // "12abc" parses as 12 but stops at index 2 and is refused. It also understands "inf" and "nan",
  // hence the test for a finite value.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(f))
    return std::nullopt;
  return f;
}

}  // namespace

// Key and text are taken by value because the coroutine keeps them across frames, after the caller
// has returned. With nobody signed in it ends without a request, and a failed write is logged
// rather than reported to the caller.
plat::Routine FirebaseManager::writeRecordJson(std::string key, std::string json) {
  if (!user) co_return;
  auto node = userNode(key);
  if (!node) co_return;
  auto task = node->setRawJsonValueAsync(std::move(json));
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}

// This only stores the record. The copy held in progressData is not changed by it.
plat::Routine FirebaseManager::setProgressData(TrainingProgressData record) {
  return writeRecordJson("trainingProgress", plat::record::toJson(record).dump());
}

plat::Routine FirebaseManager::setProMixProgressData(ProMixProgress record) {
  return writeRecordJson("proMixProgress", plat::record::toJson(record).dump());
}

// The two progress records differ in key and member, so the member comes in as a pointer and
// takeRecord is chosen by overload. A stored document that is refused leaves the field as it was
// and is not overwritten; only an absent one leads to a fresh record.
template <class Record>
plat::Routine FirebaseManager::reloadRecord(std::string key, std::optional<Record> FirebaseManager::*field) {
  // A false answer can mean that the manager is gone, so this line has to come before any use of
  // its members.
  if (!co_await OneFrameWithoutUser(this)) co_return;
  // Both are taken before the first request. NodeRead guards only the read; the later wait for the
  // write needs its own means to notice a destroyed manager or an account reset.
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  auto node = userNode(key);
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  auto raw = snap->getRawJsonValue();
  plat::logInfo(raw ? "True" : "False");
  if (raw) {
    plat::logInfo("Progress updated");
    Record rec;
    if (takeRecord(key, *raw, rec)) this->*field = std::move(rec);
    co_return;
  }
  plat::logInfo("Updated progress");
  // A new member: store a fresh record, and hold it once it is stored.
  Record fresh{};
  auto write = node->setRawJsonValueAsync(plat::record::toJson(fresh).dump());
  while (!write.isCompleted()) co_await plat::nextFrame();
  // This test comes before the field is set: after the wait the manager may no longer exist, or
  // another account may be active, whose state would then receive this record.
  if (!self || self->accountGeneration_ != generation) co_return;
  if (write.isFaulted()) {
    logTaskFailure(write.exception());
    plat::logWarning("[FIREBASE MANAGER] A fresh " + key + " could not be stored; not trying again now");
    co_return;
  }
  this->*field = std::move(fresh);
}

plat::Routine FirebaseManager::reloadProgressData() {
  return reloadRecord<TrainingProgressData>("trainingProgress", &FirebaseManager::progressData);
}

plat::Routine FirebaseManager::reloadProMixProgressData() {
  return reloadRecord<ProMixProgress>("proMixProgress", &FirebaseManager::proMixProgress);
}

// ---- tip statistics

namespace {
// One row per effect, with member pointers so that a single loop or lookup serves them all. The
// keys ending in "Average" and the fields ending in "Accuracy" hold a running sum, not a mean:
// addToAccuracy adds to them and meanAccuracy divides by the game count.
struct EffectStat {
  const char* name;
  const char* gameKey;
  const char* sumKey;
  float FirebaseManager::*games;
  float FirebaseManager::*sum;
};
// Row order matters in findLowestAccuracy, where the earlier of two equal means wins.
const EffectStat kEffects[] = {
    {"Pan", "Averages/panGameNum", "Averages/panAverage", &FirebaseManager::panGameNum, &FirebaseManager::panAccuracy},
    {"Reverb", "Averages/reverbGameNum", "Averages/reverbAverage", &FirebaseManager::reverbGameNum,
     &FirebaseManager::reverbAccuracy},
    {"Delay", "Averages/delayGameNum", "Averages/delayAverage", &FirebaseManager::delayGameNum,
     &FirebaseManager::delayAccuracy},
    {"EQ", "Averages/eqGameNum", "Averages/eqAverage", &FirebaseManager::eqGameNum, &FirebaseManager::eqAccuracy},
};
// The match is exact, including case, so "pan" finds nothing and gives nullptr. A found row lies
// in a static table and may be held across frames.
const EffectStat* effectNamed(const std::string& name) {
  for (const auto& e : kEffects)
    if (name == e.name) return &e;
  return nullptr;
}
// For "Averages/panGameNum" the slash is at index 8 and the result is "panGameNum". Without a
// slash rfind gives npos, npos + 1 wraps to 0, and the whole key comes back.
std::string lastSegment(const std::string& key) { return key.substr(key.rfind('/') + 1); }
}  // namespace

// The field must belong to this manager, since the checks on self are what guard the write through
// the pointer. A stored value that is not a number leaves the field alone and is not overwritten;
// an absent one is created as 0.
plat::Routine FirebaseManager::loadStatistic(std::string key, float* field, bool logCreated) {
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  auto node = userNode(key);
  if (!node) co_return;
  auto snap = co_await NodeRead(this, node->getValueAsync());
  if (!snap) co_return;
  if (snap->exists()) {
    if (auto v = parseStoredFloat(snap->value()))
      *field = *v;
    else
      plat::logWarning("[FIREBASE MANAGER] The stored " + key + " is not a number: " +
                       excerpt(valueText(snap->value())));
    co_return;
  }
  auto write = node->setValueAsync(0.0f);
  while (!write.isCompleted()) co_await plat::nextFrame();
  // After a reset the field belongs to the next account, and a figure already loaded for it must
  // not be replaced by this 0.
  if (!self || self->accountGeneration_ != generation) co_return;
  if (write.isFaulted()) logTaskFailure(write.exception());
  *field = 0;
  if (logCreated) plat::logInfo("[FIREBASE MANAGER] Initializing " + lastSegment(key));
}

plat::Routine FirebaseManager::writeStatistic(std::string key, float value) {
  auto node = userNode(key);
  if (!node) co_return;
  auto task = node->setValueAsync(value);
  while (!task.isCompleted()) co_await plat::nextFrame();
  if (task.isFaulted()) logTaskFailure(task.exception());
}

plat::Routine FirebaseManager::InitCurrentGameNum() {
  return loadStatistic("Averages/currentGameNum", &currentGameNum, true);
}

plat::Routine FirebaseManager::InitEffectGameNum() {
  if (!user) co_return;
  plat::Ref<FirebaseManager> self(this);
  // The loads run one at a time, each awaited before the next starts. The check after each wait is
  // needed because the next round takes the address of a member again.
  for (const auto& e : kEffects) {
    auto h = startRoutine(loadStatistic(e.gameKey, &(this->*e.games), true));
    while (h.running()) co_await plat::nextFrame();
    if (!self) co_return;
  }
}

plat::Routine FirebaseManager::InitPanAccuracy() { return loadStatistic("Averages/panAverage", &panAccuracy, false); }
plat::Routine FirebaseManager::InitReverbAccuracy() {
  return loadStatistic("Averages/reverbAverage", &reverbAccuracy, false);
}
plat::Routine FirebaseManager::InitDelayAccuracy() {
  return loadStatistic("Averages/delayAverage", &delayAccuracy, false);
}
plat::Routine FirebaseManager::InitEQAccuracy() { return loadStatistic("Averages/eqAverage", &eqAccuracy, false); }

// This is a plain function, not a coroutine: the count rises at the call itself, and the returned
// routine only stores the new figure. A count of 4 is 5 at once, and 5 is what gets written. With
// nobody signed in, nothing changes and an empty routine is returned.
plat::Routine FirebaseManager::UpdateCurrentGameNum() {
  if (!user) return plat::Routine();
  currentGameNum += 1;
  return writeStatistic("Averages/currentGameNum", currentGameNum);
}

plat::Routine FirebaseManager::UpdateEffectGameNum(std::string effect) {
  if (!user) return plat::Routine();
  const EffectStat* e = effectNamed(effect);
  if (!e) {
    plat::logInfo("[FIREBASE MANAGER] There was no valid effect selected in updateEffectGameNum");
    return plat::Routine();
  }
  this->*e->games += 1;
  return writeStatistic(e->gameKey, this->*e->games);
}

// The effect must be a name from kEffects, because the lookup result is dereferenced unchecked;
// the four callers pass fixed names. A sum of 170 and an average of 90 give 260, in the field at
// once and then in the store.
plat::Routine FirebaseManager::addToAccuracy(const std::string& effect, float average) {
  if (!user) return plat::Routine();
  const EffectStat& e = *effectNamed(effect);
  this->*e.sum += average;
  return writeStatistic(e.sumKey, this->*e.sum);
}

plat::Routine FirebaseManager::UpdatePanAccuracy(float average) { return addToAccuracy("Pan", average); }
plat::Routine FirebaseManager::UpdateReverbAccuracy(float average) { return addToAccuracy("Reverb", average); }
plat::Routine FirebaseManager::UpdateDelayAccuracy(float average) { return addToAccuracy("Delay", average); }
plat::Routine FirebaseManager::UpdateEQAccuracy(float average) { return addToAccuracy("EQ", average); }

// The stored sums are cleared one by one and the fields together at the end, so an account reset
// midway ends the routine before it touches a field. A failed write is logged by writeStatistic
// and does not stop the others.
plat::Routine FirebaseManager::SetAccuraciesToZero() {
  if (!user) co_return;
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  for (const auto& e : kEffects) {
    auto h = startRoutine(writeStatistic(e.sumKey, 0.0f));
    while (h.running()) co_await plat::nextFrame();
    if (!self || self->accountGeneration_ != generation) co_return;
  }
  panAccuracy = reverbAccuracy = delayAccuracy = eqAccuracy = 0;
}

plat::Routine FirebaseManager::SetCurrentGameNumToZero() {
  if (!user) co_return;
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  auto h = startRoutine(writeStatistic("Averages/currentGameNum", 0.0f));
  while (h.running()) co_await plat::nextFrame();
  if (!self || self->accountGeneration_ != generation) co_return;
  currentGameNum = 0;
}

// Unlike SetAccuraciesToZero, each field is cleared right after its own write, so stopping midway
// leaves the earlier effects at 0 and the later ones untouched.
plat::Routine FirebaseManager::SetEffectGameNumsToZero() {
  if (!user) co_return;
  plat::Ref<FirebaseManager> self(this);
  const auto generation = accountGeneration_;
  for (const auto& e : kEffects) {
    auto h = startRoutine(writeStatistic(e.gameKey, 0.0f));
    while (h.running()) co_await plat::nextFrame();
    if (!self || self->accountGeneration_ != generation) co_return;
    this->*e.games = 0;
  }
}

// The lower-case forms start the matching routine and return at once, so their callers learn
// neither when it finishes nor whether its write failed.
void FirebaseManager::initCurrentGameNum() { startRoutine(InitCurrentGameNum()); }
void FirebaseManager::initEffectGameNum() { startRoutine(InitEffectGameNum()); }
void FirebaseManager::initPanAccuracy() { startRoutine(InitPanAccuracy()); }
void FirebaseManager::initReverbAccuracy() { startRoutine(InitReverbAccuracy()); }
void FirebaseManager::initDelayAccuracy() { startRoutine(InitDelayAccuracy()); }
void FirebaseManager::initEQAccuracy() { startRoutine(InitEQAccuracy()); }
void FirebaseManager::updateCurrentGameNum() { startRoutine(UpdateCurrentGameNum()); }
void FirebaseManager::updateEffectGameNum(std::string effect) { startRoutine(UpdateEffectGameNum(std::move(effect))); }
void FirebaseManager::updatePanAccuracy(float average) { startRoutine(UpdatePanAccuracy(average)); }
void FirebaseManager::updateReverbAccuracy(float average) { startRoutine(UpdateReverbAccuracy(average)); }
void FirebaseManager::updateDelayAccuracy(float average) { startRoutine(UpdateDelayAccuracy(average)); }
void FirebaseManager::updateEQAccuracy(float average) { startRoutine(UpdateEQAccuracy(average)); }
void FirebaseManager::setAccuraciesToZero() { startRoutine(SetAccuraciesToZero()); }
void FirebaseManager::setCurrentGameNumToZero() { startRoutine(SetCurrentGameNumToZero()); }
void FirebaseManager::setEffectGameNumsToZero() { startRoutine(SetEffectGameNumsToZero()); }

// Only the fields change here; nothing is stored. Since meanAccuracy returns the bare sum when
// there are no games, an effect not yet played then reads as 100 instead of 0.
void FirebaseManager::inactiveEffectsToMax() {
  for (const auto& e : kEffects)
    if (this->*e.games == 0) this->*e.sum = 100;
}

// A sum of 170 over 2 games gives 85. With no games the sum is returned undivided, which avoids a
// division by zero, and an unknown effect gives 0.
float FirebaseManager::meanAccuracy(const std::string& effect) const {
  const EffectStat* e = effectNamed(effect);
  if (!e) return 0;
  const float games = this->*e->games;
  return games > 0 ? this->*e->sum / games : this->*e->sum;
}

// Starts from 100 and "Pan", which stand if no played effect has a mean below 100. With Pan at 180
// over 2 games and Delay at 140 over 2, the means are 90 and 70, so Delay is chosen. The
// comparison is strict, so a tie keeps the earlier row.
void FirebaseManager::findLowestAccuracy() {
  lowestAccuracy = 100;
  lowestAccuracyEffect = "Pan";
  for (const auto& e : kEffects) {
    if (!(this->*e.games > 0)) continue;
    const float mean = this->*e.sum / this->*e.games;
    if (mean < lowestAccuracy) {
      lowestAccuracy = mean;
      lowestAccuracyEffect = e.name;
    }
  }
}

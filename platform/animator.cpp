// Animators, their controllers and the system that steps them.
#include "platform/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace plat {

namespace {
// Holds raw pointers to the enabled animators: onEnable adds one, onDisable and the destructor
// take it out. A pointer left behind would dangle in AnimatorSystem::advance.
std::vector<Animator*>& liveAnimators() {
  static std::vector<Animator*> list;
  return list;
}
}  // namespace

// Keys must be in ascending time. Times outside them hold the first or last value, and a track
// without keys gives 0. The ease is taken from the key being approached: with (0 s, 10) and (2 s,
// 30), t = 0.5 gives u = 0.25, or 15 under a linear ease.
float AnimTrack::sample(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const AnimKey& a = keys[i];
    const AnimKey& b = keys[i + 1];
    // The interval excludes its end, so where two inner keys share a time the later one wins,
    // which makes a clean jump.
    if (t >= a.time && t < b.time) {
      float span = b.time - a.time;
      float u = span > 0 ? (t - a.time) / span : 1.0f;
      return a.value + (b.value - a.value) * evaluateEase(b.ease, u);
    }
  }
  return keys.back().value;
}

// ---------------------------------------------------------------------------------------

const AnimatorController::State* AnimatorController::findState(const std::string& name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  // A found state is returned as a pointer into the states vector, so it holds only until that
  // vector changes. Of two states with one name, the first is found.
  return nullptr;
}

bool AnimatorController::hasTrigger(const std::string& name) const {
  return std::find(triggers.begin(), triggers.end(), name) != triggers.end();
}

bool AnimatorController::hasBool(const std::string& name) const {
  for (auto& [n, v] : bools)
    if (n == name) return true;
  return false;
}

using Builder = AnimatorController::Builder;

Builder& Builder::parameterTrigger(const std::string& name) {
  if (!c_->hasTrigger(name)) c_->triggers.push_back(name);
  return *this;
}
// The first declaration fixes the initial value. whenBool declares its parameter too, so call this
// before it when the initial value matters.
Builder& Builder::parameterBool(const std::string& name, bool initial) {
  if (!c_->hasBool(name)) c_->bools.emplace_back(name, initial);
  return *this;
}
Builder& Builder::state(const std::string& name, AnimationClip clip, float speed) {
  c_->states.push_back({name, std::move(clip), speed});
  // The first state added becomes the entry unless entry() has already named one.
  if (c_->entryState.empty()) c_->entryState = name;
  return *this;
}
Builder& Builder::entry(const std::string& name) {
  c_->entryState = name;
  return *this;
}
// whenTrigger, whenBool and exitTime act on the transition added last, so they must follow this
// call directly. With none of them the transition never fires, as step skips it.
Builder& Builder::transition(const std::string& from, const std::string& to) {
  c_->transitions.push_back({from, to, {}, false, 1.0f});
  return *this;
}
// An empty from is the mark for "any state" that build and step test for.
Builder& Builder::anyState(const std::string& to) { return transition("", to); }
Builder& Builder::whenTrigger(const std::string& name) {
  parameterTrigger(name);
  if (!c_->transitions.empty())
    c_->transitions.back().conditions.push_back({AnimatorController::Condition::Kind::Trigger, name});
  return *this;
}
Builder& Builder::whenBool(const std::string& name, bool value) {
  parameterBool(name);
  if (!c_->transitions.empty())
    c_->transitions.back().conditions.push_back(
        {value ? AnimatorController::Condition::Kind::BoolTrue : AnimatorController::Condition::Kind::BoolFalse, name});
  return *this;
}
Builder& Builder::exitTime(float normalized) {
  if (!c_->transitions.empty()) {
    c_->transitions.back().hasExitTime = true;
    c_->transitions.back().exitTime = normalized;
  }
  return *this;
}
// Unknown state names are only logged; the controller is still handed out. The builder then starts
// on a new empty one, so later calls on it can't alter a controller already in use.
std::shared_ptr<const AnimatorController> Builder::build() {
  for (auto& t : c_->transitions) {
    if (!t.from.empty() && !c_->findState(t.from))
      logWarning("Animator controller: transition from unknown state \"" + t.from + "\"");
    if (!c_->findState(t.to)) logWarning("Animator controller: transition to unknown state \"" + t.to + "\"");
  }
  auto out = c_;
  c_ = std::make_shared<AnimatorController>();
  return out;
}

// ---------------------------------------------------------------------------------------

Animator::~Animator() {
  auto& v = liveAnimators();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Called only for its side effect: it makes sure the system that steps animators exists.
void Animator::awake() { AnimatorSystem::current(); }

void Animator::onEnable() {
  // Like a fresh start each time the object comes back: entry state, default parameters.
  resetToEntry();
  liveAnimators().push_back(this);
}

void Animator::onDisable() {
  auto& v = liveAnimators();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Animator::resetToEntry() {
  state_.clear();
  time_ = 0;
  setTriggers_.clear();
  bools_.clear();
  // Stays false while there is no controller, so one assigned after enabling is picked up by the
  // next step, play or setter call.
  initialised_ = false;
  if (!controller) return;
  state_ = controller->entryState;
  for (auto& [n, v] : controller->bools) bools_[n] = v;
  initialised_ = true;
}

void Animator::setTrigger(const std::string& name) {
  if (!controller || !controller->hasTrigger(name)) {
    logWarning("Animator on " + gameObject().path() + ": no trigger \"" + name + "\"");
    return;
  }
  // Must come before the trigger is stored, because resetToEntry clears the pending ones.
  if (!initialised_) resetToEntry();
  // A trigger stays pending until a transition uses it or resetTrigger drops it; setting it twice
  // counts once.
  if (!isTriggerSet(name)) setTriggers_.push_back(name);
}

void Animator::resetTrigger(const std::string& name) {
  setTriggers_.erase(std::remove(setTriggers_.begin(), setTriggers_.end(), name), setTriggers_.end());
}

bool Animator::isTriggerSet(const std::string& name) const {
  return std::find(setTriggers_.begin(), setTriggers_.end(), name) != setTriggers_.end();
}

void Animator::setBool(const std::string& name, bool value) {
  if (!controller || !controller->hasBool(name)) {
    logWarning("Animator on " + gameObject().path() + ": no bool \"" + name + "\"");
    return;
  }
  if (!initialised_) resetToEntry();
  bools_[name] = value;
}

bool Animator::getBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

namespace {
float stateLength(const AnimatorController::State* s) {
  // A state without a clip counts as one second, so exit times still work on it.
  return (s && s->clip.length > 0) ? s->clip.length : 1.0f;
}
}  // namespace

// Not wrapped for loops: 2.5 s into a one second clip gives 2.5, so an exit time above 1 can wait
// for several rounds.
float Animator::normalizedTime() const {
  if (!controller) return 0;
  return time_ / stateLength(controller->findState(state_));
}

// Jumps straight to the state without looking at transitions, and keeps pending triggers and
// bools. A normalizedTime of 0.5 in a 2 s clip starts at 1 s.
void Animator::play(const std::string& state, float normalizedTime) {
  if (!controller || !controller->findState(state)) {
    logWarning("Animator on " + gameObject().path() + ": no state \"" + state + "\"");
    return;
  }
  if (!initialised_) resetToEntry();
  state_ = state;
  time_ = normalizedTime * stateLength(controller->findState(state));
  applyPose();
}

// Every condition must hold; an empty list counts as true, which step handles separately.
bool Animator::conditionsHold(const AnimatorController::Transition& t) const {
  for (auto& c : t.conditions) {
    switch (c.kind) {
      case AnimatorController::Condition::Kind::Trigger:
        if (!isTriggerSet(c.parameter)) return false;
        break;
      case AnimatorController::Condition::Kind::BoolTrue:
        if (!getBool(c.parameter)) return false;
        break;
      case AnimatorController::Condition::Kind::BoolFalse:
        if (getBool(c.parameter)) return false;
        break;
    }
  }
  return true;
}

void Animator::step(float dt) {
  if (!controller) return;
  if (!initialised_) resetToEntry();
  const AnimatorController::State* st = controller->findState(state_);
  // Both speeds multiply: dt 0.1 with animator speed 2 and state speed 0.5 advances the clock by
  // 0.1.
  time_ += dt * speed * (st ? st->speed : 1.0f);
  // The state's pose first, so a clip that ends in this step shows its last frame even
  // when its exit transition fires now.
  applyPose();
  // The first transition that passes wins and ends the loop, so the order in which they were added
  // is their priority and a step changes state at most once.
  for (auto& t : controller->transitions) {
    // An any-state transition doesn't re-enter the current state; one that names its from may lead
    // back to itself and restart it.
    bool fromOk = t.from.empty() ? t.to != state_ : t.from == state_;
    if (!fromOk || !conditionsHold(t)) continue;
    // Tested before triggers are used up, so a trigger set early waits for the exit time.
    if (t.hasExitTime && normalizedTime() < t.exitTime) continue;
    if (t.conditions.empty() && !t.hasExitTime) continue;  // would fire every frame
    // Only the winning transition's triggers are cleared; others stay pending for later steps.
    for (auto& c : t.conditions)
      if (c.kind == AnimatorController::Condition::Kind::Trigger) resetTrigger(c.parameter);
    state_ = t.to;
    // Time past the exit point is dropped: the new state starts at 0, and its first pose is
    // applied in this same step.
    time_ = 0;
    applyPose();
    break;
  }
}

void Animator::applyPose() {
  const AnimatorController::State* st = controller ? controller->findState(state_) : nullptr;
  // Without tracks nothing is written, so targets keep the values the previous state left on them.
  if (!st || st->clip.tracks.empty()) return;
  const AnimationClip& clip = st->clip;
  float t = time_;
  // At 2.5 s a one second loop samples 0.5, while a clip that doesn't loop holds at 1. With no
  // length the raw time is used and sample limits it to the keys.
  if (clip.length > 0) t = clip.loop ? std::fmod(time_, clip.length) : std::min(time_, clip.length);
  for (auto& track : clip.tracks) {
    // Looked up by path on each pose; a track whose target is absent is skipped without a warning.
    GameObject* target = track.path.empty() ? &gameObject() : gameObject().findChild(track.path);
    if (!target || target->destroyed()) continue;
    float v = track.sample(t);
    if (track.property == AnimProperty::Alpha) {
      // A CanvasGroup takes precedence over the Graphic's own alpha.
      if (auto* g = target->getComponent<CanvasGroup>())
        g->alpha = v;
      else if (auto* gr = target->getComponent<Graphic>())
        gr->color.a = v;
      continue;
    }
    RectTransform& rt = rectTransformOf(*target);
    switch (track.property) {
      case AnimProperty::AnchoredX: rt.anchoredPosition.x = v; break;
      case AnimProperty::AnchoredY: rt.anchoredPosition.y = v; break;
      case AnimProperty::ScaleX: rt.localScale.x = v; break;
      case AnimProperty::ScaleY: rt.localScale.y = v; break;
      case AnimProperty::ScaleXY: rt.localScale.x = rt.localScale.y = v; break;
      case AnimProperty::RotationZ: rt.localRotation = v; break;
      case AnimProperty::Alpha: break;
    }
  }
}

// ---------------------------------------------------------------------------------------

AnimatorSystem& AnimatorSystem::current() {
  if (auto* s = Engine::instance().system<AnimatorSystem>()) return *s;
  Engine::instance().addSystem(std::make_shared<AnimatorSystem>());
  return *Engine::instance().system<AnimatorSystem>();
}

void AnimatorSystem::advance(double dt) {
  // Walks a copy, because a step that enabled, disabled or destroyed an animator would change the
  // live list under the loop. The checks below then pass over those gone or disabled since.
  std::vector<Ref<Animator>> list;
  for (auto* a : liveAnimators()) list.emplace_back(a);
  for (auto& r : list) {
    Animator* a = r.get();
    if (!a || !a->isActiveAndEnabled() || a->destroyed()) continue;
    // Caught per animator, so one that throws doesn't keep the rest from being stepped.
    try {
      a->step(static_cast<float>(dt));
    } catch (const std::exception& e) {
      logError("Exception in Animator on " + a->gameObject().path() + ": " + e.what());
    }
  }
}

}  // namespace plat

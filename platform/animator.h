#pragma once
// Animators: a component that plays timed clips on its object and named children, moved
// between named states by triggers and bool parameters. Controllers are built in code:
//
//   auto c = plat::AnimatorController::Builder()
//       .parameterTrigger("Start").parameterBool("Open")
//       .state("Idle", {})
//       .state("In", plat::AnimationClip{"In", 0.5f, false, {
//           {"Card", plat::AnimProperty::AnchoredX, {{0, -800}, {0.5f, 0, plat::Ease::OutBack}}}}})
//       .entry("Idle")
//       .transition("Idle", "In").whenTrigger("Start")
//       .transition("In", "Idle").whenBool("Open", false)
//       .build();
//   animator.controller = c;
//
// Each frame (after routines and late updates) an animator advances its state's time,
// takes the first transition whose conditions hold (triggers are consumed when a
// transition uses them), and applies its clip. A state switch starts the new state at 0.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace plat {

enum class AnimProperty {
  AnchoredX, AnchoredY,
  ScaleX, ScaleY, ScaleXY,  // ScaleXY sets x and y together
  RotationZ,
  // The canvas group's alpha when the target has one, else its graphic's colour alpha.
  Alpha
};

struct AnimKey {
  float time = 0;
  float value = 0;
  // The curve from the previous key to this one.
  Ease ease = Ease::Linear;
};

struct AnimTrack {
  // Child path from the animator's object ("" for the object itself).
  std::string path;
  AnimProperty property = AnimProperty::AnchoredX;
  std::vector<AnimKey> keys;  // in time order
  float sample(float t) const;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  bool loop = false;
  std::vector<AnimTrack> tracks;
};

class AnimatorController {
 public:
  struct Condition {
    enum class Kind { Trigger, BoolTrue, BoolFalse } kind;
    std::string parameter;
  };
  struct Transition {
    std::string from;  // empty: from any state (except the target itself)
    std::string to;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // normalized time of the source state
  };
  struct State {
    std::string name;
    AnimationClip clip;
    float speed = 1.0f;
  };

  class Builder {
   public:
    Builder& parameterTrigger(const std::string& name);
    Builder& parameterBool(const std::string& name, bool initial = false);
    Builder& state(const std::string& name, AnimationClip clip = {}, float speed = 1.0f);
    Builder& entry(const std::string& name);
    // Starts a transition; the calls below refine the latest one.
    Builder& transition(const std::string& from, const std::string& to);
    Builder& anyState(const std::string& to);
    Builder& whenTrigger(const std::string& name);
    Builder& whenBool(const std::string& name, bool value);
    Builder& exitTime(float normalized);
    std::shared_ptr<const AnimatorController> build();

   private:
    std::shared_ptr<AnimatorController> c_ = std::make_shared<AnimatorController>();
  };

  std::vector<State> states;
  std::vector<Transition> transitions;
  std::string entryState;
  std::vector<std::string> triggers;
  std::vector<std::pair<std::string, bool>> bools;

  const State* findState(const std::string& name) const;
  bool hasTrigger(const std::string& name) const;
  bool hasBool(const std::string& name) const;
};

class Animator : public Cloneable<Animator> {
 public:
  std::shared_ptr<const AnimatorController> controller;
  float speed = 1.0f;
  Animator() = default;
  Animator(const Animator&) = default;
  ~Animator() override;

  // Sets a trigger; it stays set until a transition uses it (or resetTrigger).
  void setTrigger(const std::string& name);
  void resetTrigger(const std::string& name);
  void setBool(const std::string& name, bool value);
  bool getBool(const std::string& name) const;
  bool isTriggerSet(const std::string& name) const;
  // Jumps to a state at a normalized time and applies it at once.
  void play(const std::string& state, float normalizedTime = 0);
  const std::string& currentStateName() const { return state_; }
  bool isInState(const std::string& name) const { return state_ == name; }
  // Time in the state divided by the clip's length (grows past 1 unless the clip loops
  // back; 0 for a state without a clip).
  float normalizedTime() const;
  float stateTime() const { return time_; }

  // One step of dt seconds (the animator system calls it every frame).
  void step(float dt);

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void resetToEntry();
  void applyPose();
  bool conditionsHold(const AnimatorController::Transition& t) const;
  std::string state_;
  float time_ = 0;
  std::vector<std::string> setTriggers_;
  std::unordered_map<std::string, bool> bools_;
  bool initialised_ = false;
};

class AnimatorSystem : public EngineSystem {
 public:
  static AnimatorSystem& current();
  void advance(double dt) override;
  int order() const override { return 20; }
};

}  // namespace plat

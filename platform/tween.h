#pragma once
// Tweens: values animated over game time by the frame loop (after the routines and late
// updates). Built in the chained style:
//
//   plat::Tween::alphaCanvas(group, 1.0f, 0.5f).setEase(plat::Ease::OutBack).setDelay(0.2f)
//       .setOnComplete([] { ... });
//
// A tween starts counting on the next frame, reads its start value when its delay is
// over, applies its final value on its last frame and then runs its completion callback
// exactly once. When its target object goes missing it ends quietly (no callbacks).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace plat {

enum class Ease {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InSine, OutSine, InOutSine,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce
};

// The curve at t (0..1): 0 at 0 and 1 at 1; back and elastic curves overshoot in between.
float evaluateEase(Ease ease, float t);

struct TweenState;

// A running tween; setters return the descriptor for chaining. Setting on a tween that
// has ended does nothing.
class TweenDescr {
 public:
  TweenDescr() = default;
  explicit TweenDescr(std::shared_ptr<TweenState> s) : s_(std::move(s)) {}
  std::uint64_t id() const;
  bool valid() const { return static_cast<bool>(s_); }
  TweenDescr& setEase(Ease e);
  TweenDescr& setDelay(float seconds);
  // Called after each frame's value is applied, with the current value for one-value
  // tweens (value, alpha, one-axis moves, rotations) and the eased progress otherwise.
  TweenDescr& setOnUpdate(std::function<void(float)> fn);
  TweenDescr& setOnComplete(std::function<void()> fn);
  // Starts from this value instead of the target's value when the delay ends.
  TweenDescr& setFrom(float v);
  TweenDescr& setFrom(Vec3 v);
  float time() const;
  float delay() const;
  Ease ease() const;

 private:
  std::shared_ptr<TweenState> s_;
};

class Tween {
 public:
  // World position of the pivot (reference units).
  static TweenDescr move(GameObject* go, Vec3 to, float seconds);
  static TweenDescr moveX(GameObject* go, float to, float seconds);
  static TweenDescr moveY(GameObject* go, float to, float seconds);
  // Position in the parent's space.
  static TweenDescr moveLocal(GameObject* go, Vec3 to, float seconds);
  static TweenDescr moveLocalX(GameObject* go, float to, float seconds);
  static TweenDescr moveLocalY(GameObject* go, float to, float seconds);
  // Anchored position.
  static TweenDescr moveAnchored(GameObject* go, Vec2 to, float seconds);
  static TweenDescr scale(GameObject* go, Vec3 to, float seconds);
  static TweenDescr scaleX(GameObject* go, float to, float seconds);
  static TweenDescr scaleY(GameObject* go, float to, float seconds);
  // Rotation about z to an angle, or by an amount (degrees).
  static TweenDescr rotateZ(GameObject* go, float toDegrees, float seconds);
  static TweenDescr rotateAroundZ(GameObject* go, float byDegrees, float seconds);
  // The alpha of the object's graphic (image or text colour), or of its canvas group when
  // it has no graphic.
  static TweenDescr alpha(GameObject* go, float to, float seconds);
  static TweenDescr alphaCanvas(CanvasGroup* group, float to, float seconds);
  static TweenDescr color(GameObject* go, Color to, float seconds);
  // A float from a to b, delivered through setOnUpdate; it ends when owner (if given)
  // goes missing.
  static TweenDescr value(GameObject* owner, float from, float to, float seconds);

  // Ends every tween on the object (its own, not its children's); completion callbacks
  // run only when asked.
  static void cancel(GameObject* go, bool callOnComplete = false);
  static void cancel(std::uint64_t id, bool callOnComplete = false);
  static void cancelAll();
  static bool isTweening(GameObject* go);
  static bool isTweening(std::uint64_t id);
  // Live tweens (delayed ones included).
  static std::size_t count();
};

// Advances the tweens; installed on first use.
class TweenSystem : public EngineSystem {
 public:
  static TweenSystem& current();
  void advance(double dt) override;
  void objectDestroyed(GameObject& go) override;
  int order() const override { return 10; }

  std::shared_ptr<TweenState> add(std::shared_ptr<TweenState> s);
  std::vector<std::shared_ptr<TweenState>>& tweens() { return tweens_; }

 private:
  std::vector<std::shared_ptr<TweenState>> tweens_;
  std::uint64_t nextId_ = 0;
};

}  // namespace plat

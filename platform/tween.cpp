// Tweens and the easing curves.
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace plat {

namespace {
// Runs tweens that move, scale, rotate, fade or recolour objects, or just feed a number to a
// callback, along a chosen easing curve. A factory in Tween fills a TweenState and hands it to
// TweenSystem, which numbers it and keeps it in a list; the returned descriptor shares that same
// state, so setters act on the running tween. Once per frame advance uses up the delay, captures
// the start value, eases the progress, applies it and runs the callbacks. Cancelling, finishing or
// losing the target just sets a done flag, and advance removes flagged entries after its loop.
constexpr float kPi = 3.14159265358979323846f;

// Four parabolas of equal steepness, each joined to the next at height 1. Because n1 is d1
// squared, the first reaches 1 at t = 1/2.75; the later ones bottom out at 0.75, 0.9375 and
// 0.984375. At t = 1 the last gives 0.125 * 0.125 + 0.984375 = 1. Changing one constant alone
// opens a jump between the pieces.
float bounceOut(float t) {
  const float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1 / d1) return n1 * t * t;
  if (t < 2 / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}
}  // namespace

float evaluateEase(Ease ease, float t) {
  // The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
  // about 0.001. The clamp also keeps the square roots of the circular curves from getting a
  // negative argument.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  // Sine periods of the elastic curves: c4 makes one swing per 0.3 of t (the argument runs at 10 *
  // t), c5 one per 0.225 (at 20 * t).
  const float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    // The InOut curves play the In shape at half size up to 0.5 and its mirror image after it.
    // Here 0.25 gives 0.125 and 0.75 gives 1 - 0.25 / 2 = 0.875. The leading factors 2, 4, 8 and
    // 16 in this family make both halves meet at 0.5.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    // Dips to about -0.1 near t = 0.42 before rising, so an applied value can leave the range
    // between start and end.
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InElastic: return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
    case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    case Ease::InOutElastic:
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                      : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
    // The In form is the Out form reversed in time and value, so bounceOut is the one place that
    // holds the shape.
    case Ease::InBounce: return 1 - bounceOut(1 - t);
    case Ease::OutBounce: return bounceOut(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - bounceOut(1 - 2 * t)) / 2 : (1 + bounceOut(2 * t - 1)) / 2;
  }
  // Reached only for a value that is no enumerator, which then behaves as Linear.
  return t;
}

// State shared by the system's list and the descriptors. A descriptor may outlive the list entry;
// setters then change a state that no longer advances.
struct TweenState {
  enum class Kind {
    Move, MoveX, MoveY, MoveLocal, MoveLocalX, MoveLocalY, MoveAnchored,
    Scale, ScaleX, ScaleY, RotateZ, RotateAround, Alpha, AlphaCanvas, Color, Value
  };
  std::uint64_t id = 0;
  Kind kind = Kind::Value;
  Ref<GameObject> target;
  // Tells a tween that never had an object, such as a value tween without owner, from one whose
  // object has gone. The first keeps running, the second ends.
  bool hasTarget = false;
  Ref<CanvasGroup> group;
  // One-value kinds use the x slot whatever their axis, so MoveY keeps its y in from.x and to.x.
  // For RotateAround, to.x is the amount to turn by, not the final angle.
  Vec3 from, to;
  plat::Color fromColor, toColor;
  bool fromSet = false;
  float time = 0;
  float delay = 0;
  // Time since the delay ran out; the delay itself is not included.
  float passed = 0;
  Ease ease = Ease::Linear;
  bool started = false;
  bool done = false;
  std::function<void(float)> onUpdate;
  std::function<void()> onComplete;
};

namespace {

// Kinds whose update callback gets the value itself; the others report eased progress. A new
// single-number kind must be added here too.
bool oneValue(TweenState::Kind k) {
  using K = TweenState::Kind;
  return k == K::MoveX || k == K::MoveY || k == K::MoveLocalX || k == K::MoveLocalY || k == K::ScaleX ||
         k == K::ScaleY || k == K::RotateZ || k == K::RotateAround || k == K::Alpha || k == K::AlphaCanvas ||
         k == K::Value;
}

Graphic* graphicOf(GameObject& go) { return go.getComponent<Graphic>(); }

// False when the target is gone.
bool alive(const TweenState& s) {
  // A canvas fade depends on its group alone, so this test comes before the one on the target
  // object.
  if (s.kind == TweenState::Kind::AlphaCanvas) return s.group.get() && !s.group->destroyed();
  if (!s.hasTarget) return true;
  GameObject* g = s.target.get();
  if (!g || g->destroyed()) return false;
  // The component can be removed while the object lives on; captureFrom and apply use it without a
  // null check and rely on this test.
  if (s.kind == TweenState::Kind::Color && !graphicOf(*g)) return false;
  if (s.kind == TweenState::Kind::Alpha && !graphicOf(*g) && !g->getComponent<CanvasGroup>()) return false;
  return true;
}

// Reads the start value from the target, unless setFrom supplied one. Call it only after alive has
// returned true, since it dereferences the target or group directly.
void captureFrom(TweenState& s) {
  using K = TweenState::Kind;
  if (s.kind == K::Value) return;
  if (s.kind == K::AlphaCanvas) {
    if (!s.fromSet) s.from.x = s.group->alpha;
    return;
  }
  GameObject& g = *s.target.get();
  if (s.kind == K::Alpha && !graphicOf(g)) {
    if (!s.fromSet) s.from.x = g.getComponent<CanvasGroup>()->alpha;
    return;
  }
  if (s.kind == K::Alpha || s.kind == K::Color) {
    if (!s.fromSet) {
      s.fromColor = graphicOf(g)->color;
      s.from.x = s.fromColor.a;
    } else if (s.kind == K::Alpha) {
      s.fromColor = graphicOf(g)->color;
    }
    return;
  }
  if (s.fromSet) return;
  RectTransform& rt = rectTransformOf(g);
  switch (s.kind) {
    case K::Move: s.from = rt.worldPosition(); break;
    case K::MoveX: s.from.x = rt.worldPosition().x; break;
    case K::MoveY: s.from.x = rt.worldPosition().y; break;
    case K::MoveLocal: s.from = rt.localPosition(); break;
    case K::MoveLocalX: s.from.x = rt.localPosition().x; break;
    case K::MoveLocalY: s.from.x = rt.localPosition().y; break;
    case K::MoveAnchored: s.from = Vec3(rt.anchoredPosition); break;
    case K::Scale: s.from = rt.localScale; break;
    case K::ScaleX: s.from.x = rt.localScale.x; break;
    case K::ScaleY: s.from.x = rt.localScale.y; break;
    case K::RotateZ:
    case K::RotateAround: s.from.x = rt.localRotation; break;
    default: break;
  }
}

float lerp(float a, float b, float e) { return a + (b - a) * e; }

// Applies the eased progress; returns the one value, if any.
float apply(TweenState& s, float e) {
  using K = TweenState::Kind;
  Vec3 v{lerp(s.from.x, s.to.x, e), lerp(s.from.y, s.to.y, e), lerp(s.from.z, s.to.z, e)};
  float one = v.x;
  // Adds a share of the turn to the start: from 30 by 90, halfway gives 75, where the plain
  // interpolation above would give 60.
  if (s.kind == K::RotateAround) one = s.from.x + s.to.x * e;
  if (s.kind == K::Value) return one;
  if (s.kind == K::AlphaCanvas) {
    s.group->alpha = one;
    return one;
  }
  GameObject& g = *s.target.get();
  if (s.kind == K::Alpha) {
    if (Graphic* gr = graphicOf(g))
      gr->color.a = one;
    else
      g.getComponent<CanvasGroup>()->alpha = one;
    return one;
  }
  if (s.kind == K::Color) {
    Color c{lerp(s.fromColor.r, s.toColor.r, e), lerp(s.fromColor.g, s.toColor.g, e),
            lerp(s.fromColor.b, s.toColor.b, e), lerp(s.fromColor.a, s.toColor.a, e)};
    graphicOf(g)->color = c;
    return e;
  }
  RectTransform& rt = rectTransformOf(g);
  switch (s.kind) {
    case K::Move: rt.setWorldPosition(v); break;
    // The position is read afresh and just one axis replaced, so a moveX and a moveY can run on
    // the same object together.
    case K::MoveX: {
      Vec3 p = rt.worldPosition();
      p.x = one;
      rt.setWorldPosition(p);
      break;
    }
    case K::MoveY: {
      Vec3 p = rt.worldPosition();
      p.y = one;
      rt.setWorldPosition(p);
      break;
    }
    case K::MoveLocal: rt.setLocalPosition(v); break;
    case K::MoveLocalX: {
      Vec3 p = rt.localPosition();
      p.x = one;
      rt.setLocalPosition(p);
      break;
    }
    case K::MoveLocalY: {
      Vec3 p = rt.localPosition();
      p.y = one;
      rt.setLocalPosition(p);
      break;
    }
    case K::MoveAnchored: rt.anchoredPosition = v.xy(); break;
    case K::Scale: rt.localScale = v; break;
    case K::ScaleX: rt.localScale.x = one; break;
    case K::ScaleY: rt.localScale.y = one; break;
    // Angles are interpolated as plain numbers, with no shortest-way logic: from 350 to 10 passes
    // through 180.
    case K::RotateZ:
    case K::RotateAround: rt.localRotation = one; break;
    default: break;
  }
  return oneValue(s.kind) ? one : e;
}

// Stops exceptions here so that a throwing callback cannot keep the remaining tweens from
// advancing. Callers check that the function is set first, as calling an empty one would throw and
// be logged as well.
void runCallback(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    logError(std::string("Exception in a tween callback: ") + e.what());
  } catch (...) {
    logError("Exception in a tween callback");
  }
}

TweenDescr make(TweenState::Kind kind, GameObject* go, Vec3 to, float seconds) {
  auto s = std::make_shared<TweenState>();
  s->kind = kind;
  s->target = go;
  s->hasTarget = go != nullptr;
  s->to = to;
  // A negative duration becomes 0, which advance treats as finished on the first step after the
  // delay.
  s->time = std::max(0.0f, seconds);
  // Only a value tween may lack an object here. The empty descriptor returned otherwise has id 0
  // and ignores its setters, so chained calls still work.
  if (kind != TweenState::Kind::Value && kind != TweenState::Kind::AlphaCanvas && !go) {
    logWarning("Tween on a missing object ignored");
    return {};
  }
  return TweenDescr(TweenSystem::current().add(std::move(s)));
}

// Looks the system up without installing it, so queries and cancels before the first tween create
// nothing.
TweenSystem* existingSystem() { return Engine::instance().system<TweenSystem>(); }

}  // namespace

// ---------------------------------------------------------------------------------------

std::uint64_t TweenDescr::id() const { return s_ ? s_->id : 0; }
TweenDescr& TweenDescr::setEase(Ease e) {
  if (s_) s_->ease = e;
  return *this;
}
TweenDescr& TweenDescr::setDelay(float seconds) {
  // The delay is over once the tween has started, so a later change is ignored. Before that it
  // replaces whatever delay remains.
  if (s_ && !s_->started) s_->delay = std::max(0.0f, seconds);
  return *this;
}
TweenDescr& TweenDescr::setOnUpdate(std::function<void(float)> fn) {
  if (s_) s_->onUpdate = std::move(fn);
  return *this;
}
TweenDescr& TweenDescr::setOnComplete(std::function<void()> fn) {
  if (s_) s_->onComplete = std::move(fn);
  return *this;
}
// Marks the start as given, so captureFrom will not overwrite it. On a tween already running the
// new start takes effect at the next step, because apply interpolates from it every frame.
TweenDescr& TweenDescr::setFrom(float v) {
  if (s_) {
    s_->from.x = v;
    s_->fromSet = true;
  }
  return *this;
}
TweenDescr& TweenDescr::setFrom(Vec3 v) {
  if (s_) {
    s_->from = v;
    s_->fromSet = true;
  }
  return *this;
}
float TweenDescr::time() const { return s_ ? s_->time : 0; }
// Counts down as the tween waits, so this is the delay remaining, not the one first set.
float TweenDescr::delay() const { return s_ ? s_->delay : 0; }
Ease TweenDescr::ease() const { return s_ ? s_->ease : Ease::Linear; }

// ---------------------------------------------------------------------------------------

using K = TweenState::Kind;

TweenDescr Tween::move(GameObject* go, Vec3 to, float t) { return make(K::Move, go, to, t); }
TweenDescr Tween::moveX(GameObject* go, float to, float t) { return make(K::MoveX, go, {to, 0, 0}, t); }
TweenDescr Tween::moveY(GameObject* go, float to, float t) { return make(K::MoveY, go, {to, 0, 0}, t); }
TweenDescr Tween::moveLocal(GameObject* go, Vec3 to, float t) { return make(K::MoveLocal, go, to, t); }
TweenDescr Tween::moveLocalX(GameObject* go, float to, float t) { return make(K::MoveLocalX, go, {to, 0, 0}, t); }
TweenDescr Tween::moveLocalY(GameObject* go, float to, float t) { return make(K::MoveLocalY, go, {to, 0, 0}, t); }
TweenDescr Tween::moveAnchored(GameObject* go, Vec2 to, float t) { return make(K::MoveAnchored, go, Vec3(to), t); }
TweenDescr Tween::scale(GameObject* go, Vec3 to, float t) { return make(K::Scale, go, to, t); }
TweenDescr Tween::scaleX(GameObject* go, float to, float t) { return make(K::ScaleX, go, {to, 0, 0}, t); }
TweenDescr Tween::scaleY(GameObject* go, float to, float t) { return make(K::ScaleY, go, {to, 0, 0}, t); }
TweenDescr Tween::rotateZ(GameObject* go, float to, float t) { return make(K::RotateZ, go, {to, 0, 0}, t); }
TweenDescr Tween::rotateAroundZ(GameObject* go, float by, float t) { return make(K::RotateAround, go, {by, 0, 0}, t); }
TweenDescr Tween::alpha(GameObject* go, float to, float t) { return make(K::Alpha, go, {to, 0, 0}, t); }

TweenDescr Tween::color(GameObject* go, Color to, float t) {
  TweenDescr d = make(K::Color, go, {}, t);
  // make carries its target in a Vec3, which has no room for four channels, so the colour is
  // stored afterwards in the state found by id. No step runs in between.
  if (d.valid())
    for (auto& s : TweenSystem::current().tweens())
      if (s->id == d.id()) s->toColor = to;
  return d;
}

TweenDescr Tween::alphaCanvas(CanvasGroup* group, float to, float t) {
  if (!group) {
    logWarning("Tween on a missing canvas group ignored");
    return {};
  }
  auto s = std::make_shared<TweenState>();
  s->kind = K::AlphaCanvas;
  s->group = group;
  // Recording the group's object lets cancel and isTweening find this fade by object.
  s->target = &group->gameObject();
  s->hasTarget = true;
  s->to = {to, 0, 0};
  s->time = std::max(0.0f, t);
  return TweenDescr(TweenSystem::current().add(std::move(s)));
}

TweenDescr Tween::value(GameObject* owner, float from, float to, float t) {
  TweenDescr d = make(K::Value, owner, {to, 0, 0}, t);
  // A value tween has nothing to read a start from, so it must be given here.
  d.setFrom(from);
  return d;
}

void Tween::cancel(GameObject* go, bool callOnComplete) {
  TweenSystem* sys = existingSystem();
  if (!sys || !go) return;
  // Walks a copy, because a completion callback may start a tween and reallocate the list. Tweens
  // started that way are not in the copy and so survive this cancel.
  for (auto& s : std::vector(sys->tweens()))
    if (!s->done && s->hasTarget && s->target.raw() == go) {
      // Set before the callback, so a callback that cancels the same object again does not run
      // itself twice.
      s->done = true;
      if (callOnComplete && s->onComplete) runCallback(s->onComplete);
    }
}

void Tween::cancel(std::uint64_t id, bool callOnComplete) {
  TweenSystem* sys = existingSystem();
  if (!sys) return;
  for (auto& s : std::vector(sys->tweens()))
    if (!s->done && s->id == id) {
      s->done = true;
      if (callOnComplete && s->onComplete) runCallback(s->onComplete);
    }
}

void Tween::cancelAll() {
  if (TweenSystem* sys = existingSystem())
    for (auto& s : sys->tweens()) s->done = true;
}

bool Tween::isTweening(GameObject* go) {
  TweenSystem* sys = existingSystem();
  if (!sys || !go) return false;
  // The alive test keeps a tween whose target has gone, but which advance has not yet marked, from
  // being reported.
  for (auto& s : sys->tweens())
    if (!s->done && s->hasTarget && s->target.raw() == go && alive(*s)) return true;
  return false;
}

bool Tween::isTweening(std::uint64_t id) {
  TweenSystem* sys = existingSystem();
  if (!sys) return false;
  for (auto& s : sys->tweens())
    if (!s->done && s->id == id && alive(*s)) return true;
  return false;
}

std::size_t Tween::count() {
  TweenSystem* sys = existingSystem();
  if (!sys) return 0;
  std::size_t n = 0;
  // Goes by the flag alone, so a tween that lost its target counts until it is marked done.
  for (auto& s : sys->tweens())
    if (!s->done) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------

TweenSystem& TweenSystem::current() {
  if (auto* s = existingSystem()) return *s;
  Engine::instance().addSystem(std::make_shared<TweenSystem>());
  return *existingSystem();
}

std::shared_ptr<TweenState> TweenSystem::add(std::shared_ptr<TweenState> s) {
  // Ids begin at 1, leaving 0 for the empty descriptor.
  s->id = ++nextId_;
  tweens_.push_back(s);
  return s;
}

void TweenSystem::advance(double dtIn) {
  float dt = static_cast<float>(dtIn);
  std::size_t n = tweens_.size();  // tweens made by callbacks start next frame
  for (std::size_t i = 0; i < n; ++i) {
    // Holds its own reference: a callback may append to the list and move its storage. Nothing is
    // erased during the loop, so the index stays valid.
    std::shared_ptr<TweenState> s = tweens_[i];
    if (s->done) continue;
    if (!alive(*s)) {
      s->done = true;
      continue;
    }
    float step = dt;
    if (s->delay > 0) {
      s->delay -= step;
      if (s->delay > 0) continue;
      // Time left over after the delay goes to the animation. With 0.02 remaining and a frame of
      // 0.05, the delay becomes -0.03 and the tween advances by 0.03.
      step = -s->delay;
      s->delay = 0;
    }
    if (!s->started) {
      // Captured after the delay rather than at creation, so a delayed tween starts from wherever
      // earlier ones have left the object.
      captureFrom(*s);
      s->started = true;
    }
    s->passed += step;
    // Capped at 1 so a long frame cannot overshoot: 0.6 passed of 0.5 gives 1. The zero test
    // avoids a division by zero.
    float ratio = s->time <= 0 ? 1.0f : std::min(1.0f, s->passed / s->time);
    float e = ratio >= 1 ? 1.0f : evaluateEase(s->ease, ratio);
    float shown;
    try {
      shown = apply(*s, e);
    } catch (const std::exception& ex) {
      logError(std::string("Tween could not apply its value: ") + ex.what());
      s->done = true;
      continue;
    }
    if (s->onUpdate) {
      // Runs a copy, since the callback may replace its own tween's onUpdate and would otherwise
      // destroy the function being executed.
      auto fn = s->onUpdate;
      runCallback([&] { fn(shown); });
    }
    // The update callback may have cancelled this tween; the second test then keeps completion
    // from running here.
    if (ratio >= 1 && !s->done) {
      // Marked first, so inside the completion callback the tween already counts as ended and a
      // cancel there passes over it.
      s->done = true;
      if (s->onComplete) runCallback(s->onComplete);
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& s) { return s->done; }), tweens_.end());
}

// Only marks the tweens and leaves removal to advance, so the list keeps its indices even if a
// callback destroys an object in mid-loop.
void TweenSystem::objectDestroyed(GameObject& go) {
  for (auto& s : tweens_)
    if (s->hasTarget && s->target.raw() == &go) s->done = true;
}

}  // namespace plat

// The render side: command application, voices, group chains and the block loop.
// Nothing here allocates, locks or logs once prepared.
#include "platform/audio/engine_internal.h"
#include "platform/audio/simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace plat::detail {

namespace {
constexpr double kFs = kAudioSampleRate;
constexpr double kSqrtHalf = 0.70710678118654752440;
constexpr double kPi = 3.14159265358979323846;

inline double dbToGain(double db) {
  if (!(db > -1000.0)) return 0.0;  // -inf (and anything absurdly low) is silence
  return std::pow(10.0, std::min(db, kMaxLevelDb) / 20.0);
}

inline void addTo(float* __restrict out, const float* __restrict in, int n) {
  for (int i = 0; i < n; ++i) out[i] += in[i];
}

inline void addOrCopy(GroupDsp& g, const float* l, const float* r, int n) {
  if (!g.hasInput) {
    std::memcpy(g.inL, l, sizeof(float) * n);
    std::memcpy(g.inR, r, sizeof(float) * n);
    g.hasInput = true;
  } else {
    addTo(g.inL, l, n);
    addTo(g.inR, r, n);
  }
}

// Gain from a to b across the block (constant when equal).
inline void applyRamp(float* l, float* r, int n, double a, double b) {
  if (a == b) {
    if (a == 1.0) return;
    const float g = static_cast<float>(a);
    for (int i = 0; i < n; ++i) {
      l[i] *= g;
      r[i] *= g;
    }
    return;
  }
  const double step = (b - a) / n;
  for (int i = 0; i < n; ++i) {
    const float g = static_cast<float>(a + step * (i + 1));
    l[i] *= g;
    r[i] *= g;
  }
}
inline void applyRampMono(float* x, int n, double a, double b) {
  if (a == b) {
    if (a == 1.0) return;
    const float g = static_cast<float>(a);
    for (int i = 0; i < n; ++i) x[i] *= g;
    return;
  }
  const double step = (b - a) / n;
  for (int i = 0; i < n; ++i) x[i] *= static_cast<float>(a + step * (i + 1));
}
}  // namespace

GroupDsp::GroupDsp() {
  for (int i = 0; i < kParamCount; ++i) {
    param[i].store(mixerControlInfo(static_cast<MixerControl>(i)).neutral, std::memory_order_relaxed);
    seen[i] = std::numeric_limits<float>::quiet_NaN();  // never equal: worked out on first use
  }
  for (int k = 0; k < kStages; ++k) stage[k].kind = k;
}

namespace {
// Cut-offs glide in log frequency and band gains in log gain, from and to a neutral
// position where the filter is (all but) an identity: a high-pass at 0.1 Hz, a low-pass
// at half the sample rate, a band at gain 1.
constexpr double kHpFloorHz = 0.1;

double neutralPos(int kind, double fs) {
  switch (kind) {
    case 0: return std::log(kHpFloorHz);
    case 1: return std::log(fs / 2);
    default: return 0.0;
  }
}

double targetPos(int kind, double p, double fs) {
  switch (kind) {
    case 0: return p >= 1.0 ? std::log(std::min(p, 0.47 * fs)) : std::log(kHpFloorHz);
    case 1: return p < 0.45 * fs ? std::log(std::max(p, 10.0)) : std::log(fs / 2);
    default: return std::log(std::clamp(p, 0.25, 4.0));
  }
}

dsp::BiquadCoefs design(int kind, double pos, double fs) {
  switch (kind) {
    case 0: return dsp::designHighPass(std::exp(pos), fs, kSqrtHalf);
    case 1: return dsp::designLowPass(std::exp(pos), fs, kSqrtHalf);
    case 2: return dsp::designLowShelf(kLowShelfHz, fs, std::exp(pos));
    case 3: return dsp::designPeak(kPeakHz, fs, kPeakQ, std::exp(pos));
    default: return dsp::designHighShelf(kHighShelfHz, fs, std::exp(pos));
  }
}

constexpr GroupParam kStageParam[GroupDsp::kStages] = {kHP, kLP, kLow, kMid, kHigh};
}  // namespace

void GroupDsp::prepare(double fs) {
  gain.prepare(0.010, fs);
  for (auto& st : stage) st.pos.prepare(0.020, fs, kGlideStep);
  reset();
}

void GroupDsp::readyDelay(double fs) {
  if (delayOwned) return;
  delayOwned = std::make_unique<dsp::FeedbackDelay>();
  delayOwned->prepare(fs);
  delay.store(delayOwned.get(), std::memory_order_release);
}

void GroupDsp::reset() {
  for (auto& st : stage) st.f.reset(), st.dropping = false;
  cascadeIn.reset();
  leavePos = -1;
  if (dsp::FeedbackDelay* d = delay.load(std::memory_order_acquire)) d->reset();
  dryFor = 0;
  quietFrames = 0;
}

VELMORA_DSP_CLONES bool GroupDsp::begin(int n, double fs) {
  filtered = false;
  if (master) return hasInput;
  if (!hasInput) {
    if (asleep) return false;
    std::fill(inL, inL + n, 0.0f);
    std::fill(inR, inR + n, 0.0f);
  }
  const bool wasAsleep = asleep;
  asleep = false;
  if (!hasInput && quietFrames > 8 * dsp::kBlock) {
    // Rung out with nothing coming in: the chain before the delay gives silence.
    activeCount = cutCount = 0;
    filtered = true;
    return true;
  }
  if (wasAsleep) {  // nothing was heard: start on the current values, no glide
    gain.fresh = true;
    for (auto& st : stage) st.pos.fresh = true;
  }
  // Targets, worked out again only for parameters that changed.
  auto changed = [&](GroupParam k) {
    const float v = param[k].load(std::memory_order_relaxed);
    if (std::memcmp(&v, &seen[k], sizeof v) == 0) return false;
    seen[k] = v;
    return true;
  };
  const bool levelChanged = changed(kVol);
  if (changed(kLevel2) || levelChanged) gainTarget = dbToGain(seen[kVol]) * dbToGain(seen[kLevel2]);
  for (auto& st : stage)
    if (changed(kStageParam[st.kind])) stageTarget[st.kind] = targetPos(st.kind, seen[kStageParam[st.kind]], fs);

  // Level.
  gain.setTarget(gainTarget);
  const double g0 = gain.value;
  gain.step(1e-9);
  applyRamp(inL, inR, n, g0, gain.value);

  // Filters.
  bool moving = false;
  for (auto& st : stage) {
    const bool fresh = st.pos.fresh;
    st.pos.setTarget(stageTarget[st.kind]);
    if (fresh) {
      st.f.c = design(st.kind, st.pos.value, fs);
      st.on = st.pos.value != neutralPos(st.kind, fs);
      st.dropping = false;
    }
    moving = moving || st.pos.moving() || st.dropping;
  }
  if (moving) {
    glide(n, fs);
    filtered = true;
  }
  activeCount = cutCount = 0;
  for (auto& st : stage)
    if (st.on) {
      active[activeCount++] = &st.f;
      if (st.kind < 2) ++cutCount;
    }
  return true;
}

// A block in which filters move: the moving stages step every kGlideStep samples and
// their coefficients move linearly in between. A stage joins the chain as it leaves
// its neutral position, its history then that of its input, so it starts as the
// identity it (all but) is. Back at neutral it leaves by a cross-fade, over
// kLeaveFade samples, from the chain with it to the chain without it: a high-pass that
// has glided down to its floor still carries a slow transient that a cut would turn
// into a click.
void GroupDsp::glide(int n, double fs) {
  const int steps = (n + kGlideStep - 1) / kGlideStep;
  dsp::BiquadCoefs knot[kStages][dsp::kBlock / kGlideStep];
  const dsp::StereoBiquad* before = nullptr;
  for (int k = 0; k < kStages; ++k) {
    Stage& st = stage[k];
    if (st.pos.moving() && !st.on) {
      st.on = true;
      if (before) {
        st.f.yl1 = before->yl1, st.f.yl2 = before->yl2, st.f.yr1 = before->yr1, st.f.yr2 = before->yr2;
      } else {
        st.f.yl1 = cascadeIn.xl1, st.f.yl2 = cascadeIn.xl2, st.f.yr1 = cascadeIn.xr1, st.f.yr2 = cascadeIn.xr2;
      }
    }
    if (st.on) before = &st.f;
    for (int j = 0; j < steps; ++j) {
      if (st.pos.moving() && !st.dropping) {  // a leaving stage holds still until it is out
        st.pos.step(st.kind < 2 ? 1e-4 : 1e-7);
        knot[k][j] = design(st.kind, st.pos.value, fs);
      } else {
        knot[k][j] = j == 0 ? st.f.c : knot[k][j - 1];
      }
    }
  }
  // Runs the chain (less the leaving stages when `without`) over the block.
  auto run = [&](bool without, dsp::CascadeInput& in, Stage* stages, float* l, float* r) {
    dsp::StereoBiquad* chain[kStages];
    int idx[kStages];
    int count = 0;
    for (int k = 0; k < kStages; ++k)
      if (stages[k].on && !(without && stage[k].dropping)) idx[count] = k, chain[count++] = &stages[k].f;
    for (int j = 0, s0 = 0; s0 < n; ++j, s0 += kGlideStep) {
      const int len = std::min(kGlideStep, n - s0);
      dsp::BiquadCoefs to[kStages];
      for (int c = 0; c < count; ++c) to[c] = knot[idx[c]][j];
      if (count > 0)
        dsp::processCascadeGliding(in, chain, to, count, l + s0, r + s0, len);
      else
        dsp::trackCascadeInput(in, l + s0, r + s0, len);
    }
  };
  if (leavePos < 0) {
    run(false, cascadeIn, stage, inL, inR);
  } else {
    alignas(32) float l2[dsp::kBlock], r2[dsp::kBlock];
    std::memcpy(l2, inL, sizeof(float) * n);
    std::memcpy(r2, inR, sizeof(float) * n);
    run(false, cascadeIn, stage, inL, inR);
    run(true, restIn, rest, l2, r2);
    for (int i = 0; i < n; ++i) {
      const double x = std::min(1.0, double(leavePos + i + 1) / kLeaveFade);
      const float w = static_cast<float>(0.5 - 0.5 * std::cos(kPi * x));
      inL[i] += w * (l2[i] - inL[i]);
      inR[i] += w * (r2[i] - inR[i]);
    }
    leavePos += n;
    if (leavePos >= kLeaveFade) {  // out: the chain without the stage carries on
      cascadeIn = restIn;
      for (int k = 0; k < kStages; ++k) {
        if (stage[k].dropping) stage[k].on = stage[k].dropping = false;
        else if (stage[k].on) stage[k].f = rest[k].f;
      }
      leavePos = -1;
    }
  }
  // Stages back at neutral start leaving (one set at a time).
  if (leavePos < 0) {
    bool any = false;
    for (auto& st : stage)
      if (st.on && !st.pos.moving() && st.pos.value == neutralPos(st.kind, fs)) st.dropping = any = true;
    if (any) {
      for (int k = 0; k < kStages; ++k) rest[k] = stage[k];
      restIn = cascadeIn;
      leavePos = 0;
    }
  }
}

VELMORA_DSP_CLONES void GroupDsp::finish(int n, double fs) {
  auto p = [&](GroupParam k) { return static_cast<double>(param[k].load(std::memory_order_relaxed)); };
  const double ms = p(kDelay);
  const double samples = (ms > 0.0 ? std::min(ms, kMaxDelayMs) : 0.0) * fs / 1000.0;
  dsp::FeedbackDelay* d = delay.load(std::memory_order_acquire);
  if (d) d->process(inL, inR, n, samples, p(kWet), !hasInput);
  else dryFor = hasInput ? 0 : dryFor + n;
  const std::int64_t silentFor = d ? d->silentFor() : dryFor;

  // Without input, once the output is silent the filters have rung out (they are then
  // skipped), and once the delay line has held only silence for longer than its longest
  // time, nothing more can come out or be called back: the group sleeps.
  if (!hasInput) {
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::max(std::fabs(inL[i]), std::fabs(inR[i])));
    if (peak < 1e-8f) {
      quietFrames += n;
      if (quietFrames > 8 * dsp::kBlock && silentFor > kMaxDelayMs * fs / 1000 + dsp::kBlock) {
        asleep = true;
        reset();
      }
    } else {
      quietFrames = 0;
    }
  } else {
    quietFrames = 0;
  }
}

Voice::Voice() {
  gain.prepare(0.005, kFs);
  gainL.prepare(0.005, kFs);
  gainR.prepare(0.005, kFs);
  for (auto& s : ring) s.store(0, std::memory_order_relaxed);
}

Voice::~Voice() { delete reverb; }

Published readPublished(const Voice& v) {
  Published p{};
  for (;;) {
    const auto s1 = v.seq.load(std::memory_order_acquire);
    p.pos = v.pubPos.load(std::memory_order_relaxed);
    p.clock = v.pubClock.load(std::memory_order_relaxed);
    p.state = static_cast<TransportState>(v.pubState.load(std::memory_order_relaxed));
    p.applied = v.pubApplied.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const auto s2 = v.seq.load(std::memory_order_relaxed);
    if (s1 == s2 && (s1 & 1u) == 0) return p;
  }
}

void EngineCore::publish(Voice& v, std::uint64_t applied) {
  const auto s = v.seq.load(std::memory_order_relaxed);
  v.seq.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  v.pubPos.store(v.pos, std::memory_order_relaxed);
  v.pubClock.store(clock, std::memory_order_relaxed);
  v.pubState.store(static_cast<int>(v.state), std::memory_order_relaxed);
  v.pubApplied.store(applied, std::memory_order_relaxed);
  v.seq.store(s + 2, std::memory_order_release);
}

void EngineCore::dispose(GarbageType t, void* p) {
  if (!p) return;
  if (!garbage.push(GarbageItem{t, p})) lostGarbage.fetch_add(1, std::memory_order_relaxed);
}

void EngineCore::consume() {
  Command c;
  while (commands.pop(c)) apply(c);
}

void EngineCore::apply(const Command& c) {
  Voice* v = c.voice;
  switch (c.type) {
    case CmdType::AddVoice:
      if (voices.size() < voices.capacity()) voices.push_back(v);
      publish(*v, v->applied);
      break;
    case CmdType::RemoveVoice: {
      auto it = std::find(voices.begin(), voices.end(), v);
      if (it != voices.end()) voices.erase(it);
      dispose(GarbageType::Clip, v->clipHolder);
      for (auto& s : v->shots) dispose(GarbageType::Clip, s.holder);
      dispose(GarbageType::Voice, v);
      break;
    }
    case CmdType::SetClip:
      dispose(GarbageType::Clip, v->clipHolder);
      v->clipHolder = static_cast<ClipHolder*>(c.ptr);
      v->clip = v->clipHolder ? v->clipHolder->get() : nullptr;
      break;
    case CmdType::SetLoop:
      v->loop = c.i != 0;
      break;
    case CmdType::Transport: {
      const auto st = static_cast<TransportState>(c.i);
      const std::int64_t len = v->clip ? v->clip->samples() : 0;
      std::int64_t pos = c.a;
      if (st == TransportState::Playing) {
        // Started as of the main thread's frame clock: a late arrival skips ahead,
        // so sources started together stay aligned.
        pos += std::max<std::int64_t>(0, clock - c.b);
        if (len > 0 && pos >= len) pos = v->loop ? pos % len : len;
      }
      v->state = st;
      v->pos = pos;
      // Pause holds the one-shots under way; play lets them go on. Later ones play.
      if (st == TransportState::Paused)
        for (auto& s : v->shots) s.held = s.holder != nullptr;
      if (st == TransportState::Playing)
        for (auto& s : v->shots) s.held = false;
      if (c.f != 0.0f) {
        for (auto& s : v->shots) {
          dispose(GarbageType::Clip, s.holder);
          s.holder = nullptr;
        }
      }
      if (st == TransportState::Playing && (!v->clip || (len > 0 && v->pos >= len))) {
        v->state = TransportState::Stopped;
        v->pos = 0;
      }
      v->applied = c.seq;
      publish(*v, v->applied);
      break;
    }
    case CmdType::SetOutput:
      v->out = static_cast<GroupDsp*>(c.ptr);
      break;
    case CmdType::SetReverb:
      if (!v->reverb) v->reverb = static_cast<dsp::Reverb*>(c.ptr);
      else dispose(GarbageType::Reverb, c.ptr);  // not reached: one per source
      break;
    case CmdType::OneShot: {
      auto* holder = static_cast<ClipHolder*>(c.ptr);
      Voice::Shot* slot = nullptr;
      for (auto& s : v->shots)
        if (!s.holder) {
          slot = &s;
          break;
        }
      if (!slot) {
        slot = &v->shots[0];
        for (auto& s : v->shots)
          if (s.order < slot->order) slot = &s;
        dispose(GarbageType::Clip, slot->holder);
      }
      slot->holder = holder;
      slot->pos = 0;
      slot->gain = c.f;
      slot->order = ++v->shotOrder;
      slot->held = false;
      break;
    }
    case CmdType::AddMixer: {
      auto* m = static_cast<MixerState*>(c.ptr);
      if (mixers.size() < mixers.capacity()) mixers.push_back(m);
      break;
    }
    case CmdType::RemoveMixer: {
      auto* m = static_cast<MixerState*>(c.ptr);
      auto it = std::find(mixers.begin(), mixers.end(), m);
      if (it != mixers.end()) mixers.erase(it);
      // A source routed here was re-routed or removed first (its handle kept the mixer).
      dispose(GarbageType::Mixer, m);
      break;
    }
  }
}

namespace {
// Adds clip frames from pos into l/r (Fresh: l/r hold nothing yet and are written, as
// if they held silence); returns false once a non-looping clip ended.
template <bool Fresh>
inline bool readClip(const AudioClip& clip, std::int64_t& pos, bool loop, float g, float* l,
                     float* r, int n) {
  const std::int64_t len = clip.samples();
  const int ch = clip.channels();
  const float* d = clip.data();
  // What the frame adds to silence, or to what is there.
  auto at = [](const float* p, int k) {
    if constexpr (Fresh) return 0.0f;
    else return p[k];
  };
  int i = 0;
  while (i < n) {
    if (pos >= len) {
      if (!loop || len == 0) {
        if constexpr (Fresh) {
          std::fill(l + i, l + n, 0.0f);
          std::fill(r + i, r + n, 0.0f);
        }
        return false;
      }
      pos = 0;
    }
    const int take = static_cast<int>(std::min<std::int64_t>(n - i, len - pos));
    const float* src = d + pos * ch;
    if (ch == 1) {
      for (int k = 0; k < take; ++k) {
        l[i + k] = at(l, i + k) + g * src[k];
        r[i + k] = at(r, i + k) + g * src[k];
      }
    } else if (ch == 2) {
      // Four frames at a time: two loads split into left and right.
      typedef float v4 __attribute__((vector_size(16)));
      float* __restrict lo = l + i;
      float* __restrict ro = r + i;
      int k = 0;
      for (; k + 4 <= take; k += 4) {
        v4 a, b, x = {}, y = {};
        std::memcpy(&a, src + 2 * k, 16);
        std::memcpy(&b, src + 2 * k + 4, 16);
        if constexpr (!Fresh) {
          std::memcpy(&x, lo + k, 16);
          std::memcpy(&y, ro + k, 16);
        }
        x += g * __builtin_shufflevector(a, b, 0, 2, 4, 6);
        y += g * __builtin_shufflevector(a, b, 1, 3, 5, 7);
        std::memcpy(lo + k, &x, 16);
        std::memcpy(ro + k, &y, 16);
      }
      for (; k < take; ++k) {
        lo[k] = at(lo, k) + g * src[2 * k];
        ro[k] = at(ro, k) + g * src[2 * k + 1];
      }
    } else {
      for (int k = 0; k < take; ++k) {
        l[i + k] = at(l, i + k) + g * src[k * ch];
        r[i + k] = at(r, i + k) + g * src[k * ch + 1];
      }
    }
    pos += take;
    i += take;
  }
  if (pos >= len) {
    if (!loop) return false;
    pos = 0;
  }
  return true;
}
}  // namespace

namespace {
constexpr std::uint32_t kBrokenLimit = 0x49742400u;  // 1e6f

// The bit pattern of |*x|, in the order of the magnitudes (NaN above infinity).
__attribute__((always_inline)) inline std::uint32_t magnitudeBits(const float* x) {
  std::uint32_t u;
  std::memcpy(&u, x, 4);
  return u & 0x7fffffffu;
}

// True when some sample is NaN, infinite or beyond anything audio can be (+120 dB over
// full scale): what a blown-up state or a corrupt clip gives. Takes the largest of the
// magnitudes' bit patterns (they order as the values do, NaN above all), so it
// vectorises as an integer maximum.
VELMORA_DSP_CLONES bool broken(const float* l, const float* r, int n) {
  std::uint32_t top = 0;  // the largest magnitude's bit pattern
  for (int i = 0; i < n; ++i) {
    const std::uint32_t a = magnitudeBits(l + i), b = magnitudeBits(r + i);
    top = a > top ? a : top;
    top = b > top ? b : top;
  }
  return top > kBrokenLimit;
}

// Both sides at their steady pan gains, and the same check as broken() in the same pass.
inline bool panAndCheck(float* l, float* r, int n, float gl, float gr) {
  std::uint32_t top = 0;
  if (gl != 1.0f || gr != 1.0f) {
    for (int i = 0; i < n; ++i) {
      const float a = l[i] * gl, b = r[i] * gr;
      l[i] = a;
      r[i] = b;
      const std::uint32_t ua = magnitudeBits(&a), ub = magnitudeBits(&b);
      top = ua > top ? ua : top;
      top = ub > top ? ub : top;
    }
    return top > kBrokenLimit;
  }
  return broken(l, r, n);
}

// The meters' frames, left in the low and right in the high half of each slot: four at
// a time, paired in vector registers and stored one slot at a time.
inline void storeFrames(std::atomic<std::uint64_t>* slot, const float* l, const float* r, int n) {
  typedef std::uint64_t v2u __attribute__((vector_size(16)));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    dsp::v4sf pl, ph;
    dsp::interleave4(l + i, r + i, pl, ph);
    v2u lo, hi;
    std::memcpy(&lo, &pl, 16);
    std::memcpy(&hi, &ph, 16);
    slot[i].store(lo[0], std::memory_order_relaxed);
    slot[i + 1].store(lo[1], std::memory_order_relaxed);
    slot[i + 2].store(hi[0], std::memory_order_relaxed);
    slot[i + 3].store(hi[1], std::memory_order_relaxed);
  }
  for (; i < n; ++i) slot[i].store(packFrame(l[i], r[i]), std::memory_order_relaxed);
}
}  // namespace

VELMORA_DSP_CLONES bool EngineCore::renderVoice(Voice& v, int n) {
  const bool playing = v.state == TransportState::Playing && v.clip;
  bool shots = false;
  for (auto& s : v.shots) shots = shots || (s.holder && !s.held);
  dsp::Reverb* rv = v.reverb;
  if (rv) {
    const int preset = v.reverbPreset.load(std::memory_order_relaxed);
    if (v.tailFrames <= 0) rv->setPresetNow(preset);  // nothing rings: no hand-over needed
    else rv->setPreset(preset);
    if (!rv->active()) v.tailFrames = 0;
  }
  if (!playing && !shots && v.tailFrames <= 0) {
    // Silent: the next sound starts on the settings of its time, without a glide.
    v.gain.fresh = v.gainL.fresh = v.gainR.fresh = true;
    if (!v.ringSilent) {
      for (auto& s : v.ring) s.store(0, std::memory_order_relaxed);
      v.ringSilent = true;
    }
    return false;
  }
  float* l = vL;
  float* r = vR;
  if (!playing) {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
  } else if (!readClip<true>(*v.clip, v.pos, v.loop, 1.0f, l, r, n)) {
    v.state = TransportState::Stopped;
    v.pos = 0;
  }
  if (shots) {
    for (auto& s : v.shots) {
      if (!s.holder || s.held) continue;
      const AudioClip* c = s.holder->get();
      if (!c || !readClip<false>(*c, s.pos, false, s.gain, l, r, n)) {
        dispose(GarbageType::Clip, s.holder);
        s.holder = nullptr;
      }
    }
  }
  v.gain.setTarget(std::clamp(v.volume.load(std::memory_order_relaxed), 0.0f, 1.0f));
  const double g0 = v.gain.value;
  v.gain.step(1e-9);
  applyRamp(l, r, n, g0, v.gain.value);

  if (rv && rv->active()) {
    if (playing || shots)
      v.tailFrames = static_cast<std::int64_t>((rv->decayTime() * 1.2 + 0.2) * kAudioSampleRate);
    else
      v.tailFrames -= n;
    rv->process(l, r, n);
  }

  // Pan: constant power, normalised to unity at the centre. With theta = (pan + 1) pi / 4
  // the sides get sqrt(2) cos theta and sqrt(2) sin theta: a mono stem keeps its
  // loudness wherever it is panned (a plain balance made a centred stem 3 dB louder than
  // a panned one, a level cue that has nothing to do with position), and a centred
  // source, where every source starts, passes unchanged. Every source pans this way, so
  // the player's mix and the reference pan alike.
  const double pan = std::clamp(v.pan.load(std::memory_order_relaxed), -1.0f, 1.0f);
  if (pan != v.panSet) {
    const double theta = (pan + 1.0) * (kPi / 4);
    v.panL = pan == 0 ? 1.0 : std::sqrt(2.0) * std::cos(theta);
    v.panR = pan == 0 ? 1.0 : std::sqrt(2.0) * std::sin(theta);
    if (pan == 1.0) v.panL = 0.0;
    if (pan == -1.0) v.panR = 0.0;
    v.panSet = pan;
  }
  v.gainL.setTarget(v.panL);
  v.gainR.setTarget(v.panR);
  const double l0 = v.gainL.value, r0 = v.gainR.value;
  v.gainL.step(1e-9);
  v.gainR.step(1e-9);
  bool bad;
  if (l0 == v.gainL.value && r0 == v.gainR.value) {
    bad = panAndCheck(l, r, n, static_cast<float>(l0), static_cast<float>(r0));
  } else {
    applyRampMono(l, n, l0, v.gainL.value);
    applyRampMono(r, n, r0, v.gainR.value);
    bad = broken(l, r, n);
  }

  // A sample gone non-finite (a state blown up, a corrupt clip) would poison everything
  // after it: silence the block and start the source's reverb afresh.
  if (bad) {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    if (rv) rv->reset();
    v.tailFrames = 0;
  }

  const std::uint32_t w = v.ringWrite.load(std::memory_order_relaxed);
  for (int done = 0; done < n;) {
    const int at = static_cast<int>((w + done) & (Voice::kRing - 1));
    const int span = std::min(n - done, Voice::kRing - at);
    storeFrames(v.ring + at, l + done, r + done, span);
    done += span;
  }
  v.ringWrite.store(w + n, std::memory_order_release);
  v.ringSilent = false;
  return true;
}

// The steady filters of a mixer's groups, two groups at a time where their chains are
// as long (the user and reference of a channel usually are).
void runSteadyFilters(GroupDsp* const* run, int count, int n) {
  bool done[AudioMixer::kMaxGroups] = {};
  for (int i = 0; i < count; ++i) {
    GroupDsp& a = *run[i];
    if (done[i] || a.filtered) continue;
    done[i] = true;
    if (a.activeCount == 0) {
      dsp::trackCascadeInput(a.cascadeIn, a.inL, a.inR, n);
      continue;
    }
    int j = i + 1;
    while (j < count && (done[j] || run[j]->filtered || run[j]->activeCount != a.activeCount)) ++j;
    if (j < count) {
      GroupDsp& b = *run[j];
      done[j] = true;
      dsp::processSteadyPair(a.cascadeIn, a.active, b.cascadeIn, b.active, a.activeCount, a.inL, a.inR, b.inL,
                             b.inR, n);
    } else {
      dsp::processSteady(a.cascadeIn, a.active, a.activeCount, a.inL, a.inR, n);
    }
  }
}

VELMORA_DSP_CLONES void EngineCore::renderBlock(float* out, int n) {
  consume();
  for (MixerState* m : mixers)
    for (int g = 0; g < m->groupCount; ++g) m->groups[g].hasInput = false;
  std::fill(outL, outL + n, 0.0f);
  std::fill(outR, outR + n, 0.0f);
  bool any = false;
  for (Voice* v : voices) {
    if (!renderVoice(*v, n)) continue;
    if (v->out) {
      addOrCopy(*v->out, vL, vR, n);
    } else {
      any = true;
      addTo(outL, vL, n);
      addTo(outR, vR, n);
    }
  }
  for (MixerState* m : mixers) {
    GroupDsp& master = m->groups[0];
    GroupDsp* run[AudioMixer::kMaxGroups];
    int count = 0;
    for (int g = 1; g < m->groupCount; ++g)
      if (m->groups[g].begin(n, kFs)) run[count++] = &m->groups[g];
    runSteadyFilters(run, count, n);
    for (int i = 0; i < count; ++i) {
      GroupDsp& g = *run[i];
      g.finish(n, kFs);
      // A group whose chain went non-finite starts afresh, silent for this block.
      if (broken(g.inL, g.inR, n)) {
        for (auto& st : g.stage) st.f.reset();
        g.reset();
        continue;
      }
      addOrCopy(master, g.inL, g.inR, n);
    }
    if (master.hasInput) {
      any = true;
      addTo(outL, master.inL, n);
      addTo(outR, master.inR, n);
    }
  }
  if (any) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      dsp::v4sf lo, hi;
      dsp::interleave4(outL + i, outR + i, lo, hi);
      dsp::store4(out + 2 * i, lo);
      dsp::store4(out + 2 * i + 4, hi);
    }
    for (; i < n; ++i) {
      out[2 * i] = outL[i];
      out[2 * i + 1] = outR[i];
    }
  } else {
    std::fill(out, out + 2 * n, 0.0f);
  }
  // Nothing a player can set may clip the device.
  if (any || limiter.gain() < 1.0f) limiter.process(out, n);
  clock += n;
  for (Voice* v : voices) publish(*v, v->applied);
  pubClock.store(clock, std::memory_order_release);
}

}  // namespace plat::detail

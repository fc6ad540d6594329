// The render side: command application, voices, group chains and the block loop.
// Nothing here allocates, locks or logs once prepared.
#include "platform/audio/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::detail {

namespace {
constexpr double kFs = kAudioSampleRate;
constexpr double kSqrtHalf = 0.70710678118654752440;

inline double dbToGain(double db) {
  if (!(db > -1000.0)) return 0.0;  // -inf (and anything absurdly low) is silence
  return std::pow(10.0, std::min(db, kMaxLevelDb) / 20.0);
}

inline void addOrCopy(GroupDsp& g, const float* l, const float* r, int n) {
  if (!g.hasInput) {
    std::memcpy(g.inL, l, sizeof(float) * n);
    std::memcpy(g.inR, r, sizeof(float) * n);
    g.hasInput = true;
  } else {
    for (int i = 0; i < n; ++i) {
      g.inL[i] += l[i];
      g.inR[i] += r[i];
    }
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
  for (int i = 0; i < kParamCount; ++i)
    param[i].store(mixerControlInfo(static_cast<MixerControl>(i)).neutral, std::memory_order_relaxed);
}

void GroupDsp::prepare(double fs) {
  gain.prepare(0.010, fs);
  hp.prepare(0.020, fs);
  lp.prepare(0.020, fs);
  low.prepare(0.020, fs);
  mid.prepare(0.020, fs);
  high.prepare(0.020, fs);
  delay.prepare(0.050, fs);
  wet.prepare(0.010, fs);
  lineL.assign(kDelayCapacity, 0.0f);
  lineR.assign(kDelayCapacity, 0.0f);
  reset();
}

void GroupDsp::reset() {
  fHp.reset();
  fLp.reset();
  fLow.reset();
  fMid.reset();
  fHigh.reset();
  quietFrames = 0;
}

VELMORA_DSP_CLONES bool GroupDsp::begin(int n, double fs) {
  if (master) return hasInput;
  if (!hasInput) {
    if (asleep) return false;
    std::fill(inL, inL + n, 0.0f);
    std::fill(inR, inR + n, 0.0f);
  }
  const bool wasAsleep = asleep;
  asleep = false;
  if (wasAsleep)  // nothing was heard: start on the current values, no glide
    for (dsp::Smoother* sm : {&gain, &hp, &lp, &low, &mid, &high, &delay, &wet}) sm->fresh = true;
  auto p = [&](GroupParam k) { return static_cast<double>(param[k].load(std::memory_order_relaxed)); };

  // Level.
  gain.setTarget(dbToGain(p(kVol)) * dbToGain(p(kLevel2)));
  const double g0 = gain.value;
  gain.step(1e-9);
  applyRamp(inL, inR, n, g0, gain.value);

  // Filters: coefficients follow the smoothed values, recomputed only when they move.
  double hpT = p(kHP);
  hpT = hpT >= 1.0 ? std::min(hpT, 0.47 * fs) : 0.0;
  hp.setTarget(hpT);
  if (hp.step(1e-3) || wasAsleep) {
    const bool on = hp.value >= 1.0;
    if (on) fHp.c = dsp::designHighPass(hp.value, fs, kSqrtHalf);
    else if (onHp) fHp.reset();
    onHp = on;
  }
  lp.setTarget(std::clamp(p(kLP), 10.0, fs));
  if (lp.step(1e-3) || wasAsleep) {
    const bool on = lp.value < 0.45 * fs;
    if (on) fLp.c = dsp::designLowPass(lp.value, fs, kSqrtHalf);
    else if (onLp) fLp.reset();
    onLp = on;
  }
  struct Band {
    dsp::Smoother& s;
    dsp::StereoBiquad& f;
    bool& on;
    GroupParam k;
    int kind;
  } bands[3] = {{low, fLow, onLow, kLow, 0}, {mid, fMid, onMid, kMid, 1}, {high, fHigh, onHigh, kHigh, 2}};
  for (auto& b : bands) {
    b.s.setTarget(std::log(std::clamp(p(b.k), 0.25, 4.0)));
    if (b.s.step(1e-7) || wasAsleep) {
      const bool on = b.s.value != 0.0;
      if (on) {
        const double gl = std::exp(b.s.value);
        b.f.c = b.kind == 0   ? dsp::designLowShelf(kLowShelfHz, fs, gl)
                : b.kind == 1 ? dsp::designPeak(kPeakHz, fs, kPeakQ, gl)
                              : dsp::designHighShelf(kHighShelfHz, fs, gl);
      } else if (b.on) {
        b.f.reset();
      }
      b.on = on;
    }
  }
  activeCount = 0;
  if (onHp) active[activeCount++] = &fHp;
  if (onLp) active[activeCount++] = &fLp;
  if (onLow) active[activeCount++] = &fLow;
  if (onMid) active[activeCount++] = &fMid;
  if (onHigh) active[activeCount++] = &fHigh;
  return true;
}

VELMORA_DSP_CLONES void GroupDsp::finish(int n, double fs) {
  auto p = [&](GroupParam k) { return static_cast<double>(param[k].load(std::memory_order_relaxed)); };
  // Delay: a fixed-feedback echo, fractional read so time changes glide.
  delay.setTarget(std::max(1.0, std::clamp(p(kDelay), 0.0, kMaxDelayMs) * fs / 1000.0));
  wet.setTarget(std::clamp(p(kWet), 0.0, 1.0));
  const double d0 = delay.value;
  delay.step(1e-4);
  const double d1 = delay.value;
  const double w0 = wet.value;
  wet.step(1e-7);
  const double w1 = wet.value;
  constexpr int mask = kDelayCapacity - 1;
  const float fb = static_cast<float>(kDelayFeedback);
  float* L = lineL.data();
  float* R = lineR.data();
  float peak = 0.0f;
  int w = write;
  const double dStep = (d1 - d0) / n, wStep = (w1 - w0) / n;
  const int di = static_cast<int>(d0);
  if (d0 == d1 && d0 == std::floor(d0) && di >= n && w0 == w1) {
    // Steady delay of at least a block: what the block reads and what it writes never
    // overlap, so both run as plain vector loops (in place unless they wrap).
    alignas(16) float tl[dsp::kBlock], tr[dsp::kBlock], ol[dsp::kBlock], orr[dsp::kBlock];
    const int start = (w - di) & mask;
    const float* dl = L + start;
    const float* dr = R + start;
    if (start + n > kDelayCapacity) {
      const int first = kDelayCapacity - start;
      std::memcpy(tl, L + start, sizeof(float) * first);
      std::memcpy(tr, R + start, sizeof(float) * first);
      std::memcpy(tl + first, L, sizeof(float) * (n - first));
      std::memcpy(tr + first, R, sizeof(float) * (n - first));
      dl = tl;
      dr = tr;
    }
    const bool wraps = w + n > kDelayCapacity;
    float* nl = wraps ? ol : L + w;
    float* nr = wraps ? orr : R + w;
    const float wt = static_cast<float>(w0);
    for (int i = 0; i < n; ++i) {
      nl[i] = inL[i] + fb * dl[i];
      nr[i] = inR[i] + fb * dr[i];
      inL[i] += wt * dl[i];
      inR[i] += wt * dr[i];
    }
    if (wraps) {
      const int first = kDelayCapacity - w;
      std::memcpy(L + w, ol, sizeof(float) * first);
      std::memcpy(R + w, orr, sizeof(float) * first);
      std::memcpy(L, ol + first, sizeof(float) * (n - first));
      std::memcpy(R, orr + first, sizeof(float) * (n - first));
    }
    if (!hasInput)
      for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::max(std::max(std::fabs(nl[i]), std::fabs(nr[i])),
                                       std::max(std::fabs(inL[i]), std::fabs(inR[i]))));
    w = (w + n) & mask;
  } else {
    for (int i = 0; i < n; ++i) {
      const double rp = w - (d0 + dStep * (i + 1));
      const double fl = std::floor(rp);
      const float frac = static_cast<float>(rp - fl);
      const int i0 = static_cast<int>(fl) & mask, i1 = (i0 + 1) & mask;
      const float dl = L[i0] + (L[i1] - L[i0]) * frac;
      const float dr = R[i0] + (R[i1] - R[i0]) * frac;
      const float x = inL[i], y = inR[i];
      const float nl = x + fb * dl, nr = y + fb * dr;
      L[w] = nl;
      R[w] = nr;
      const float wt = static_cast<float>(w0 + wStep * (i + 1));
      inL[i] = x + wt * dl;
      inR[i] = y + wt * dr;
      if (!hasInput)
        peak = std::max(peak, std::max(std::max(std::fabs(nl), std::fabs(nr)),
                                       std::max(std::fabs(inL[i]), std::fabs(inR[i]))));
      w = (w + 1) & mask;
    }
  }
  write = w;

  // Sleep once the whole line has been quiet with no input: nothing left to hear.
  if (!hasInput && peak < 1e-8f) {
    quietFrames += n;
    if (quietFrames > kDelayCapacity) {
      asleep = true;
      reset();
    }
  } else {
    quietFrames = 0;
  }
}

Voice::Voice() {
  gain.prepare(0.005, kFs);
  gainL.prepare(0.005, kFs);
  gainR.prepare(0.005, kFs);
  reverb.prepare(kFs);
  for (auto& ch : ring)
    for (auto& s : ch) s.store(0.0f, std::memory_order_relaxed);
}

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
// Adds clip frames from pos into l/r; returns false once a non-looping clip ended.
inline bool readClip(const AudioClip& clip, std::int64_t& pos, bool loop, float g, float* l,
                     float* r, int n) {
  const std::int64_t len = clip.samples();
  const int ch = clip.channels();
  const float* d = clip.data();
  int i = 0;
  while (i < n) {
    if (pos >= len) {
      if (!loop || len == 0) return false;
      pos = 0;
    }
    const int take = static_cast<int>(std::min<std::int64_t>(n - i, len - pos));
    const float* src = d + pos * ch;
    if (ch == 1) {
      for (int k = 0; k < take; ++k) {
        l[i + k] += g * src[k];
        r[i + k] += g * src[k];
      }
    } else {
      for (int k = 0; k < take; ++k) {
        l[i + k] += g * src[k * ch];
        r[i + k] += g * src[k * ch + 1];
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

VELMORA_DSP_CLONES bool EngineCore::renderVoice(Voice& v, int n) {
  const bool playing = v.state == TransportState::Playing && v.clip;
  bool shots = false;
  for (auto& s : v.shots) shots = shots || (s.holder && !s.held);
  const int preset = v.reverbPreset.load(std::memory_order_relaxed);
  if (!playing && !shots && v.tailFrames <= 0) v.reverb.setPresetNow(preset);  // nothing rings
  else v.reverb.setPreset(preset);
  if (!v.reverb.active()) v.tailFrames = 0;
  if (!playing && !shots && v.tailFrames <= 0) {
    // Silent: the next sound starts on the settings of its time, without a glide.
    v.gain.fresh = v.gainL.fresh = v.gainR.fresh = true;
    if (!v.ringSilent) {
      for (auto& ch : v.ring)
        for (auto& s : ch) s.store(0.0f, std::memory_order_relaxed);
      v.ringSilent = true;
    }
    return false;
  }
  float* l = vL;
  float* r = vR;
  std::fill(l, l + n, 0.0f);
  std::fill(r, r + n, 0.0f);
  if (playing && !readClip(*v.clip, v.pos, v.loop, 1.0f, l, r, n)) {
    v.state = TransportState::Stopped;
    v.pos = 0;
  }
  if (shots) {
    for (auto& s : v.shots) {
      if (!s.holder || s.held) continue;
      const AudioClip* c = s.holder->get();
      if (!c || !readClip(*c, s.pos, false, s.gain, l, r, n)) {
        dispose(GarbageType::Clip, s.holder);
        s.holder = nullptr;
      }
    }
  }
  v.gain.setTarget(std::clamp(v.volume.load(std::memory_order_relaxed), 0.0f, 1.0f));
  const double g0 = v.gain.value;
  v.gain.step(1e-9);
  applyRamp(l, r, n, g0, v.gain.value);

  if (v.reverb.active()) {
    if (playing || shots)
      v.tailFrames = static_cast<std::int64_t>(
          (dsp::reverbParams(v.reverb.preset()).decayTime * 1.2 + 0.2) * kAudioSampleRate);
    else
      v.tailFrames -= n;
    v.reverb.process(l, r, n);
  }

  // Stereo pan as a balance: the far side fades out, the near side stays at unity.
  const double pan = std::clamp(v.pan.load(std::memory_order_relaxed), -1.0f, 1.0f);
  v.gainL.setTarget(pan <= 0 ? 1.0 : 1.0 - pan);
  v.gainR.setTarget(pan >= 0 ? 1.0 : 1.0 + pan);
  const double l0 = v.gainL.value, r0 = v.gainR.value;
  v.gainL.step(1e-9);
  v.gainR.step(1e-9);
  applyRampMono(l, n, l0, v.gainL.value);
  applyRampMono(r, n, r0, v.gainR.value);

  std::uint32_t w = v.ringWrite.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t k = (w + i) & (Voice::kRing - 1);
    v.ring[0][k].store(l[i], std::memory_order_relaxed);
    v.ring[1][k].store(r[i], std::memory_order_relaxed);
  }
  v.ringWrite.store(w + n, std::memory_order_release);
  v.ringSilent = false;
  return true;
}

void EngineCore::renderBlock(float* out, int n) {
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
      for (int i = 0; i < n; ++i) {
        outL[i] += vL[i];
        outR[i] += vR[i];
      }
    }
  }
  for (MixerState* m : mixers) {
    GroupDsp& master = m->groups[0];
    GroupDsp* run[AudioMixer::kMaxGroups];
    int count = 0;
    for (int g = 1; g < m->groupCount; ++g)
      if (m->groups[g].begin(n, kFs)) run[count++] = &m->groups[g];
    // Filters two groups at a time where their chains are alike (user and reference
    // of a channel usually are).
    bool done[AudioMixer::kMaxGroups] = {};
    for (int i = 0; i < count; ++i) {
      if (done[i] || run[i]->activeCount == 0) continue;
      done[i] = true;
      int j = i + 1;
      while (j < count && (done[j] || run[j]->activeCount != run[i]->activeCount)) ++j;
      if (j < count) {
        done[j] = true;
        dsp::processCascadePair(run[i]->active, run[j]->active, run[i]->activeCount, run[i]->inL,
                                run[i]->inR, run[j]->inL, run[j]->inR, n);
      } else {
        dsp::processCascade(run[i]->active, run[i]->activeCount, run[i]->inL, run[i]->inR, n);
      }
    }
    for (int i = 0; i < count; ++i) {
      run[i]->finish(n, kFs);
      addOrCopy(master, run[i]->inL, run[i]->inR, n);
    }
    if (master.hasInput) {
      any = true;
      for (int i = 0; i < n; ++i) {
        outL[i] += master.inL[i];
        outR[i] += master.inR[i];
      }
    }
  }
  if (any) {
    for (int i = 0; i < n; ++i) {
      out[2 * i] = outL[i];
      out[2 * i + 1] = outR[i];
    }
  } else {
    std::fill(out, out + 2 * n, 0.0f);
  }
  clock += n;
  for (Voice* v : voices) publish(*v, v->applied);
  pubClock.store(clock, std::memory_order_release);
}

}  // namespace plat::detail

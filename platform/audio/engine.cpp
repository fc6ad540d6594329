// The main-thread side: engine, mixer and source objects and their hand-over to the
// render side.
#include "platform/audio/engine_internal.h"
#include "platform/log.h"
#include "platform/task.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace plat {
namespace detail {

// The latch flags are shared pointers because the closure that latch() posts keeps copies of them,
// so a task still queued when the core is destroyed touches live memory.
EngineCore::EngineCore()
    : latchValid(std::make_shared<std::atomic<bool>>(false)),
      latchPosted(std::make_shared<std::atomic<bool>>(false)) {
  // Reserved to the limits that the AudioSource and AudioMixer constructors check before they send
  // an add command.
  voices.reserve(kMaxVoices);
  mixers.reserve(kMaxMixers);
  limiter.prepare(kAudioSampleRate);
}

EngineCore::~EngineCore() {
  // Every source and mixer is gone (they hold this core); hand back what is left.
  flushOverflow();
  consume();
  collect();
  for (MixerState* m : mixers) delete m;
  for (Voice* v : voices) delete v;
}

// Pops an entry only after the queue has accepted it and stops at the first refusal, so no command
// is lost or overtakes an older one.
void EngineCore::flushOverflow() {
  while (!overflow.empty() && commands.push(overflow.front())) overflow.pop_front();
}

// Main thread only. The backlog is offered to the queue before c, and c joins the backlog whenever
// any of it is left, so commands arrive in the order they were issued.
void EngineCore::push(const Command& c) {
  collect();
  flushOverflow();
  // A full queue (a stalled device) keeps commands here, in order, until it drains.
  if (!overflow.empty() || !commands.push(c)) overflow.push_back(c);
  // With no device pulling, this thread is also the consumer: it drains the queue at once, so
  // callers need no render to see their commands taken up.
  if (!deviceActive.load(std::memory_order_acquire)) {
    flushOverflow();
    consume();
    collect();
  }
}

// Frees what the render side has handed back, which keeps deletes off the audio thread. Items
// travel as untyped pointers, so the tag must match the real type or the wrong destructor runs.
void EngineCore::collect() {
  GarbageItem g;
  while (garbage.pop(g)) {
    switch (g.type) {
      case GarbageType::Voice: delete static_cast<Voice*>(g.ptr); break;
      case GarbageType::Clip: delete static_cast<ClipHolder*>(g.ptr); break;
      case GarbageType::Mixer: delete static_cast<MixerState*>(g.ptr); break;
      case GarbageType::Reverb: delete static_cast<dsp::Reverb*>(g.ptr); break;
    }
  }
}

// The main thread reads positions and starts sources against one clock per frame, so
// a time read from one source and given to another refers to the same instant even if
// the audio thread renders in between.
std::int64_t EngineCore::latch() {
  // The first call after a reset copies the published clock and later ones return that copy. If it
  // read 48000 and the audio thread has since reached 48128, callers still get 48000 until the
  // posted task or invalidateLatch() ends the latch.
  if (!latchValid->load(std::memory_order_relaxed)) {
    latched = pubClock.load(std::memory_order_acquire);
    latchValid->store(true, std::memory_order_relaxed);
    // At most one reset task is pending, even when the latch was invalidated and taken again
    // before that task ran.
    if (!latchPosted->exchange(true)) {
      MainThread::post([valid = latchValid, posted = latchPosted] {
        valid->store(false, std::memory_order_relaxed);
        posted->store(false);
      });
    }
  }
  return latched;
}

// Runs when the last holder of the core lets go, be it the mixer or one of its groups. The state
// is not deleted here because the render side may still be using it; it goes out by command and is
// freed in collect() when it comes back.
MixerCore::~MixerCore() {
  Command c;
  c.type = CmdType::RemoveMixer;
  c.ptr = state;
  engine->push(c);
  --engine->mixerCount;
}

}  // namespace detail

using detail::CmdType;
using detail::Command;
using detail::TransportState;

// ---------------------------------------------------------------- AudioEngine

AudioEngine::AudioEngine() : core_(std::make_shared<detail::EngineCore>()) {}

AudioEngine::~AudioEngine() {
  // Only logs: sources and mixers share ownership of the core, so it can outlive this object.
  if (core_->deviceActive.load()) logError("AudioEngine destroyed while a device still pulls from it");
}

AudioEngine& AudioEngine::shared() {
  static AudioEngine* engine = new AudioEngine();  // never destroyed: sources may outlive statics
  return *engine;
}

void AudioEngine::render(float* out, int frames) {
  if (frames <= 0) return;
  // Blocks may be rendered from one thread at a time, so while a device is attached this call must
  // not touch the core. The buffer is still filled, with two floats per frame.
  if (core_->deviceActive.load(std::memory_order_acquire)) {
    logError("AudioEngine::render called while a device renders; writing silence");
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    return;
  }
  dsp::DenormalGuard guard;
  core_->flushOverflow();
  // Splits the request into blocks of at most kBlock frames: 300 frames become 128, 128 and 44,
  // written from floats 0, 256 and 512.
  for (int done = 0; done < frames;) {
    const int n = std::min(dsp::kBlock, frames - done);
    core_->renderBlock(out + 2 * static_cast<std::size_t>(done), n);
    done += n;
  }
  core_->collect();
  // The clock has moved, so the latch is dropped; otherwise timeSamples() would go on answering
  // for the moment before this render.
  core_->invalidateLatch();
}

std::vector<float> AudioEngine::render(int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(std::max(frames, 0)));
  render(out.data(), frames);
  return out;
}

// Reads the live clock, not the latched one, so within a frame it can be ahead of the instant
// timeSamples() refers to.
std::int64_t AudioEngine::renderedFrames() const {
  return core_->pubClock.load(std::memory_order_acquire);
}

// From here on push() leaves the queue to the device's thread and render() writes only silence.
void AudioEngine::attachDevice() { core_->deviceActive.store(true, std::memory_order_release); }

// Call it once the device has stopped pulling: after the flag drops, this thread consumes the
// queue itself, and two consumers must not overlap. Commands that piled up meanwhile are then
// taken in order.
void AudioEngine::detachDevice() {
  core_->deviceActive.store(false, std::memory_order_release);
  core_->flushOverflow();
  core_->consume();
  core_->collect();
  core_->invalidateLatch();
}

// Audio thread. Unlike render() it neither flushes the overflow nor collects garbage, since both
// belong to the main thread.
void AudioEngine::renderFromDevice(float* out, int frames) {
  dsp::DenormalGuard guard;
  for (int done = 0; done < frames;) {
    const int n = std::min(dsp::kBlock, frames - done);
    core_->renderBlock(out + 2 * static_cast<std::size_t>(done), n);
    done += n;
  }
}

// ---------------------------------------------------------------- AudioMixer

const MixerControlInfo& mixerControlInfo(MixerControl control) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Rows are picked by the control's integer value, so they must stay in the order of
  // MixerControl. The neutral low-pass value, 22000 Hz, lies above the 21600 Hz at which the
  // filter opens.
  static const MixerControlInfo table[kMixerControlCount] = {
      {"dB", -inf, 24.0f, 0.0f, "0 dB leaves the level unchanged; -inf is silence"},
      {"dB", -inf, 24.0f, 0.0f, "a second level on top of the first; -inf is silence"},
      {"Hz", 0.0f, 22560.0f, 0.0f, "below 1 Hz the high-pass is open"},
      {"Hz", 10.0f, 24000.0f, 22000.0f, "from 21600 Hz up the low-pass is open"},
      {"x", 0.25f, 4.0f, 1.0f, "low shelf at 250 Hz; 1 is flat"},
      {"x", 0.25f, 4.0f, 1.0f, "peak at 1 kHz, Q 1; 1 is flat"},
      {"x", 0.25f, 4.0f, 1.0f, "high shelf at 4 kHz; 1 is flat"},
      {"ms", 0.0f, 4000.0f, 0.0f, "fixed feedback 0.3"},
      {"", 0.0f, 1.0f, 0.0f, "0 is dry"},
  };
  const int i = std::clamp(static_cast<int>(control), 0, kMixerControlCount - 1);
  return table[i];
}

AudioMixer::AudioMixer(const MixerLayout& layout) : AudioMixer(AudioEngine::shared(), layout) {}

AudioMixer::AudioMixer(AudioEngine& engine, const MixerLayout& layout) {
  auto core = std::make_shared<detail::MixerCore>();
  core->engine = engine.core();
  // Groups: the master, then the layout's in order; bad names are left out.
  std::vector<std::string> names{layout.master.empty() ? std::string("Master") : layout.master};
  for (const auto& g : layout.groups) {
    if (g.empty() || std::find(names.begin(), names.end(), g) != names.end()) {
      logError("AudioMixer: group name \"" + g + "\" is empty or repeated; left out");
      continue;
    }
    // The master is already in names, so it counts towards kMaxGroups.
    if (static_cast<int>(names.size()) >= kMaxGroups) {
      logError("AudioMixer: more than " + std::to_string(kMaxGroups) + " groups; \"" + g + "\" left out");
      continue;
    }
    names.push_back(g);
  }
  const int count = static_cast<int>(names.size());
  // Built and prepared completely here, before AddMixer makes it known to the render side.
  core->state = new detail::MixerState(count);
  for (int g = 0; g < count; ++g) {
    auto& dspg = core->state->groups[g];
    dspg.master = g == 0;
    if (!dspg.master) dspg.prepare(kAudioSampleRate);  // the master only sums
  }
  // Parameters: each name once, each control of a group under one name.
  std::vector<bool> taken(static_cast<std::size_t>(count) * detail::kParamCount, false);
  for (const auto& p : layout.parameters) {
    // The search starts after the master, which only sums, so a parameter that names the master is
    // refused.
    const auto it = std::find(names.begin() + 1, names.end(), p.group);
    // In the checks below the lookup in taken comes last, because its index is valid only once the
    // group is found and the control is in range.
    const int c = static_cast<int>(p.control);
    std::string why;
    if (p.name.empty()) why = "has no name";
    else if (core->byName.count(p.name)) why = "is exposed twice";
    else if (it == names.end()) why = "names no group of the mixer (\"" + p.group + "\")";
    else if (c < 0 || c >= kMixerControlCount) why = "names no control";
    else if (taken[(it - names.begin()) * detail::kParamCount + c]) why = "drives a control already exposed";
    if (!why.empty()) {
      logError("AudioMixer: parameter \"" + p.name + "\" " + why + "; left out");
      continue;
    }
    const int group = static_cast<int>(it - names.begin());
    taken[group * detail::kParamCount + c] = true;
    // The stored index serves both parameters and values, so the two vectors must grow together.
    core->byName.emplace(p.name, static_cast<int>(core->parameters.size()));
    core->parameters.push_back(MixerParameter{p.name, group, p.control, mixerControlInfo(p.control)});
    core->values.push_back(mixerControlInfo(p.control).neutral);
  }
  auto& ec = *core->engine;
  if (ec.mixerCount >= detail::EngineCore::kMaxMixers) {
    logError("AudioMixer: too many mixers; this one stays silent");
  } else {
    Command c;
    c.type = CmdType::AddMixer;
    c.ptr = core->state;
    ec.push(c);
  }
  // Refused mixers are counted too, because ~MixerCore decrements the count without asking whether
  // the mixer was added.
  ++ec.mixerCount;
  core_ = core;
  for (int g = 0; g < count; ++g)
    groups_.push_back(std::shared_ptr<AudioMixerGroup>(new AudioMixerGroup(core, names[g], g)));
}

AudioMixer::~AudioMixer() = default;

std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::findMatchingGroups(
    std::string_view text) const {
  std::vector<std::shared_ptr<AudioMixerGroup>> found;
  // A case-sensitive substring test; an empty text matches every group, the master included.
  for (const auto& g : groups_)
    if (g->name().find(text) != std::string::npos) found.push_back(g);
  return found;
}

const std::vector<MixerParameter>& AudioMixer::parameters() const { return core_->parameters; }

const MixerParameter* AudioMixer::parameter(std::string_view name) const {
  const auto it = core_->byName.find(name);
  return it == core_->byName.end() ? nullptr : &core_->parameters[it->second];
}

bool AudioMixer::setFloat(std::string_view name, float value) {
  const auto it = core_->byName.find(name);
  if (it == core_->byName.end()) {
    logError("AudioMixer: no exposed parameter named \"" + std::string(name) + "\"");
    return false;
  }
  // Infinities pass, since -inf is the level controls' value for silence.
  if (std::isnan(value)) {
    logError("AudioMixer: parameter \"" + std::string(name) + "\" cannot be set to NaN");
    return false;
  }
  const MixerParameter& p = core_->parameters[it->second];
  // Kept as given, without clamping to the control's range, so getFloat() returns exactly what was
  // set.
  core_->values[it->second] = value;
  auto& group = core_->state->groups[p.group];
  const bool delay = p.control == MixerControl::DelayTime || p.control == MixerControl::DelayWet;
  // The delay is made ready on this thread, ahead of the store below. Neutral values skip this, so
  // a group whose echo is never used does not pay for one.
  if (delay && value != p.info.neutral) group.readyDelay(kAudioSampleRate);
  group.param[static_cast<int>(p.control)].store(value, std::memory_order_relaxed);
  return true;
}

// Lets a caller pay for readying the delay at a convenient time instead of at the first setFloat()
// with a non-neutral value.
bool AudioMixer::prepareDelay(std::string_view name) {
  const MixerParameter* p = parameter(name);
  if (!p || (p->control != MixerControl::DelayTime && p->control != MixerControl::DelayWet)) {
    logError("AudioMixer: \"" + std::string(name) + "\" is no delay parameter of the mixer");
    return false;
  }
  core_->state->groups[p->group].readyDelay(kAudioSampleRate);
  return true;
}

bool AudioMixer::getFloat(std::string_view name, float& value) const {
  const auto it = core_->byName.find(name);
  if (it == core_->byName.end()) {
    logError("AudioMixer: no exposed parameter named \"" + std::string(name) + "\"");
    return false;
  }
  value = core_->values[it->second];
  return true;
}

// ---------------------------------------------------------------- AudioSource

AudioSource::AudioSource() : AudioSource(AudioEngine::shared()) {}

AudioSource::AudioSource(AudioEngine& engine) : engine_(engine.core()) {
  // A source over the limit keeps a null voice_. Methods check for that, and the source still
  // tracks its transport locally.
  if (engine_->voiceCount >= detail::EngineCore::kMaxVoices) {
    logError("AudioSource: too many sources; this one stays silent");
    return;
  }
  ++engine_->voiceCount;
  voice_ = new detail::Voice();
  Command c;
  c.type = CmdType::AddVoice;
  c.voice = voice_;
  engine_->push(c);
}

// RemoveVoice is sent in the body, before the members are released. Dropping output_ may destroy
// the last hold on a mixer and send RemoveMixer, which must come after the voice is gone.
AudioSource::~AudioSource() {
  if (!voice_) return;
  Command c;
  c.type = CmdType::RemoveVoice;
  c.voice = voice_;
  engine_->push(c);
  --engine_->voiceCount;
  voice_ = nullptr;
}

std::int64_t AudioSource::clipFrames() const { return clip_ ? clip_->samples() : 0; }

void AudioSource::setClip(std::shared_ptr<const AudioClip> clip) {
  clip_ = std::move(clip);
  if (!voice_) return;
  Command c;
  c.type = CmdType::SetClip;
  c.voice = voice_;
  // The holder carries its own reference to the clip, so the clip stays alive for the render side
  // and that reference is released in collect().
  c.ptr = clip_ ? new detail::ClipHolder(clip_) : nullptr;
  engine_->push(c);
  timeSetSincePlay_ = false;
  sendTransport(0, 0, false);  // one-shots keep playing
}

void AudioSource::setLoop(bool loop) {
  loop_ = loop;
  if (!voice_) return;
  Command c;
  c.type = CmdType::SetLoop;
  c.voice = voice_;
  c.i = loop ? 1 : 0;
  engine_->push(c);
}

// States are 0 stopped, 1 paused, 2 playing. The local copy of state, position and clock answers
// queries until the render side has applied this command, which readers detect by comparing the
// published sequence number with transportSeq_.
void AudioSource::sendTransport(int state, std::int64_t pos, bool clearShots) {
  state_ = state;
  pos_ = pos;
  posClock_ = engine_->latch();
  if (!voice_) return;
  Command c;
  c.type = CmdType::Transport;
  c.voice = voice_;
  c.i = state;
  c.a = pos;
  c.b = posClock_;
  c.f = clearShots ? 1.0f : 0.0f;
  c.seq = ++transportSeq_;
  engine_->push(c);
}

namespace {
// Position of a transport state at clock `to`, given it was `pos` at clock `from`.
std::int64_t extrapolate(std::int64_t pos, std::int64_t from, std::int64_t to, bool playing,
                         bool loop, std::int64_t len, bool* ended) {
  *ended = false;
  if (!playing || len <= 0) return pos;
  // With pos 900, 250 frames elapsed and a length of 1000, q is 1150: a loop gives 150, a one-time
  // play has ended and gives 0.
  std::int64_t q = pos + (to - from);
  // The latched clock can lie behind the one the audio thread published, making q negative; the
  // second modulo turns -30 into 970 for a length of 1000.
  if (loop) return ((q % len) + len) % len;
  if (q < 0) return 0;
  if (q >= len) {
    *ended = true;
    return 0;
  }
  return q;
}
}  // namespace

std::int64_t AudioSource::timeSamples() const {
  const std::int64_t now = engine_->latch();
  bool ended = false;
  if (voice_) {
    const auto p = detail::readPublished(*voice_);
    if (p.applied >= transportSeq_)
      return extrapolate(p.pos, p.clock, now, p.state == TransportState::Playing, loop_, clipFrames(),
                         &ended);
  }
  // The last command is not applied yet, so the published position is out of date and the local
  // copy is carried forward instead.
  return extrapolate(pos_, posClock_, now, state_ == 2, loop_, clipFrames(), &ended);
}

bool AudioSource::isPlaying() const {
  const std::int64_t now = engine_->latch();
  bool ended = false;
  if (voice_) {
    const auto p = detail::readPublished(*voice_);
    if (p.applied >= transportSeq_) {
      if (p.state != TransportState::Playing) return false;
      // The published state may still say playing although the latched clock is past the clip's
      // end, so the end is worked out here.
      extrapolate(p.pos, p.clock, now, true, loop_, clipFrames(), &ended);
      return !ended;
    }
  }
  // Without a clip the length is 0 and extrapolate() never reports an end, so the source would
  // seem to play for ever.
  if (state_ != 2 || !clip_) return false;
  extrapolate(pos_, posClock_, now, true, loop_, clipFrames(), &ended);
  return !ended;
}

double AudioSource::time() const {
  return static_cast<double>(timeSamples()) / kAudioSampleRate;
}

void AudioSource::setTimeSamples(std::int64_t frames) {
  const std::int64_t len = clipFrames();
  if (frames < 0) frames = 0;
  // For a clip of 1000 frames, 1200 becomes 200 when looping; otherwise it is held at 1000, the
  // end.
  if (len > 0 && frames >= len) frames = loop_ ? frames % len : len;
  if (len == 0) frames = 0;
  // isPlaying() is asked rather than state_, which stays 2 after a clip has run out; such a source
  // counts as stopped.
  const int state = isPlaying() ? 2 : (state_ == 1 ? 1 : 0);
  // Makes the next play() start from this position even if the source is already playing.
  timeSetSincePlay_ = true;
  sendTransport(state, frames, false);
}

void AudioSource::setTime(double seconds) {
  // llround() has no defined result for NaN or infinity.
  if (!std::isfinite(seconds)) {
    logError("AudioSource: time must be a finite number of seconds");
    return;
  }
  setTimeSamples(static_cast<std::int64_t>(std::llround(seconds * kAudioSampleRate)));
}

void AudioSource::play() {
  std::int64_t pos = timeSamples();
  // Playing again restarts from 0, unless the time was set since the last play(). A paused source
  // resumes where it was.
  if (isPlaying() && !timeSetSincePlay_) pos = 0;
  timeSetSincePlay_ = false;
  if (!clip_) {
    logWarning("AudioSource: play() without a clip");
  }
  sendTransport(2, pos, false);
}

void AudioSource::pause() { sendTransport(1, timeSamples(), false); }

void AudioSource::stop() {
  timeSetSincePlay_ = false;
  // The only transport command that also asks for one-shots to be cleared.
  sendTransport(0, 0, true);
}

void AudioSource::setPanStereo(float pan) {
  // std::clamp would let NaN through, because comparisons with it are false.
  if (std::isnan(pan)) {
    logError("AudioSource: pan cannot be NaN");
    return;
  }
  pan_ = std::clamp(pan, -1.0f, 1.0f);
  if (voice_) voice_->pan.store(pan_, std::memory_order_relaxed);
}

void AudioSource::setVolume(float volume) {
  if (std::isnan(volume)) {
    logError("AudioSource: volume cannot be NaN");
    return;
  }
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (voice_) voice_->volume.store(volume_, std::memory_order_relaxed);
}

void AudioSource::setOutput(std::shared_ptr<AudioMixerGroup> group) {
  // A voice and its group must be rendered by the same core, as the command below passes a raw
  // pointer into the mixer's state.
  if (group && group->core_->engine != engine_) {
    logError("AudioSource: output group \"" + group->name() + "\" belongs to another engine");
    return;
  }
  output_ = std::move(group);
  if (!voice_) return;
  Command c;
  c.type = CmdType::SetOutput;
  c.voice = voice_;
  c.ptr = output_ ? &output_->core_->state->groups[output_->index_] : nullptr;
  engine_->push(c);
}

void AudioSource::playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
  if (!clip) {
    logWarning("AudioSource: playOneShot() without a clip");
    return;
  }
  if (!voice_) return;
  Command c;
  c.type = CmdType::OneShot;
  c.voice = voice_;
  c.ptr = new detail::ClipHolder(std::move(clip));
  // NaN and negative scales become silence; there is no upper limit.
  c.f = std::isnan(volumeScale) ? 0.0f : std::max(volumeScale, 0.0f);
  engine_->push(c);
}

void AudioSource::setReverbPreset(ReverbPreset preset) {
  const int p = static_cast<int>(preset);
  if (p < 0 || p > 4) {
    logError("AudioSource: unknown reverb preset " + std::to_string(p));
    return;
  }
  reverb_ = preset;
  if (!voice_) return;
  voice_->reverbPreset.store(p, std::memory_order_relaxed);
  // Later changes need only the atomic store above. Going back to preset 0 does not release the
  // reverb, so it is never built twice.
  if (p != 0 && !reverbSent_) {
    // The reverb's lines are made here, once, the first time the source needs them.
    auto* rv = new dsp::Reverb();
    rv->prepare(kAudioSampleRate);
    Command c;
    c.type = CmdType::SetReverb;
    c.voice = voice_;
    c.ptr = rv;
    engine_->push(c);
    reverbSent_ = true;
  }
}

bool AudioSource::getOutputData(float* out, int count, int channel) const {
  if (!out || count <= 0 || count > kMaxOutputData || channel < 0 || channel > 1) return false;
  if (!voice_) {
    std::fill(out, out + count, 0.0f);
    return true;
  }
  const std::uint32_t w = voice_->ringWrite.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    // Copies the newest count frames, oldest first: with a write index of 10 and a count of 4,
    // slots 6 to 9. The unsigned subtraction may wrap, and the mask brings it back into the ring,
    // which requires kRing to be a power of two.
    const std::uint32_t k = (w - static_cast<std::uint32_t>(count) + i) & (detail::Voice::kRing - 1);
    out[i] = detail::unpackFrame(voice_->ring[k].load(std::memory_order_relaxed), channel);
  }
  return true;
}

}  // namespace plat

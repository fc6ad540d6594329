#pragma once
// What the console's controls need of the game they sit in: the mixer they write, the
// song's note lengths for the delay, the delay's wet level and the channels' names. The
// round engine, the free-mix sandbox and the preview scene each register themselves as
// the host of their scene; the controls look the host up when they write.
#include <string>

#include "frame/state.h"
#include "platform/object.h"

namespace plat {
class AudioMixer;
}

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // The mixer of the player's mix, or nullptr.
  virtual plat::AudioMixer* consoleMixer() = 0;
  // Milliseconds of a note division (2 half .. 16 sixteenth) at the song's tempo; 0 for
  // division 0 and when no song is known.
  virtual float noteLengthMs(int noteDivision) = 0;
  // The wet level of a delay that is on.
  virtual float delayWetLevel() { return GameConstants::DEFAULT_DELAY_WET_LEVEL; }
  // A channel's label when the host names its channels itself (stem data, a pack's
  // album); empty to let the console use the song's track names.
  virtual std::string channelDisplayName(int /*channel*/) { return {}; }

  // The registered host, while its component lives.
  static ConsoleHost* current();
  // A component that implements ConsoleHost; nullptr clears. The newest takes over.
  static void setCurrent(plat::Component* host);
  // Clears only when host is the one registered (a newer host stays).
  static void clearIf(plat::Component* host);
};

// A weak handle to a component known by an interface it implements.
template <class I>
class InterfaceRef {
 public:
  void set(plat::Component* c) { ref_ = c; }
  void reset() { ref_.reset(); }
  I* get() const { return dynamic_cast<I*>(ref_.get()); }
  plat::Component* component() const { return ref_.get(); }

 private:
  plat::Ref<plat::Component> ref_;
};

#pragma once
// The console's templates, kept under an inactive holder object: the knob of every effect
// tier (pan, reverb and delay, with tier + 1 reverb and delay notches and 3, 5, 9 and 21 pan
// positions), the two filter knobs, the effect panels, the locked panel, the channel-strip
// template and the placeholder an enlarged strip leaves in the row.
#include "platform/object.h"

namespace plat {
class AudioMixer;
}
class EffectTierPrefabAccessor;

struct ConsoleTemplates {
  plat::GameObject* holder = nullptr;  // "Console Templates", inactive
  EffectTierPrefabAccessor* effectTiers = nullptr;
  plat::GameObject* strip = nullptr;  // "Channel Strip"
  plat::GameObject* stripSpace = nullptr;
  plat::GameObject* lockedPanel = nullptr;
  plat::GameObject* panEQPanel = nullptr;
  plat::GameObject* reverbDelayPanel = nullptr;
};

namespace ConsoleTemplateBuilder {
// Reference size of a strip and of the gap between strips.
inline constexpr float kStripWidth = 228.0f;
inline constexpr float kStripHeight = 800.0f;
// Pan positions per tier: every pan value the reference draw can give.
inline constexpr int kPanNotches[4] = {3, 5, 9, 21};

// Builds every template under a new inactive holder (a root of the scene being built, or a
// child of parent). The mixer is the one the faders, meters and filter knobs write.
ConsoleTemplates Build(plat::AudioMixer* mixer, plat::GameObject* parent = nullptr);
}  // namespace ConsoleTemplateBuilder

#pragma once
// The console screen of a mixing game, built into the scene being built:
//
//   "Main Canvas"
//     "Background"                 main_bg
//     "Left Panel"                 round tokens, hearts, and "Mix Controls" for the mode
//     "Mixing Board Panel"         the song card ("Instrument Label") and the strip row "Mixer"
//     "Right Panel"                selected channel, the four effect buttons, "Zoom Windows"
//     "Expand Layer"               an enlarged strip over the console
//     "EQ Layer"                   the EQ window and its backdrop
//   "Console Systems"              KnobStatus and Upgrades
//   "Console Templates"            (inactive) knob, panel and strip templates
//
// Strips are not made here: the game clones ConsoleView::templates.strip under
// ConsoleView::mixerRow for each channel of a question.
#include "console/console_templates.h"
#include "platform/object.h"

namespace plat {
class AudioMixer;
class Text;
}  // namespace plat
class ExpandChannelStripManager;
class RightPanelUIManager;
class ZoomWindowManager;
class EQWindowManager;
class MixRoundsManager;
class LivesManager;
class KnobStatus;
class Upgrades;

struct ConsoleView {
  plat::GameObject* mainCanvas = nullptr;
  plat::GameObject* background = nullptr;
  plat::GameObject* leftPanel = nullptr;
  plat::GameObject* mixingBoardPanel = nullptr;
  plat::GameObject* instrumentLabel = nullptr;
  plat::GameObject* mixerRow = nullptr;  // "Mixer"
  plat::GameObject* mixControls = nullptr;
  plat::GameObject* expandLayer = nullptr;
  plat::Text* songTitle = nullptr;
  plat::Text* songDetails = nullptr;
  plat::Text* effectsSummary = nullptr;
  ExpandChannelStripManager* expand = nullptr;
  RightPanelUIManager* rightPanel = nullptr;
  ZoomWindowManager* zoom = nullptr;
  EQWindowManager* eq = nullptr;
  MixRoundsManager* rounds = nullptr;
  LivesManager* lives = nullptr;
  KnobStatus* knobStatus = nullptr;
  Upgrades* upgrades = nullptr;
  ConsoleTemplates templates;
};

namespace ConsoleLayout {
// Builds the screen; the mixer is the one the strips, filters and EQ sliders write.
ConsoleView Build(plat::AudioMixer* mixer);
// Dresses the screen and its strip template in the equipped skin pack, before the first
// strip is cloned (MixingBoardHelper::APPLY_SKINS with the screen's objects).
void ApplySkin(const ConsoleView& view);
// "PAN 4 · EQ 2 · REVERB 0 · DELAY 3" style summary of the tiers in force.
std::string EffectsSummary();
}  // namespace ConsoleLayout

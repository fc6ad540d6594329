#pragma once
// The screen of a mixing game, built into the scene being built around a round engine:
// the console (ConsoleLayout) with the mode's controls in its left panel (clock, pass
// mark, mode label, My Mix and Reference with their glows, Submit), the round-intro card,
// the answer overlay with its rows and the detail panel templates, the Quavel pop-up and
// the scoring component.
//
//   "Main Canvas"       the console; "Left Panel/Mix Controls" holds the mode's controls
//   "Intro Card"        the card that opens every question (HorizontalTransitionManager)
//   "Answers Layer"     the overlay: "Answers Overlay/First Answer Window" and
//                       "Answers Overlay/Answers Feedback Overlay" with the rows
//   "Overlay"           where the Quavel pop-up appears
#include <string>

#include "console/console_layout.h"
#include "platform/object.h"

class VelmoraGameManager;
class AnswersOverlayManager;
class AnswersManager;
class HorizontalTransitionManager;

struct RoundScreenView {
  ConsoleView console;
  plat::Text* timeText = nullptr;
  plat::Text* modeText = nullptr;
  plat::Text* passMark = nullptr;
  plat::GameObject* answersLayer = nullptr;
  AnswersOverlayManager* overlay = nullptr;
  AnswersManager* scorer = nullptr;
  HorizontalTransitionManager* card = nullptr;
};

namespace RoundScreen {
struct Options {
  // The clock's caption ("TIME LEFT", "TIME"); empty hides the clock.
  std::string clockCaption = "TIME";
};
// Builds the screen and wires the manager's scene fields to it.
RoundScreenView Build(VelmoraGameManager& manager, const Options& options);
// A message over whatever scene comes next, for a few seconds (kept across the load).
void ShowKeptMessage(const std::string& text);
// Draws the sprites of the game screen in the background, so entering a game does not
// stall on drawing them (the menus call it while they are up).
void PrepareSprites();
}  // namespace RoundScreen

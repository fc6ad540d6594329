#pragma once
// The training menu's own look, drawn in code in the house palette: the module buttons'
// hexagons (plain and mastered), the level outline they fill, the rank badge, one icon
// per module, and the tier test's record in its locked, open and passed looks. A skin
// bundle replaces any of them by name.
#include <string>
#include <vector>

namespace TrainingSprites {
// Registers the painter with the sprite registry (again is harmless).
void Install();
// Every name the painter draws.
const std::vector<std::string>& Names();
}  // namespace TrainingSprites

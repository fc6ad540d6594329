#pragma once
// The console's own default look, drawn in code by name in the house palette: knob parts
// per tier (pan lights with 3, 5, 9 and 21 positions, reverb and delay notches with tier + 1
// marks, filter arcs, the dial and its line, reference markers), effect and locked panels,
// outlines and highlights, solo and EQ buttons, the value bubble and the zoom and EQ
// windows. A skin bundle replaces any of them by name.
#include <string>
#include <string_view>
#include <vector>

namespace ConsoleSprites {
// Registers the painter with the sprite registry (again is harmless).
void Install();
// Every name the painter draws.
const std::vector<std::string>& Names();
bool Knows(std::string_view name);
}  // namespace ConsoleSprites

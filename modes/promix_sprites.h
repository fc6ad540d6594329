#pragma once
// The stage selection's own sprites, drawn by name in the house style: an emblem portrait
// per featured engineer ("engineer_torvek", "engineer_pellacio", "engineer_dovrane"; an
// engineer still to come is "engineer_unknown"), the photo's selection ring
// ("engineer_selection_ring") and the stage hexes ("stage_hex_lit", "stage_hex_dim").
#include <string>

namespace ProMixSprites {
// Registers the painter with the sprite registry (idempotent).
void Install();
// The portrait sprite's name for an engineer's name (any case).
std::string PortraitOf(const std::string& engineerName);
}  // namespace ProMixSprites

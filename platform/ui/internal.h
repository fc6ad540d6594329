#pragma once
// Shared between the toolkit's source files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace plat {

// Every enabled graphic under a canvas, bottom first; forDrawing leaves out the graphics
// of masks that hide their own graphic (they still take raycasts).
std::vector<Graphic*> graphicsInOrder(bool forDrawing);

namespace utf8 {
// Code points of a UTF-8 text; invalid bytes become U+FFFD.
std::vector<std::uint32_t> decode(std::string_view s);
std::string encode(const std::vector<std::uint32_t>& cps);
void append(std::string& out, std::uint32_t cp);
std::size_t length(std::string_view s);
}  // namespace utf8

}  // namespace plat

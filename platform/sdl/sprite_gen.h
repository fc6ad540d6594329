#pragma once
// The project's default look: sprites drawn by name in one dark-console palette with an
// accent colour. Shapes are supersampled for clean edges. Sprites meant to stretch carry
// 9-slice borders.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/bitmap.h"

namespace plat::sdl {

struct GeneratedSprite {
  Bitmap bitmap;
  // 9-slice borders in pixels: left, bottom, right, top (all 0: not sliced).
  int border[4] = {0, 0, 0, 0};
};

namespace palette {
constexpr Rgba kBackground{20, 22, 27, 255};
constexpr Rgba kPanel{37, 41, 50, 255};
constexpr Rgba kPanelBorder{58, 64, 77, 255};
constexpr Rgba kRaised{52, 58, 70, 255};
constexpr Rgba kRaisedBorder{78, 86, 102, 255};
constexpr Rgba kPressed{30, 33, 40, 255};
constexpr Rgba kDisabled{44, 47, 54, 255};
constexpr Rgba kWell{14, 15, 19, 255};
constexpr Rgba kAccent{46, 196, 182, 255};
constexpr Rgba kText{230, 233, 239, 255};
constexpr Rgba kMuted{140, 148, 162, 255};
}  // namespace palette

// Every name the generator knows.
const std::vector<std::string>& generatedSpriteNames();
// The sprite of that name, or nothing for an unknown name.
std::optional<GeneratedSprite> generateSprite(std::string_view name);
// What an unknown name is drawn with.
GeneratedSprite fallbackSprite();

}  // namespace plat::sdl

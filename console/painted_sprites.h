#pragma once
// What the painters of the game's own sprites share (the console's here, the training and
// pro-mix menus' in modes): the house palette, a drawn bitmap with its 9-slice border, and
// the step from a table of makers by name to the sprites the registry hands out.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl/paint.h"
#include "platform/ui.h"

namespace PaintedSprites {

// The house palette (the widget gallery's).
inline constexpr plat::sdl::Rgba kPanel{37, 41, 50, 255};
inline constexpr plat::sdl::Rgba kPanelBorder{58, 64, 77, 255};
inline constexpr plat::sdl::Rgba kRaised{52, 58, 70, 255};
inline constexpr plat::sdl::Rgba kRaisedBorder{78, 86, 102, 255};
inline constexpr plat::sdl::Rgba kPressed{30, 33, 40, 255};
inline constexpr plat::sdl::Rgba kWell{14, 15, 19, 255};
inline constexpr plat::sdl::Rgba kAccent{46, 196, 182, 255};
inline constexpr plat::sdl::Rgba kText{230, 233, 239, 255};
inline constexpr plat::sdl::Rgba kMuted{140, 148, 162, 255};
inline constexpr plat::sdl::Rgba kAmber{242, 170, 60, 255};
inline constexpr plat::sdl::Rgba kUnlit{62, 68, 82, 255};

struct Drawn {
  plat::sdl::Bitmap bitmap;
  std::array<int, 4> border{0, 0, 0, 0};  // left, bottom, right, top; all 0: not sliced
};

// A clear w x h bitmap, sliced by border pixels on every side.
Drawn canvas(int w, int h, int border = 0);

using Maker = std::function<Drawn()>;
using Makers = std::map<std::string, Maker, std::less<>>;

// The registry's sprite of a drawing, under name.
std::shared_ptr<plat::Sprite> ToSprite(std::string_view name, Drawn drawn);
// The sprite the table's maker of name draws; nullptr when the table has no such name.
std::shared_ptr<plat::Sprite> Paint(const Makers& makers, std::string_view name);
// The table's names, in its order.
std::vector<std::string> NamesOf(const Makers& makers);

}  // namespace PaintedSprites

/*
 * Turns drawn bitmaps into the sprites the registry hands out: a maker from the table draws, and
 * ToSprite moves its pixels, size and border into a shared sprite under the table's name.
 */
#include "console/painted_sprites.h"

namespace PaintedSprites {

Drawn canvas(int w, int h, int border) {
  Drawn d;
  d.bitmap = plat::sdl::Bitmap(w, h);
  d.border = {border, border, border, border};
  return d;
}

std::shared_ptr<plat::Sprite> ToSprite(std::string_view name, Drawn drawn) {
  auto s = std::make_shared<plat::Sprite>();
  s->name = std::string(name);
  s->width = drawn.bitmap.width;
  s->height = drawn.bitmap.height;
  s->pixels = std::move(drawn.bitmap.pixels);
  s->border = drawn.border;
  return s;
}

// The maker runs anew on each call, so two calls for one name give two separate sprites.
std::shared_ptr<plat::Sprite> Paint(const Makers& makers, std::string_view name) {
  auto it = makers.find(name);
  if (it == makers.end()) return nullptr;
  return ToSprite(name, it->second());
}

std::vector<std::string> NamesOf(const Makers& makers) {
  std::vector<std::string> v;
  for (auto& [k, _] : makers) v.push_back(k);
  return v;
}

}  // namespace PaintedSprites

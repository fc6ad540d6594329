#pragma once
// Shared between the toolkit's source files.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui.h"

namespace plat {

// Every enabled graphic under a canvas, bottom first; forDrawing leaves out the graphics
// of masks that hide their own graphic (they still take raycasts).
std::vector<Graphic*> graphicsInOrder(bool forDrawing);

// Objects with a live component of a kind, counted, so per-frame walks can skip the rest
// without a component search.
class ObjectSet {
 public:
  void add(const GameObject* g) { ++counts_[g]; }
  void remove(const GameObject* g) {
    auto it = counts_.find(g);
    if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
  }
  bool contains(const GameObject* g) const { return counts_.count(g) != 0; }

 private:
  std::unordered_map<const GameObject*, int> counts_;
};
ObjectSet& layoutObjects();  // layout groups and content size fitters
ObjectSet& groupObjects();   // canvas groups

namespace utf8 {
// Code points of a UTF-8 text; invalid bytes become U+FFFD.
std::vector<std::uint32_t> decode(std::string_view s);
std::string encode(const std::vector<std::uint32_t>& cps);
void append(std::string& out, std::uint32_t cp);
std::size_t length(std::string_view s);
}  // namespace utf8

}  // namespace plat

// Graphics: images, texts with rich-text runs, lines, and the sprite registry.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/log.h"
#include "platform/task.h"
#include "platform/ui.h"
#include "platform/ui/internal.h"

namespace plat {

// ---------------------------------------------------------------------------------------
// UTF-8

namespace utf8 {

// Turns UI state into things that can be drawn or measured: UTF-8 bytes into code points, names
// into sprites, tagged strings into styled runs, and masks into clip rectangles. Sprite lookups go
// through one registry that tries overrides, then stored sprites, then painters, and stores what a
// painter makes; background jobs hand their sprites back through the main thread. Text flows from
// the raw string through cached runs into line measuring, which asks one replaceable measurer.
// Graphics find their clip by walking up their parents, and hit tests use the same walk.
std::vector<std::uint32_t> decode(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c, extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is given up, so the bytes after it are read afresh: C3 41 yields U+FFFD
      // and then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Picks the shortest form for the value, the inverse of decode: 0x20AC falls in the three-byte
// branch and gives E2 82 AC. The value is not checked, so callers must pass a valid code point.
void append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encode(const std::vector<std::uint32_t>& cps) {
  std::string out;
  for (auto cp : cps) append(out, cp);
  return out;
}

// Counts the bytes that are not continuation bytes. This agrees with decode for well-formed text;
// a stray continuation byte counts as nothing here but becomes one U+FFFD there.
std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace utf8

// ---------------------------------------------------------------------------------------
// Sprites

SpriteRegistry& SpriteRegistry::instance() {
  static SpriteRegistry r;
  return r;
}

void SpriteRegistry::add(std::shared_ptr<Sprite> sprite) {
  if (!sprite) return;
  std::string name = sprite->name;
  base_[name] = std::move(sprite);
}

void SpriteRegistry::addOverride(std::shared_ptr<Sprite> sprite) {
  if (!sprite) return;
  std::string name = sprite->name;
  overrides_[name] = std::move(sprite);
}

void SpriteRegistry::removeOverride(const std::shared_ptr<Sprite>& sprite) {
  if (!sprite) return;
  // Compares the pointer as well as the name, so removing an older override leaves a newer one of
  // the same name in place.
  if (auto it = overrides_.find(sprite->name); it != overrides_.end() && it->second == sprite) overrides_.erase(it);
}

void SpriteRegistry::clearOverrides() { overrides_.clear(); }

// A known key has its painter swapped in place, which keeps its position; get asks painters in
// this order and takes the first sprite returned. Sprites already in base_ are not redrawn, so a
// new painter affects only names not stored yet.
void SpriteRegistry::setPainter(const std::string& key, Generator painter) {
  for (auto& [k, p] : painters_)
    if (k == key) {
      p = std::move(painter);
      return;
    }
  painters_.emplace_back(key, std::move(painter));
}

// A painted sprite is stored under the requested name, so later calls return the same object. A
// miss is not stored, so the painters are asked again next time.
std::shared_ptr<Sprite> SpriteRegistry::get(std::string_view name) {
  std::string key(name);
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  if (auto it = base_.find(key); it != base_.end()) return it->second;
  for (auto& [_, painter] : painters_)
    if (auto s = painter(name)) {
      base_[key] = s;
      return s;
    }
  if (generator_) {
    if (auto s = generator_(name)) {
      base_[key] = s;
      return s;
    }
  }
  return nullptr;
}

void SpriteRegistry::prepare(std::vector<std::string> names) {
  names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return n.empty() || has(n); }),
              names.end());
  if (names.empty()) return;
  // The painters are copied so that the jobs need not read the registry's own list. Both jobs call
  // them, so a painter must cope with running on two threads at once.
  std::vector<Generator> makers;
  for (auto& [_, painter] : painters_) makers.push_back(painter);
  if (generator_) makers.push_back(generator_);
  // Spread over two jobs, so two of the pool's threads paint side by side: one job alone
  // takes about half a second for the game screens, longer than a quick player stays in
  // the menu, and the first game frame would then paint what is still missing itself.
  // The other threads stay free for the services' requests.
  constexpr std::size_t kJobs = 2;
  std::vector<std::vector<std::string>> shares(std::min(kJobs, names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) shares[i % shares.size()].push_back(std::move(names[i]));
  for (auto& share : shares) Workers::run([names = std::move(share), makers] {
    for (const std::string& n : names) {
      std::shared_ptr<Sprite> s;
      for (const Generator& make : makers)
        if ((s = make(n))) break;
      if (!s) continue;
      // Whoever asked for it meanwhile keeps the one drawn for them.
      MainThread::post([s] {
        SpriteRegistry& r = SpriteRegistry::instance();
        if (!r.has(s->name)) r.add(s);
      });
    }
  });
}

bool SpriteRegistry::has(std::string_view name) const {
  std::string key(name);
  return overrides_.count(key) || base_.count(key);
}

void SpriteRegistry::clear() {
  base_.clear();
  overrides_.clear();
}

// ---------------------------------------------------------------------------------------
// Graphic

RectTransform& Graphic::rectTransform() const {
  RectTransform* c = rtCache_.get();
  if (c && !c->destroyed() && &c->gameObject() == &gameObject()) return *c;
  RectTransform& rt = rectTransformOf(gameObject());
  rtCache_ = &rt;
  return rt;
}

Color Graphic::drawColor() const {
  Color c = color * tint;
  c.a *= fadeAlpha * effectiveGroupAlpha(gameObject());
  return c;
}

// Narrows clip to obj's rectangle if obj has an enabled mask of either kind. No value means
// unclipped, unlike an empty rectangle, which lets nothing show.
std::optional<Rect> clipThrough(const std::optional<Rect>& clip, const GameObject& obj) {
  auto* m = obj.getComponent<Mask>();
  auto* m2 = obj.getComponent<RectMask2D>();
  if (!((m && m->enabled()) || (m2 && m2->enabled()))) return clip;
  auto* rt = obj.getComponent<RectTransform>();
  if (!rt) return clip;
  Rect r = rt->worldRect();
  if (!clip) return r;
  float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
  float x1 = std::min(clip->xMax(), r.xMax()), y1 = std::min(clip->yMax(), r.yMax());
  // Rectangles that do not meet would give a negative extent, so it is held at zero. A clip of 0
  // to 100 and a mask of 80 to 180 leave x = 80 and width 20.
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::optional<Rect> Graphic::clipRect() const {
  std::optional<Rect> clip;
  // Starts at the parent, so a mask on this object does not clip its own graphic here.
  for (GameObject* g = gameObject().parent(); g; g = g->parent()) clip = clipThrough(clip, *g);
  return clip;
}

bool Graphic::raycastHit(Vec2 world) const {
  if (auto clip = clipRect(); clip && !clip->contains(world)) return false;
  return rectTransform().containsWorldPoint(world);
}

// ---------------------------------------------------------------------------------------
// Image

bool Image::setSprite(std::string_view name) {
  sprite = SpriteRegistry::instance().get(name);
  if (!sprite) {
    logWarning("Sprite \"" + std::string(name) + "\" not found");
    return false;
  }
  return true;
}

float Image::fill() const { return std::clamp(fillAmount, 0.0f, 1.0f); }

void Image::setNativeSize() {
  auto& s = activeSprite();
  if (!s) return;
  RectTransform& rt = rectTransform();
  rt.setSizeWithCurrentAnchors(0, static_cast<float>(s->width));
  rt.setSizeWithCurrentAnchors(1, static_cast<float>(s->height));
}

// ---------------------------------------------------------------------------------------
// Rich text

std::vector<TextRun> parseRichText(std::string_view s, const TextRun& base) {
  std::vector<TextRun> out;
  // Counters let tags nest: bold opened twice and closed once is still bold.
  int bold = 0, italic = 0;
  std::vector<Color> colors;
  std::vector<float> sizes;
  std::string buf;
  auto style = [&] {
    TextRun r;
    r.bold = base.bold || bold > 0;
    r.italic = base.italic || italic > 0;
    r.color = colors.empty() ? base.color : colors.back();
    r.size = sizes.empty() ? base.size : sizes.back();
    return r;
  };
  // Must run before a style change, since it stamps the buffered text with the style in force now.
  // Text styled like the last run is joined to it, so an empty tag pair does not split a run.
  auto flush = [&] {
    if (buf.empty()) return;
    TextRun r = style();
    if (!out.empty()) {
      TextRun& last = out.back();
      if (last.bold == r.bold && last.italic == r.italic && last.color == r.color && last.size == r.size) {
        last.text += buf;
        buf.clear();
        return;
      }
    }
    r.text = std::move(buf);
    buf.clear();
    out.push_back(std::move(r));
  };
  auto unquote = [](std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  };
  // Applies a tag; false when it is not one we know (it is then shown as text).
  auto apply = [&](std::string_view tag) -> bool {
    if (tag == "b") {
      flush();
      ++bold;
      return true;
    }
    if (tag == "i") {
      flush();
      ++italic;
      return true;
    }
    if (tag == "/b") {
      // A closing tag with nothing open is refused and so shows up as plain text.
      if (bold == 0) return false;
      flush();
      --bold;
      return true;
    }
    if (tag == "/i") {
      if (italic == 0) return false;
      flush();
      --italic;
      return true;
    }
    if (tag == "/color") {
      if (colors.empty()) return false;
      flush();
      colors.pop_back();
      return true;
    }
    if (tag == "/size") {
      if (sizes.empty()) return false;
      flush();
      sizes.pop_back();
      return true;
    }
    if (tag.starts_with("color=")) {
      std::string_view v = unquote(tag.substr(6));
      std::optional<Color> c = v.starts_with("#") ? Color::fromHex(v) : Color::fromName(v);
      if (!c) return false;
      flush();
      colors.push_back(*c);
      return true;
    }
    if (tag.starts_with("size=")) {
      std::string v(unquote(tag.substr(5)));
      if (v.empty()) return false;
      char* end = nullptr;
      double n = std::strtod(v.c_str(), &end);
      // The whole value must parse, so 12px is refused. The negated test also rejects NaN, and the
      // upper bound rejects infinity.
      if (end != v.c_str() + v.size() || !(n > 0) || n > 10000) return false;
      flush();
      sizes.push_back(static_cast<float>(n));
      return true;
    }
    return false;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      std::size_t j = s.find('>', i + 1);
      // When a tag is refused, only its opening bracket is taken as text and scanning resumes
      // right after it, so a real tag that starts before the same closing bracket is still found.
      if (j != std::string_view::npos && apply(s.substr(i + 1, j - i - 1))) {
        i = j + 1;
        continue;
      }
    }
    buf += s[i++];
  }
  flush();
  return out;
}

// ---------------------------------------------------------------------------------------
// Text

namespace {
std::mutex& measurerMutex() {
  static std::mutex m;
  return m;
}
Text::Measurer& measurer() {
  static Text::Measurer m;
  return m;
}
}  // namespace

void Text::setMeasurer(Measurer m) {
  std::lock_guard<std::mutex> lock(measurerMutex());
  measurer() = std::move(m);
}

Vec2 Text::measure(std::string_view text, float fontSize, bool bold, bool italic) {
  {
    std::lock_guard<std::mutex> lock(measurerMutex());
    // The measurer runs with the lock held, so it must not call measure or setMeasurer itself:
    // std::mutex is not recursive.
    if (measurer()) return measurer()(text, fontSize, bold, italic);
  }
  // Headless estimate: an average glyph is a little over half the font size wide.
  float per = fontSize * (bold ? 0.6f : 0.55f);
  return {per * static_cast<float>(utf8::length(text)), fontSize * 1.15f};
}

const std::vector<TextRun>& Text::runs() const {
  FontStyle st = fontStyle;
  // Runs are rebuilt only when one of the five inputs they depend on has changed. The returned
  // reference points at runs_, so a later call after a change rewrites what the caller holds.
  if (cacheValid_ && cachedText_ == text && cachedRich_ == richText && cachedSize_ == fontSize &&
      cachedColor_ == color && cachedStyle_ == st)
    return runs_;
  TextRun base;
  base.bold = st == FontStyle::Bold || st == FontStyle::BoldAndItalic;
  base.italic = st == FontStyle::Italic || st == FontStyle::BoldAndItalic;
  base.color = color;
  base.size = fontSize;
  if (richText) {
    runs_ = parseRichText(text, base);
  } else {
    runs_.clear();
    if (!text.empty()) {
      base.text = text;
      runs_.push_back(base);
    }
  }
  cachedText_ = text;
  cachedRich_ = richText;
  cachedSize_ = fontSize;
  cachedColor_ = color;
  cachedStyle_ = st;
  cacheValid_ = true;
  return runs_;
}

std::string Text::plainText() const {
  std::string out;
  for (auto& r : runs()) out += r.text;
  return out;
}

namespace {
struct LineMetrics {
  float width = 0;
  float height = 0;
};

// Splits the runs into lines (at newlines, and at spaces beyond maxWidth when > 0).
std::vector<LineMetrics> measureLines(const std::vector<TextRun>& runs, float baseSize, float maxWidth) {
  // Starts with one line, so empty text still has the height of a line.
  std::vector<LineMetrics> lines(1);
  auto lineHeightOf = [](float size) { return size * 1.15f; };
  lines.back().height = lineHeightOf(baseSize);
  for (auto& r : runs) {
    std::size_t pos = 0;
    // Equality lets a text ending in a newline pass once more with an empty segment, after which
    // the missing newline ends the loop.
    while (pos <= r.text.size()) {
      std::size_t nl = r.text.find('\n', pos);
      std::string_view seg(r.text.data() + pos, (nl == std::string::npos ? r.text.size() : nl) - pos);
      // Words, so wrapping can break between them.
      std::size_t w = 0;
      while (w < seg.size()) {
        std::size_t sp = seg.find(' ', w);
        std::size_t end = sp == std::string_view::npos ? seg.size() : sp + 1;
        std::string_view word = seg.substr(w, end - w);
        float ww = Text::measure(word, r.size, r.bold, r.italic).x;
        // An empty line takes the word however wide it is, which avoids blank lines before long
        // words. With the headless estimate at size 20 and maxWidth 100, "abc abc abc" measures
        // 44, 44 and 33: the third word would reach 121 and moves down.
        if (maxWidth > 0 && lines.back().width > 0 && lines.back().width + ww > maxWidth) {
          lines.push_back({0, lineHeightOf(baseSize)});
        }
        lines.back().width += ww;
        lines.back().height = std::max(lines.back().height, lineHeightOf(r.size));
        w = end;
      }
      if (nl == std::string::npos) break;
      lines.push_back({0, lineHeightOf(baseSize)});
      pos = nl + 1;
    }
  }
  return lines;
}
}  // namespace

float Text::preferredWidth() const {
  float w = 0;
  // A maxWidth of 0 turns wrapping off, so only newlines end a line.
  for (auto& l : measureLines(runs(), fontSize, 0)) w = std::max(w, l.width);
  return w;
}

float Text::preferredHeight() const {
  float maxWidth = 0;
  if (horizontalOverflow == HorizontalWrap::Wrap) {
    // Uses the width the rectangle has now, so the width must be settled before the height is
    // asked for. Without a RectTransform the text is measured unwrapped.
    if (auto* rt = gameObject().getComponent<RectTransform>()) maxWidth = rt->rect().width;
  }
  float h = 0;
  for (auto& l : measureLines(runs(), fontSize, maxWidth)) h += l.height * lineSpacing;
  return h;
}

// ---------------------------------------------------------------------------------------
// LineRenderer

std::vector<Vec2> LineRenderer::worldPoints() const {
  if (useWorldSpace) return points;
  Affine2 m = rectTransform().worldMatrix();
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (auto& p : points) out.push_back(m.apply(p));
  return out;
}

}  // namespace plat

/*
 * Lays out styled text with SDL_ttf, rasterises it into a bitmap and caches the result for reuse
 * across frames. TextCache::get turns a request into a key; on a miss it calls rasteriseText,
 * crops the block to its inked pixels and stores them as a texture, or as plain pixels when there
 * is no renderer. endFrame ages the entries and drops those left unused. Fonts sit in one shared
 * table that opens them on demand and owns them until closeFonts.
 */
#include "platform/sdl/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/log.h"

#ifndef VELMORA_FONT_DIR
#define VELMORA_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace plat::sdl {
namespace {

// ---- fonts ---------------------------------------------------------------------------

struct Fonts {
  bool initTried = false;
  bool ok = false;
  // Holds null for a font that failed to open, so the failure is not retried for each text.
  std::map<std::string, TTF_Font*> open;  // "file|px"
  std::map<std::string, bool> reported;
};

Fonts& fonts() {
  static Fonts f;
  return f;
}

// The name becomes part of a file path, so dots and separators are refused. The cast is needed
// because isalnum is undefined for negative char values.
bool plainFamily(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

std::string fontFile(std::string_view family, bool bold, bool italic) {
  namespace fs = std::filesystem;
  std::string fam = plainFamily(family) ? std::string(family) : std::string("DejaVuSans");
  const bool serif = fam.find("Serif") != std::string::npos;
  const char* it = serif ? "Italic" : "Oblique";
  std::string suffix = bold && italic ? std::string("-Bold") + it : bold ? "-Bold" : italic ? std::string("-") + it : "";
  // The family's plain face comes before the styled default face, since font() can synthesise a
  // missing style. Serif bold italic tries DejaVuSerif-BoldItalic, DejaVuSerif,
  // DejaVuSans-BoldItalic, then DejaVuSans.
  for (const std::string& f : {fam + suffix, fam, std::string("DejaVuSans") + suffix, std::string("DejaVuSans")}) {
    fs::path p = fs::path(VELMORA_FONT_DIR) / (f + ".ttf");
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
  }
  return {};
}

TTF_Font* font(std::string_view family, bool bold, bool italic, int px) {
  Fonts& f = fonts();
  if (!f.initTried) {
    f.initTried = true;
    f.ok = TTF_WasInit() || TTF_Init() == 0;
    if (!f.ok) logError(std::string("Text rendering is unavailable: ") + TTF_GetError());
  }
  if (!f.ok) return nullptr;
  px = std::clamp(px, 1, 1000);
  std::string file = fontFile(family, bold, italic);
  // The style is part of the key because one file may serve several styles, with the missing ones
  // synthesised on the font object itself.
  std::string key = file + "|" + std::to_string(px) + (bold ? "b" : "") + (italic ? "i" : "");
  auto it = f.open.find(key);
  if (it != f.open.end()) return it->second;
  TTF_Font* font = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), px);
  if (!font && !f.reported[file]) {
    f.reported[file] = true;
    logError("Could not open the font " + (file.empty() ? std::string(family) : file) + ": " + TTF_GetError());
  }
  if (font) {
    // Faces without a real oblique get a synthesised one.
    if (italic && file.find("Oblique") == std::string::npos && file.find("Italic") == std::string::npos)
      TTF_SetFontStyle(font, TTF_STYLE_ITALIC);
    // Adds to the current style instead of replacing it, so an italic synthesised just above
    // survives.
    if (bold && file.find("Bold") == std::string::npos) TTF_SetFontStyle(font, TTF_GetFontStyle(font) | TTF_STYLE_BOLD);
  }
  f.open[key] = font;
  return font;
}

// UTF-8 sequence length from its lead byte (1 for stray bytes, so nothing loops).
std::size_t utf8Len(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

namespace {

struct Piece {
  std::size_t run;
  std::string text;
  int x = 0;
  int w = 0;
  bool space = false;
};

struct Line {
  std::vector<Piece> pieces;
  int width = 0;
  int ascent = 0;
  int height = 0;
  int skip = 0;
};

// Returns 0 for a missing font, empty text or a failed measurement.
int measure(TTF_Font* f, const std::string& s) {
  int w = 0, h = 0;
  if (!f || s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

void blitGlyphs(Bitmap& dst, SDL_Surface* src, int ox, int oy, std::uint8_t alpha) {
  SDL_Surface* s = src->format->format == SDL_PIXELFORMAT_ARGB8888
                       ? src
                       : SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    int dy = oy + y;
    if (dy < 0 || dy >= dst.height) continue;
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      int dx = ox + x;
      if (dx < 0 || dx >= dst.width) continue;
      std::uint32_t p = row[x];
      std::uint32_t sa = ((p >> 24) & 0xFF) * alpha / 255;
      if (sa == 0) continue;
      std::uint8_t* d = dst.at(dx, dy);
      std::uint32_t da = d[3];
      std::uint32_t oa = sa + da * (255 - sa) / 255;
      // Source-over blending for a destination whose colour is not premultiplied, hence the
      // division by the resulting alpha. Over a clear pixel, sa = 128 gives oa = 128 and the glyph
      // colour unchanged; over an opaque one it gives oa = 255 and a mix of 128 to 127.
      auto ch = [&](std::uint32_t sc, std::uint8_t dc) {
        return static_cast<std::uint8_t>((sc * sa + dc * da * (255 - sa) / 255) / std::max<std::uint32_t>(oa, 1));
      };
      d[0] = ch((p >> 16) & 0xFF, d[0]);
      d[1] = ch((p >> 8) & 0xFF, d[1]);
      d[2] = ch(p & 0xFF, d[2]);
      d[3] = static_cast<std::uint8_t>(oa);
    }
  }
  SDL_UnlockSurface(s);
  if (s != src) SDL_FreeSurface(s);
}

constexpr int kMaxTextSide = 4096;

}  // namespace

// Works in passes: split the runs into pieces placed on lines, measure the lines, drop those
// beyond maxHeight, then draw. The result is empty when there are no runs, when one run's font is
// unavailable, or when nothing has any width.
Bitmap rasteriseText(const TextRequest& req) {
  const std::vector<StyledRun>& runs = req.runs;
  if (runs.empty()) return {};
  std::vector<TTF_Font*> runFonts;
  for (auto& r : runs) {
    TTF_Font* f = font("", r.bold, r.italic, r.pixelSize);
    if (!f) return {};
    runFonts.push_back(f);
  }
  // Every line is at least as tall as the first run's font.
  TTF_Font* base = runFonts.front();

  std::vector<Line> lines(1);
  // Trailing spaces are removed so that they do not count in the width used for centring and right
  // alignment.
  auto newLine = [&] {
    Line& l = lines.back();
    while (!l.pieces.empty() && l.pieces.back().space) l.pieces.pop_back();
    lines.emplace_back();
  };
  auto lineX = [&] { return lines.back().pieces.empty() ? 0 : lines.back().pieces.back().x + lines.back().pieces.back().w; };
  auto place = [&](std::size_t run, std::string s, bool space) {
    int w = measure(runFonts[run], s);
    lines.back().pieces.push_back({run, std::move(s), lineX(), w, space});
  };
  // Guards the wrapping: a line without a word is not broken, since moving on would leave a blank
  // line and gain no room.
  auto hasWord = [&] {
    for (auto& p : lines.back().pieces)
      if (!p.space) return true;
    return false;
  };

  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string& t = runs[r].text;
    std::size_t i = 0;
    while (i < t.size()) {
      if (t[i] == '\n') {
        newLine();
        ++i;
        continue;
      }
      if (t[i] == '\r') {
        ++i;
        continue;
      }
      bool space = t[i] == ' ' || t[i] == '\t';
      std::size_t j = i;
      while (j < t.size() && t[j] != '\n' && t[j] != '\r' && ((t[j] == ' ' || t[j] == '\t') == space)) ++j;
      std::string tok = t.substr(i, j - i);
      i = j;
      if (space) {
        std::replace(tok.begin(), tok.end(), '\t', ' ');
        // When wrapping, spaces at the start of a line are dropped; without a wrap width they are
        // kept as indentation.
        if (hasWord() || req.wrapWidth <= 0) place(r, tok, true);
        continue;
      }
      int w = measure(runFonts[r], tok);
      if (req.wrapWidth > 0 && lineX() + w > req.wrapWidth && hasWord()) newLine();
      if (req.wrapWidth > 0 && w > req.wrapWidth) {
        // A word wider than the box is broken between characters.
        std::size_t k = 0;
        while (k < tok.size()) {
          std::string part;
          std::size_t m = k;
          while (m < tok.size()) {
            // Keeps a character cut off at the end of the word from reading past it.
            std::size_t n = std::min(utf8Len(static_cast<unsigned char>(tok[m])), tok.size() - m);
            std::string next = part + tok.substr(m, n);
            // The first character is accepted without measuring, so a box narrower than one
            // character still gets one per line and the loop moves on.
            if (!part.empty() && lineX() + measure(runFonts[r], next) > req.wrapWidth) break;
            part = std::move(next);
            m += n;
          }
          place(r, part, false);
          k = m;
          if (k < tok.size()) newLine();
        }
        continue;
      }
      place(r, tok, false);
    }
  }
  while (!lines.back().pieces.empty() && lines.back().pieces.back().space) lines.back().pieces.pop_back();

  int width = 0, height = 0;
  const float spacing = req.lineSpacing > 0 ? req.lineSpacing : 1.0f;
  for (Line& l : lines) {
    l.ascent = TTF_FontAscent(base);
    l.height = TTF_FontHeight(base);
    l.skip = TTF_FontLineSkip(base);
    for (auto& p : l.pieces) {
      TTF_Font* f = runFonts[p.run];
      l.ascent = std::max(l.ascent, TTF_FontAscent(f));
      l.height = std::max(l.height, TTF_FontHeight(f));
      l.skip = std::max(l.skip, TTF_FontLineSkip(f));
    }
    l.width = l.pieces.empty() ? 0 : l.pieces.back().x + l.pieces.back().w;
    width = std::max(width, l.width);
  }
  // A line followed by another advances by its scaled skip, and the last adds its full height:
  // three lines of skip 20 and height 22 at spacing 1 give 20 + 20 + 22 = 62. The first line is
  // kept even when it alone exceeds maxHeight.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int bottom = height + lines[i].height;
    if (req.maxHeight > 0 && i > 0 && bottom > req.maxHeight) {
      lines.resize(i);
      break;
    }
    height += i + 1 < lines.size() ? static_cast<int>(std::lround(lines[i].skip * spacing)) : lines[i].height;
  }
  // Width of what is kept.
  width = 0;
  for (Line& l : lines) width = std::max(width, l.width);
  if (width <= 0 || height <= 0) return {};
  width = std::min(width + 2, kMaxTextSide);  // room for an italic overhang
  height = std::min(height, kMaxTextSide);

  Bitmap bmp(width, height);
  int y = 0;
  for (Line& l : lines) {
    // The 2 pixels of overhang room are left out of the alignment. In a bitmap 102 wide, a line of
    // 60 starts at 20 when centred and at 40 when right aligned.
    int ox = req.align == HAlign::Left ? 0 : req.align == HAlign::Center ? (width - 2 - l.width) / 2 : width - 2 - l.width;
    // Neighbouring pieces of one run are drawn together so kerning across spaces holds.
    std::size_t i = 0;
    while (i < l.pieces.size()) {
      std::size_t j = i;
      std::string joined;
      while (j < l.pieces.size() && l.pieces[j].run == l.pieces[i].run) joined += l.pieces[j++].text;
      const StyledRun& run = runs[l.pieces[i].run];
      TTF_Font* f = runFonts[l.pieces[i].run];
      // Rendered opaque; the run's own alpha is applied once, in blitGlyphs.
      SDL_Color c{run.colour.r, run.colour.g, run.colour.b, 255};
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, joined.c_str(), c)) {
        // Lowers smaller fonts so that all baselines on the line agree: with a line ascent of 30
        // and a font ascent of 12, the glyphs start 18 pixels down.
        blitGlyphs(bmp, s, ox + l.pieces[i].x, y + l.ascent - TTF_FontAscent(f), run.colour.a);
        SDL_FreeSurface(s);
      }
      i = j;
    }
    y += static_cast<int>(std::lround(l.skip * spacing));
  }
  return bmp;
}

// ---- cache ---------------------------------------------------------------------------

TextCache::~TextCache() { clear(); }

// Has to run while the renderer that made the textures still exists, because SDL_DestroyRenderer
// frees its textures as well.
void TextCache::clear() {
  for (auto& [_, e] : entries_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  entries_.clear();
}

namespace {

SDL_Texture* textureOf(SDL_Renderer* renderer, const std::vector<std::uint32_t>& argb, int w, int h) {
  SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!tex) return nullptr;
  SDL_UpdateTexture(tex, nullptr, argb.data(), w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  return tex;
}

}  // namespace

// Returns null when there is nothing to show. The pointer leads into the cache, so it must not be
// used after its entry is dropped by clear(), by endFrame() or by a later call that wants the same
// text in the other form.
const TextCache::Entry* TextCache::get(SDL_Renderer* renderer, const TextRequest& r) {
  if (r.runs.empty()) return nullptr;
  // Binary key: cheap to build for every text of every frame.
  std::string key;
  std::size_t n = 16;
  for (const StyledRun& run : r.runs) n += run.text.size() + 16;
  key.reserve(n);
  auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(r.wrapWidth);
  put(r.maxHeight);
  put(static_cast<char>(r.align));
  put(r.lineSpacing);
  put(r.angle);
  put(r.flipX);
  for (const StyledRun& run : r.runs) {
    put(run.pixelSize);
    put(static_cast<char>(run.bold | (run.italic << 1)));
    put(run.colour);
    // The length goes before the text so that run boundaries stay distinct and text bytes cannot
    // pass for the fields of the next run.
    put(run.text.size());
    key += run.text;
  }
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    Entry& e = it->second;
    e.lastUsed = frame_;
    // Blank results are cached too, so text without ink is not laid out again while its entry
    // lives.
    if (e.inkW <= 0) return nullptr;  // nothing inked
    if (!renderer && !e.pixels.empty()) return &e;
    if (renderer && e.texture) return &e;
    if (renderer && !e.pixels.empty()) {
      e.texture = textureOf(renderer, e.pixels, e.inkW, e.inkH);
      return e.texture ? &e : nullptr;
    }
    // Made as a texture and now wanted as pixels: laid out again.
    if (e.texture) SDL_DestroyTexture(e.texture);
    entries_.erase(it);
  }
  ++rasterisations_;
  Bitmap bmp = rasteriseText(r);
  Entry e;
  e.lastUsed = frame_;
  e.serial = rasterisations_;
  if (!bmp.empty()) {
    e.width = bmp.width;
    e.height = bmp.height;
    // width and height keep the size before turning; turnedW and turnedH hold the size after it,
    // and the ink rectangle is measured on the turned bitmap.
    if (r.angle != 0 || r.flipX) {
      bmp = rotateBitmap(bmp, r.angle, r.flipX);
      e.turnedW = bmp.width;
      e.turnedH = bmp.height;
    }
  }
  // Only the inked rectangle is kept: the rest of the block costs blending for nothing.
  int x0 = bmp.width, y0 = bmp.height, x1 = -1, y1 = -1;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x)
      if (bmp.at(x, y)[3]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  // Without an inked pixel x1 and y1 are still -1, so this is skipped and the entry is stored
  // without ink.
  if (x1 >= x0 && y1 >= y0) {
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    // SDL's software blitter branches on fully clear and fully opaque pixels, and the
    // mix of both along glyph edges defeats branch prediction; keeping every alpha just
    // inside 1..254 (invisible) lets it blend text about a third faster. Pixels for a
    // frame in memory are blended with the same arithmetic, so they are made the same.
    SDL_RendererInfo info;
    bool software = !renderer || (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
    const std::uint32_t lo = software ? 1 : 0, hi = software ? 254 : 255;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = bmp.at(x0 + x, y0 + y);
        std::uint32_t a = std::clamp<std::uint32_t>(p[3], lo, hi);
        argb[static_cast<std::size_t>(y) * w + x] =
            (a << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
      }
    if (renderer) {
      e.texture = textureOf(renderer, argb, w, h);
      if (e.texture) e.inkX = x0, e.inkY = y0, e.inkW = w, e.inkH = h;
    } else {
      e.pixels = std::move(argb);
      e.inkX = x0, e.inkY = y0, e.inkW = w, e.inkH = h;
    }
  }
  auto [pos, _] = entries_.emplace(std::move(key), std::move(e));
  return pos->second.inkW > 0 ? &pos->second : nullptr;
}

// Entries are kept while their age is at most keepFrames_. With a value of 60, one last used in
// frame 100 survives until the counter reads 160 and goes at 161.
void TextCache::endFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > static_cast<std::uint64_t>(keepFrames_)) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// Measures one unwrapped line. Empty text succeeds with width 0 and the font's height; the copy
// supplies the terminating zero that a string_view may lack.
bool measureText(std::string_view text, int pixelSize, bool bold, bool italic, int& width, int& height) {
  width = height = 0;
  TTF_Font* f = font("", bold, italic, pixelSize);
  if (!f) return false;
  height = TTF_FontHeight(f);
  std::string s(text);
  return s.empty() || TTF_SizeUTF8(f, s.c_str(), &width, &height) == 0;
}

// Closes the fonts before shutting the library down, as they must not outlive it. Resetting
// initTried lets the next font() call start it again, while the list of reported files stays, so
// the same failure is not logged twice.
void closeFonts() {
  Fonts& f = fonts();
  for (auto& [_, font] : f.open)
    if (font) TTF_CloseFont(font);
  f.open.clear();
  if (f.ok && TTF_WasInit()) TTF_Quit();
  f.initTried = false;
  f.ok = false;
}

}  // namespace plat::sdl

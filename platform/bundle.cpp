/*
 * Opens zip files that carry a JSON index and hands out the clips, sprites and texts inside them.
 * Opening checks the entry names, the index and the match between the two, then reads each asset
 * once, so a caller gets either a fully checked bundle or null. The zip stays open afterwards, and
 * the load methods look an asset up by name and kind and read it again on demand. Clips and
 * sprites are cached by full entry name, while texts are read anew each time. After unload the
 * load methods log an error and return nothing.
 */
#include "platform/bundle.h"

#include <zip.h>

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace plat {
namespace bundle {

// The match is exact and case-sensitive, and the strings must stay in step with kindName, which
// goes the other way.
std::optional<Kind> kindFromString(std::string_view s) {
  if (s == "clip") return Kind::Clip;
  if (s == "sprite") return Kind::Sprite;
  if (s == "text") return Kind::Text;
  return std::nullopt;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Clip: return "clip";
    case Kind::Sprite: return "sprite";
    case Kind::Text: return "text";
  }
  return "?";
}

std::uint64_t maxBytes(Kind kind) {
  switch (kind) {
    case Kind::Clip: return kMaxClipBytes;
    case Kind::Sprite: return kMaxSpriteBytes;
    case Kind::Text: return kMaxTextBytes;
  }
  // A value outside the enum gets a limit of zero.
  return 0;
}

namespace {

// Strict UTF-8: no overlong forms (an overlong "/" is a classic way past a separator
// check), no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
  // The lead byte gives the number n of continuation bytes and the top bits of the code point;
  // each continuation byte then adds six bits. The bytes C0 AF, for example, give n = 1 and code
  // point 0x2F, which is below kMin[1] = 0x80 and so refused as overlong.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the string is invalid, and this test also keeps the read
      // below in bounds.
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point that really needs n continuation bytes; index 0 is a placeholder, as
    // single bytes never get here.
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

bool isAssetName(std::string_view name) {
  if (name.size() > kMaxNameBytes || !isPlainName(name)) return false;
  for (char ch : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would fail
    // the control character test below.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return validUtf8(name);
}

}  // namespace bundle

namespace {

using bundle::Kind;

// A name from the file as it may be logged: bytes outside printable ASCII as \xNN,
// so a crafted name cannot play tricks on a terminal or a log viewer.
std::string printable(std::string_view name) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (char ch : name.substr(0, 300)) {
    const auto c = static_cast<unsigned char>(ch);
    // The backslash is escaped too, so a \x in the output always comes from this function: a name
    // holding the four characters \x41 is printed as \x5cx41.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar". A name whose only dot comes first, like
// ".cfg", is kept whole, so the stem of a non-empty name is never empty.
std::string stemOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string zipMessage(int code) {
  // A failed zip_open leaves only a code and no archive to ask, so a temporary error object
  // supplies the text. The text is copied before zip_error_fini frees what the object holds.
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

}  // namespace

// Owns the zip handle. zip_discard closes it without writing anything back, which suits an archive
// opened read-only.
struct AssetBundle::Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

namespace {

// Reads an archive entry whole, at most `limit` bytes; libzip checks the entry's
// checksum when its end is reached. Fills error and returns nothing on any failure.
std::optional<std::string> readEntry(zip_t* zip, std::uint64_t index, std::uint64_t expected, std::string& error) {
  zip_file_t* f = zip_fopen_index(zip, index, 0);
  if (!f) {
    error = zip_strerror(zip);
    return std::nullopt;
  }
  std::string data;
  // The whole buffer is allocated up front from the size the caller passes, so callers must have
  // checked that size against a limit first.
  data.resize(static_cast<std::size_t>(expected));
  std::uint64_t got = 0;
  bool ok = true;
  // zip_fread may return fewer bytes than asked for, so it is called until the buffer is full or
  // it returns 0 at the end of the entry.
  while (got < expected) {
    const zip_int64_t n = zip_fread(f, data.data() + got, expected - got);
    if (n < 0) {
      error = zip_file_strerror(f);
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  if (ok && got != expected) {
    error = "entry holds " + std::to_string(got) + " bytes, the index says " + std::to_string(expected);
    ok = false;
  }
  if (ok) {
    // One more read finds the end (and lets the checksum be checked), or finds more data
    // than the index promised.
    char extra = 0;
    const zip_int64_t n = zip_fread(f, &extra, 1);
    if (n < 0) {
      error = zip_file_strerror(f);
      ok = false;
    } else if (n > 0) {
      error = "entry is longer than the index says";
      ok = false;
    }
  }
  zip_fclose(f);
  if (!ok) return std::nullopt;
  return data;
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::loadFromFile(const std::filesystem::path& file) {
  try {
    return open(file);
  } catch (const std::exception& e) {
    // Only a fault of this code or a failed allocation gets here; the bundle is refused all the same.
    logError("AssetBundle: cannot load \"" + file.string() + "\": " + e.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::open(const std::filesystem::path& file) {
  const std::string where = "AssetBundle: cannot load \"" + file.string() + "\": ";
  std::error_code ec;
  // The error_code overload reports a missing or inaccessible path as false instead of throwing;
  // directories are refused here as well.
  if (!std::filesystem::is_regular_file(file, ec)) {
    logError(where + "no such file");
    return nullptr;
  }

  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip) {
    logError(where + "not a readable bundle (" + zipMessage(code) + ")");
    return nullptr;
  }
  // From here on each refusal below closes the zip through Archive's destructor, so the early
  // returns need no cleanup of their own.
  auto archive = std::make_unique<Archive>();
  archive->zip = zip;

  const zip_int64_t count = zip_get_num_entries(zip, 0);
  // The extra one is the index, which is an entry of the archive but not an asset.
  if (count < 1 || static_cast<std::uint64_t>(count) > bundle::kMaxAssets + 1) {
    logError(where + "it holds " + std::to_string(count) + " entries");
    return nullptr;
  }
  // Every archive entry by name, checked before anything is read.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> byName;  // index, size
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The names' own bytes, never a code-page translation that could hide what they hold.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      logError(where + "entry " + std::to_string(i) + " cannot be read (" + zip_strerror(zip) + ")");
      return nullptr;
    }
    const std::string name = st.name;
    if (!bundle::isAssetName(name)) {
      logError(where + "entry name \"" + printable(name) + "\" is not one plain file name");
      return nullptr;
    }
    // emplace leaves the first entry in place and reports false for a repeated name, so a name can
    // never stand for two different contents.
    if (!byName.emplace(name, std::make_pair(static_cast<std::uint64_t>(i), st.size)).second) {
      logError(where + "entry \"" + printable(name) + "\" appears twice");
      return nullptr;
    }
  }

  const auto indexEntry = byName.find(bundle::kIndexName);
  if (indexEntry == byName.end()) {
    logError(where + "it has no index");
    return nullptr;
  }
  // This must come before readEntry, which allocates the stated size at once.
  if (indexEntry->second.second > bundle::kMaxIndexBytes) {
    logError(where + "its index is " + std::to_string(indexEntry->second.second) + " bytes long");
    return nullptr;
  }
  std::string error;
  const auto indexText = readEntry(zip, indexEntry->second.first, indexEntry->second.second, error);
  if (!indexText) {
    logError(where + "its index cannot be read (" + error + ")");
    return nullptr;
  }
  // With exceptions turned off, a syntax error yields a discarded value, which the next line tests
  // for.
  const nlohmann::json index = nlohmann::json::parse(*indexText, nullptr, false);
  if (index.is_discarded() || !index.is_object()) {
    logError(where + "its index is not a JSON object");
    return nullptr;
  }
  const auto formatIt = index.find("format");
  if (formatIt == index.end() || !formatIt->is_string() || formatIt->get<std::string>() != bundle::kFormat) {
    logError(where + "it is not a content bundle");
    return nullptr;
  }
  // contains has to come first, because operator[] on a const JSON object requires the key to
  // exist.
  if (!index.contains("version") || !index["version"].is_number_integer() || index["version"] != bundle::kVersion) {
    logError(where + "bundle version " + (index.contains("version") ? index["version"].dump().substr(0, 40) : "none") +
             " is not " + std::to_string(bundle::kVersion));
    return nullptr;
  }
  const auto nameIt = index.find("name");
  if (nameIt == index.end() || !nameIt->is_string() || !bundle::isAssetName(nameIt->get<std::string>())) {
    logError(where + "its name is missing or not one plain file name");
    return nullptr;
  }
  const auto assetsIt = index.find("assets");
  if (assetsIt == index.end() || !assetsIt->is_array() || assetsIt->size() > bundle::kMaxAssets) {
    logError(where + "its asset list is missing or too long");
    return nullptr;
  }

  std::vector<Entry> entries;
  std::set<std::string> listed;
  std::uint64_t total = 0;
  for (const nlohmann::json& a : *assetsIt) {
    // A malformed element leaves n empty, so the messages below can be built before the element
    // itself is judged.
    const std::string n = a.is_object() && a.contains("name") && a["name"].is_string() ? a["name"].get<std::string>() : "";
    const std::string what = where + "asset \"" + printable(n) + "\" ";
    // An asset may not carry the index's own name; otherwise the index could be listed as content
    // and the entry count further down would no longer add up.
    if (!a.is_object() || !bundle::isAssetName(n) || n == bundle::kIndexName) {
      logError(where + "asset name \"" + printable(n) + "\" is missing or not one plain file name");
      return nullptr;
    }
    if (!listed.insert(n).second) {
      logError(what + "is listed twice");
      return nullptr;
    }
    const auto kindIt = a.find("kind");
    const auto kind = kindIt != a.end() && kindIt->is_string() ? bundle::kindFromString(kindIt->get<std::string>()) : std::nullopt;
    if (!kind) {
      logError(what + "has no known kind");
      return nullptr;
    }
    const auto sizeIt = a.find("size");
    // Only a non-negative integer literal passes: -1 and 12.0 are both refused.
    if (sizeIt == a.end() || !sizeIt->is_number_unsigned()) {
      logError(what + "has no size");
      return nullptr;
    }
    const std::uint64_t size = sizeIt->get<std::uint64_t>();
    if (size > bundle::maxBytes(*kind)) {
      logError(what + "is " + std::to_string(size) + " bytes, more than a " + bundle::kindName(*kind) + " may be (" +
               std::to_string(bundle::maxBytes(*kind)) + ")");
      return nullptr;
    }
    // Each size has already passed its kind's limit and the sum is tested after every addition, so
    // the total is stopped at the first asset that takes it over.
    total += size;
    if (total > bundle::kMaxTotalBytes) {
      logError(where + "its assets come to more than " + std::to_string(bundle::kMaxTotalBytes) + " bytes");
      return nullptr;
    }
    const auto entryIt = byName.find(n);
    if (entryIt == byName.end()) {
      logError(what + "is missing from the archive");
      return nullptr;
    }
    // The limits above were applied to the index's figure, so the archive must agree with it
    // before that figure is used to size a buffer.
    if (entryIt->second.second != size) {
      logError(what + "is " + std::to_string(entryIt->second.second) + " bytes in the archive, the index says " +
               std::to_string(size));
      return nullptr;
    }
    Entry e;
    e.name = n;
    e.kind = *kind;
    e.size = size;
    e.zipIndex = entryIt->second.first;
    // The border is optional, but only a sprite may have one, and it must be exactly four integers
    // from 0 to kMaxBorder.
    if (const auto b = a.find("border"); b != a.end()) {
      if (*kind != Kind::Sprite || !b->is_array() || b->size() != 4) {
        logError(what + "has a malformed border");
        return nullptr;
      }
      for (std::size_t k = 0; k < 4; ++k) {
        // The range is tested as long long, before the narrowing to int; 4294967301 narrowed first
        // could pass for 5.
        if (!(*b)[k].is_number_integer() || (*b)[k].get<long long>() < 0 || (*b)[k].get<long long>() > bundle::kMaxBorder) {
          logError(what + "has a malformed border");
          return nullptr;
        }
        e.border[k] = (*b)[k].get<int>();
      }
    }
    entries.push_back(std::move(e));
  }
  // Each listed asset is unique and was found in byName, so the archive can only have more entries
  // than the index accounts for. With 3 assets listed, 4 entries is right and 5 means one is
  // unlisted; the loop only finds its name for the log.
  if (byName.size() != entries.size() + 1) {
    for (const auto& [n, info] : byName) {
      if (n != bundle::kIndexName && !listed.count(n)) {
        logError(where + "entry \"" + printable(n) + "\" is not in its index");
        return nullptr;
      }
    }
  }
  // Every byte once, so damage anywhere refuses the bundle now rather than one asset later.
  for (const Entry& e : entries) {
    // The contents are dropped after each check, so no more than one asset is held in memory at a
    // time.
    if (!readEntry(zip, e.zipIndex, e.size, error)) {
      logError(where + "asset \"" + e.name + "\" is damaged (" + error + ")");
      return nullptr;
    }
  }

  std::shared_ptr<AssetBundle> b(new AssetBundle());
  b->file_ = file;
  b->name_ = nameIt->get<std::string>();
  // The bundle takes over the open zip here, because later loads read from it.
  b->archive_ = std::move(archive);
  b->entries_ = std::move(entries);
  return b;
}

// Defaulted here, where Archive is a complete type and can be destroyed. It withdraws no sprite
// overrides itself; unload(true) does that.
AssetBundle::~AssetBundle() = default;

const std::string& AssetBundle::name() const { return name_; }

bool AssetBundle::isLoaded() const { return archive_ != nullptr; }

bool AssetBundle::contains(std::string_view assetName) const {
  // Uses the same lookup as the loaders, so a name without its extension counts too. After unload
  // there are no entries and the answer is false.
  return find(assetName, Kind::Clip) || find(assetName, Kind::Sprite) || find(assetName, Kind::Text);
}

std::vector<std::string> AssetBundle::getAllAssetNames() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  // Full entry names, extension included, in the order of the index.
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

const AssetBundle::Entry* AssetBundle::find(std::string_view name, Kind kind) const {
  // An exact name wins over a stem wherever it stands in the list; among equal stems the first in
  // the index wins. With "hit.ogg" and "hit.wav" listed in that order as clips, "hit" finds
  // "hit.ogg". The pointer returned is good only until unload clears entries_.
  const Entry* byStem = nullptr;
  for (const Entry& e : entries_) {
    if (e.kind != kind) continue;
    if (e.name == name) return &e;
    if (!byStem && stemOf(e.name) == name) byStem = &e;
  }
  return byStem;
}

std::optional<std::string> AssetBundle::read(const Entry& entry) const {
  std::string error;
  // Needs an open archive: the loaders test archive_ before they call this.
  auto data = readEntry(archive_->zip, entry.zipIndex, entry.size, error);
  if (!data) logError("AssetBundle \"" + name_ + "\": cannot read \"" + entry.name + "\": " + error);
  return data;
}

std::shared_ptr<AudioClip> AssetBundle::loadAudioClip(std::string_view name) {
  if (!archive_) {
    logError("AssetBundle \"" + name_ + "\" is unloaded; no clip \"" + std::string(name) + "\"");
    return nullptr;
  }
  const Entry* e = find(name, Kind::Clip);
  // An unknown name returns null without a log line, unlike an unloaded bundle or a failed read.
  if (!e) return nullptr;
  // The key is the entry's full name, so asking by stem and asking by full name share one clip.
  if (auto it = clips_.find(e->name); it != clips_.end()) return it->second;
  const auto bytes = read(*e);
  if (!bytes) return nullptr;
  auto clip = AudioClip::loadFromMemory(stemOf(e->name), bytes->data(), bytes->size());
  // Only a success is cached, so a clip that failed to load is tried again on the next call.
  if (clip) clips_[e->name] = clip;
  return clip;
}

std::shared_ptr<Sprite> AssetBundle::loadSprite(std::string_view name) {
  if (!archive_) {
    logError("AssetBundle \"" + name_ + "\" is unloaded; no sprite \"" + std::string(name) + "\"");
    return nullptr;
  }
  const Entry* e = find(name, Kind::Sprite);
  if (!e) return nullptr;
  if (auto it = sprites_.find(e->name); it != sprites_.end()) {
    // Registered again, in case the overrides were cleared since.
    SpriteRegistry::instance().addOverride(it->second);
    return it->second;
  }
  const auto bytes = read(*e);
  if (!bytes) return nullptr;
  // The bytes are copied because read returns a string, while the PNG loader is given a byte
  // vector.
  const std::vector<std::uint8_t> png(bytes->begin(), bytes->end());
  auto sprite = loadSpritePng(stemOf(e->name), png, e->border);
  if (sprite) sprites_[e->name] = sprite;
  return sprite;
}

std::optional<std::string> AssetBundle::loadText(std::string_view name) {
  if (!archive_) {
    logError("AssetBundle \"" + name_ + "\" is unloaded; no text \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  const Entry* e = find(name, Kind::Text);
  if (!e) return std::nullopt;
  // Not cached: each call reads the entry from the archive again and returns its own copy.
  return read(*e);
}

void AssetBundle::unload(bool unloadAllLoadedObjects) {
  // Closing the archive makes the loaders refuse even cached assets, since they test it first.
  // name_ is kept for their messages.
  archive_.reset();
  entries_.clear();
  // With false the caches and sprite overrides stay, and a later call with true still clears them.
  // With true the bundle drops its own references, but clips and sprites held elsewhere through a
  // shared_ptr live on.
  if (unloadAllLoadedObjects) {
    clips_.clear();
    // The overrides must be withdrawn before sprites_ is cleared, as that map is the bundle's
    // record of which sprites to withdraw.
    for (const auto& [n, sprite] : sprites_) SpriteRegistry::instance().removeOverride(sprite);
    sprites_.clear();
  }
}

}  // namespace plat

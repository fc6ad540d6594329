// bundler: writes a content bundle.
//
//   bundler --out FILE --name NAME [ASSET...] [--list FILE]
//   ASSET:  --clip PATH | --sprite PATH [--border L,B,R,T] | --text PATH, each optionally
//           followed by --as NAME (the asset's name; default: the file's name)
//   --list: a text file, one asset a line: "clip|sprite|text PATH [as=NAME]
//           [border=L,B,R,T]", PATH relative to the list's folder; '#' starts a comment.
//
// Every asset is checked as the game will check it (name, size, and that a clip or sprite
// decodes) before anything is written; the bundle is written to a temporary file and
// renamed, so a failed run leaves no bundle behind and an old one untouched.
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/sdl/bitmap.h"

namespace fs = std::filesystem;
using plat::bundle::Kind;

namespace {

// Turns command-line options and list files into a zip archive holding a JSON index followed by
// the assets' bytes. main collects the assets in order, check() validates each one and loads its
// bytes, and write() stores them all. check() must run first, because the index takes its sizes
// from the loaded data. The asset list must also stay unchanged until the archive is closed, since
// the zip entries point into it. Problems with the input travel as exceptions to main, which
// prints them and returns 1; a malformed command line returns 2.
struct Asset {
  Kind kind = Kind::Text;
  fs::path path;
  std::string name;
  std::optional<std::array<int, 4>> border;
  std::string data;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The size is checked before anything is read, so an oversized file is refused without being
// loaded. A file of exactly limit bytes passes.
std::string readAll(const fs::path& p, std::uint64_t limit) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (ec) throw Failure("cannot read " + p.string() + ": " + ec.message());
  if (size > limit) {
    throw Failure(p.string() + " is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                  " such an asset may be");
  }
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file sets the fail bit on s, not on in, so it passes here and gives an empty string.
  if (!in && !in.eof()) throw Failure("cannot read " + p.string());
  return s.str();
}

std::array<int, 4> parseBorder(const std::string& text) {
  std::array<int, 4> b{};
  std::istringstream in(text);
  std::string part;
  for (int i = 0; i < 4; ++i) {
    if (!std::getline(in, part, ',')) throw Failure("border '" + text + "' is not L,B,R,T");
    try {
      std::size_t used = 0;
      b[i] = std::stoi(part, &used);
      // stoi stops at the first character it can't use: for "4px" used is 1 but the part has 3
      // characters. The blank Failure is caught just below, so this case, an empty part and an
      // overflowing number all get the same message.
      if (used != part.size()) throw Failure("");
    } catch (const std::exception&) {
      throw Failure("border '" + text + "' is not L,B,R,T");
    }
    // Outside the try block, so that this message isn't replaced by the one about the format.
    if (b[i] < 0 || b[i] > plat::bundle::kMaxBorder) throw Failure("border '" + text + "' is out of range");
  }
  if (std::getline(in, part, ',')) throw Failure("border '" + text + "' is not L,B,R,T");
  return b;
}

void readList(const fs::path& list, std::vector<Asset>& assets) {
  std::ifstream in(list);
  if (!in) throw Failure("cannot read " + list.string());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // file.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind, path, word;
    if (!(words >> kind)) continue;
    const std::string at = list.string() + ":" + std::to_string(number) + ": ";
    const auto k = plat::bundle::kindFromString(kind);
    if (!k || !(words >> path)) throw Failure(at + "expected 'clip|sprite|text PATH [as=NAME] [border=L,B,R,T]'");
    Asset a;
    a.kind = *k;
    // For a list at content/list.txt, "sprite ui/a.png" reads content/ui/a.png. An absolute path
    // replaces the folder.
    a.path = list.parent_path() / path;
    a.name = a.path.filename().string();
    while (words >> word) {
      if (word.rfind("as=", 0) == 0) {
        a.name = word.substr(3);
      } else if (word.rfind("border=", 0) == 0 && a.kind == Kind::Sprite) {
        // On a clip or text line, border= falls through to the unknown option error.
        a.border = parseBorder(word.substr(7));
      } else {
        throw Failure(at + "unknown option '" + word + "'");
      }
    }
    assets.push_back(std::move(a));
  }
}

void check(Asset& a) {
  const std::string what = std::string(plat::bundle::kindName(a.kind)) + " \"" + a.name + "\" (" + a.path.string() + ")";
  // The index is stored in the archive under kIndexName, so no asset may take that name.
  if (!plat::bundle::isAssetName(a.name) || a.name == plat::bundle::kIndexName) {
    throw Failure(what + ": the name must be one plain file name (no separators, no \"..\", no control characters)");
  }
  a.data = readAll(a.path, plat::bundle::maxBytes(a.kind));
  if (a.kind == Kind::Clip) {
    // Collects what the loader logs, so its last entry can give the reason in the error. The
    // decoded clip is dropped; the bundle stores the file's original bytes.
    plat::LogCapture log;
    if (!plat::AudioClip::loadFromMemory(a.name, a.data.data(), a.data.size())) {
      const auto e = log.entries();
      throw Failure(what + " does not decode" + (e.empty() ? "" : ": " + e.back().text));
    }
  } else if (a.kind == Kind::Sprite) {
    std::string error;
    if (!plat::sdl::decodePng(reinterpret_cast<const std::uint8_t*>(a.data.data()), a.data.size(), &error)) {
      throw Failure(what + " is not a readable PNG: " + error);
    }
  }
}

// Assets keep the order they were given in, and border appears only where one was set.
std::string indexJson(const std::string& name, const std::vector<Asset>& assets) {
  nlohmann::json list = nlohmann::json::array();
  for (const Asset& a : assets) {
    nlohmann::json e = {{"name", a.name}, {"kind", plat::bundle::kindName(a.kind)}, {"size", a.data.size()}};
    if (a.border) e["border"] = *a.border;
    list.push_back(std::move(e));
  }
  nlohmann::json index = {{"format", plat::bundle::kFormat}, {"version", plat::bundle::kVersion}, {"name", name},
                          {"assets", std::move(list)}};
  return index.dump(1);
}

void add(zip_t* zip, const std::string& name, const std::string& data, bool compress) {
  // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, so data
  // must live until zip_close.
  zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
  if (!src) throw Failure(std::string("cannot add ") + name + ": " + zip_strerror(zip));
  const zip_int64_t i = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    // The archive takes over the source only when the add succeeds; after a failure it must be
    // freed here.
    zip_source_free(src);
    throw Failure(std::string("cannot add ") + name + ": " + zip_strerror(zip));
  }
  // Encoded audio and PNG are compressed already; storing them keeps loads cheap.
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  // A fixed time, so the same inputs give the same bytes.
  zip_file_set_mtime(zip, static_cast<zip_uint64_t>(i), 1577836800, 0);
}

void write(const fs::path& out, const std::string& name, const std::vector<Asset>& assets) {
  const fs::path tmp = out.string() + ".tmp";
  // ZIP_EXCL refuses an existing file, so a leftover from an interrupted run has to go first.
  fs::remove(tmp);
  int code = 0;
  zip_t* zip = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const std::string msg = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw Failure("cannot create " + tmp.string() + ": " + msg);
  }
  // Declared outside the try block because the archive still reads it in zip_close.
  const std::string index = indexJson(name, assets);
  try {
    add(zip, plat::bundle::kIndexName, index, true);
    for (const Asset& a : assets) add(zip, a.name, a.data, a.kind == Kind::Text);
  } catch (...) {
    zip_discard(zip);
    throw;
  }
  // libzip writes the file only now. When that fails the archive stays open, so the message is
  // copied before zip_discard frees it.
  if (zip_close(zip) != 0) {
    const std::string msg = zip_strerror(zip);
    zip_discard(zip);
    fs::remove(tmp);
    throw Failure("cannot write " + tmp.string() + ": " + msg);
  }
  // The temporary file sits beside the target, so the rename stays on one file system and replaces
  // an old bundle in one step.
  fs::rename(tmp, out);
}

int usage() {
  std::cerr << "usage: bundler --out FILE --name NAME [--clip|--sprite|--text PATH [--as NAME] "
               "[--border L,B,R,T]]... [--list FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  plat::setLogEcho(false);
  fs::path out;
  std::string name;
  std::vector<Asset> assets;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // Each option takes a value, so a last word standing alone is a usage error.
      if (i + 1 >= argc) return usage();
      const std::string v = argv[++i];
      if (a == "--out") {
        out = v;
      } else if (a == "--name") {
        name = v;
      } else if (a == "--clip" || a == "--sprite" || a == "--text") {
        Asset asset;
        asset.kind = *plat::bundle::kindFromString(a.substr(2));
        asset.path = v;
        asset.name = asset.path.filename().string();
        assets.push_back(std::move(asset));
      } else if (a == "--as") {
        // Applies to the latest asset, which may also be the last one a list added.
        if (assets.empty()) return usage();
        assets.back().name = v;
      } else if (a == "--border") {
        if (assets.empty() || assets.back().kind != Kind::Sprite) return usage();
        assets.back().border = parseBorder(v);
      } else if (a == "--list") {
        readList(v, assets);
      } else {
        return usage();
      }
    }
    if (out.empty() || name.empty()) return usage();
    if (!plat::bundle::isAssetName(name)) throw Failure("the bundle name \"" + name + "\" must be one plain file name");
    if (assets.size() > plat::bundle::kMaxAssets) throw Failure("too many assets");
    std::set<std::string> names;
    std::set<std::pair<int, std::string>> stems;
    std::uint64_t total = 0;
    for (Asset& a : assets) {
      check(a);
      if (!names.insert(a.name).second) throw Failure("two assets are named \"" + a.name + "\"");
      // The game also finds an asset by its name without extension; that must be unique.
      const auto dot = a.name.rfind('.');
      // Cuts at the last dot: "a.b.png" gives "a.b". A name whose only dot comes first, such as
      // ".png", is kept whole.
      const std::string stem = dot == std::string::npos || dot == 0 ? a.name : a.name.substr(0, dot);
      // The kind is part of the key: a clip "hit.ogg" and a sprite "hit.png" can share a bundle,
      // but clips "hit.ogg" and "hit.wav" can't.
      if (!stems.insert({static_cast<int>(a.kind), stem}).second) {
        throw Failure("two " + std::string(plat::bundle::kindName(a.kind)) + "s are called \"" + stem + "\"");
      }
      total += a.data.size();
      if (total > plat::bundle::kMaxTotalBytes) throw Failure("the assets come to more than a bundle may hold");
    }
    write(out, name, assets);
    // The size is the sum of the assets' bytes before compression, in millions, not the size of
    // the bundle file.
    std::printf("bundler: %s: \"%s\", %zu assets, %.1f MB\n", out.string().c_str(), name.c_str(), assets.size(),
                static_cast<double>(total) / 1e6);
  } catch (const std::exception& e) {
    std::cerr << "bundler: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

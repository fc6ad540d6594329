// velmora: the game. Starts in its first scene, "SplashScreen", and runs the frame loop.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/app.h"
#include "platform/embedded/faults.h"
#include "platform/memory.h"

namespace {

// The list of fault operations comes from the backend at run time, so an operation added there
// shows up here with no edit. The other text is fixed and has to be kept in step with the option
// chain in main by hand.
void usage() {
  std::cout << "usage: velmora [options]\n"
               "  --headless            run the frame loop without a window\n"
               "  --frames N            stop after N frames\n"
               "  --seconds S           stop after S seconds\n"
               "  --data DIR            keep the player's data in DIR\n"
               "  --save-png FILE       save the frame drawn after --save-after frames as PNG\n"
               "  --save-after N        frame to save (default 60)\n"
               "  --scene NAME          start in scene NAME instead of SplashScreen\n"
               "  --size WxH            window (or headless frame) size in pixels (default 1920x1080)\n"
               "  --seed N              start the game's random choices (songs, reference mixes)\n"
               "                        from N (0 to 4294967295), so a drive script replays a game\n"
               "  --no-audio            do not open the sound device\n"
               "  --faults LIST         make backend calls fail or never answer, for example\n"
               "                        \"auth.checkDependencies=hang,database.get=fail*3\":\n"
               "                        OPERATION=fail|hang, *N for the next N calls (default 1).\n"
               "                        Operations:";
  // Running width of the current line, used to wrap the names. A name that would take it past 88,
  // leading space included, starts a new indented line: at 80, one of 7 letters reaches 88 and
  // stays, one of 8 wraps.
  int column = 34;
  for (auto op : plat::embedded::faultOperations()) {
    if (column + op.size() + 1 > 88) {
      std::cout << "\n                         ";
      column = 25;
    }
    std::cout << ' ' << op;
    column += static_cast<int>(op.size()) + 1;
  }
  std::cout << "\n"
               "  --drive FILE          run the steps of FILE against the game, one a line, then\n"
               "                        quit: frames N, wait SECONDS, click PATH, drag PATH DX DY,\n"
               "                        type PATH TEXT, key NAME, png FILE, dump, expect-scene NAME,\n"
               "                        expect-text PATH TEXT, expect-log TEXT; # starts a comment.\n"
               "                        PATH: an object path from a root (\"Main Canvas/Play\") or a\n"
               "                        unique object name. Exits 0 when every step held, 1 with the\n"
               "                        failing step and why, 2 for a malformed script.\n"
               "  --open-link LINK      follow a link from a mail in the data folder's outbox\n"
               "                        (\"velmora://verify-email?oobCode=...\" verifies the e-mail\n"
               "                        address), then start as usual.\n";
}

// "WxH": a width of 320 to 7680 and a height of 240 to 4320 pixels.
bool parseSize(const char* s, int& width, int& height) {
  int w = 0, h = 0, used = 0;
  // %n stores how many characters were read and does not count in sscanf's result, so 2 means both
  // numbers were found. "800x600px" stops with used at 7, on the 'p', and is refused.
  if (std::sscanf(s, "%dx%d%n", &w, &h, &used) != 2 || s[used] != '\0') return false;
  if (w < 320 || h < 240 || w > 7680 || h > 4320) return false;
  // Written only after every check, so a refused size leaves the caller's values alone.
  width = w;
  height = h;
  return true;
}

bool parseSeed(const char* s, std::optional<std::uint32_t>& seed) {
  char* end = nullptr;
  // strtoull would accept a sign and wrap a negative number round, and would turn an empty string
  // into 0 with end on the terminator.
  if (!*s || *s == '-' || *s == '+') return false;
  // strtoull sets errno on overflow but never clears it, so an older error would otherwise refuse
  // a good seed.
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (errno || *end != '\0' || v > 0xFFFFFFFFull) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}

// The whole string must be a number; end != s refuses an empty one. Unlike the other two parsers,
// this one writes out even when it fails.
bool parseNumber(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && *end == '\0' && end != s;
}

}  // namespace

int main(int argc, char** argv) {
  // Every question decodes a song's stems anew; their memory must go back when they go.
  plat::Memory::preferMappedLargeBuffers();
  AppOptions opts;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the value after the current option and moves i onto it, so the loop's own ++i then
    // steps past it.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "velmora: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    double n = 0;
    // In this chain next() runs only once the name has matched. A value that fails to parse falls
    // through to the last else, where a still holds the option's name for the message. The parsers
    // of --size and --seed store their results themselves, hence the empty branches.
    if (a == "--headless") {
      opts.headless = true;
    } else if (a == "--frames" && parseNumber(next(), n)) {
      // The cast drops any fraction: 90.7 becomes 90.
      opts.maxFrames = static_cast<long>(n);
    } else if (a == "--seconds" && parseNumber(next(), n)) {
      opts.maxSeconds = n;
    } else if (a == "--data") {
      opts.dataFolder = std::filesystem::path(next());
    } else if (a == "--save-png") {
      opts.savePng = std::filesystem::path(next());
    } else if (a == "--save-after" && parseNumber(next(), n)) {
      opts.saveAfterFrames = static_cast<long>(n);
    } else if (a == "--size" && parseSize(next(), opts.width, opts.height)) {
    } else if (a == "--seed" && parseSeed(next(), opts.seed)) {
    } else if (a == "--scene") {
      opts.firstScene = next();
    } else if (a == "--no-audio") {
      opts.audio = false;
    } else if (a == "--faults") {
      opts.faults = next();
    } else if (a == "--drive") {
      opts.driveScript = std::filesystem::path(next());
    } else if (a == "--open-link") {
      opts.openLink = next();
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::cerr << "velmora: unknown or malformed option " << a << "\n";
      usage();
      return 2;
    }
  }
  // Checked after the loop, so the order of the options does not matter. A negative limit counts
  // as not given, while --frames 0 counts as given.
  if (opts.driveScript && (opts.maxFrames >= 0 || opts.maxSeconds >= 0 || opts.savePng)) {
    std::cerr << "velmora: --drive runs its own frames and saves its own pictures; leave out --frames, "
                 "--seconds and --save-png\n";
    return 2;
  }
  return runApp(opts);
}

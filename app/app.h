#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct AppOptions {
  bool headless = false;
  bool audio = true;
  long maxFrames = -1;
  double maxSeconds = -1;
  std::optional<std::filesystem::path> dataFolder;
  std::optional<std::filesystem::path> savePng;
  long saveAfterFrames = 60;
  std::string firstScene = "SplashScreen";
  // The window's (or headless, the offscreen frame's) size in pixels.
  int width = 1920, height = 1080;
  // Starts the game's random choices (songs, reference mixes) from this seed, so a drive
  // script can replay the same game.
  std::optional<std::uint32_t> seed;
  // Backend faults queued before start-up ("auth.checkDependencies=hang,database.get=fail").
  std::string faults;
  // A script of UI steps run against the game instead of the free-running frame loop.
  std::optional<std::filesystem::path> driveScript;
  // A link from a mail in the services' outbox, followed before the game starts.
  std::optional<std::string> openLink;
};

// Runs the game; returns the process exit code: 0, 1 when the game could not start, a
// frame could not be saved or a drive step did not hold, 2 for a bad fault list or script.
int runApp(const AppOptions& opts);

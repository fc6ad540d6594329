#pragma once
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
};

int runApp(const AppOptions& opts);

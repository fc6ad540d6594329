#pragma once
// The device's share sheet: hands a file with a subject and a text to whatever the
// player picks. A desktop has no share sheet; there the request reports "Unavailable".
// Tests and other back ends install their own handler.
#include <filesystem>
#include <functional>
#include <string>

namespace plat {

struct ShareRequest {
  std::filesystem::path file;
  std::string subject;
  std::string text;
};

struct ShareResult {
  std::string result;       // what the sheet reported: "Shared", "Dismissed", "Unavailable", ...
  std::string selectedApp;  // the app the player chose; empty when none
};

using ShareHandler = std::function<void(const ShareRequest&, std::function<void(ShareResult)> done)>;

// Opens the share sheet; done runs on the main thread once it reports back.
void shareFile(const ShareRequest& request, std::function<void(ShareResult)> done);
// Replaces the back end (empty: the default, which reports "Unavailable").
void setShareHandler(ShareHandler handler);

}  // namespace plat

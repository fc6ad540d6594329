#pragma once
// The Google account chooser as a window over the game: one row per known account, a row
// to add another (name and e-mail), and Cancel (or Escape). It is built with the UI
// toolkit, so it shows in the app's window and can be driven headless by the UI driver:
//
//   "Google Account Chooser/Window/Accounts/Viewport/Content/Account <i>"
//   ".../Content/Use Another Account", "Google Account Chooser/Window/Cancel Button",
//   "Google Account Chooser/Window/Add Account/Name Field" (and "Email Field",
//   "Next Button", "Back Button", "Message").
#include "platform/embedded/embedded_google_sign_in.h"

namespace plat::embedded {

class WindowGoogleAccountPicker : public GoogleAccountPicker {
 public:
  static constexpr const char* kRootName = "Google Account Chooser";
  Task<GoogleAccountChoice> choose(std::vector<GoogleAccount> accounts) override;
};

}  // namespace plat::embedded

/*
 * Passes share requests to a replaceable handler and posts its answer to the main thread.
 */
#include "platform/share.h"

#include <mutex>

#include "platform/task.h"

namespace plat {

namespace {
std::mutex g_m;
ShareHandler g_handler;
}  // namespace

void setShareHandler(ShareHandler handler) {
  std::lock_guard<std::mutex> l(g_m);
  g_handler = std::move(handler);
}

void shareFile(const ShareRequest& request, std::function<void(ShareResult)> done) {
  ShareHandler h;
  {
    // The handler is copied so that it runs without the lock and may itself call setShareHandler.
    std::lock_guard<std::mutex> l(g_m);
    h = g_handler;
  }
  auto report = [done = std::move(done)](ShareResult r) {
    if (!done) return;
    MainThread::post([done, r = std::move(r)] { done(r); });
  };
  if (!h) {
    report({"Unavailable", ""});
    return;
  }
  h(request, report);
}

}  // namespace plat

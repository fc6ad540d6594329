#pragma once
// One reset of everything that belongs to the account in use, so that nothing of one
// account outlives it: run at sign-out (after the authentication service has signed out)
// and at the start of every sign-in completion (before the member's reads fill it again).
//
// It clears the gateway's signed-in user (taking whatever the authentication service
// holds now), the balance, the selected and owned effect tiers, both owned-pack lists,
// the training and pro-mix progress, the tip statistics and the tutorial and feature
// flags, sets the account rank to none, and drops the results of requests still in flight
// for the previous account. The guest file and the guest record's own data are left
// alone: they are the guest's, not the member's.
#include <functional>

class AccountState {
 public:
  using Callback = std::function<void()>;

  static void reset();
  // A higher folder clears its own account-scoped state in cb at every reset. The token
  // removes the callback again.
  static int onReset(Callback cb);
  static void removeOnReset(int token);
};

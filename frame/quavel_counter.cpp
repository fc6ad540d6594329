/*
 * Puts the player's coin balance into the text taken at start, either at once or as a figure that
 * moves toward it frame by frame. currentNumber is the figure on screen and initialNumber sets the
 * speed; both go back to zero while a member's balance is unread, so the count then begins from
 * zero.
 */
#include "frame/quavel_counter.h"

#include <cmath>

#include "frame/firebase_manager.h"
#include "frame/state.h"
#include "platform/engine.h"
#include "platform/scene.h"

std::string QuavelTracker::FormatNumber(long long value) {
  bool negative = value < 0;
  // Negating as unsigned also works for the lowest long long, whose positive value would not fit
  // the signed type.
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(v);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 12345 the comma goes in at index 2, where three digits are left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

void QuavelTracker::start() {
  balanceText = getComponent<plat::Text>();
  initialNumber = 0;
  currentNumber = 0;
}

void QuavelTracker::show(long long value) {
  if (plat::Text* t = balanceText.get()) t->text = FormatNumber(value);
}

void QuavelTracker::update() {
  // A member's balance that has not been read yet is not shown as a figure.
  const FirebaseManager* gw = FirebaseManager::instance.get();
  if (gw && PlayerData::accountTypeRank >= GameConstants::MEMBER_ACCOUNT_RANK && !gw->balanceLoaded()) {
    if (plat::Text* t = balanceText.get()) t->text = kNotLoadedText;
    initialNumber = currentNumber = 0;
    return;
  }
  const float balance = static_cast<float>(PlayerData::numCoins);
  const float dt = plat::Engine::instance().deltaTime();
  if (currentNumber != balance && plat::SceneManager::activeSceneName() != kInstantScene) {
    if (initialNumber < balance) {
      // From initialNumber 0 to a balance of 200, a frame of 0.1 s adds 20 at speed factor 1.
      currentNumber += animationTime * dt * (balance - initialNumber);
      if (currentNumber >= balance) currentNumber = balance;
    } else if (initialNumber > balance) {
      currentNumber -= animationTime * dt * (initialNumber - balance);
      if (currentNumber <= balance) currentNumber = balance;
    } else {
      // The count's speed is proportional to balance - initialNumber, which is zero
      // here: it would never move, so land on the balance instead.
      currentNumber = balance;
    }
    show(static_cast<long long>(std::trunc(currentNumber)));
  } else {
    currentNumber = balance;
    // Shows the integer itself, because a float cannot hold every whole number above 16,777,216.
    show(PlayerData::numCoins);
  }
}

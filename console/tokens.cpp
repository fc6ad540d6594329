/*
 * Shows a game's progress by changing the images of its tokens. Each manager keeps a counter that
 * picks the next token, so calls must come once per round result.
 */
#include "console/tokens.h"

#include "platform/log.h"

void MixRoundsManager::onCloned(const plat::CloneMap& map) {
  for (auto& t : tokens) t = map.remap(t);
}

void MixRoundsManager::MarkAsCompleted(int k) {
  if (k < 0 || k >= static_cast<int>(tokens.size())) {
    plat::logWarning("MixRoundsManager: no round token " + std::to_string(k));
    return;
  }
  plat::GameObject* token = tokens[static_cast<std::size_t>(k)].get();
  if (!token) return;
  // Alpha 0 hides the token's own image without deactivating the object, which would hide the
  // check mark beneath it too.
  if (auto* im = token->getComponent<plat::Image>()) im->color.a = 0.0f;
  plat::GameObject* holder = token->child(0);
  plat::GameObject* mark = holder ? holder->child(0) : nullptr;
  if (auto* im = mark ? mark->getComponent<plat::Image>() : nullptr) {
    im->sprite = checkIcon;
    im->color.a = 1.0f;
    im->setEnabled(true);
  }
}

void MixRoundsManager::NextRound() {
  MarkAsCompleted(round);
  round += 1;
}

void LivesManager::onCloned(const plat::CloneMap& map) {
  for (auto& t : tokens) t = map.remap(t);
}

void LivesManager::RemoveHeart() {
  if (lives < 1) return;
  // Hearts go from the first token on: lives 3, 2, 1 give indexes 0, 1, 2.
  int k = 3 - lives;
  if (k >= 0 && k < static_cast<int>(tokens.size()))
    if (plat::GameObject* heart = tokens[static_cast<std::size_t>(k)].get())
      if (auto* im = heart->getComponent<plat::Image>()) im->color = kLost;
  lives -= 1;
}

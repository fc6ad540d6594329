#pragma once
// What the gateway sets on the upgrade store's cards. The store's card components (in a
// higher folder) derive from these as well, so the gateway finds them on the card's
// object by type without knowing the store.
class SongPackCardState {
 public:
  virtual ~SongPackCardState() = default;
  // Whether the card's song pack is owned (users/<uid>/songPacks/<pack> exists).
  bool isPurchased = false;
};

class ReskinCardState {
 public:
  virtual ~ReskinCardState() = default;
  // Whether the card's skin is owned (users/<uid>/reskins/<skin> exists).
  bool isPurchased = false;
};

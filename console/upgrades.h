#pragma once
// The effect tiers of the game in progress and the controls they give each strip. Tier 0
// leaves an effect out (no control, not drawn in the reference, not scored); tiers 1..4
// give controls of growing resolution. The volume tier only says whether the fader moves.
//
// Tiers arrive from database text, configuration and loadouts, so every reader clamps them
// to 0..4 (and the volume tier to 0..1) before they choose a template.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class FirebaseManager;

class Upgrades : public plat::Cloneable<Upgrades> {
 public:
  static constexpr int kMaxTier = 4;

  static inline int volumeTier = 0;
  static inline int panTier = 0;
  static inline int eqTier = 0;
  static inline int reverbTier = 0;
  static inline int delayTier = 0;
  static inline bool loaded = false;
  // The backend gateway, taken when the tiers are read from the player's selection.
  static inline plat::Ref<FirebaseManager> firebaseManager;
  // The component of the current scene; the newest takes over.
  static inline plat::Ref<Upgrades> instance;

  // {pan, EQ, reverb, delay} of the last refresh from the player's saved selection.
  std::vector<int> tier;
  // The right panel's effect buttons.
  plat::Ref<plat::Selectable> PanButton, ReverbButton, DelayButton, EQButton;

  // Tiers from the game settings: 4 everywhere in "ProMixMode" and "FreeMixMode", else
  // CurrentGame::effectTiers; buttons of absent effects are made non-interactive.
  static void ReadUpgradesFromCurrentGame();
  // Tiers from the player's saved selection (the horizontal and endless games): volume 1
  // and 4 for every effect in "FreeMixMode"; otherwise volume 1 and the gateway's refresh
  // of the selected tiers, with the previous refresh of this component applied meanwhile.
  // A guest has no saved selection and plays with the fader alone. The effect buttons are
  // not touched.
  static void ReadUpgradesFromDB();
  // A training tier test: one of CurrentGame::loadouts at random ("simple"), or each effect
  // of CurrentGame::effectTiers kept or dropped at random ("complex").
  static void RandomizeUpgradesSimple();
  static void RandomizeUpgradesComplex();
  // How many of pan, EQ, reverb and delay are above 0.
  static int CountFeatures();
  // "Pan", "Volume", "Reverb", "Delay" or "EQ"; -1 for any other name.
  static int getTier(const std::string& effect);

  // A tier read from outside, limited to 0..4; logged when it was out of range.
  static int ClampTier(int tier, const char* effect);
  // Sets the five tiers (clamped) and marks them loaded.
  static void SetTiers(int volume, int pan, int eq, int reverb, int delay);

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  plat::Routine updateData();
  void applyRefresh();
  // A member's tiers go with the account: cleared at every sign-out and sign-in.
  static void forgetAccount();
  static void readMap(const std::map<std::string, int>& tiers);
  static void disableAbsentButtons();
};

// The knob templates per tier: element t - 1 is the knob of tier t.
class EffectTierPrefabAccessor : public plat::Cloneable<EffectTierPrefabAccessor> {
 public:
  std::array<plat::Ref<plat::GameObject>, 4> reverbTiers, delayTiers, panTiers;
  plat::Ref<plat::GameObject> lp, hp;

  // The template of a tier (clamped to 1..4), or nullptr.
  plat::GameObject* panTemplate(int t) const;
  plat::GameObject* reverbTemplate(int t) const;
  plat::GameObject* delayTemplate(int t) const;
};

// On every strip: builds its effect panels and knobs once the tiers are known.
class UpgradesSpawner : public plat::Cloneable<UpgradesSpawner> {
 public:
  plat::Ref<plat::GameObject> lockedPanel;  // first and second child: two texts
  plat::Ref<plat::GameObject> panEQPanel, reverbDelayPanel;
  plat::Ref<EffectTierPrefabAccessor> effectTiers;
  plat::Ref<plat::GameObject> panel1, panel2;  // the strip's reverb-delay and pan-EQ slots
  plat::Ref<plat::GameObject> myPanEQPanel, myReverbDelayPanel;
  plat::Ref<plat::GameObject> pan, reverb, delay;

  void Init();
  bool built() const { return built_; }
  void onCloned(const plat::CloneMap& map) override;

 private:
  plat::Routine spawn();
  void toggleVolumeFader();
  void buildPanels();
  void buildControls();
  plat::GameObject* placePanel(plat::GameObject& tmpl, plat::GameObject* slot, const std::string& name);
  bool built_ = false;
};

class UnlockedEffectPopup : public plat::Cloneable<UnlockedEffectPopup> {
 public:
  plat::Ref<plat::Text> effectDescriptionText;
  void SetEffectDesctipionText(const std::string& text);
  // The pop-up's button: closes it.
  void ContinuePressed();
  void onCloned(const plat::CloneMap& map) override { effectDescriptionText = map.remap(effectDescriptionText); }
};

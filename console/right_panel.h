#pragma once
// The right panel beside the strips (the selected strip's name and four effect buttons:
// pan, delay, reverb, EQ) and the zoom windows, one per channel, each showing an enlarged
// knob. A zoom window opens from the panel's buttons, or by itself while a strip's pan,
// delay or reverb knob is dragged; the enlarged knob and the strip's knob stay equal
// through KnobStatus. Every enlarged knob keeps the channel it was opened for, whichever
// strip is selected later.
#include <array>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class EffectTierPrefabAccessor;
class Knob;
class SongMetadata;
class ZoomWindow;

class RightPanelUIManager : public plat::Cloneable<RightPanelUIManager> {
 public:
  // The first live panel of the scene.
  static inline plat::Ref<RightPanelUIManager> Instance;

  static constexpr int kPan = 0, kDelay = 1, kReverb = 2, kEQ = 3, kNone = 100;

  plat::Ref<plat::Text> channelName;
  plat::Ref<plat::GameObject> selectedChannel;
  std::vector<plat::Ref<plat::GameObject>> selectedChannels;
  int selectedEffectButtonIndex = kNone;
  std::vector<plat::Ref<plat::GameObject>> channelButtons;  // not read
  plat::Ref<plat::GameObject> createdKnob;
  bool isRightPanelZoomOpen = false;
  bool eqOpen = false;
  // The channel and strip the enlarged knob was made for.
  int createdKnobChannel = -1;
  plat::Ref<plat::GameObject> createdKnobStrip;

  // Selects one strip: it alone stays in the list and only its fader highlight is lit.
  void AddToSelectedChannels(plat::GameObject* strip);
  void ClearSelectedChannels();
  // The effect buttons: 0 pan, 1 delay, 2 reverb, 3 EQ.
  void OpenRightPanelZoomWindow(int effectSelected);
  void UpdateRightPanelActiveStem(const std::string& name);
  plat::Routine Wait();
  // The channel index of the selected strip, or -1.
  int selectedChannelIndex() const;

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  plat::Routine defaultStrip();
  void UpdateZoomKnobs();
};

class ZoomWindowLabelCircle : public plat::Cloneable<ZoomWindowLabelCircle> {
 public:
  // Slot 0 at the start of the dial's travel, slot 4 at its end; each has a Text.
  std::array<plat::Ref<plat::GameObject>, 5> labels;
  std::vector<std::string> labelText;
  std::vector<plat::Ref<plat::GameObject>> filteredLabels;
  std::vector<std::string> filteredLabelText;
  int numLabels = 0;
  // Distance of the labels from the dial's centre, in reference units.
  float radius = 150.0f;

  void Init(const std::vector<std::string>& texts, int count);
  void UnInit();
  void HideAllLabels();
  // Shows the k-th label in use.
  void ShowLabel(int k);
  void onCloned(const plat::CloneMap& map) override;

 private:
  void filterLabelsAndText();
  void fillInLabelText();
};

class ZoomWindow : public plat::Cloneable<ZoomWindow> {
 public:
  plat::Ref<plat::GameObject> panKnobSpace;
  plat::Ref<plat::GameObject> reverbDelaySpace;
  plat::Ref<ZoomWindowLabelCircle> labelCircle;
  plat::Ref<plat::Text> channelName;
  plat::Ref<plat::Text> effectName;
  bool isSelected = false;

  // The window's close button.
  void DeselectWindow();
  void onCloned(const plat::CloneMap& map) override;
};

class ZoomWindowManager : public plat::Cloneable<ZoomWindowManager> {
 public:
  static inline plat::Ref<ZoomWindowManager> instance;

  std::array<plat::Ref<ZoomWindow>, 5> zoomWindows;
  plat::Ref<EffectTierPrefabAccessor> effectTiers;
  std::array<plat::Ref<plat::GameObject>, 5> currKnobs;
  plat::Ref<plat::GameObject> createdKnob;
  std::string createdKnobEffectName;
  int currChannel = 0;           // written, not read
  bool someKnobDragged = false;  // written, not read
  std::vector<plat::Ref<ZoomWindow>> activeWindows;
  std::array<std::string, 5> knobOnEachWindow;
  // The channel and strip the enlarged knob was made for.
  int createdKnobChannel = -1;
  plat::Ref<plat::GameObject> createdKnobStrip;

  // The modes call it at every question; the windows need nothing of the song.
  void Init(const SongMetadata&) {}
  void CheckIfZoomWindowIsNeeded();
  void UpdateZoomWindows();
  void clearZoomWindow(ZoomWindow* window);
  void UpdateActiveWindowsList(ZoomWindow* window);
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override { instance = this; }
  void update() override;

 private:
  void openFor(int channel, const std::string& effect);
};

class AddToRightPanelSelectedChannels : public plat::Cloneable<AddToRightPanelSelectedChannels> {
 public:
  void AddToRightPanelList();
};

// Helpers shared by the panel, the zoom windows and the EQ window.
namespace ConsoleLookup {
// The live strip of a channel (a strip enlarged over the console counts), or nullptr.
plat::GameObject* StripOfChannel(int channel);
// The channel index of a strip, or -1.
int ChannelOf(const plat::GameObject* strip);
// The strip's own knob of an effect ("pan", "delay", "reverb"), or nullptr.
Knob* StripKnob(plat::GameObject* strip, const std::string& effect);
}  // namespace ConsoleLookup

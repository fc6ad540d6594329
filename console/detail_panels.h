#pragma once
// The per-channel detail panels a row of the answer overlay opens: the effect's control as
// the console offers it at the current tier, with the player's setting on it and the
// reference beside it. Pan: the knob with an outline at the reference. Reverb: the knob
// with the preset names around it and markers on both presets. Delay: the knob with the
// note names and a gauge of the reference note. EQ: two pages, the filter knobs with
// reference outlines, then the band sliders with reference outlines and the cut-offs in
// hertz. Each panel is a template copied into the overlay's detail area; its manager sits
// on the panel's child named after the manager's class.
#include <array>
#include <string>
#include <vector>

#include "console/channel_data.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace plat {
class AudioMixer;
}
class EffectTierPrefabAccessor;
class VelmoraGameManager;

// Moves its own object onto the screen position of another object each frame (a label
// that follows a marker). Measures its own width when it starts.
class PointToElement : public plat::Cloneable<PointToElement> {
 public:
  plat::Ref<plat::RectTransform> element;
  float messageBoxSizeInPx = 0;
  // Only the horizontal position follows (the label keeps its own height).
  bool followX = true, followY = true;
  void onCloned(const plat::CloneMap& map) override { element = map.remap(element); }

 protected:
  void start() override;
  void lateUpdate() override;
};

class LabelCircle : public plat::Cloneable<LabelCircle> {
 public:
  std::array<std::string, 5> labelText;
  std::array<plat::Ref<plat::GameObject>, 5> labels;
  std::array<plat::Ref<plat::GameObject>, 5> referenceLabels;
  std::vector<plat::Ref<plat::GameObject>> filteredLabels;
  std::vector<std::string> filteredLabelText;
  std::vector<plat::Ref<plat::GameObject>> filteredRefLabels;
  int numLabels = 0;

  // The slots used for n labels: 2 -> 0, 4; 3 -> 0, 2, 4; 4 -> 0, 1, 3, 4; 5 -> all.
  static std::vector<int> SlotsFor(int n);
  void Init(const std::array<std::string, 5>& texts, int count);
  void InitReferenceText();
  void HideAllLabels();
  void HideAllRefLabels();
  void ShowLabel(int index);
  void ShowRefLabel(int index);
  void onCloned(const plat::CloneMap& map) override;
};

class LabelList : public plat::Cloneable<LabelList> {
 public:
  // One per preset: child 0 the reference marker, child 1 the player's.
  std::vector<plat::Ref<plat::GameObject>> potentialAnswers;
  void ShowReferenceAnswer(int preset);
  void ShowUserAnswer(int preset);
  void onCloned(const plat::CloneMap& map) override;
};

class DelayChannelDetailsMask : public plat::Cloneable<DelayChannelDetailsMask> {
 public:
  std::array<plat::Ref<plat::GameObject>, 4> delayTiers;  // each with an image child "Levels"
  plat::Ref<plat::GameObject> selectedTier;
  plat::Ref<plat::Text> userAnswerText;

  // The gauge's fill for a tier and reference index (the table of the gauges); -1 for a
  // tier outside 1..4.
  static float FillFor(int tier, int referenceIndex);
  void SetMaskToCorrectTier(int currentTier);
  void SetMaskLevel(int currentTier, const std::string& refAnswerLabel, int referenceAnswer);
  void onCloned(const plat::CloneMap& map) override;
};

// What every detail manager shares.
class ChannelDetailsManagerBase : public plat::Component {
 public:
  int channelInd = 0;
  ChannelData userAnswer, refAnswer;
  plat::Ref<VelmoraGameManager> gameManager;
  plat::Ref<plat::GameObject> channelNameText;
  plat::Ref<EffectTierPrefabAccessor> effectTiers;

  virtual void Init(int channel, const ChannelData& user, const ChannelData& ref);
  virtual void DisplayResults() = 0;
  // The channel's name as the panels show it.
  std::string ChannelName() const;

 protected:
  void showName();
  float playerPosition(const char* key) const;
  plat::GameObject* placeKnob(plat::GameObject* tmpl, plat::GameObject* area);
};

class PanChannelDetailsManager : public plat::Cloneable<PanChannelDetailsManager, ChannelDetailsManagerBase> {
 public:
  plat::Ref<plat::GameObject> knobArea;
  plat::Ref<plat::GameObject> knob;
  void DisplayResults() override;
  void onCloned(const plat::CloneMap& map) override;
};

class ReverbChannelDetailsManager : public plat::Cloneable<ReverbChannelDetailsManager, ChannelDetailsManagerBase> {
 public:
  plat::Ref<plat::GameObject> knobArea;
  plat::Ref<plat::GameObject> knob;
  plat::Ref<LabelCircle> labelCircle;
  plat::Ref<LabelList> labelList;
  void Init(int channel, const ChannelData& user, const ChannelData& ref) override;
  void setupLabels();
  void DisplayResults() override;
  void onCloned(const plat::CloneMap& map) override;
};

class DelayChannelDetailsManager : public plat::Cloneable<DelayChannelDetailsManager, ChannelDetailsManagerBase> {
 public:
  plat::Ref<plat::GameObject> knobArea;
  plat::Ref<plat::GameObject> knob;
  plat::Ref<LabelCircle> labelCircle;
  plat::Ref<DelayChannelDetailsMask> delayMask;
  void Init(int channel, const ChannelData& user, const ChannelData& ref) override;
  void setupLabels();
  void DisplayResults() override;
  void onCloned(const plat::CloneMap& map) override;
};

class PageSwiperEQChannelDetails;

class EQChannelDetailsManager : public plat::Cloneable<EQChannelDetailsManager, ChannelDetailsManagerBase> {
 public:
  plat::AudioMixer* mixer = nullptr;
  plat::Ref<plat::GameObject> panel1, panel2;
  plat::Ref<plat::GameObject> leftArrow;
  plat::Ref<plat::GameObject> lpContainer, hpContainer;
  plat::Ref<plat::GameObject> myLPKnob, myHPKnob;
  plat::Ref<plat::GameObject> lowSliderArea, midSliderArea, highSliderArea;
  plat::Ref<plat::GameObject> lowSlider, midSlider, highSlider;
  plat::Ref<plat::GameObject> refLabelLow, refLabelMid, refLabelHigh;
  plat::Ref<plat::GameObject> faderOutlineLow, faderOutlineMid, faderOutlineHigh;
  std::shared_ptr<plat::Sprite> sliderHandleOutlineSprite;
  plat::Ref<plat::Text> refLPHz, userLPHz, refHPHz, userHPHz;
  plat::Ref<PageSwiperEQChannelDetails> pageSwiper;
  void DisplayResults() override;
  void onCloned(const plat::CloneMap& map) override;
  // The slider position of a reference band value: the value itself, except in the pro-mix
  // game, whose reference holds a linear gain: the inverse of the slider's gain = 2^(2p - 1).
  static float ReferencePosition(float refGain);

 private:
  void band(plat::GameObject* area, plat::GameObject* slider, plat::GameObject* refLabel, float refGain,
            const char* key, plat::Ref<plat::GameObject>& outline);
};

// The two horizontal swipers of the panels: pages side by side, dragged and snapped.
class DetailPageSwiper : public plat::Component, public plat::DragHandler, public plat::EndDragHandler {
 public:
  int currPageInd = 0;
  plat::Ref<plat::GameObject> currPage;
  int numPages = 0;
  float percentThreshold = 0.2f;
  float easing = 0.5f;
  plat::Vec3 startPosition;
  plat::Ref<plat::Canvas> canvas;

  void Init();
  void onDrag(plat::PointerEventData& e) override;
  void onEndDrag(plat::PointerEventData& e) override;
  plat::Routine SmoothMove(plat::Vec3 from, plat::Vec3 to, float seconds);
  bool moving() const { return moving_; }

 protected:
  virtual bool countActiveOnly() const = 0;
  virtual void logDrag() {}
  virtual void logPage() {}
  plat::RoutineHandle move_;
  bool moving_ = false;
};

class ChannelFeedbackPopupSwiper : public plat::Cloneable<ChannelFeedbackPopupSwiper, DetailPageSwiper> {
 public:
  void onCloned(const plat::CloneMap& map) override { currPage = map.remap(currPage); }

 protected:
  bool countActiveOnly() const override { return false; }
  void logPage() override;
};

class PageSwiperEQChannelDetails : public plat::Cloneable<PageSwiperEQChannelDetails, DetailPageSwiper> {
 public:
  void onCloned(const plat::CloneMap& map) override { currPage = map.remap(currPage); }

 protected:
  bool countActiveOnly() const override { return true; }
  void logDrag() override;
};

// A row that opens an effect's detail panel for its channel: the answer overlay's rows
// (AnswerRowButton) and the rows inside a detail panel (SwipePanelButton).
class DetailsPopupButton : public plat::Component {
 public:
  plat::Ref<plat::GameObject> panDetailsPopupPrefab, reverbDetailsPopupPrefab, delayDetailsPopupPrefab,
      eqDetailsPopupPrefab;
  plat::Ref<plat::GameObject> detailsArea, detailsPopup;
  int channelInd = 0;
  int pageInd = 0;
  std::string effectName;
  ChannelData userAnswer, refAnswer;

  void Init(int channel, int page, std::string effect, const ChannelData& user, const ChannelData& ref,
            plat::GameObject* area);
  // The row's press: the effect's detail panel for the channel.
  void ToggleDetailsPopup();
  void onCloned(const plat::CloneMap& map) override;
};

// The row buttons inside a detail panel.
class SwipePanelButton : public plat::Cloneable<SwipePanelButton, DetailsPopupButton> {};

// Scene data holders of the panels; no code reads them.
class ChannelFeedbackPanelMetaData : public plat::Cloneable<ChannelFeedbackPanelMetaData> {
 public:
  plat::Ref<plat::RectTransform> knobArea;
  void onCloned(const plat::CloneMap& map) override { knobArea = map.remap(knobArea); }
};
class ChannelFeedbackPopupMetadata : public plat::Cloneable<ChannelFeedbackPopupMetadata> {
 public:
  int channelInd = 0;
};

namespace DetailPanels {
// Hides and destroys every child of area (nothing without one).
void Clear(plat::GameObject* area);
// Opens the effect's detail panel ("pan", "reverb", "delay", "eq") for a channel in area,
// from the given templates, after clearing area. Returns the panel (nullptr for another
// effect name).
plat::GameObject* Open(plat::GameObject* area, const std::string& effect, int channel, const ChannelData& user,
                       const ChannelData& ref, plat::GameObject* panTmpl, plat::GameObject* reverbTmpl,
                       plat::GameObject* delayTmpl, plat::GameObject* eqTmpl);
}  // namespace DetailPanels

#pragma once
// The EQ window: a modal window over the console with two pages the player swipes between
// (the low- and high-pass knobs with their cut-offs in Hz; up to three band sliders) and
// a response graph drawn from the channel's five EQ positions. Closing it destroys the
// knobs and detaches the sliders; the positions live on in KnobStatus, from which the
// window restores them when it opens again.
#include <array>
#include <string>
#include <vector>

#include "console/song_metadata.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace plat {
class AudioMixer;
}
class EffectTierPrefabAccessor;
class PageSwiperEQWindow;
class WindowGraph;

// The EQ steps of the training tutorials, which live in a higher folder: their component
// implements this and registers itself.
class EqTutorialSteps {
 public:
  virtual ~EqTutorialSteps() = default;
  virtual bool eqTut1On() const = 0;
  virtual bool eqTut2On() const = 0;
  virtual void eqTutorial1Step3Open() = 0;
  virtual void eqTutorial2Step3Open() = 0;
  virtual void eqTutorial2Step3Close() = 0;

  static EqTutorialSteps* current();
  // A component implementing EqTutorialSteps; nullptr clears.
  static void setCurrent(plat::Component* tutorials);
};

class EQWindowManager : public plat::Cloneable<EQWindowManager> {
 public:
  static inline plat::Ref<EQWindowManager> instance;

  int channelInd = 0;
  plat::AudioMixer* mixer = nullptr;
  plat::Ref<plat::GameObject> eqWindow, eqBackdrop;
  plat::Ref<plat::GameObject> panel1, panel2;
  plat::Ref<plat::GameObject> lpContainer, hpContainer;
  plat::Ref<plat::Text> lpHzLabel, hpHzLabel;
  plat::Ref<plat::Text> channelNameLabel;
  plat::Ref<EffectTierPrefabAccessor> effectTiers;
  plat::Ref<PageSwiperEQWindow> pageSwiper;
  plat::Ref<plat::GameObject> myLPKnob, myHPKnob;
  plat::Ref<plat::GameObject> lowSlider, midSlider, highSlider;
  plat::Ref<plat::GameObject> lowSliderArea, midSliderArea, highSliderArea;
  plat::Ref<plat::GameObject> swipeForFilters;  // not used
  plat::Ref<plat::GameObject> swipeForBands;
  plat::Ref<WindowGraph> graph;
  // The song of the question; the modes set it at every question.
  SongMetadata currentSong;

  void OpenEQWindow(int channel);
  void CloseEQWindow();
  void Init(const SongMetadata& song) { currentSong = song; }
  bool isOpen() const;
  void onCloned(const plat::CloneMap& map) override;

  // "22000 Hz": a cut-off rounded to a whole number, a tie to the even one.
  static std::string HzText(float hz);

 protected:
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  void activatePanels();
  void deactivatePanels();
  void spawnPanelContents();
  void destroyPanelContents();
  void setControlsToCurrentVals();
  bool tutorialHooksApply() const;
};

// The strip's EQ button.
class EQButton : public plat::Cloneable<EQButton> {
 public:
  int channelInd = 0;
  void Init(int ch) { channelInd = ch; }
  void OpenEQWindow();
};

// The window's close button.
class CloseEQ : public plat::Cloneable<CloseEQ> {
 public:
  void CloseEQWindow();
};

// Moves the pages (its children) with horizontal drags and eases to the page the drag
// points at.
class PageSwiperEQWindow : public plat::Cloneable<PageSwiperEQWindow>,
                           public plat::DragHandler,
                           public plat::EndDragHandler {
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
  bool easingNow() const { return moving_; }
  void onCloned(const plat::CloneMap& map) override { currPage = map.remap(currPage); }

 private:
  plat::Routine SmoothMove(plat::Vec3 from, plat::Vec3 to, float seconds);
  plat::RoutineHandle move_;
  bool moving_ = false;
};

// The response graph: nine points from the five EQ positions, five circles on the even
// points and a smooth line through all nine. Kept as the same objects, moved in place.
class WindowGraph : public plat::Cloneable<WindowGraph> {
 public:
  static constexpr float kLogScaleX[9] = {0, 220, 316, 399, 486, 560, 656, 765, 850};

  std::string circleSprite = "circle";
  plat::Ref<plat::RectTransform> graphContainer, overlay;
  plat::Ref<plat::GameObject> labelTemplateX, labelTemplateY;  // found, not used
  std::vector<plat::Ref<plat::GameObject>> gameObjectList;     // the circles
  std::vector<plat::Vec3> points;
  plat::Ref<plat::LineRenderer> line;
  float graphHeight = 0.0f;
  float yMax = 30.0f;
  float xSize = 100.0f;  // not read
  float hpKnobPos = 0.0f, lpKnobPos = 1.0f;
  int channelInd = 0;
  float lineWidth = 4.0f;

  // The nine heights of positions low, mid and high (0..1) as the graph plots them.
  static std::array<float, 9> Values(float low, float mid, float high);
  // The x of the high-pass corner (275 hp^1.874 - 75) and of the low-pass corner
  // (800 + 125 lp^1.321).
  static float HighPassX(float hp);
  static float LowPassX(float lp);
  // The 128 positions of the line through points (two quadratic curves a pair).
  static std::vector<plat::Vec2> Curve(const std::vector<plat::Vec3>& points);

  void Init(int ch) { channelInd = ch; }
  // Reads the shown channel's positions from KnobStatus and redraws.
  void Graph();
  void ShowGraph(const std::array<float, 9>& values, float highPass, float lowPass);
  void DrawLines() {}
  void onCloned(const plat::CloneMap& map) override;

 protected:
  void start() override;
  void update() override;

 private:
  void CreateCircle(int i, plat::Vec2 at);
  void createPointConnection();
  std::array<float, 5> drawn_{-1, -1, -1, -1, -1};
  bool started_ = false;
};

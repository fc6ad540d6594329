// Pointer, drag and key events through the event system, and the controls they drive.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {

class UiEvents : public UiFixture {};

// Records the pointer and drag events it receives.
class Recorder : public Cloneable<Recorder>, public PointerDownHandler, public PointerUpHandler,
                 public BeginDragHandler, public DragHandler, public EndDragHandler {
 public:
  std::vector<std::string> calls;
  Vec2 dragSum;
  void onPointerDown(PointerEventData&) override { calls.push_back("down"); }
  void onPointerUp(PointerEventData&) override { calls.push_back("up"); }
  void onBeginDrag(PointerEventData&) override { calls.push_back("begin"); }
  void onDrag(PointerEventData& e) override {
    calls.push_back("drag");
    dragSum += e.delta;
  }
  void onEndDrag(PointerEventData&) override { calls.push_back("end"); }
};

}  // namespace

TEST_F(UiEvents, ClickReachesTopmostWidgetAndBubblesFromChildren) {
  int back = 0, front = 0;
  makeButton("Back", canvas, {0, 0}, {400, 400}, &back);
  auto& frontButton = makeButton("Front", canvas, {0, 0}, {200, 200}, &front);
  // A label on the front button takes the hit; the click still goes to the button.
  makeRect("Label", &frontButton.gameObject(), {0, 0}, {100, 50})->addComponent<Text>().text = "OK";

  EXPECT_TRUE(ui.click("Main Canvas/Front/Label"));
  EXPECT_EQ(front, 1);
  EXPECT_EQ(back, 0);
  // Outside the front button, the back one is on top.
  ui.clickAt({960 + 150, 540});
  EXPECT_EQ(back, 1);
  EXPECT_EQ(front, 1);
}

TEST_F(UiEvents, HigherSortingOrderCanvasIsOnTopWhateverItsCreationOrder) {
  GameObject* top = makeCanvas("Overlay", 5);
  int under = 0, over = 0;
  // The overlay was created first in scene order but sorts above the main canvas.
  makeButton("Over", top, {0, 0}, {200, 200}, &over);
  makeButton("Under", canvas, {0, 0}, {200, 200}, &under);
  ui.clickAt({960, 540});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
}

TEST_F(UiEvents, CanvasGroupBlocksOrLetsThroughAndGatesInteraction) {
  int clicks = 0;
  makeButton("Button", canvas, {0, 0}, {200, 200}, &clicks);
  Image& cover = makeImage("Cover", canvas, {0, 0}, {1920, 1080});
  auto& group = cover.gameObject().addComponent<CanvasGroup>();
  group.alpha = 0;  // invisible but still blocking

  EXPECT_FALSE(ui.click("Main Canvas/Button"));
  EXPECT_EQ(clicks, 0);

  group.blocksRaycasts = false;
  EXPECT_TRUE(ui.click("Main Canvas/Button"));
  EXPECT_EQ(clicks, 1);

  // A non-interactable group above the button: the click lands on it but does nothing.
  GameObject* panel = makeRect("Panel", canvas, {0, 0}, {600, 600});
  panel->addComponent<CanvasGroup>().interactable = false;
  int inside = 0;
  auto& b = makeButton("Inside", panel, {0, 0}, {100, 100}, &inside);
  EXPECT_TRUE(ui.click("Main Canvas/Panel/Inside"));
  EXPECT_EQ(inside, 0);
  EXPECT_FALSE(b.isInteractable());
  panel->getComponent<CanvasGroup>()->interactable = true;
  ui.click("Main Canvas/Panel/Inside");
  EXPECT_EQ(inside, 1);
}

TEST_F(UiEvents, DragEventsGoToNearestHandlerWithDeltas) {
  GameObject* knob = makeRect("Knob", canvas, {0, 0}, {100, 600});
  knob->addComponent<Image>();
  auto& rec = knob->addComponent<Recorder>();
  makeImage("Dial", knob, {0, 0}, {80, 80});

  ui.dragBy("Main Canvas/Knob/Dial", {0, 200}, 4);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"down", "begin", "drag", "drag", "drag", "drag", "up", "end"}));
  EXPECT_FLOAT_EQ(rec.dragSum.x, 0);
  EXPECT_FLOAT_EQ(rec.dragSum.y, 200);

  // Under the drag threshold nothing is dragged.
  rec.calls.clear();
  ui.dragBy("Main Canvas/Knob", {0, 3}, 1);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(UiEvents, DragThatLeavesTheButtonDoesNotClick) {
  int clicks = 0;
  GameObject* list = makeRect("List", canvas, {0, 0}, {600, 600});
  list->addComponent<Image>();
  list->addComponent<Recorder>();  // drags go to the list
  makeButton("Row", list, {0, 0}, {200, 100}, &clicks);
  ui.dragBy("Main Canvas/List/Row", {0, 150}, 3);
  EXPECT_EQ(clicks, 0);
  ui.click("Main Canvas/List/Row");
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, SliderNotifiesOnRealChangesOnly) {
  GameObject* go = makeRect("Slider", canvas, {0, 0}, {400, 40});
  go->addComponent<Image>();  // the bar takes the presses
  GameObject* fillArea = makeRect("Fill Area", go, {0, 0}, {0, 0});
  auto& far = *fillArea->getComponent<RectTransform>();
  far.anchorMin = {0, 0};
  far.anchorMax = {1, 1};
  GameObject* fill = makeRect("Fill", fillArea, {0, 0}, {0, 0});
  fill->addComponent<Image>();
  auto& s = go->addComponentWith<Slider>([&](Slider& sl) {
    sl.minValue = 0;
    sl.maxValue = 10;
    sl.fillRect = fill->getComponent<RectTransform>();
  });
  std::vector<float> seen;
  s.onValueChanged.addListener([&](float v) { seen.push_back(v); });

  struct Step {
    enum { Set, Quiet } how;
    float in;
    bool whole;
    float value;
    std::vector<float> fired;
  };
  const Step steps[] = {
      {Step::Set, 5, false, 5, {5}},
      {Step::Set, 5, false, 5, {}},        // same value: no event
      {Step::Quiet, 7, false, 7, {}},      // without notify
      {Step::Set, 20, false, 10, {10}},    // clamped to max
      {Step::Set, 25, false, 10, {}},      // clamps to the same value
      {Step::Set, -3, false, 0, {0}},      // clamped to min
      {Step::Set, 3.4f, true, 3, {3}},     // rounded
      {Step::Set, 3.2f, true, 3, {}},      // rounds to the same value
      {Step::Set, 3.6f, true, 4, {4}},
  };
  for (const auto& st : steps) {
    seen.clear();
    s.wholeNumbers = st.whole;
    if (st.how == Step::Set)
      s.setValue(st.in);
    else
      s.setValueWithoutNotify(st.in);
    EXPECT_FLOAT_EQ(s.value(), st.value) << "input " << st.in;
    EXPECT_EQ(seen, st.fired) << "input " << st.in;
  }
  // The fill follows the value.
  EXPECT_FLOAT_EQ(fill->getComponent<RectTransform>()->anchorMax.x, 0.4f);

  // Pressing at three quarters of the bar sets the value through the event system.
  s.wholeNumbers = false;
  seen.clear();
  ui.clickAt({960 - 200 + 300, 540});
  EXPECT_NEAR(s.value(), 7.5f, 1e-4);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UiEvents, ToggleGroupKeepsOneOn) {
  GameObject* holder = makeRect("Tabs", canvas, {0, 0}, {600, 100});
  auto& group = holder->addComponent<ToggleGroup>();
  Toggle* t[3];
  for (int i = 0; i < 3; ++i) {
    GameObject* g = makeRect("T" + std::to_string(i), holder, {-200.0f + 200 * i, 0}, {100, 100});
    g->addComponent<Image>();
    t[i] = &g->addComponentWith<Toggle>([&](Toggle& tg) { tg.group = &group; });
  }
  t[0]->setIsOn(true);
  ui.click("Main Canvas/Tabs/T2");
  EXPECT_FALSE(t[0]->isOn());
  EXPECT_TRUE(t[2]->isOn());
  ui.click("Main Canvas/Tabs/T2");  // switching the only one off is not allowed
  EXPECT_TRUE(t[2]->isOn());
}

TEST_F(UiEvents, TypingGoesToFocusedFieldAndPasswordsAreMasked) {
  auto& user = makeField("User", canvas, {0, 100});
  auto& pass = makeField("Pass", canvas, {0, -100});
  pass.contentType = InputField::ContentType::Password;
  pass.characterLimit = 8;
  std::vector<std::string> ended;
  pass.onEndEdit.addListener([&](const std::string& s) { ended.push_back(s); });

  ui.type("Main Canvas/User", "<b>neo</b>");
  EXPECT_EQ(user.text(), "<b>neo</b>");
  // Player text is shown as typed, markup and all.
  Text& userLabel = *user.textComponent;
  EXPECT_FALSE(userLabel.richText);
  EXPECT_EQ(userLabel.plainText(), "<b>neo</b>");

  Text& hint = makeRect("Hint", &pass.gameObject(), {0, 0}, {380, 50})->addComponent<Text>();
  hint.text = "Password";
  hint.raycastTarget = false;
  pass.placeholder = &hint;
  pass.setText("");
  ui.step();
  EXPECT_TRUE(ui.isVisible("Main Canvas/Pass/Hint"));
  ui.type("Main Canvas/Pass", "héllo world");
  EXPECT_FALSE(ui.isVisible("Main Canvas/Pass/Hint"));
  EXPECT_FALSE(user.isFocused());
  EXPECT_TRUE(pass.isFocused());
  EXPECT_EQ(pass.text(), "héllo wo");  // limited to 8 characters
  EXPECT_EQ(ui.text("Main Canvas/Pass/Text"), "********");
  // Held Backspace: the repeats delete too, but only the first counts as a key press.
  EventSystem& es = EventSystem::current();
  es.injectKey(Key::Backspace, true);
  es.injectKey(Key::Backspace, true);
  ui.step();
  EXPECT_TRUE(Input::getKeyDown(Key::Backspace));
  es.injectKey(Key::Backspace, true);
  ui.step();
  EXPECT_FALSE(Input::getKeyDown(Key::Backspace));
  EXPECT_TRUE(Input::getKey(Key::Backspace));
  ui.keyUp(Key::Backspace);
  EXPECT_EQ(pass.text(), "héllo");
  ui.typeText(" w");
  EXPECT_EQ(pass.text(), "héllo w");
  EXPECT_EQ(ui.text("Main Canvas/Pass/Text"), "*******");
  ui.pressKey(Key::Return);
  EXPECT_FALSE(pass.isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"héllo w"}));
  ui.typeText("x");  // nothing focused: ignored
  EXPECT_EQ(pass.text(), "héllo w");
}

namespace {
// Moves the selection itself on Tab, as a form's own navigation component would.
class OwnTabHandler : public Cloneable<OwnTabHandler> {
 public:
  Ref<Selectable> target;
  void update() override {
    if (Input::getKeyDown(Key::Tab) && target) EventSystem::current().setSelectedGameObject(&target->gameObject());
  }
};
}  // namespace

TEST_F(UiEvents, TabAndShiftTabFollowNeighbours) {
  auto& a = makeField("A", canvas, {0, 200});
  auto& b = makeField("B", canvas, {0, 0});
  auto& c = makeField("C", canvas, {0, -200});
  for (auto* f : {&a, &b, &c}) f->navigation.mode = Navigation::Mode::Explicit;
  a.navigation.selectOnDown = &c;  // explicit neighbours win over the order
  c.navigation.selectOnUp = &b;
  EventSystem& es = EventSystem::current();
  a.select();
  EXPECT_TRUE(a.isFocused());

  ui.pressKey(Key::Tab);
  EXPECT_EQ(es.currentSelectedGameObject(), &c.gameObject());
  EXPECT_FALSE(a.isFocused());
  EXPECT_TRUE(c.isFocused());
  ui.keyDown(Key::LeftShift);
  ui.pressKey(Key::Tab);
  EXPECT_EQ(es.currentSelectedGameObject(), &b.gameObject());
  ui.pressKey(Key::Tab);  // b has no neighbour above: unchanged
  EXPECT_EQ(es.currentSelectedGameObject(), &b.gameObject());
  ui.keyUp(Key::LeftShift);

  // Automatic navigation follows the hierarchy order.
  for (auto* f : {&a, &b, &c}) f->navigation.mode = Navigation::Mode::Automatic;
  ui.pressKey(Key::Tab);
  EXPECT_EQ(es.currentSelectedGameObject(), &c.gameObject());
  ui.pressKey(Key::Tab);  // last one: no neighbour below
  EXPECT_EQ(es.currentSelectedGameObject(), &c.gameObject());

  // When a component moves the selection on Tab itself, the toolkit does not move it again.
  canvas->addComponentWith<OwnTabHandler>([&](OwnTabHandler& h) { h.target = &a; });
  ui.pressKey(Key::Tab);
  EXPECT_EQ(es.currentSelectedGameObject(), &a.gameObject());
}

TEST_F(UiEvents, DropdownListPicksAnOption) {
  GameObject* go = makeRect("Genre", canvas, {0, 0}, {300, 60});
  go->addComponent<Image>();
  Text& caption = makeRect("Label", go, {0, 0}, {280, 50})->addComponent<Text>();
  caption.raycastTarget = false;
  auto& dd = go->addComponentWith<Dropdown>([&](Dropdown& d) { d.captionText = &caption; });
  dd.addOptions({"Rock", "Jazz", "Funk"});
  std::vector<int> seen;
  dd.onValueChanged.addListener([&](int v) { seen.push_back(v); });
  ui.step();
  EXPECT_EQ(caption.text, "Rock");

  ui.click("Main Canvas/Genre");
  ASSERT_TRUE(dd.isExpanded());
  ui.click("Main Canvas/Genre/Dropdown List/Item 2: Funk");
  EXPECT_EQ(dd.value(), 2);
  EXPECT_EQ(caption.text, "Funk");
  EXPECT_EQ(seen, (std::vector<int>{2}));
  EXPECT_FALSE(dd.isExpanded());

  // A tap outside closes the list without a change.
  ui.click("Main Canvas/Genre");
  ASSERT_TRUE(dd.isExpanded());
  ui.clickAt({100, 100});
  EXPECT_FALSE(dd.isExpanded());
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UiEvents, ListenerExceptionIsLoggedAndOthersStillRun) {
  int clicks = 0;
  auto& b = makeButton("Button", canvas, {0, 0}, {200, 200});
  b.onClick.addListener([] { throw std::runtime_error("boom"); });
  int second = b.onClick.addListener([&] { ++clicks; });
  LogCapture log;
  ui.click("Main Canvas/Button");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(log.contains("boom", LogLevel::Error));
  EXPECT_TRUE(b.onClick.removeListener(second));
  ui.click("Main Canvas/Button");
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, TemplateCopiesCallTheirOwnBoundTargets) {
  // A listener bound to a component of the template calls the copy's component in a copy.
  class Counter : public Cloneable<Counter> {
   public:
    int n = 0;
  };
  GameObject* tmpl = makeRect("Row", canvas, {0, 0}, {200, 100});
  tmpl->addComponent<Image>();
  auto& counter = tmpl->addComponent<Counter>();
  auto& b = tmpl->addComponent<Button>();
  b.onClick.addListener<Counter>(&counter, [](Counter& c) { ++c.n; });
  tmpl->setActive(false);

  GameObject* copy = GameObject::instantiate(*tmpl, canvas);
  copy->setActive(true);
  ui.click(*copy);
  EXPECT_EQ(copy->getComponent<Counter>()->n, 1);
  EXPECT_EQ(counter.n, 0);
}

namespace {
std::vector<std::string> g_listEvents;
// Notes when a copy of the list template comes and goes, as a drop-down arrow would.
class ListWatcher : public Cloneable<ListWatcher> {
 protected:
  void awake() override { g_listEvents.push_back("open " + gameObject().name()); }
  void onDestroy() override { g_listEvents.push_back("close " + gameObject().name()); }
};
}  // namespace

TEST_F(UiEvents, DropdownCopiesItsTemplateAsTheList) {
  g_listEvents.clear();
  GameObject* go = makeRect("Menu", canvas, {0, 0}, {300, 60});
  go->addComponent<Image>();
  GameObject* tmpl = makeRect("Template", go, {0, -200}, {300, 300});
  tmpl->setActive(false);
  tmpl->addComponent<Image>();
  tmpl->addComponent<ListWatcher>();
  GameObject* row = makeRect("Item", tmpl, {0, 100}, {300, 50});
  row->addComponent<Image>();
  row->addComponent<Toggle>();
  makeRect("Item Label", row, {0, 0}, {280, 40})->addComponent<Text>().raycastTarget = false;
  auto& dd = go->addComponentWith<Dropdown>([&](Dropdown& d) { d.templateObject = tmpl; });
  dd.addOptions({"Settings", "Store"});
  ui.step();
  EXPECT_TRUE(g_listEvents.empty());  // the template itself never wakes

  ui.click("Main Canvas/Menu");
  EXPECT_EQ(g_listEvents, (std::vector<std::string>{"open Dropdown List"}));
  GameObject* store = ui.find("Main Canvas/Menu/Dropdown List/Item 1: Store");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(ui.text("Main Canvas/Menu/Dropdown List/Item 1: Store/Item Label"), "Store");
  EXPECT_NEAR(ui.centreOf(*store).y, ui.centreOf(*ui.find("Main Canvas/Menu/Dropdown List/Item 0: Settings")).y - 50, 1e-3);
  ui.click(*store);
  EXPECT_EQ(dd.value(), 1);
  EXPECT_FALSE(dd.isExpanded());
  EXPECT_EQ(g_listEvents, (std::vector<std::string>{"open Dropdown List", "close Dropdown List"}));
  EXPECT_FALSE(tmpl->activeSelf());
}

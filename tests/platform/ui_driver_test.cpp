// The UI driver's object paths, its dump of the open scenes, and drive scripts run
// against a small scene.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/display.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "support/support.h"
#include "tests/platform/ui_helpers.h"

using namespace plat;
using namespace uitest;

namespace {

// Adds up the movement of each drag event, so a test can compare the total with the distance it
// asked for, however many events the drag was split into.
class Dragged : public Cloneable<Dragged>, public DragHandler {
 public:
  Vec2 sum;
  void onDrag(PointerEventData& e) override { sum += e.delta; }
};

// Main Canvas: Panel/Play Button/Text, three "Row"s, an inactive "Hidden/Deep", a field, a
// knob that counts drags, a literal "Item[1]" and a disabled button; Side Canvas: Panel/Label.
// A second scene adds a root "Twin"; the first has one too.
class UiDriverTest : public ::testing::Test {
 protected:
  int clicks = 0;
  UiDriver ui;
  // These two point to components owned by the scene. They are filled in when the Menu scene is
  // built and must not be used after Engine::reset.
  Dragged* knob = nullptr;
  InputField* field = nullptr;

  void SetUp() override {
    // The engine is shared by all tests, so it is cleared before the systems are installed and the
    // scenes registered, and again in TearDown.
    Engine::reset();
    UiDriver::installSystems();
    // The builder runs when the scene is loaded, not here. It captures `this` to hand out the
    // click counter and the two pointers, so the fixture must outlive the loaded scene.
    SceneManager::registerScene("Menu", [this](Scene&) {
      GameObject* canvas = makeCanvas("Main Canvas");
      GameObject* panel = makeRect("Panel", canvas, {0, 300}, {600, 300});
      Button& play = makeButton("Play Button", panel, {0, 0}, {200, 100}, &clicks);
      // A second effect besides the click counter: the log line is what the expect-log step looks
      // for.
      play.onClick.addListener([] { logInfo("Play pressed"); });
      Text& label = makeRect("Text", &play.gameObject(), {0, 0}, {180, 80})->addComponent<Text>();
      // Markup and a tab are both included on purpose for the checks: the dump must keep the tags
      // and write the tab as \t, while expect-text also accepts the text without its tags.
      label.text = "<b>Play</b>\tnow";
      // The label lets presses through to the button behind it, which the click on "Play
      // Button/Text" depends on.
      label.raycastTarget = false;
      for (int i = 0; i < 3; ++i) makeRect("Row", canvas, {-600, 200.0f - 100 * i}, {300, 80});
      GameObject* hidden = makeRect("Hidden", canvas, {0, 0}, {10, 10});
      makeRect("Deep", hidden, {0, 0}, {10, 10});
      hidden->setActive(false);
      field = &makeField("Name Field", canvas, {0, -100});
      GameObject* k = makeRect("Knob", canvas, {600, -300}, {150, 150});
      k->addComponent<Image>();
      knob = &k->addComponent<Dragged>();
      makeRect("Item[1]", canvas, {0, -400}, {10, 10});
      makeButton("Off Button", canvas, {-600, -400}, {100, 50}).interactable = false;
      GameObject* side = makeCanvas("Side Canvas");
      makeRect("Label", makeRect("Panel", side, {700, 400}, {100, 100}), {0, 0}, {50, 50});
      GameObject::create("Twin");
    });
    SceneManager::registerScene("Extra", [](Scene&) { GameObject::create("Twin"); });
    SceneManager::loadScene("Menu");
    // Loading additively keeps Menu open, so both scenes have a root named "Twin" and the name
    // alone is ambiguous.
    SceneManager::loadScene("Extra", LoadSceneMode::Additive);
    ui.step();
  }
  void TearDown() override { Engine::reset(); }

  std::string dumped() {
    std::ostringstream out;
    ui.dump(out);
    return out.str();
  }
};

TEST_F(UiDriverTest, PathsFindOneObjectOrSayWhyNot) {
  struct Case {
    const char* path;
    // Exactly one of this and the next field is set, and the loop below uses that to pick which
    // outcome to check.
    const char* foundPath;  // pathOf the object found, or nullptr
    const char* error;      // part of the error otherwise
  };
  const Case cases[] = {
      {"Main Canvas/Panel/Play Button", "Main Canvas/Panel/Play Button", nullptr},
      {"Play Button", "Main Canvas/Panel/Play Button", nullptr},
      {"Play Button/Text", "Main Canvas/Panel/Play Button/Text", nullptr},
      {"Label", "Side Canvas/Panel/Label", nullptr},
      {"Main Canvas/Hidden/Deep", "Main Canvas/Hidden/Deep", nullptr},  // inactive objects count
      {"Main Canvas/Row[2]", "Main Canvas/Row[2]", nullptr},
      {"Row[0]", "Main Canvas/Row[0]", nullptr},
      {"Main Canvas/Item[1]", "Main Canvas/Item[1]", nullptr},  // a literal name wins
      {"Twin[1]", "Twin[1]", nullptr},
      {"Panel", nullptr, "\"Panel\" leads to 2 objects: \"Main Canvas/Panel\", \"Side Canvas/Panel\""},
      {"Main Canvas/Row", nullptr, "leads to 3 objects: \"Main Canvas/Row[0]\", \"Main Canvas/Row[1]\""},
      {"Twin", nullptr, "leads to 2 objects: \"Twin[0]\", \"Twin[1]\""},
      {"Main Canvas/Row[3]", nullptr, "\"Main Canvas\" has no child \"Row[3]\" (its children: \"Panel\", \"Row\""},
      {"Main Canvas/Panel/Play Button/Text/Glyph", nullptr,
       "\"Main Canvas/Panel/Play Button/Text\" has no child \"Glyph\" (it has no children)"},
      {"Nowhere", nullptr,
       "no root object and no object anywhere is named \"Nowhere\" (root objects: \"Main Canvas\", \"Side Canvas\""},
      {"Panel/Nope", nullptr, "none of the 2 objects at \"Main Canvas/Panel\", \"Side Canvas/Panel\" has a child"},
      {"", nullptr, "the path is empty"},
      {"Main Canvas//Panel", nullptr, "has an empty name"},
      {"Main Canvas/Panel/", nullptr, "has an empty name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ui.resolve(c.path);
    if (c.foundPath) {
      ASSERT_NE(r.object, nullptr) << r.error;
      EXPECT_EQ(UiDriver::pathOf(*r.object), c.foundPath);
      // The three lookups have to agree: where resolve gives an object, find returns the same one.
      // Where resolve explains a failure, find returns null and require throws.
      EXPECT_EQ(ui.find(c.path), r.object);
    } else {
      EXPECT_EQ(r.object, nullptr);
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      EXPECT_EQ(ui.find(c.path), nullptr);
      EXPECT_THROW(ui.require(c.path), std::runtime_error);
    }
  }
}

TEST_F(UiDriverTest, DestroyedObjectsAreGoneAtOnceAndEveryDumpedPathFindsItsObject) {
  // Same-named siblings are numbered by their current place. With the middle row destroyed, the
  // old Row[2] answers to Row[1] and Row[2] no longer exists, even before the next frame has run.
  GameObject::destroy(ui.find("Main Canvas/Row[1]"));
  EXPECT_NE(ui.resolve("Main Canvas/Row[1]").object, nullptr);  // the third row moved up
  EXPECT_EQ(ui.resolve("Main Canvas/Row[2]").object, nullptr);
  ui.step();
  std::istringstream lines(dumped());
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    // The path is everything before the first tab of a dumped line.
    std::string path = line.substr(0, line.find('\t'));
    SCOPED_TRACE(path);
    auto r = ui.resolve(path);
    ASSERT_NE(r.object, nullptr) << r.error;
    // The way back must give the same text, so each dumped path can be pasted into a script as it
    // stands.
    EXPECT_EQ(UiDriver::pathOf(*r.object), path);
    ++n;
  }
  // Guards against an empty or cut-off dump, for which the loop would pass without checking much.
  EXPECT_GT(n, 15);
}

TEST_F(UiDriverTest, DumpShowsStateRectAndTextOneObjectALine) {
  std::string d = dumped();
  // Rectangles are left, bottom, width, height in screen units from the lower left corner. The
  // Panel sits 300 above the centre (960, 540) and measures 600 by 300, so its left is 960 - 300 =
  // 660 and its bottom is 840 - 150 = 690. An object without a rect shows "-".
  const char* lines[] = {
      "Main Canvas\tactive=1\tinteractable=0\t0,0,1920,1080\n",
      "Main Canvas/Panel\tactive=1\tinteractable=0\t660,690,600,300\n",
      "Main Canvas/Panel/Play Button\tactive=1\tinteractable=1\t860,790,200,100\n",
      "Main Canvas/Panel/Play Button/Text\tactive=1\tinteractable=0\t870,800,180,80\t<b>Play</b>\\tnow\n",
      "Main Canvas/Row[1]\tactive=1\tinteractable=0\t210,600,300,80\n",
      "Main Canvas/Hidden\tactive=0\tinteractable=0\t955,535,10,10\n",
      "Main Canvas/Hidden/Deep\tactive=0\tinteractable=0\t955,535,10,10\n",
      "Main Canvas/Knob\tactive=1\tinteractable=1\t1485,165,150,150\n",
      "Main Canvas/Off Button\tactive=1\tinteractable=0\t310,115,100,50\n",
      "Twin[0]\tactive=1\tinteractable=0\t-\n",
      "Twin[1]\tactive=1\tinteractable=0\t-\n",
  };
  for (const char* l : lines) EXPECT_NE(d.find(l), std::string::npos) << l << "\nin:\n" << d;
  // Hierarchy order: a parent before its children, the first scene before the second.
  EXPECT_LT(d.find("Main Canvas/Panel\t"), d.find("Main Canvas/Panel/Play Button\t"));
  EXPECT_LT(d.find("Twin[0]"), d.find("Twin[1]"));

  // A group that stops interaction shows on every control below it.
  ui.find("Main Canvas/Panel")->addComponent<CanvasGroup>().interactable = false;
  // The button's own flag is untouched, so the 0 must come from the group on its parent.
  EXPECT_NE(dumped().find("Main Canvas/Panel/Play Button\tactive=1\tinteractable=0\t"), std::string::npos);
}

TEST(DriveScriptParse, ReadsEachStepAndItsArguments) {
  using K = DriveScript::Step::Kind;
  DriveScript::Failure f;
  auto script = DriveScript::parse(
      "# a comment line\n"
      "frames 3\n"
      "\n"
      "wait 1.5   # trailing comment\r\n"
      "click Main Canvas/Play Button\n"
      "click \"Main Canvas/Tag #1\"\n"
      "drag Main Canvas/Knob -20 35.5\n"
      "type \"Main Canvas/Name Field\" Ada Lovelace\n"
      "type Field \"  padded \\\"quoted\\\" \"\n"
      "key return\n"
      "png out/frame.png\n"
      "dump\n"
      "expect-scene StartScreen\n"
      "expect-text Title <b>VELMORA</b>\n"
      "expect-text Empty \"\"\n"
      "expect-log going to start screen\n",
      &f);
  ASSERT_TRUE(script) << f.line << ": " << f.why;
  const auto& s = script->steps();
  ASSERT_EQ(s.size(), 14u);
  EXPECT_EQ(s[0].kind, K::Frames);
  EXPECT_EQ(s[0].amount, 3);
  EXPECT_EQ(s[0].line, 2);
  EXPECT_EQ(s[1].kind, K::Wait);
  EXPECT_EQ(s[1].amount, 1.5);
  // The source text is kept without the trailing comment, the blanks before it and the carriage
  // return.
  EXPECT_EQ(s[1].source, "wait 1.5");
  EXPECT_EQ(s[2].path, "Main Canvas/Play Button");
  // Inside quotes, # belongs to the name and does not start a comment.
  EXPECT_EQ(s[3].path, "Main Canvas/Tag #1");
  EXPECT_EQ(s[4].kind, K::Drag);
  EXPECT_EQ(s[4].path, "Main Canvas/Knob");
  EXPECT_EQ(s[4].delta, Vec2(-20, 35.5f));
  EXPECT_EQ(s[5].path, "Main Canvas/Name Field");
  // The closing quote shows where the path ends, so path and text are separated while parsing.
  EXPECT_EQ(s[5].text, "Ada Lovelace");
  EXPECT_EQ(s[6].pathAndText, "Field \"  padded \\\"quoted\\\" \"");  // split against the scene when run
  EXPECT_EQ(s[7].key, Key::Return);
  EXPECT_EQ(s[8].kind, K::Png);
  EXPECT_EQ(s[8].text, "out/frame.png");
  EXPECT_EQ(s[9].kind, K::Dump);
  EXPECT_EQ(s[10].text, "StartScreen");
  EXPECT_EQ(s[11].pathAndText, "Title <b>VELMORA</b>");
  EXPECT_EQ(s[12].pathAndText, "Empty \"\"");
  EXPECT_EQ(s[13].text, "going to start screen");
  EXPECT_TRUE(script->savesFrames());
  // A script without a png step reports that it saves no frames.
  EXPECT_FALSE(DriveScript::parse("frames 1\n", &f)->savesFrames());
}

TEST(DriveScriptParse, NamesTheFirstMalformedLineAndWhy) {
  struct Case {
    const char* script;
    int line;
    // A part of the expected message. It is searched for in the full text, so long lists of steps
    // or keys need not be repeated here.
    const char* why;
  };
  const Case cases[] = {
      {"frames 1\nclik Play\n", 2, "unknown step \"clik\" (steps: frames, wait, click"},
      {"frames\n", 1, "frames needs a whole number"},
      {"frames 2.5\n", 1, "frames needs a whole number"},
      {"frames -1\n", 1, "frames needs a whole number"},
      {"wait soon\n", 1, "wait needs a number of seconds"},
      {"wait inf\n", 1, "wait needs a number of seconds"},
      {"click\n", 1, "click needs a PATH"},
      {"click \"Main Canvas\n", 1, "a quoted argument is not closed"},
      {"click \"A\" B\n", 1, "text follows the closing quote"},
      {"click \"A\\n\"\n", 1, "unknown escape"},
      {"drag Knob 10\n", 1, "drag needs a PATH and two numbers"},
      {"drag 10 10\n", 1, "drag needs a PATH and two numbers"},
      {"type\n", 1, "type needs a PATH and a TEXT"},
      {"type \"Field\"x\n", 1, "a blank must follow the quoted PATH"},
      {"key Enterr\n", 1, "unknown key \"Enterr\" (keys: Tab"},
      {"dump all\n", 1, "dump takes no arguments"},
      {"png\n", 1, "png needs a FILE"},
      {"expect-scene\n", 1, "expect-scene needs a scene NAME"},
      {"expect-log   # only a comment\n", 1, "expect-log needs a TEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    DriveScript::Failure f;
    EXPECT_FALSE(DriveScript::parse(c.script, &f));
    EXPECT_EQ(f.line, c.line);
    EXPECT_NE(f.why.find(c.why), std::string::npos) << f.why;
  }
}

class DriveScriptRun : public UiDriverTest {
 protected:
  std::ostringstream out;
  // Parses and runs a script against the fixture's scene. The result is empty when every step
  // held, otherwise it is the first failure, from parsing or from running. The caller passes the
  // capture so that it is already listening when the script starts.
  std::optional<DriveScript::Failure> run(const std::string& text, const LogCapture& log) {
    DriveScript::Failure f;
    auto script = DriveScript::parse(text, &f);
    EXPECT_TRUE(script) << f.why;
    if (!script) return f;
    return script->run(ui, log, out);
  }
};

TEST_F(DriveScriptRun, StepsActOnTheRealWidgets) {
  LogCapture log;
  auto failure = run(
      "expect-scene Menu\n"
      "expect-scene Extra\n"
      "click Main Canvas/Panel/Play Button\n"
      "click Play Button/Text\n"  // a press on the label reaches its button
      "expect-log Play pressed\n"
      "type \"Main Canvas/Name Field\" Ada\n"
      "type Name Field  \" L.\"\n"  // unquoted: the leading part that names an object
      "key Return\n"
      "expect-text Name Field/Text Ada L.\n"
      "expect-text \"Main Canvas/Name Field/Text\" \"Ada L.\"\n"
      "expect-text Play Button/Text Play\tnow\n"  // without its markup
      "drag Knob 0 -90\n"
      "wait 0.5\n"
      "frames 2\n"
      "dump\n",
      log);
  EXPECT_FALSE(failure) << failure->line << ": " << failure->why;
  // One click comes from the button's path and one from its label's path.
  EXPECT_EQ(clicks, 2);
  // The second type step adds to the text that is there: "Ada" and then " L.", with the leading
  // blank kept by the quotes.
  EXPECT_EQ(field->text(), "Ada L.");
  // The Return key has ended the editing.
  EXPECT_FALSE(field->isFocused());
  EXPECT_FLOAT_EQ(knob->sum.y, -90.0f);
  EXPECT_NE(out.str().find("Main Canvas/Panel/Play Button\tactive=1"), std::string::npos);
}

TEST_F(DriveScriptRun, WaitStepsGameTimeAndFramesStepFrames) {
  LogCapture log;
  auto& engine = Engine::instance();
  std::uint64_t frame = engine.frameCount();
  double time = engine.time();
  int hooked = 0;
  // The hook runs once per frame, so it gives a second count to compare with the engine's own.
  ui.afterFrame = [&] { ++hooked; };
  // Frames last 1/60 s of game time, so two seconds are 120 frames, and seven more make 127.
  EXPECT_FALSE(run("wait 2\nframes 7\n", log));
  EXPECT_EQ(engine.frameCount() - frame, 127u);
  EXPECT_NEAR(engine.time() - time, 127.0 / 60.0, 1e-9);
  EXPECT_EQ(hooked, 127);
}

TEST_F(DriveScriptRun, TheFirstStepThatDoesNotHoldStopsTheRunAndSaysWhy) {
  // The cover is 400 high and centred 300 above the middle, so it spans 640 to 1040 and hides the
  // button's centre at (960, 840). The sorting order of 5 puts its canvas in front, so presses
  // aimed at the button land on the cover.
  GameObject* cover = makeRect("Cover", ui.find("Side Canvas"), {0, 300}, {1920, 400});
  cover->addComponent<Image>();
  ui.find("Side Canvas")->getComponent<Canvas>()->sortingOrder = 5;
  struct Case {
    const char* script;
    int line;
    const char* why;
  };
  const Case cases[] = {
      {"frames 1\nexpect-scene StartScreen\nframes 1\n", 2,
       "\"StartScreen\" is not open; open scenes: \"Menu\" (active), \"Extra\""},
      {"click Play Button\n", 1, "a press at the centre of \"Main Canvas/Panel/Play Button\" (960.0, 840.0) lands on "
                                 "\"Side Canvas/Cover\""},
      {"click Main Canvas/Hidden/Deep\n", 1, "\"Main Canvas/Hidden/Deep\" is inactive"},
      {"click Twin\n", 1, "leads to 2 objects"},
      {"click Twin[0]\n", 1, "has no rect transform to press on"},
      {"click Main Canvas/Nope\n", 1, "no object at \"Main Canvas/Nope\""},
      {"drag Play Button 10 10\n", 1, "lands on \"Side Canvas/Cover\""},
      {"type Knob x\n", 1, "\"Main Canvas/Knob\" has no input field"},
      {"expect-text Play Button/Text Pause\n", 1, "the text of \"Main Canvas/Panel/Play Button/Text\" is "
                                                  "\"<b>Play</b>\\tnow\""},
      {"expect-text Knob 1\n", 1, "\"Main Canvas/Knob\" has no text widget"},
      {"expect-log never logged\n", 1, "no line logged since the script began contains \"never logged\""},
      {"png frame.png\n", 1, "no frame is drawn: the game runs without a display"},
      {"expect-text Main Canvas/Name Fild Ada\n", 1,
       "\"Main Canvas\" has no child \"Name Fild Ada\""},
      {"expect-text Main Canvas/Nope x\n", 1, "nor does any shorter leading part (quote the PATH"},
      {"expect-text Main Canvas/Row x\n", 1, "\"Main Canvas/Row\" leads to 3 objects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // A new capture for each case keeps lines logged by earlier cases out of the expect-log check.
    LogCapture log;
    auto f = run(c.script, log);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->line, c.line);
    EXPECT_NE(f->why.find(c.why), std::string::npos) << f->why;
  }
  // None of the failed steps may have pressed the button on the way.
  EXPECT_EQ(clicks, 0);

  // An unquoted PATH that can be read two ways.
  {
    // With this object present, the words "Name Field hello" can mean the object "Name" with the
    // text "Field hello", or "Name Field" with the text "hello".
    GameObject* name = makeRect("Name", ui.find("Side Canvas"), {0, 0}, {10, 10});
    LogCapture log;
    auto f = run("type Name Field hello\n", log);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->why, "the PATH can be read as \"Name\" or \"Name Field\"; quote it");
    EXPECT_FALSE(run("type \"Name Field\" hello\n", log)) << "quoted, it is one";
    EXPECT_EQ(field->text(), "hello");
    // Removes the second reading, the typed text and the focus, so that the next check starts from
    // an empty field without focus.
    GameObject::destroy(name);
    field->setText("");
    ui.pressKey(Key::Return);
  }

  // A field that cannot take the focus.
  field->interactable = false;
  LogCapture log;
  auto f = run("type Name Field hello\n", log);
  ASSERT_TRUE(f);
  EXPECT_NE(f->why.find("did not take the focus (it is not interactable)"), std::string::npos) << f->why;
  // A refused step must leave the field's text unchanged.
  EXPECT_EQ(field->text(), "");

  // A closed window ends the run at the next step.
  Engine::instance().requestQuit();
  // The quit request stands, so even a step that needs no object is refused.
  f = run("frames 1\n", log);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->why, "the game was closed before this step");
}

TEST_F(DriveScriptRun, PngSavesTheDrawnFrame) {
  // The png step needs a display, and the fixture does not install one: without this the step
  // would fail with "no frame is drawn".
  ASSERT_TRUE(installDisplay({true, 480, 270, "test"}));
  auto dir = testsupport::uniqueTempFolder("drive_png");
  LogCapture log;
  // The "shots" folder is not created by the test, so the step has to make it. The two frames
  // before it give the display something drawn to save.
  auto f = run("frames 2\npng " + (dir / "shots" / "menu.png").string() + "\n", log);
  EXPECT_FALSE(f) << f->why;
  // A size above 100 bytes rules out an empty file, but the picture itself is not compared.
  EXPECT_GT(std::filesystem::file_size(dir / "shots" / "menu.png"), 100u);
  // The display would otherwise stay installed for later tests, some of which expect the game to
  // run without one.
  shutdownDisplay();
  std::filesystem::remove_all(dir);
}

}  // namespace

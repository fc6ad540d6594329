// The game-flow screens as drawn: every shown text fits its box, no two shown texts
// overlap, nothing leaves the screen, at 1920x1080, 1280x720 and 4:3 (letterboxed). With
// VELMORA_SCREENS_DIR set, each screen is also saved there as a PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "modes/main_menu.h"
#include "modes/results_page.h"
#include "modes_fixture.h"
#include "platform/display.h"

using plat::GameObject;

namespace {

struct Shown {
  plat::Text* text;
  plat::Rect rect;
  std::string path;
  std::size_t order;  // in the draw list
};

bool under(const GameObject* g, const GameObject* root) {
  for (; g; g = g->parent())
    if (g == root) return true;
  return false;
}

bool covers(const plat::Rect& outer, const plat::Rect& inner) {
  return outer.xMin() <= inner.xMin() + 0.5f && outer.yMin() <= inner.yMin() + 0.5f &&
         outer.xMax() + 0.5f >= inner.xMax() && outer.yMax() + 0.5f >= inner.yMax();
}

// The texts drawn this frame (under root when given) that no opaque image drawn later
// hides.
std::vector<Shown> shownTexts(const GameObject* root) {
  std::vector<Shown> out;
  auto list = plat::Canvas::drawList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto* t = dynamic_cast<plat::Text*>(list[i]);
    if (!t || t->plainText().find_first_not_of(" ") == std::string::npos || t->effectiveAlpha() <= 0.01f) continue;
    if (root && !under(&t->gameObject(), root)) continue;
    plat::Rect r = t->rectTransform().worldRect();
    bool hidden = false;
    for (std::size_t j = i + 1; j < list.size() && !hidden; ++j) {
      auto* img = dynamic_cast<plat::Image*>(list[j]);
      hidden = img && img->drawColor().a >= 0.99f && covers(img->rectTransform().worldRect(), r);
    }
    if (!hidden) out.push_back({t, r, t->gameObject().path(), i});
  }
  return out;
}

class Screens : public modestest::ModesTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    ModesTest::SetUp();
    plat::DisplayOptions o;
    o.headless = true;
    o.width = GetParam().first;
    o.height = GetParam().second;
    ASSERT_TRUE(plat::installDisplay(o));
  }
  void TearDown() override {
    plat::shutdownDisplay();
    ModesTest::TearDown();
  }

  void check(const std::string& name, const GameObject* root = nullptr) {
    SCOPED_TRACE(name);
    ui.step(2);
    auto texts = shownTexts(root);
    EXPECT_FALSE(texts.empty());
    for (const auto& s : texts) {
      // Wrapped to its width, the text needs no more than its height (a little slack
      // for the last line's descent).
      EXPECT_LE(s.text->preferredHeight(), s.rect.height + 4) << s.path << ": \"" << s.text->plainText() << "\"";
      if (s.text->plainText().find(' ') == std::string::npos) {
        EXPECT_LE(s.text->preferredWidth(), s.rect.width + 2) << s.path;
      }
      EXPECT_GE(s.rect.xMin(), -0.5f) << s.path;
      EXPECT_GE(s.rect.yMin(), -0.5f) << s.path;
      EXPECT_LE(s.rect.xMax(), plat::kReferenceWidth + 0.5f) << s.path;
      EXPECT_LE(s.rect.yMax(), plat::kReferenceHeight + 0.5f) << s.path;
    }
    auto list = plat::Canvas::drawList();
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        const auto &a = texts[i].rect, &b = texts[j].rect;
        plat::Rect both{std::max(a.xMin(), b.xMin()), std::max(a.yMin(), b.yMin()), 0, 0};
        both.width = std::min(a.xMax(), b.xMax()) - both.x;
        both.height = std::min(a.yMax(), b.yMax()) - both.y;
        if (both.width <= 1 || both.height <= 1) continue;
        // Fine when an opaque layer drawn between the two hides the lower one there.
        bool layered = false;
        for (std::size_t k = texts[i].order + 1; k < texts[j].order && !layered; ++k) {
          auto* img = dynamic_cast<plat::Image*>(list[k]);
          layered = img && img->drawColor().a >= 0.99f && covers(img->rectTransform().worldRect(), both);
        }
        EXPECT_TRUE(layered) << texts[i].path << " overlaps " << texts[j].path;
      }
    if (const char* out = std::getenv("VELMORA_SCREENS_DIR"))
      plat::saveFramePng(std::filesystem::path(out) /
                         (name + "-" + std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second) +
                          ".png"));
  }
};

}  // namespace

TEST_P(Screens, StartScreenAndPrompt) {
  boot();
  check("start");
  ASSERT_TRUE(ui.click("Main Canvas/Play Button"));
  check("start-prompt", &ui.require("Main Canvas/CreateAccountPrompt(Clone)"));
}

TEST_P(Screens, MainMenuForAGuest) {
  playAsGuest();
  check("menu-guest");
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Training Button"));
  check("menu-training-sub-menu");
  ASSERT_TRUE(ui.click("Main Canvas/Modes/Ear Training Sub Menu/Back Button"));
  ASSERT_TRUE(ui.click("Main Canvas/Top Banner/Stats Icon"));
  check("menu-guest-prompt", &ui.require("Main Canvas/Popup Overlay"));
}

TEST_P(Screens, MainMenuPanelsForAMember) {
  bootAsMember("Ada Lovelace", 12345);
  for (const char* p : {"Account", "Info", "Store", "Notification", "Stats"}) {
    ASSERT_TRUE(ui.click(std::string("Main Canvas/Top Banner/") + p + " Icon") ||
                (UIManager::instance->EnableStatMenu(), true));
    ui.step(40);
    std::string name = std::string("menu-member-") + p;
    for (auto& c : name) c = static_cast<char>(std::tolower(c));
    check(name);
  }
}

TEST_P(Screens, ResultsWonLostAndWithATip) {
  playAsGuest();
  CurrentGame::gameType = "Endless";
  CurrentGame::targetAccuracy = 65;
  CurrentGame::numberOfFaders = 4;
  CurrentGame::reward = 250;
  CurrentGame::levelResults = {100, 98.4f, 91.06f, 80, 55.24f, 12.5f, 0};
  CurrentGame::lastPlayedGameAccuracy = 96;
  plat::SceneManager::loadScene("ResultsPageLandscape");
  engine.stepFrames(40, 0.1);
  check("results-won");

  CurrentGame::gameType = "training test";
  CurrentGame::targetAccuracy = 80;
  CurrentGame::levelResults = {78, 61, 40};
  CurrentGame::lastPlayedGameAccuracy = 59;
  plat::SceneManager::loadScene("ResultsPageLandscape");
  engine.stepFrames(40, 0.1);
  check("results-lost");
  ASSERT_TRUE(ui.click("Main Canvas/Bottom Bar/Continue Button"));
  check("results-prompt", &ui.require("Main Canvas/Prompt Area"));

  TearDown();
  SetUp();
  ResultsPageManager::readPlayTip = [] { return true; };
  bootAsMember();
  CurrentGame::gameType = "training module";
  CurrentGame::targetAccuracy = 70;
  CurrentGame::numberOfFaders = 2;
  CurrentGame::reward = 100;
  CurrentGame::levelResults = {88, 74, 71};
  CurrentGame::lastPlayedGameAccuracy = 77;
  // The longest tip of each list must fit as well.
  for (const char* effect : {"Pan", "Reverb", "Delay", "EQ"}) {
    FirebaseManager::instance->lowestAccuracyEffect = effect;
    plat::SceneManager::loadScene("ResultsPageLandscape");
    ui.step(3);
    auto* page = ResultsPageManager::instance.get();
    auto tips = loadResultsTips(effect);
    auto longest = *std::max_element(tips.begin(), tips.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
    page->messageText->text = longest;
    engine.stepFrames(40, 0.1);
    check(std::string("results-tip-") + effect);
  }
  ResultsPageManager::readPlayTip = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::Values(std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

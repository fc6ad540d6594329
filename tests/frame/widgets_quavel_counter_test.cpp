// The Quavel counter: the roll-up toward the balance outside the main menu, the instant
// display in it, and the shown number format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/quavel_counter.h"
#include "frame/state.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"

using namespace plat;

namespace {

// At ten frames to the second and a factor of 1, each frame counts a tenth of the balance, so 500
// gives round steps of 50.
constexpr double kDt = 0.1;

// Holds one counter object per scene. A test sets the balance first, then calls open(), then reads
// the text frame by frame. The balance is static state outside the engine, so it is reset both
// before and after each test.
class QuavelCounter : public ::testing::Test {
 protected:
  // Read when the scene is built, so it must be set before open(). It acts as a speed factor, not
  // a length: 2 halves the time.
  float animationTime = 1.0f;

  void SetUp() override {
    Engine::reset();
    PlayerData::resetForTests();
    // Both scenes get the same counter, so a difference in behaviour comes from the scene name
    // alone: GameScene shows the balance at once, the other counts.
    for (const char* name : {"GameScene", "ResultsPageLandscape"})
      SceneManager::registerScene(name, [this](Scene& s) {
        GameObject* g = s.create("Quavels");
        g->addComponent<Text>();
        g->addComponentWith<QuavelTracker>([this](QuavelTracker& q) { q.animationTime = animationTime; });
      });
  }
  void TearDown() override {
    Engine::reset();
    PlayerData::resetForTests();
  }

  // Loads the scene; the counter starts on the next frame.
  void open(const std::string& scene) {
    ASSERT_TRUE(SceneManager::loadScene(scene));
    Engine::instance().step(kDt);
    ASSERT_EQ(SceneManager::activeSceneName(), scene);
  }
  std::string shown() const {
    GameObject* g = GameObject::find("Quavels");
    // A missing counter gives a text no balance can produce, so the comparison fails readably
    // instead of dereferencing null.
    return g ? g->getComponent<Text>()->text : "<none>";
  }
  // What the counter shows over the next n frames.
  std::vector<std::string> frames(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      Engine::instance().step(kDt);
      out.push_back(shown());
    }
    return out;
  }
};

}  // namespace

TEST_F(QuavelCounter, RollsUpFromZeroInOneSecondThenHolds) {
  PlayerData::numCoins = 500;
  open("ResultsPageLandscape");
  // 500 * 0.1 s = 50 per frame, so the tenth frame reaches the balance. The two extra frames prove
  // that the count does not run past it.
  EXPECT_EQ(frames(12), (std::vector<std::string>{"50", "100", "150", "200", "250", "300", "350", "400", "450",
                                                  "500", "500", "500"}));
}

TEST_F(QuavelCounter, SpeedFactorShortensTheCount) {
  animationTime = 2.0f;
  PlayerData::numCoins = 1000;
  open("ResultsPageLandscape");
  // 1000 * 2 * 0.1 s = 200 per frame, which ends the count after five frames, or half a second.
  EXPECT_EQ(frames(6), (std::vector<std::string>{"200", "400", "600", "800", "1,000", "1,000"}));
}

TEST_F(QuavelCounter, ShowsTheCountCutTowardZero) {
  PlayerData::numCoins = 499;
  open("ResultsPageLandscape");
  EXPECT_EQ(frames(1), std::vector<std::string>{"49"});  // 49.9 counted
}

TEST_F(QuavelCounter, FallShowsTheNewBalanceAtTheNextFrame) {
  PlayerData::numCoins = 500;
  open("ResultsPageLandscape");
  // Ten frames finish the count, so the drop below starts from a settled 500.
  frames(10);
  PlayerData::numCoins = 300;
  // A fall is not counted down: no value between 500 and 300 appears.
  EXPECT_EQ(frames(2), (std::vector<std::string>{"300", "300"}));
}

TEST_F(QuavelCounter, BalanceEqualToTheCountBaseEndsOnTheBalance) {
  // The count's base is 0, so a balance of 0 gives a count step of 0.
  PlayerData::numCoins = 500;
  open("ResultsPageLandscape");
  frames(10);
  ASSERT_EQ(shown(), "500");
  PlayerData::numCoins = 0;
  EXPECT_EQ(frames(2), (std::vector<std::string>{"0", "0"}));
  PlayerData::numCoins = 200;
  EXPECT_EQ(frames(1), std::vector<std::string>{"20"}) << "a later gain counts again from the shown 0";
}

TEST_F(QuavelCounter, MainMenuShowsEveryChangeAtOnce) {
  PlayerData::numCoins = 12345;
  open("GameScene");
  EXPECT_EQ(frames(1), std::vector<std::string>{"12,345"});
  PlayerData::numCoins = 12400;
  EXPECT_EQ(frames(1), std::vector<std::string>{"12,400"});
  PlayerData::numCoins = 7;
  EXPECT_EQ(frames(1), std::vector<std::string>{"7"});
}

TEST(QuavelCounterFormat, GroupsThousands) {
  // The cases cover zero, both sides of the first separator, two separators, and a negative number
  // whose sign must not count as a digit in the grouping.
  const std::pair<long long, const char*> cases[] = {{0, "0"},           {999, "999"},
                                                     {1000, "1,000"},    {12345, "12,345"},
                                                     {1234567, "1,234,567"}, {-1500, "-1,500"}};
  for (auto [value, text] : cases) EXPECT_EQ(QuavelTracker::FormatNumber(value), text) << value;
}

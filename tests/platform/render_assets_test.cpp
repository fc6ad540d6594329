// Frames and sprites as PNG, and the generated default look.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/display.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sdl/bitmap.h"
#include "platform/sdl/display_system.h"
#include "platform/sdl/sprite_gen.h"
#include "platform/ui.h"

using namespace plat;

namespace {

// Checks that frames and sprites survive a trip through PNG, that damaged PNG data is refused with
// a message, and which source the sprite registry answers a name from. Tests that look at drawn
// pixels install a display, build a canvas tree and step the engine so that a frame exists before
// they read it back. The engine, the display and the registry are shared by the whole process, so
// setup resets the engine and teardown undoes the display, the overrides and the test's own
// directory. Tests that put other things into the registry clear it themselves.
class RenderAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::reset();
    // The process id keeps test programs running side by side from deleting each other's files.
    // Tests within one process reuse the name, so each must leave it removed.
    dir = std::filesystem::temp_directory_path() / ("velmora_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    shutdownDisplay();
    Engine::reset();
    SpriteRegistry::instance().clearOverrides();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

}  // namespace

TEST_F(RenderAssetsTest, SavedFrameReadsBackWithItsSizeAndPixels) {
  {
    LogCapture log;
    EXPECT_FALSE(saveFramePng(dir / "none.png"));  // nothing drawn yet
    EXPECT_TRUE(log.contains("no frame has been drawn", LogLevel::Error));
  }
  ASSERT_TRUE(installDisplay({true, 320, 200, "test"}));
  GameObject* c = GameObject::create("Canvas");
  c->addComponent<Canvas>();
  GameObject* g = GameObject::create("Swatch", c);
  // The swatch fills the 1920x1080 canvas. On a 320x200 target the scale is 320 / 1920 = 1/6, so
  // the canvas takes 180 rows and leaves a 10-row bar above and below.
  rectTransformOf(*g).sizeDelta = {1920, 1080};
  g->addComponentWith<Image>([](Image& im) { im.color = Color(0.2f, 0.4f, 0.6f, 1); });
  Engine::instance().step(1.0 / 60);
  ASSERT_TRUE(saveFramePng(dir / "frame.png"));

  auto back = sdl::readPngFile(dir / "frame.png");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 320);
  EXPECT_EQ(back->height, 200);
  // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153; three different values would expose swapped
  // channels.
  EXPECT_EQ(back->pixel(160, 100), (sdl::Rgba{51, 102, 153, 255}));
  EXPECT_EQ(back->pixel(160, 5), (sdl::Rgba{0, 0, 0, 255}));  // the letterbox bar
}

TEST_F(RenderAssetsTest, CorruptPngIsRefusedWithAClearError) {
  sdl::Bitmap b(4, 3);
  // In a 4x3 bitmap (1, 2) is off the diagonal, so mixed-up rows and columns would move the pixel
  // and fail the check below.
  b.setPixel(1, 2, {10, 20, 30, 255});
  auto good = sdl::encodePng(b);
  ASSERT_FALSE(good.empty());
  auto decoded = sdl::decodePng(good.data(), good.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->pixel(1, 2), (sdl::Rgba{10, 20, 30, 255}));

  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A header claiming an enormous image is refused before anything is allocated.
  std::vector<std::uint8_t> huge = good;
  // Offset 16 follows the 8-byte signature and the header chunk's 4-byte length and 4-byte type,
  // so it is the top byte of the big-endian width: 4 becomes 0x7F000004.
  huge[16] = 0x7F;
  for (auto* bytes : {&truncated, &garbage, &huge}) {
    // Declared inside the loop so that a message from one bad input cannot satisfy the check for
    // the next.
    std::string err;
    EXPECT_FALSE(sdl::decodePng(bytes->data(), bytes->size(), &err).has_value());
    EXPECT_FALSE(err.empty());
  }
  LogCapture log;
  EXPECT_EQ(loadSpritePng("main_bg", truncated), nullptr);
  EXPECT_TRUE(log.contains("Sprite \"main_bg\" could not be read", LogLevel::Error));
}

TEST_F(RenderAssetsTest, PngSpriteReplacesTheGeneratedOneByName) {
  // One tenth of the canvas in both directions, so there are no bars and the 1000-unit track
  // covers 100 pixels around the centre at (96, 54).
  ASSERT_TRUE(installDisplay({true, 192, 108, "test"}));
  auto generated = SpriteRegistry::instance().get("fader_track");
  ASSERT_NE(generated, nullptr);
  sdl::Bitmap skin(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) skin.setPixel(x, y, {200, 10, 10, 255});
  auto s = loadSpritePng("fader_track", sdl::encodePng(skin), {2, 2, 2, 2});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SpriteRegistry::instance().get("fader_track"), s);
  EXPECT_TRUE(s->sliced());

  GameObject* c = GameObject::create("Canvas");
  c->addComponent<Canvas>();
  GameObject* g = GameObject::create("Track", c);
  rectTransformOf(*g).sizeDelta = {1000, 1000};
  g->addComponent<Image>().setSprite("fader_track");
  Engine::instance().step(1.0 / 60);
  auto frame = sdl::activeDisplay()->target().readFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->pixel(96, 54), (sdl::Rgba{200, 10, 10, 255}));

  SpriteRegistry::instance().clearOverrides();
  // Compares pointers: the generated sprite must have been kept beneath the override, not painted
  // a second time.
  EXPECT_EQ(SpriteRegistry::instance().get("fader_track"), generated);
}

TEST_F(RenderAssetsTest, EveryGeneratedSpriteHasAShapeAndSaneBorders) {
  for (const std::string& name : sdl::generatedSpriteNames()) {
    SCOPED_TRACE(name);
    auto s = sdl::generateSprite(name);
    ASSERT_TRUE(s.has_value());
    const sdl::Bitmap& b = s->bitmap;
    ASSERT_FALSE(b.empty());
    int opaque = 0, clear = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        // Each comparison adds 0 or 1. Alpha from 1 to 200 falls in neither count, which is how
        // partly covered pixels show up as a shortfall against the area below.
        opaque += b.pixel(x, y).a > 200;
        clear += b.pixel(x, y).a == 0;
      }
    EXPECT_GT(opaque, 0);
    EXPECT_LE(s->border[0] + s->border[2], b.width);
    EXPECT_LE(s->border[1] + s->border[3], b.height);
    // Shapes have anti-aliased edges: some pixels are partly covered.
    if (clear > 0) {
      EXPECT_LT(opaque + clear, b.width * b.height) << "hard edges only";
    }
  }
  installDefaultSprites();
  LogCapture log;
  auto unknown = SpriteRegistry::instance().get("no_such_sprite");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->name, "no_such_sprite");
  EXPECT_EQ(unknown->pixels, sdl::fallbackSprite().bitmap.pixels);
  EXPECT_TRUE(log.contains("no_such_sprite", LogLevel::Warning));
  // Teardown drops only overrides, so the sprite made for the unknown name is cleared here.
  SpriteRegistry::instance().clear();
}

TEST_F(RenderAssetsTest, WidgetGalleryRendersEveryWidgetKind) {
  ASSERT_TRUE(installDisplay({true, 960, 540, "test"}));
  buildWidgetGalleryScene();
  LogCapture log;
  ASSERT_TRUE(SceneManager::loadScene("WidgetGallery"));
  Engine::instance().stepFrames(3);
  for (auto& e : log.entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
  EXPECT_FALSE(log.contains("not one of the built-in sprites"));
  EXPECT_GT(findObjectsOfType<Text>().size(), 30u);
  for (bool found : {findObjectOfType<Button>() != nullptr, findObjectOfType<Toggle>() != nullptr,
                     findObjectOfType<Slider>() != nullptr, findObjectOfType<Dropdown>() != nullptr,
                     findObjectOfType<InputField>() != nullptr, findObjectOfType<ScrollRect>() != nullptr,
                     findObjectOfType<LineRenderer>() != nullptr, findObjectOfType<GridLayoutGroup>() != nullptr})
    EXPECT_TRUE(found);
  EXPECT_GT(displayStats().graphicsDrawn, 100u);
  EXPECT_TRUE(saveFramePng(dir / "gallery.png"));
}

TEST_F(RenderAssetsTest, PaintersDrawTheirOwnNamesBeforeTheDefaultLookAndSkinsStillWin) {
  installDefaultSprites();
  SpriteRegistry& reg = SpriteRegistry::instance();
  // Drops the sprites kept so far but not the default generator, which still has to supply "panel"
  // further down.
  reg.clear();
  int asked = 0;
  auto painter = [&asked](std::string_view name) -> std::shared_ptr<Sprite> {
    ++asked;
    // Null means the name is not this painter's, and the lookup goes on to the default look.
    if (name != "game_dial") return nullptr;
    auto s = std::make_shared<Sprite>();
    s->name = "game_dial";
    s->width = s->height = 2;
    s->pixels.assign(16, 255);
    return s;
  };
  reg.setPainter("test", painter);
  reg.setPainter("test", painter);  // set again: replaced, not asked twice
  auto dial = reg.get("game_dial");
  ASSERT_NE(dial, nullptr);
  EXPECT_EQ(dial->width, 2);
  EXPECT_EQ(reg.get("game_dial"), dial) << "painted once, then kept";
  // Counted before "panel" is requested, because that lookup asks the painter too.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(reg.get("panel")->pixels, sdl::generateSprite("panel")->bitmap.pixels) << "other names: the default look";
  auto skin = std::make_shared<Sprite>(*dial);
  reg.addOverride(skin);
  EXPECT_EQ(reg.get("game_dial"), skin);
  // The painter above holds a reference to the local counter, and the registry outlives this test.
  // Replacing it with one that captures nothing keeps later lookups from writing to a dead
  // variable.
  reg.setPainter("test", [](std::string_view) { return std::shared_ptr<Sprite>(); });
  reg.clear();
}

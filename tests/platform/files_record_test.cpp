#include "platform/device.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace plat;

namespace {

struct Item {
  static constexpr const char* kXmlName = "Item";
  std::optional<std::string> label;
  bool on = false;
  template <class V>
  void visit(V& v) {
    v("label", label);
    v("on", on);
  }
};

struct Doc {
  int count = 3;
  float level = 0.5f;
  std::optional<std::string> name;
  std::vector<bool> flags{false, false};
  std::vector<Item> items;
  template <class V>
  void visit(V& v) {
    v("count", count);
    v("level", level);
    v("name", name);
    v("flags", flags);
    v("items", items);
  }
};

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("velmora-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(Record, XmlWrittenFormIsExact) {
  Doc d;
  d.items.push_back({std::string("a<b"), true});
  EXPECT_EQ(record::toXml(d, "Doc"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Doc xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
            "  <count>3</count>\n"
            "  <level>0.5</level>\n"
            "  <flags>\n"
            "    <boolean>false</boolean>\n"
            "    <boolean>false</boolean>\n"
            "  </flags>\n"
            "  <items>\n"
            "    <Item>\n"
            "      <label>a&lt;b</label>\n"
            "      <on>true</on>\n"
            "    </Item>\n"
            "  </items>\n"
            "</Doc>\n");
}

TEST(Record, XmlReaderIsTolerantButRefusesMalformedAndDoctype) {
  struct Case {
    const char* text;
    bool ok;
    int count;
  };
  const Case cases[] = {
      {"<Doc><unknown>1</unknown><name>x</name><count>9</count></Doc>", true, 9},  // reordered, unknown
      {"<Doc><name>x</name></Doc>", true, 3},                                     // missing keeps default
      {"<Doc><count>nine</count></Doc>", false, 0},
      {"<Doc><count>1</count>", false, 0},
      {"<Other><count>1</count></Other>", false, 0},
      {"<!DOCTYPE Doc [<!ENTITY x \"boom\">]><Doc><name>&x;</name></Doc>", false, 0},
  };
  for (const auto& c : cases) {
    Doc d;
    std::string err;
    EXPECT_EQ(record::fromXml(c.text, "Doc", d, &err), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.count, c.count) << c.text;
    } else {
      EXPECT_FALSE(err.empty()) << c.text;
    }
  }
}

TEST(Record, XmlAndJsonRoundTrip) {
  Doc d;
  d.count = -4;
  d.level = 0.1f;
  d.flags = {true, false, true};
  d.items = {{std::nullopt, true}, {std::string("p"), false}};
  Doc x;
  ASSERT_TRUE(record::fromXml(record::toXml(d, "Doc"), "Doc", x));
  Doc j;
  ASSERT_TRUE(record::fromJson(record::toJson(d), j));
  for (const Doc* r : {&x, &j}) {
    EXPECT_EQ(r->count, -4);
    EXPECT_EQ(r->level, 0.1f);
    EXPECT_EQ(r->flags, d.flags);
    ASSERT_EQ(r->items.size(), 2u);
    EXPECT_FALSE(r->items[0].label.has_value());
    EXPECT_EQ(r->items[1].label, "p");
  }
  EXPECT_FALSE(record::toJson(d).contains("name"));
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaries) {
  TempDir t;
  auto p = t.path / "sub" / "f.txt";
  ASSERT_TRUE(writeFileAtomic(p, "one"));
  ASSERT_TRUE(writeFileAtomic(p, "two"));
  EXPECT_EQ(readFile(p), "two");
  int n = 0;
  for (auto& e : fs::directory_iterator(p.parent_path())) (void)e, ++n;
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(writeFileAtomic(t.path / "secret", "x", 0600));
  EXPECT_EQ(fs::status(t.path / "secret").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(t.path / "secret");
  auto aside = keepAside(p, "corrupt");
  ASSERT_TRUE(aside);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(readFile(*aside), "two");
}

TEST(Files, PlainNamesAndSafeJoin) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(isPlainName(bad)) << bad;
  EXPECT_TRUE(isPlainName("Ostrel"));
  EXPECT_EQ(safeJoin("/base", "a/b"), fs::path("/base/a/b"));
  EXPECT_FALSE(safeJoin("/base", "a/../../etc"));
}

TEST(Resources, FindByPathWithoutExtension) {
  TempDir t;
  fs::create_directories(t.path / "Audio" / "MainGameSongs");
  writeFileAtomic(t.path / "Audio" / "MainGameSongs" / "songs.txt", "A\nB");
  Resources::setRoots({t.path});
  EXPECT_EQ(Resources::loadText("Audio/MainGameSongs/songs"), "A\nB");
  EXPECT_FALSE(Resources::loadText("Audio/../Audio/MainGameSongs/songs"));
  EXPECT_FALSE(Resources::loadText("Audio/none"));
  Resources::resetRoots();
}

TEST(Device, FoldersOverridesAndPreferencesPersist) {
  TempDir t;
  Device::resetForTests();
  Device::configure({t.path / "data", t.path / "assets", t.path / "cache"});
  EXPECT_EQ(Device::persistentDataPath(), t.path / "data");
  EXPECT_TRUE(fs::is_directory(t.path / "data"));
  Device::setString("AppleUserId", "abc");
  Device::resetForTests();
  Device::configure({t.path / "data", {}, {}});
  EXPECT_EQ(Device::getString("AppleUserId"), "abc");
  Device::deleteKey("AppleUserId");
  EXPECT_FALSE(Device::hasKey("AppleUserId"));
  Device::overrideReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Device::internetReachability(), NetworkReachability::NotReachable);
  Device::resetForTests();
}

/*
 * Pins the stored form of records and the behaviour of the disk helpers. Item, Doc and Numbers
 * list their fields in a visit template, and the record tests send them through XML or JSON and
 * compare what comes back, with bad input expected to fail with a message. The file tests work in
 * a TempDir and look at the folder afterwards: contents, leftovers, links and permission bits.
 * Resources and Device are set up through static calls, so their tests reset them before leaving,
 * or one test's folders would carry over into the next.
 */
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Entry type of Doc's list. kXmlName is the element name each entry gets inside the list's own
// element, so a one-entry list is written as items holding one Item.
struct Item {
  static constexpr const char* kXmlName = "Item";
  // Unset and empty are different values: an unset label has to read back as unset, and an empty
  // one as present but empty.
  std::optional<std::string> label;
  bool on = false;
  // The strings are the stored names and the call order is the order of the XML elements, so
  // renaming or moving a line here changes the written form that XmlWrittenFormIsExact compares.
  template <class V>
  void visit(V& v) {
    v("label", label);
    v("on", on);
  }
};

// The defaults matter to the tests. A count of 3 rather than 0 shows that a missing element left
// the field alone, and the two starting flags show that reading a list replaces it: three flags
// read into a fresh Doc must give three, not five.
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

// A scratch folder that lives as long as the object. The process id separates test programs
// running side by side, and the object's address separates instances alive at once in one process.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("velmora-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  // remove_all deletes symbolic links themselves and does not follow them, so links made by a test
  // do not lead the removal out of the folder.
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Compares the whole text, so indentation, field order, the namespace attributes and the final
// newline are all part of the format. The unset name yields no element at all, while bool entries
// are written under the element name boolean.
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
  // In the accepted rows, count is the value expected after reading: 9 from the text, or the
  // default 3 when the element is missing. In the refused rows it is only a filler.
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
    // After a refusal only the error text is checked. What a failed XML read leaves in d is not
    // pinned here.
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
  // 0.1 has no exact binary form, so the exact comparison below passes only if enough digits are
  // written to rebuild the same float.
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
  // An unset optional is left out of the JSON object rather than stored as null.
  EXPECT_FALSE(record::toJson(d).contains("name"));
}

// Independent of the writer: true when text is UTF-8 made only of characters XML 1.0 allows,
// with no character reference (the writer has no need of one).
bool onlyXml10Characters(std::string_view text) {
  // Decodes one character per pass. The lead byte gives the length n and the top bits of c, and
  // each following byte adds six more. For C3 A9, c starts as 3 and becomes (3 << 6) | 0x29 =
  // 0xE9. Lead bytes 80 to C1 and F5 upwards cannot start a valid sequence and end the check at
  // once.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c;
    int n;
    if (b < 0x80) c = b, n = 1;
    else if (b >= 0xC2 && b < 0xE0) c = b & 0x1F, n = 2;
    else if (b >= 0xE0 && b < 0xF0) c = b & 0x0F, n = 3;
    else if (b >= 0xF0 && b < 0xF5) c = b & 0x07, n = 4;
    else return false;
    // Must come before the inner loop, which reads up to n - 1 bytes ahead: a lone C3 at the end
    // of the text would otherwise be read past.
    if (i + n > text.size()) return false;
    for (int k = 1; k < n; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // The gap between D7FF and E000 shuts out surrogates: ED A0 80 decodes to D800 and fails here.
    // A raw carriage return is refused as well, although XML 1.0 permits it, because XML parsers
    // turn it into a line feed and the text would not read back the same.
    const bool ok = c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                    (c >= 0x10000 && c <= 0x10FFFF);
    // The length tests refuse overlong forms, where a small value is spread over too many bytes,
    // such as E0 80 80 for zero. Two-byte overlongs are already excluded by the lowest accepted
    // lead byte, C2.
    if (!ok || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000)) return false;
    i += n;
  }
  return text.find("&#") == std::string_view::npos;
}

TEST(Record, EveryStringReadsBackAndTheDocumentStaysXml10) {
  using namespace std::string_literals;
  // Mixes text that plain XML would lose or forbid, such as outer blanks, carriage returns,
  // control characters and broken UTF-8, with text that merely looks escaped. _x0041_ has to come
  // back as those seven characters, not as the letter A. The s suffix keeps the bytes after an
  // embedded NUL, which a plain literal converted to a string would drop.
  const std::string cases[] = {
      "   ", " lead and trail ", "\t", "\n", "\n\n  \t", "a\r\nb", "\r", "\x01\x02\x1f", "a\0b"s, "\0"s, "\x7f",
      "caf\xc3\xa9", "\xf0\x9f\x8e\xb5 notes", "\xff\xfe not UTF-8", "cut \xc3", "\xed\xa0\x80", "\xef\xbf\xbe",
      "\xef\xbf\xbf", "\xc0\xaf", "_x0041_", "_x005F_", "__x0041__", "_x0041", "_xZZZZ_", "_xDC80_", "a_b_", "_",
      "<&>\"' ]]>", "", std::string(5000, ' '), "\x1b[31mred\x1b[0m",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(excerpt(text));
    Doc d;
    // The same text goes into a top-level field and into a list entry, so both places have to
    // preserve it.
    d.name = text;
    d.items = {{text, true}};
    const std::string xml = record::toXml(d, "Doc");
    EXPECT_TRUE(onlyXml10Characters(xml)) << xml;
    Doc back;
    std::string err;
    ASSERT_TRUE(record::fromXml(xml, "Doc", back, &err)) << err;
    EXPECT_EQ(back.name, text);
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].label, text);
  }
  // Text as earlier builds and people write it comes back as it is.
  Doc old;
  // The reference to character 1 is not legal XML 1.0, yet the reader has to accept it. The single
  // underscore must stay an ordinary character.
  ASSERT_TRUE(record::fromXml("<Doc><name>a&#1;b_c &amp; d</name></Doc>", "Doc", old));
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the b would join the escape and give 0x1B.
  EXPECT_EQ(old.name, "a\x01" "b_c & d");
}

// Holds an int, a float, a double and a list of ints, so that one JSON text can aim at the limits
// of a chosen type.
struct Numbers {
  int count = 0;
  float level = 0;
  double precise = 0;
  std::vector<int> ints;
  template <class V>
  void visit(V& v) {
    v("count", count);
    v("level", level);
    v("precise", precise);
    v("ints", ints);
  }
};

TEST(Record, JsonNumbersOutsideTheFieldsRangeAreRefused) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The int rows sit on both limits and beyond them, and the 2147483648 in the list shows that
  // entries are checked too. For float, 3.0e38 is just under the maximum of about 3.4e38. 1e-50 is
  // refused because it would collapse to zero, while a written 0 is fine. 12345678901234567890
  // only loses digits, which is allowed, and 1e-320 still fits a double as a subnormal.
  const Case cases[] = {
      {R"({"count":2147483647})", true},          {R"({"count":-2147483648})", true},
      {R"({"count":3000000000})", false},         {R"({"count":-3000000000})", false},
      {R"({"count":18446744073709551615})", false}, {R"({"count":1e30})", false},
      {R"({"ints":[1,2147483648]})", false},      {R"({"level":3.0e38})", true},
      {R"({"level":1e300})", false},              {R"({"level":-1e39})", false},
      {R"({"level":1e-50})", false},              {R"({"level":0})", true},
      {R"({"level":12345678901234567890})", true}, {R"({"precise":1e300})", true},
      {R"({"precise":1e-320})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Numbers n;
    std::string err;
    EXPECT_EQ(record::fromJsonText(c.text, n, &err), c.ok) << err;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
    }
  }
  Numbers n;
  std::string err;
  ASSERT_FALSE(record::fromJsonText(R"({"count":3000000000})", n, &err));
  EXPECT_NE(err.find("out of range"), std::string::npos) << err;
  // The refused value must not reach the field, not even clamped or wrapped, so count keeps its
  // starting 0.
  EXPECT_EQ(n.count, 0);
}

TEST(Record, JsonWriterRefusesNumbersItCouldNotReadBack) {
  // JSON has no notation for infinities or NaN, so writing one has to fail instead of producing
  // text that the reader would reject.
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    Numbers n;
    n.level = bad;
    // Caught by hand because the message matters: it has to name the field in quotes. An exception
    // of another type is not caught here and fails the test.
    try {
      (void)record::toJson(n);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const std::domain_error& e) {
      EXPECT_NE(std::string(e.what()).find("\"level\""), std::string::npos) << e.what();
    }
  }
  // What is written reads back, at the edges of the types too.
  Numbers edge;
  edge.count = std::numeric_limits<int>::min();
  edge.level = std::numeric_limits<float>::max();
  // The smallest positive double. Lost digits or a flush to zero on the way would show up in the
  // exact comparison below.
  edge.precise = std::numeric_limits<double>::denorm_min();
  Numbers back;
  ASSERT_TRUE(record::fromJsonText(record::toJson(edge).dump(), back));
  EXPECT_EQ(back.count, edge.count);
  EXPECT_EQ(back.level, edge.level);
  EXPECT_EQ(back.precise, edge.precise);
}

TEST(Record, ErrorsQuoteOnlyAShortPrefixOfABadValue) {
  // 1048576 digits. The XML case appends an x so the value is not a number, which makes the length
  // expected in its message 1048577 bytes. The JSON case is a valid number that is far too large.
  const std::string huge(1 << 20, '7');
  Doc d;
  std::string err;
  ASSERT_FALSE(record::fromXml("<Doc><count>" + huge + "x</count></Doc>", "Doc", d, &err));
  // The limit covers the whole message, so it must hold a short excerpt and the total length
  // rather than the value itself.
  EXPECT_LT(err.size(), 300u) << err.substr(0, 300);
  EXPECT_NE(err.find("count"), std::string::npos) << err;
  EXPECT_NE(err.find(std::to_string(huge.size() + 1) + " bytes"), std::string::npos) << err;
  Numbers n;
  ASSERT_FALSE(record::fromJsonText("{\"count\":" + huge + "}", n, &err));
  EXPECT_LT(err.size(), 300u) << err.substr(0, 300);
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaries) {
  TempDir t;
  auto p = t.path / "sub" / "f.txt";
  // The folder sub does not exist yet, so this write also has to create it. The next one has to
  // replace an existing file.
  ASSERT_TRUE(writeFileAtomic(p, "one"));
  ASSERT_TRUE(writeFileAtomic(p, "two"));
  EXPECT_EQ(readFile(p), "two");
  int n = 0;
  for (auto& e : fs::directory_iterator(p.parent_path())) (void)e, ++n;
  // One entry means that the target is there and both writes cleaned up the temporaries they used.
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(writeFileAtomic(t.path / "secret", "x", 0600));
  EXPECT_EQ(fs::status(t.path / "secret").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(t.path / "secret");
  // The file is moved, not copied: its old path must be free afterwards, and the returned path
  // holds the unchanged content.
  auto aside = keepAside(p, "corrupt");
  ASSERT_TRUE(aside);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(readFile(*aside), "two");
}

TEST(Files, PlainNamesAndSafeJoin) {
  using namespace std::string_literals;
  // The s suffix matters for the NUL case, which would otherwise shrink to the acceptable name
  // nul. Two dots are refused only as the entire name, so ..x is fine below.
  for (std::string bad : {""s, "."s, ".."s, "a/b"s, "a\\b"s, "a\nb"s, "pack\r"s, "\x1b[31mred"s, "tab\tname"s,
                          "nul\0x"s, "del\x7f"s})
    EXPECT_FALSE(isPlainName(bad)) << excerpt(bad);
  for (const char* good : {"Ostrel", "Pack 2", "caf\xc3\xa9", "a.b", "..x"}) EXPECT_TRUE(isPlainName(good)) << good;
  EXPECT_EQ(safeJoin("/base", "a/b"), fs::path("/base/a/b"));
  // One step down and two up ends beside /base, so there is no path to return.
  EXPECT_FALSE(safeJoin("/base", "a/../../etc"));
  EXPECT_FALSE(safeJoin("/base", "a/line\nbreak"));
}

TEST(Files, JoinsForWritingStayInsideTheBaseThroughSymlinks) {
  TempDir t;
  // data2 begins with the same letters as data on purpose: a check that compares paths as plain
  // strings would take it for a place inside data.
  const fs::path base = t.path / "data", outside = t.path / "data2";
  fs::create_directories(base / "packs");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, base / "escape");          // a folder link out of the base
  fs::create_directory_symlink(base / "packs", base / "alias");    // a folder link that stays inside
  // The target is never created, so the link dangles. Writing through it would still create a file
  // outside the base, which is why file-link must be refused.
  fs::create_symlink(outside / "victim", base / "file-link");      // a file link out of the base
  fs::create_directory_symlink(base, t.path / "data-link");        // the base itself reached through a link
  struct Case {
    fs::path base;
    const char* relative;
    bool allowed;
  };
  const Case cases[] = {
      {base, "packs/song.ogg", true},       {base, "new/folder/file", true}, {base, "alias/song.ogg", true},
      {t.path / "data-link", "packs/x", true}, {base.string() + "/", "packs/x", true},
      {base, "escape/song.ogg", false}, {base, "escape", false},
      {base, "file-link", false},             {base, "escape/deeper/x", false}, {base, "../data2/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.string() + " + " + c.relative);
    auto joined = safeJoinForWrite(c.base, c.relative);
    EXPECT_EQ(joined.has_value(), c.allowed);
    if (joined) {
      // The answer is the plain join with links left in it, not the resolved path, even when the
      // base itself was reached through a link.
      EXPECT_EQ(*joined, c.base / c.relative);
    }
  }
  // Reading through a link is not a write: the plain join still gives the path.
  EXPECT_EQ(safeJoin(base, "escape/song.ogg"), base / "escape" / "song.ogg");
}

// A pid no process can have (above any kernel's limit).
constexpr long kDeadPid = 2147483640;

TEST(Files, WritesSweepTheirOwnStaleTemporariesOnly) {
  TempDir t;
  const fs::path file = t.path / "save.xml";
  const std::string self = std::to_string(::getpid());
  const std::string dead = std::to_string(kDeadPid);
  struct Case {
    std::string name;
    bool swept;
  };
  // A temporary is named after its file, then .tmp, a process id, an underscore and a number. It
  // may be swept only if the whole name fits and its writer is gone, or if the id is this
  // process's own and that save is no longer running. Process 1 always exists on a running system,
  // so its leftover stays.
  const Case cases[] = {
      {"save.xml.tmp" + dead + "_0", true},           // a killed save of this file
      {"save.xml.tmp" + dead + "_17", true},
      {"save.xml.tmp" + self + "_999999", true},      // this process's own, no longer written
      {"save.xml.tmp1_0", false},                      // a save of a process still running
      {"other.xml.tmp" + dead + "_0", false},          // another file's
      {"save.xml.tmp" + dead + "_0.bak", false},       // names that are not exactly ours
      {"save.xml.tmp" + dead, false},
      {"save.xml.tmp_" + dead + "_1", false},
      {"save.xml.tmpx_1", false},
      {"save.xml.tmp" + dead + "_", false},
      {"xsave.xml.tmp" + dead + "_0", false},
      {"save.xml", false},
  };
  for (const auto& c : cases) ASSERT_TRUE(writeFileAtomic(t.path / c.name, "left over"));
  fs::create_directory(t.path / ("save.xml.tmp" + dead + "_5"));  // not a file: left alone
  // The name fits the pattern, but the entry is a link. It is checked with is_symlink, which looks
  // at the link itself, while exists would follow it.
  fs::create_symlink(t.path / ("other.xml.tmp" + dead + "_0"), t.path / ("save.xml.tmp" + dead + "_6"));

  ASSERT_TRUE(writeFileAtomic(file, "new"));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(t.path / c.name), !c.swept) << c.name;
  EXPECT_TRUE(fs::is_directory(t.path / ("save.xml.tmp" + dead + "_5")));
  EXPECT_TRUE(fs::is_symlink(t.path / ("save.xml.tmp" + dead + "_6")));
  EXPECT_EQ(readFile(file), "new");

  // At start, before anything is written, the same sweep can run on its own.
  ASSERT_TRUE(writeFileAtomic(t.path / ("save.xml.tmp" + dead + "_3"), "x"));
  // The result counts removed files. Only the _3 file qualifies, because the folder _5 and the
  // link _6 also fit by name but are not regular files.
  EXPECT_EQ(sweepStaleTemporaries(file), 1u);
  EXPECT_EQ(readFile(file), "new");
}

TEST(Files, ConcurrentWritesOfOneFileKeepEachOthersTemporaries) {
  TempDir t;
  const fs::path cwd = fs::current_path();
  // Lets relative.json be a bare name with no folder part, so sweeping and renaming must cope with
  // an empty parent path. The working directory belongs to the whole process, so it is put back
  // before the test ends.
  fs::current_path(t.path);
  for (const fs::path& file : {t.path / "shared.json", fs::path("relative.json")}) {
    SCOPED_TRACE(file.string());
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    // Four threads save the same path 50 times each, so one thread's sweep keeps meeting
    // temporaries the others are writing. These carry this process's id, so the id alone cannot
    // tell them from stale ones.
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < 50; ++i)
          if (!writeFileAtomic(file, std::string(4096, static_cast<char>('a' + w)))) ++failures;
      });
    for (auto& th : writers) th.join();
    EXPECT_EQ(failures.load(), 0);  // a sweep never took a temporary from under a running write
    auto text = readFile(file);
    ASSERT_TRUE(text);
    // Each writer saves 4096 copies of its own letter. Which one lands last is open, but the file
    // must have the full length.
    EXPECT_EQ(text->size(), 4096u);
  }
  fs::current_path(cwd);
  int n = 0;
  for (auto& e : fs::directory_iterator(t.path)) (void)e, ++n;
  // Just shared.json and relative.json, so no temporary outlived its write.
  EXPECT_EQ(n, 2);
}

TEST(Files, ReadFailuresSayWhy) {
  TempDir t;
  std::string why;
  EXPECT_FALSE(readFile(t.path / "none", &why));
  EXPECT_NE(why.find("could not open"), std::string::npos) << why;
  EXPECT_FALSE(readFile(t.path, &why));  // a folder opens but cannot be read
  EXPECT_NE(why.find("could not read"), std::string::npos) << why;
  ASSERT_TRUE(writeFileAtomic(t.path / "big", std::string(200000, 'z')));
  EXPECT_EQ(readFile(t.path / "big", &why), std::string(200000, 'z'));
}

TEST(Files, PrivateFoldersAreOwnerOnly) {
  TempDir t;
  // The mask keeps the nine read, write and execute bits, so set-id and sticky bits do not affect
  // the comparison.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const auto ownerOnly = fs::perms::owner_all;
  ASSERT_TRUE(ensurePrivateFolder(t.path / "a" / "b" / "c"));
  // Each level created on the way has to be closed to others, not just the innermost folder.
  for (const char* sub : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode(t.path / sub), ownerOnly) << sub;
  fs::create_directories(t.path / "old");
  // Mode 0755, set explicitly so that the starting state does not depend on the umask.
  fs::permissions(t.path / "old", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(ensurePrivateFolder(t.path / "old"));  // made by an earlier build, readable by all
  EXPECT_EQ(mode(t.path / "old"), ownerOnly);
  ASSERT_TRUE(writeFileAtomic(t.path / "plain-file", "x"));
  EXPECT_FALSE(ensurePrivateFolder(t.path / "plain-file"));

  Device::resetForTests();
  Device::configure({t.path / "player" / "data", t.path / "assets", t.path / "cache"});
  EXPECT_EQ(mode(Device::persistentDataPath()), ownerOnly);
  Device::setString("k", "v");
  // Checked straight after setString, so the preference has to be on disk by then, with mode 0600.
  EXPECT_EQ(mode(t.path / "player" / "data" / "prefs.json"), fs::perms::owner_read | fs::perms::owner_write);
  Device::resetForTests();
}

TEST(Resources, FindByPathWithoutExtension) {
  TempDir t;
  fs::create_directories(t.path / "Audio" / "MainGameSongs");
  writeFileAtomic(t.path / "Audio" / "MainGameSongs" / "songs.txt", "A\nB");
  Resources::setRoots({t.path});
  EXPECT_EQ(Resources::loadText("Audio/MainGameSongs/songs"), "A\nB");
  // This path would lead back to the existing file, but a .. segment is refused before that could
  // count.
  EXPECT_FALSE(Resources::loadText("Audio/../Audio/MainGameSongs/songs"));
  EXPECT_FALSE(Resources::loadText("Audio/none"));
  // The root is about to be deleted with t, so later lookups must not search it.
  Resources::resetRoots();
}

TEST(Device, FoldersOverridesAndPreferencesPersist) {
  TempDir t;
  Device::resetForTests();
  Device::configure({t.path / "data", t.path / "assets", t.path / "cache"});
  EXPECT_EQ(Device::persistentDataPath(), t.path / "data");
  EXPECT_TRUE(fs::is_directory(t.path / "data"));
  Device::setString("AppleUserId", "abc");
  // Dropping the state and configuring the same data folder again makes the value come from what
  // was saved there, not from memory.
  Device::resetForTests();
  Device::configure({t.path / "data", {}, {}});
  EXPECT_EQ(Device::getString("AppleUserId"), "abc");
  Device::deleteKey("AppleUserId");
  EXPECT_FALSE(Device::hasKey("AppleUserId"));
  Device::overrideReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Device::internetReachability(), NetworkReachability::NotReachable);
  Device::resetForTests();
}

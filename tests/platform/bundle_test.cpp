// Content bundles: the bundle tool writes them, AssetBundle reads them, and anything
// truncated, damaged, path-escaping or oversized is refused whole.
#include <sndfile.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/sdl/bitmap.h"
#include "platform/ui.h"
#include "support/bundler.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

using testsupport::readBytes;
using testsupport::runBundler;
using testsupport::writeBytes;

// An archive written directly, for the bundles the tool refuses to make.
void writeZip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
  // ZIP_EXCL makes zip_open fail when the file already exists, so any earlier file at p has to go
  // first. Removing a path that isn't there is not an error.
  fs::remove(p);
  int code = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  // A fatal assertion in a helper only returns from the helper. The caller has to look at
  // HasFatalFailure() before it relies on the archive.
  ASSERT_TRUE(z);
  for (const auto& [name, data] : entries) {
    // The last argument, 0, leaves the buffer with the caller, and libzip reads it as late as
    // zip_close. The strings in entries must therefore outlive this whole function, which holds
    // because they are only read here and never copied to a temporary.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), s, 0), 0) << name;
  }
  // Nothing is written to p until the close, so a failure to write shows up here and not in the
  // calls above.
  ASSERT_EQ(zip_close(z), 0);
}

// Builds the text of bundle.json. The assets value goes in unchecked, which lets a case describe
// sizes, kinds or names that the tool would refuse.
std::string index(const std::string& name, const nlohmann::json& assets) {
  return nlohmann::json{{"format", "velmora-bundle"}, {"version", 1}, {"name", name}, {"assets", assets}}.dump();
}

// Gives each test its own folder with a clip, a sprite and two texts, plus a bundle that the tool
// has packed from them. Tests read that bundle, spoil a copy of it, or run the tool again on the
// same inputs.
class BundleTest : public ::testing::Test {
 protected:
  // A fatal failure in here skips the test body, so the tests can take the good bundle for
  // granted. TearDown still runs.
  void SetUp() override {
    dir = testsupport::uniqueTempFolder("bundle");
    fs::create_directories(dir);
    // A clip: 0.1 s of a 440 Hz sine, stereo FLAC.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "Bass.flac").c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    // Samples are interleaved, so i / 2 is the frame and both channels get the same value: i = 24
    // and i = 25 are both frame 12.
    std::vector<float> d(4800 * 2);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * (i / 2) / 48000.0));
    // This call counts frames, not floats: 4800 frames take all 9600 values of d.
    sf_writef_float(f, d.data(), 4800);
    // The close completes the file, so it must come before the tool reads it.
    sf_close(f);
    // A sprite: 6x4, red with a white corner.
    sdl::Bitmap b(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) b.setPixel(x, y, {200, 20, 30, 255});
    // One odd pixel in the corner lets a test tell the order of rows and the step between pixels
    // from the loaded bytes.
    b.setPixel(0, 0, {255, 255, 255, 255});
    const auto png = sdl::encodePng(b);
    writeBytes(dir / "knob_test.png", std::string(png.begin(), png.end()));
    writeBytes(dir / "songs.json", R"({"ProMixSongInfo":[{"engineerName":"Torvek"}]})");
    writeBytes(dir / "info.json", R"({"ProMixStemMetadata":{}})");
    good = dir / "good";
    // An option such as --as or --border applies to the asset named before it. The second text is
    // given a name with no extension, to cover lookup of such names.
    ASSERT_EQ(make(good, {"--clip", (dir / "Bass.flac").string(), "--sprite", (dir / "knob_test.png").string(),
                          "--border", "1,1,2,1", "--text", (dir / "songs.json").string(), "--as",
                          "torvek_songs_data.json", "--text", (dir / "info.json").string(), "--as", "midnight_stem_info"}),
              0)
        << readBytes(dir / "bundler.log");
  }
  void TearDown() override {
    // The registry outlives a single test, and loadSprite puts sprites into it. Left there,
    // knob_test would still be found by the next test, including those that check that a refused
    // bundle registered nothing.
    SpriteRegistry::instance().clearOverrides();
    fs::remove_all(dir);
  }
  // Runs the tool and returns its exit code, which the tests expect to be 0 for a bundle written
  // and 1 for a refusal. The arguments are taken by value, so putting --out and --name in front
  // leaves the caller's list alone. The tool's output goes to bundler.log, which failed checks
  // print.
  int make(const fs::path& out, std::vector<std::string> args, const std::string& name = "torvek") {
    args.insert(args.begin(), {"--out", out.string(), "--name", name});
    return runBundler(args, dir / "bundler.log");
  }

  fs::path dir;
  fs::path good;
};

TEST_F(BundleTest, ToolBundleGivesClipsSpritesAndTextsByName) {
  auto b = AssetBundle::loadFromFile(good);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->isLoaded());
  EXPECT_EQ(b->name(), "torvek");
  // Names come back in the order the assets were given to the tool, under their --as names where
  // there is one. The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(b->getAllAssetNames(),
            (std::vector<std::string>{"Bass.flac", "knob_test.png", "torvek_songs_data.json", "midnight_stem_info"}));
  // An asset answers to its full name and also to the name without its extension.
  for (const char* n : {"Bass", "Bass.flac", "knob_test", "torvek_songs_data.json", "torvek_songs_data", "midnight_stem_info"}) {
    EXPECT_TRUE(b->contains(n)) << n;
  }
  EXPECT_FALSE(b->contains("Drums"));
  // The index is an entry of the archive but not an asset.
  EXPECT_FALSE(b->contains("bundle.json"));

  auto clip = b->loadAudioClip("Bass");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "Bass");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->samples(), 4800);
  // Index 2 * 12 is the left sample of frame 12, where the sine has run 440 * 12 / 48000 = 0.11 of
  // a cycle, giving about 0.319. The tolerance leaves room for 16-bit rounding, whose step is
  // about 0.00003.
  EXPECT_NEAR(clip->data()[2 * 12], 0.5 * std::sin(2 * M_PI * 440.0 * 12 / 48000.0), 1e-4);
  EXPECT_EQ(b->loadAudioClip("Bass.flac"), clip) << "a clip is decoded once";
  EXPECT_FALSE(b->loadAudioClip("knob_test")) << "only clips are clips";

  EXPECT_EQ(b->loadText("torvek_songs_data.json"), R"({"ProMixSongInfo":[{"engineerName":"Torvek"}]})");
  EXPECT_EQ(b->loadText("torvek_songs_data"), b->loadText("torvek_songs_data.json"));
  EXPECT_EQ(b->loadText("midnight_stem_info"), R"({"ProMixStemMetadata":{}})");
  EXPECT_FALSE(b->loadText("missing_stem_info"));

  auto sprite = b->loadSprite("knob_test");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->name, "knob_test");
  EXPECT_EQ(sprite->width, 6);
  EXPECT_EQ(sprite->height, 4);
  EXPECT_EQ((std::array<int, 4>{sprite->border}), (std::array<int, 4>{1, 1, 2, 1}));
  // Byte 0 is the red of the white corner and byte 4 the red of its neighbour, 200. Together they
  // fix four bytes per pixel and the top row first; a flipped image would start with 200.
  EXPECT_EQ(sprite->pixels[0], 255);
  EXPECT_EQ(sprite->pixels[4], 200);
  // Usable by name wherever a sprite is asked for.
  EXPECT_EQ(SpriteRegistry::instance().get("knob_test"), sprite);
  EXPECT_EQ(b->loadSprite("knob_test.png"), sprite);
}

// Follows the clip's ownership through a weak pointer: first the bundle and the source hold it,
// after the unload only the source does, and once the source drops it the clip must be gone.
TEST_F(BundleTest, UnloadNeverFreesAClipASourceIsPlaying) {
  auto b = AssetBundle::loadFromFile(good);
  ASSERT_TRUE(b);
  AudioEngine engine;
  AudioSource source(engine);
  std::weak_ptr<AudioClip> watch;
  {
    // The strong pointer lives only in this block. Kept any longer, it would hold the clip itself
    // and the later expiry checks would prove nothing.
    auto clip = b->loadAudioClip("Bass");
    ASSERT_TRUE(clip);
    watch = clip;
    source.setClip(clip);
    // The clip lasts only 4800 frames, so looping keeps the source from running out while the test
    // renders.
    source.setLoop(true);
    source.play();
  }
  auto sprite = b->loadSprite("knob_test");
  ASSERT_TRUE(sprite);
  // Rendering once before the unload makes sure the source is already in the middle of the clip
  // when the bundle goes away.
  engine.render(256);
  b->unload(true);
  EXPECT_FALSE(b->isLoaded());
  EXPECT_TRUE(b->getAllAssetNames().empty());
  EXPECT_FALSE(b->contains("Bass"));
  EXPECT_FALSE(watch.expired()) << "the playing source still holds the clip";
  // The sine peaks at 0.5, so a peak above 0.4 means the clip is really heard; silence would give
  // 0.
  const auto out = engine.render(4800);
  double peak = 0.0;
  for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  EXPECT_GT(peak, 0.4) << "the source plays on after the unload";
  // Its sprites are taken back from the registry; an image holding one keeps it.
  EXPECT_NE(SpriteRegistry::instance().get("knob_test"), sprite);
  EXPECT_EQ(sprite->width, 6);

  // Capturing starts only here, so the error found below comes from loading out of an unloaded
  // bundle.
  LogCapture log;
  EXPECT_FALSE(b->loadAudioClip("Bass"));
  EXPECT_FALSE(b->loadText("torvek_songs_data.json"));
  EXPECT_TRUE(log.contains("is unloaded", LogLevel::Error));
  source.setClip(nullptr);
  EXPECT_TRUE(watch.expired()) << "nothing else keeps the clip once the source lets go";
}

// After unload(false) the bundle takes no more loads but still holds what it has loaded. That is
// why the later unload(true) can still release the clip.
TEST_F(BundleTest, UnloadKeepingObjectsLeavesLoadedAssetsAlone) {
  auto b = AssetBundle::loadFromFile(good);
  ASSERT_TRUE(b);
  auto sprite = b->loadSprite("knob_test");
  // The returned strong pointer dies with this statement, so from here the clip lives only as long
  // as something else holds it.
  std::weak_ptr<AudioClip> clip = b->loadAudioClip("Bass");
  b->unload(false);
  EXPECT_FALSE(b->isLoaded());
  EXPECT_FALSE(clip.expired());
  EXPECT_EQ(SpriteRegistry::instance().get("knob_test"), sprite);
  // Unloading twice is harmless, and the bundle file can be loaded again.
  b->unload(true);
  EXPECT_TRUE(clip.expired());
  auto again = AssetBundle::loadFromFile(good);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->loadAudioClip("Bass"));
}

// One way to spoil a bundle, with the error it must cause. The label becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct Refusal {
  const char* label;
  // Makes the bad bundle at path from the good one (its bytes).
  std::function<void(const fs::path& path, const std::string& good)> make;
  const char* logged;  // part of the error line
};

// Joins the fixture, for its folder and good bundle, with the parameter that picks the case.
class BundleRefusals : public BundleTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BundleRefusals, RefusedWholeWithALoggedError) {
  const Refusal& r = GetParam();
  const fs::path bad = dir / "bad";
  r.make(bad, readBytes(good));
  // Stops here if writeZip failed, as a missing or half-made archive could be refused for the
  // wrong reason.
  if (HasFatalFailure()) return;
  LogCapture log;
  EXPECT_FALSE(AssetBundle::loadFromFile(bad));
  EXPECT_TRUE(log.contains("AssetBundle: cannot load \"" + bad.string() + "\"", LogLevel::Error));
  EXPECT_TRUE(log.contains(r.logged, LogLevel::Error)) << "wanted \"" << r.logged << "\"";
  // The sprite in the good bundle is 6 pixels wide, so finding none, or one of another width,
  // shows that the spoiled copy did not register it.
  const auto sprite = SpriteRegistry::instance().get("knob_test");
  EXPECT_TRUE(!sprite || sprite->width != 6) << "nothing of a refused bundle is registered";
}

// XOR with a non-zero value always changes the byte, and the length stays the same. The archive's
// layout is untouched and only the content of one entry is wrong.
std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

// Offset of a byte inside a stored entry's data, read from the entry's local header
// (30 bytes, then the name and the extra field).
std::size_t dataOffset(const std::string& bytes, const std::string& name) {
  const std::size_t header = bytes.find(std::string("PK\x03\x04", 4));
  std::size_t at = header;
  // Steps from one local header signature to the next until the name stored 30 bytes after it
  // matches.
  while (at != std::string::npos && bytes.compare(at + 30, name.size(), name) != 0) {
    at = bytes.find(std::string("PK\x03\x04", 4), at + 4);
  }
  // With no match the result is 0, the first byte of the archive, and not an offset inside an
  // entry.
  if (at == std::string::npos) return 0;
  // Zip fields are little-endian. The casts to unsigned char stop bytes of 0x80 and above from
  // being sign-extended into the sum.
  auto u16 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8); };
  // The header keeps the name length at 26 and the extra field length at 28. For Bass.flac, 9
  // bytes long, with no extra field, this gives at + 30 + 9 + 0 + 8 = at + 47, the ninth byte of
  // the data.
  return at + 30 + u16(at + 26) + u16(at + 28) + 8;
}

// The size, 5, is the length of "hello", which the cases below store as a.txt. Index and entry
// then agree, and a case can break one thing at a time.
const nlohmann::json kOneText = nlohmann::json::array({{{"name", "a.txt"}, {"kind", "text"}, {"size", 5}}});

// Each row expects a part of the particular error, so a bundle refused for some other reason still
// fails its case.
INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleRefusals,
    ::testing::Values(
        Refusal{"Missing", [](const fs::path&, const std::string&) {}, "no such file"},
        Refusal{"NotAnArchive", [](const fs::path& p, const std::string&) { writeBytes(p, "just some text"); },
                "not a readable bundle"},
        Refusal{"TruncatedToHalf",
                [](const fs::path& p, const std::string& g) { writeBytes(p, g.substr(0, g.size() / 2)); },
                "not a readable bundle"},
        Refusal{"LastByteCut",
                [](const fs::path& p, const std::string& g) { writeBytes(p, g.substr(0, g.size() - 1)); },
                "not a readable bundle"},
        Refusal{"ClipDataDamaged",
                [](const fs::path& p, const std::string& g) { writeBytes(p, flipped(g, dataOffset(g, "Bass.flac"))); },
                "asset \"Bass.flac\" is damaged"},
        Refusal{"SpriteDataDamaged",
                [](const fs::path& p, const std::string& g) { writeBytes(p, flipped(g, dataOffset(g, "knob_test.png"))); },
                "is damaged"},
        Refusal{"NoIndex",
                [](const fs::path& p, const std::string&) { writeZip(p, {{"a.txt", "hello"}}); }, "has no index"},
        Refusal{"IndexNotJson",
                [](const fs::path& p, const std::string&) { writeZip(p, {{"bundle.json", "{\"format\":"}, {"a.txt", "hello"}}); },
                "not a JSON object"},
        Refusal{"FormatNotAString",
                [](const fs::path& p, const std::string&) {
                  auto i = nlohmann::json::parse(index("torvek", kOneText));
                  // A value of the wrong JSON type has to end in a logged refusal; an exception
                  // escaping the loader would fail the test.
                  i["format"] = 7;
                  writeZip(p, {{"bundle.json", i.dump()}, {"a.txt", "hello"}});
                },
                "it is not a content bundle"},
        Refusal{"OtherVersion",
                [](const fs::path& p, const std::string&) {
                  auto i = nlohmann::json::parse(index("torvek", kOneText));
                  i["version"] = 2;
                  writeZip(p, {{"bundle.json", i.dump()}, {"a.txt", "hello"}});
                },
                "bundle version 2"},
        Refusal{"EscapingIndexName",
                [](const fs::path& p, const std::string&) {
                  // Only the index name escapes here, while the archive entry is plain, so names
                  // in the index need a check of their own.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "../a.txt"}, {"kind", "text"}, {"size", 5}}})},
                               {"a.txt", "hello"}});
                },
                "not one plain file name"},
        Refusal{"EscapingEntryName",
                [](const fs::path& p, const std::string&) {
                  // The reverse case: the index is sound and an extra entry escapes. The entry is
                  // also unlisted, yet the error must be about its name.
                  writeZip(p, {{"bundle.json", index("torvek", kOneText)}, {"a.txt", "hello"}, {"../../evil.txt", "x"}});
                },
                "entry name \"../../evil.txt\""},
        Refusal{"EntryInAFolder",
                [](const fs::path& p, const std::string&) {
                  // Index and archive agree on this name and size, so the folder in it is the only
                  // ground for refusal.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "sub/a.txt"}, {"kind", "text"}, {"size", 5}}})},
                               {"sub/a.txt", "hello"}});
                },
                "\"sub/a.txt\" is not one plain file name"},
        Refusal{"AbsoluteEntryName",
                [](const fs::path& p, const std::string&) {
                  writeZip(p, {{"bundle.json", index("torvek", kOneText)}, {"a.txt", "hello"}, {"/etc/passwd", "x"}});
                },
                "entry name \"/etc/passwd\""},
        Refusal{"BackslashName",
                [](const fs::path& p, const std::string&) {
                  // The name holds a single backslash, which must be refused even on platforms
                  // where it is an ordinary character in file names.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "..\\a.txt"}, {"kind", "text"}, {"size", 5}}})},
                               {"..\\a.txt", "hello"}});
                },
                "not one plain file name"},
        Refusal{"ControlCharacterName",
                [](const fs::path& p, const std::string&) {
                  // The name carries an escape sequence that clears a terminal. The expected text
                  // leaves out the name itself, so the case doesn't depend on how it is printed.
                  writeZip(p, {{"bundle.json", index("torvek", kOneText)}, {"a.txt", "hello"}, {"b\x1b[2J.txt", "x"}});
                },
                "is not one plain file name"},
        Refusal{"OverlongSlashName",
                [](const fs::path& p, const std::string&) {
                  // C0 AF is an overlong UTF-8 form of a slash. The literal is split because the
                  // letter a would otherwise be read as another digit of the hex escape.
                  writeZip(p, {{"bundle.json", index("torvek", kOneText)}, {"a.txt", "hello"}, {"..\xC0\xAF" "a", "x"}});
                },
                "is not one plain file name"},
        Refusal{"UnsafeBundleName",
                [](const fs::path& p, const std::string&) {
                  writeZip(p, {{"bundle.json", index("..", kOneText)}, {"a.txt", "hello"}});
                },
                "its name is missing"},
        Refusal{"EntryNotInIndex",
                [](const fs::path& p, const std::string&) {
                  writeZip(p, {{"bundle.json", index("torvek", kOneText)}, {"a.txt", "hello"}, {"b.txt", "extra"}});
                },
                "entry \"b.txt\" is not in its index"},
        Refusal{"IndexedAssetMissing",
                [](const fs::path& p, const std::string&) {
                  // The archive's a.txt is unlisted as well, but the missing asset is what must be
                  // reported.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "b.txt"}, {"kind", "text"}, {"size", 5}}})},
                               {"a.txt", "hello"}});
                },
                "asset \"b.txt\" is missing from the archive"},
        Refusal{"SizeDisagrees",
                [](const fs::path& p, const std::string&) {
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "a.txt"}, {"kind", "text"}, {"size", 3}}})},
                               {"a.txt", "hello"}});
                },
                "the index says 3"},
        Refusal{"NegativeSize",
                [](const fs::path& p, const std::string&) {
                  // A negative number counts as no size at all, so it never gets as far as the
                  // comparison with the entry's 5 bytes.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "a.txt"}, {"kind", "text"}, {"size", -5}}})},
                               {"a.txt", "hello"}});
                },
                "has no size"},
        Refusal{"UnknownKind",
                [](const fs::path& p, const std::string&) {
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "a.txt"}, {"kind", "script"}, {"size", 5}}})},
                               {"a.txt", "hello"}});
                },
                "has no known kind"},
        Refusal{"OversizedText",
                [](const fs::path& p, const std::string&) {
                  // One byte over the limit, with a true size in the index, so nothing but the
                  // limit can refuse it.
                  const std::string big(bundle::kMaxTextBytes + 1, ' ');
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "a.txt"}, {"kind", "text"}, {"size", big.size()}}})},
                               {"a.txt", big}});
                },
                "more than a text may be"},
        Refusal{"OversizedClipClaim",
                [](const fs::path& p, const std::string&) {
                  // The entry really holds 5 bytes. The expected error is about the limit and not
                  // about sizes that disagree, so the claim itself is held against the limit.
                  writeZip(p, {{"bundle.json", index("torvek", {{{"name", "a.flac"}, {"kind", "clip"}, {"size", bundle::kMaxClipBytes + 1}}})},
                               {"a.flac", "hello"}});
                },
                "more than a clip may be"},
        Refusal{"ListedTwice",
                [](const fs::path& p, const std::string&) {
                  auto two = kOneText;
                  two.push_back(kOneText[0]);
                  writeZip(p, {{"bundle.json", index("torvek", two)}, {"a.txt", "hello"}});
                },
                "is listed twice"}),
    [](const auto& info) { return std::string(info.param.label); });

// Checks that a refused run exits with 1 and leaves no output file, that it doesn't touch an older
// bundle, and that equal inputs give equal bytes.
TEST_F(BundleTest, ToolRefusesWhatTheGameWouldRefuseAndWritesNothing) {
  writeBytes(dir / "noise.flac", "not audio at all");
  writeBytes(dir / "fake.png", "not a png");
  const fs::path out = dir / "out";
  const std::string clip = (dir / "Bass.flac").string();
  // Besides bad names, unreadable media, a missing file and a border with three numbers, the list
  // has assets that clash. The names x and x.json clash because an asset is also found without its
  // extension, so x would mean both.
  const std::vector<std::vector<std::string>> bad = {
      {"--clip", clip, "--as", "../Bass.flac"},
      {"--clip", clip, "--as", "a/b"},
      {"--clip", clip, "--as", "bundle.json"},
      {"--clip", (dir / "noise.flac").string()},
      {"--sprite", (dir / "fake.png").string()},
      {"--clip", clip, "--clip", clip},
      {"--clip", clip, "--text", (dir / "songs.json").string(), "--as", "Bass.flac"},
      {"--text", (dir / "songs.json").string(), "--as", "x", "--text", (dir / "info.json").string(), "--as", "x.json"},
      {"--text", (dir / "missing.json").string()},
      {"--sprite", (dir / "knob_test.png").string(), "--border", "1,2,3"},
  };
  for (const auto& args : bad) {
    // Names the failing case by its last argument, since the loop has no labels.
    SCOPED_TRACE(args.back());
    EXPECT_EQ(make(out, args), 1) << readBytes(dir / "bundler.log");
    EXPECT_FALSE(fs::exists(out));
  }
  // The name of the bundle is held to the same kind of rule as the names of its assets.
  EXPECT_EQ(make(out, {"--clip", clip}, "../up"), 1);
  EXPECT_FALSE(fs::exists(out));
  // A failed run leaves an earlier bundle as it was.
  const std::string before = readBytes(good);
  EXPECT_EQ(make(good, {"--clip", (dir / "noise.flac").string()}), 1);
  EXPECT_EQ(readBytes(good), before);
  // The same inputs give the same bytes.
  const fs::path again = dir / "again";
  // These arguments must stay the same as those in SetUp, order included, or the comparison of
  // bytes below fails.
  ASSERT_EQ(make(again, {"--clip", clip, "--sprite", (dir / "knob_test.png").string(), "--border", "1,1,2,1", "--text",
                         (dir / "songs.json").string(), "--as", "torvek_songs_data.json", "--text",
                         (dir / "info.json").string(), "--as", "midnight_stem_info"}),
            0);
  EXPECT_EQ(readBytes(again), before);
}

TEST_F(BundleTest, ToolReadsAnAssetList) {
  // One asset to a line: kind, file, then options. A # starts a comment, either on a line of its
  // own or after an entry.
  writeBytes(dir / "assets.txt",
             "# the engineer's song\n"
             "clip Bass.flac as=Bass_Synth.flac\n"
             "sprite knob_test.png border=2,2,2,2\n"
             "text songs.json as=torvek_songs_data.json  # the song list\n");
  const fs::path out = dir / "listed";
  ASSERT_EQ(make(out, {"--list", (dir / "assets.txt").string()}), 0) << readBytes(dir / "bundler.log");
  auto b = AssetBundle::loadFromFile(out);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getAllAssetNames(), (std::vector<std::string>{"Bass_Synth.flac", "knob_test.png", "torvek_songs_data.json"}));
  ASSERT_TRUE(b->loadAudioClip("Bass_Synth"));
  EXPECT_EQ(b->loadSprite("knob_test")->border, (std::array<int, 4>{2, 2, 2, 2}));

  writeBytes(dir / "bad.txt", "movie clip.mp4\n");
  EXPECT_EQ(make(dir / "bad", {"--list", (dir / "bad.txt").string()}), 1);
  EXPECT_NE(readBytes(dir / "bundler.log").find("bad.txt:1:"), std::string::npos);
}

TEST(BundleNames, OnlyOnePlainComponent) {
  // A name may have no extension, start with a dot, or hold valid UTF-8 beyond ASCII.
  for (const char* ok : {"Bass.flac", "torvek_songs_data.json", "midnight_stem_info", "Über.png", ".hidden"}) {
    EXPECT_TRUE(bundle::isAssetName(ok)) << ok;
  }
  const std::string tooLong(bundle::kMaxNameBytes + 1, 'a');
  // The explicit length of 5 keeps the zero byte and the x after it; without it the string would
  // end at "nul", a plain name. The byte sequences near the end are malformed UTF-8: an overlong
  // slash, a surrogate (U+D800), a value past U+10FFFF, and a lead byte with nothing after it.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                std::string("a\\b"), std::string("/abs"), std::string("tab\there"),
                                std::string("nul\0x", 5), std::string("del\x7f"), std::string("\xC0\xAF"),
                                std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"), std::string("\xC3"), tooLong}) {
    EXPECT_FALSE(bundle::isAssetName(bad)) << bad;
  }
}

}  // namespace

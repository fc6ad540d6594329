/*
 * Builds the parts of a pro-mix song bundle as editable JSON and a set of clip names, then packs
 * them into a bundle file with the bundler. SetUp resets the engine, points the device at a fresh
 * temporary folder and fills songList, stemInfo and clips with a complete set. A test edits those
 * members first and calls writeBundle afterwards, since a later edit does not reach the bundle;
 * makeHolder then gives it the component under test. TearDown undoes the engine and device state
 * and removes the folder, so a test can call TearDown and SetUp itself to start over between
 * cases.
 */
#pragma once
// A first-engineer bundle made by the bundle tool in a temporary data folder: the song
// list, seven stem-info texts under the names the game looks for, and one short clip per
// stem (a sine whose pitch tells the clips apart). Tests change the texts or leave assets
// out before writing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/promix_stems.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "support/bundler.h"
#include "support/support.h"

namespace promixtest {

namespace fs = std::filesystem;

using testsupport::readBytes;
using testsupport::runBundler;
using testsupport::writeBytes;

// A 16-bit stereo WAV file of a sine.
inline void writeSineWav(const fs::path& p, double hz, double seconds) {
  // The fraction of a frame is dropped; 0.05 seconds gives 2400 frames.
  const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 48000);
  std::string d;
  // WAV fields are little-endian, so the bytes are written low first by shifting, whatever the
  // byte order of the host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    d += static_cast<char>(v & 0xff);
    d += static_cast<char>(v >> 8);
  };
  d += "RIFF";
  // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of
  // the data chunk's header, then 4 bytes per frame. For 2400 frames that is 36 + 9600 = 9636.
  u32(36 + frames * 4);
  d += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(48000 * 4);
  u16(4);
  u16(16);
  d += "data";
  u32(frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The peak of 12000 stays well inside the 16-bit range, so the narrowing cast cannot overflow.
    const auto s = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * hz * i / 48000.0)));
    u16(static_cast<std::uint16_t>(s));
    u16(static_cast<std::uint16_t>(s));
  }
  writeBytes(p, d);
}

// The stem-info asset names of the seven songs, as the bundle stores them.
inline const std::vector<std::string>& stemInfoNames() {
  // Position is the song index, so the order matters. The third name has no ".json" ending and
  // must stay that way to match what StemInfoAssetName(2) returns.
  static const std::vector<std::string> names = {
      "velvetHours_stem_info.json", "coldBrick_stem_info.json",   "glassTeeth_stem_info",
      "nightFerry_stem_info.json",  "paperCrowns_stem_info.json", "redStatic_stem_info.json",
      "slowHoney_stem_info.json"};
  return names;
}

class ProMixBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Engine::reset();
    dir = testsupport::uniqueTempFolder("promix");
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "data");
    plat::DeviceFolders folders;
    folders.persistentData = dir / "data";
    plat::Device::configure(folders);

    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string; here that gives one key holding an empty array.
    songList = {{"ProMixSongInfo", nlohmann::json::array()}};
    for (int s = 0; s < SongStemDataProMix::kSongCount; ++s) {
      const std::string folder = "Song" + std::to_string(s);
      songList["ProMixSongInfo"].push_back({{"folderName", folder}, {"dispName", "Song " + std::to_string(s)},
                                            {"engineerName", "Torvek"}});
      nlohmann::json stemsJson = nlohmann::json::array();
      for (int k = 0; k < 5; ++k) {
        const std::string clip = folder + "_Stem" + std::to_string(k);
        // The values differ from stem to stem so that a mix-up shows: stem 4 gets a fader of -3 -
        // 4 = -7 and a delay of (4 + 1) % 5 = 0.
        stemsJson.push_back({{"fileName", clip},
                             {"displayName", "Stem " + std::to_string(k)},
                             {"faderValue", -3.0 - k},
                             {"panValue", 0.1 * k},
                             {"reverbValue", k % 5},
                             {"reverbWetness", -10.0},
                             {"delayValue", (k + 1) % 5},
                             {"eq_type", "none"},
                             {"eqFreq", 0.0},
                             {"eqValue", 0.0},
                             {"compressionThreshold", -12.0},
                             {"attackValue", 10},
                             {"releaseValue", 100},
                             {"makeupGainValue", 2.0},
                             {"priority", k + 1}});
        // Clip names are kept apart from the stem info, so a test can leave out a clip that the
        // stem info still names.
        clips.insert(clip);
      }
      stemInfo[stemInfoNames()[s]] = {
          {"ProMixStemMetadata",
           {{"songTitle", folder}, {"genre", "x"}, {"BPM", 1}, {"key", "x"}, {"stems", {{"StemMetadata", stemsJson}}}}}};
    }
  }

  void TearDown() override {
    plat::Engine::reset();
    plat::Device::resetForTests();
    fs::remove_all(dir);
  }

  static fs::path bundleFile() { return SongStemDataProMix::TorvekBundlePath(); }

  // Writes the bundle where the game looks for it; the clip pitch follows the stem's name.
  void writeBundle() {
    std::string list;
    if (!songList.is_null()) {
      writeBytes(dir / "work" / "songs.json", songList.dump(1));
      list += "text songs.json as=" + SongStemDataProMix::kSongListAsset + "\n";
    }
    // Work files are only numbered; the name the asset carries in the bundle comes from "as=".
    int n = 0;
    for (const auto& [name, json] : stemInfo) {
      const std::string file = "info" + std::to_string(n++) + ".txt";
      // A JSON string is written raw instead of dumped, which lets a test plant text that does not
      // parse.
      writeBytes(dir / "work" / file, json.is_string() ? json.get<std::string>() : json.dump(1));
      list += "text " + file + " as=" + name + "\n";
    }
    for (const std::string& clip : clips) {
      // The remainder is 0 to 49, so pitches run from 200 to 690 Hz; a remainder of 7 gives 270
      // Hz.
      writeSineWav(dir / "work" / (clip + ".wav"), 200.0 + 10.0 * static_cast<double>(std::hash<std::string>{}(clip) % 50), 0.05);
      list += "clip " + clip + ".wav\n";
    }
    writeBytes(dir / "work" / "bundle.list", list);
    fs::create_directories(bundleFile().parent_path());
    ASSERT_EQ(runBundler({"--out", bundleFile().string(), "--name", "torvek", "--list", (dir / "work" / "bundle.list").string()},
                         dir / "work" / "bundler.log"),
              0)
        << readBytes(dir / "work" / "bundler.log");
  }

  nlohmann::json& stemsOf(int song) {
    // The reference points into stemInfo itself, so writing through it edits what writeBundle will
    // pack.
    return stemInfo[stemInfoNames()[static_cast<std::size_t>(song)]]["ProMixStemMetadata"]["stems"]["StemMetadata"];
  }

  // The holder on the scene object the game finds it by.
  SongStemDataProMix& makeHolder() {
    auto* go = plat::GameObject::create("StageSelection");
    return go->addComponent<SongStemDataProMix>();
  }

  fs::path dir;
  nlohmann::json songList;
  std::map<std::string, nlohmann::json> stemInfo;
  std::set<std::string> clips;
};

}  // namespace promixtest

/*
 * Loads a song's metadata from a built-in resource or a device file, checks it, and answers
 * questions about its tracks and note lengths. ReadMetadata parses into a temporary object and
 * moves the fields over once the text has parsed and the tempo is above 0, so a failed read leaves
 * the object as it was. The tempo it brings in is what the note-length methods divide by.
 * SortTracksByPriority then reorders the tracks, which changes what an index means to GetTrack,
 * GetDispName and HasTracks. The song list functions work without an object and supply the folder
 * names.
 */
#include "console/song_metadata.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/record.h"
#include "platform/resources.h"

namespace fs = std::filesystem;

SongMetadata::SongMetadata() : tracks(3) {}

// The delegated constructor completes first, so fileName_ already holds its default when the path
// is joined. The path is built from the member because the parameter has been moved from.
SongMetadata::SongMetadata(std::string pathToSongFolder, int fileLoc) : SongMetadata() {
  pathToSongFolder_ = std::move(pathToSongFolder);
  fs::path joined = fs::path(pathToSongFolder_) / fileName_;
  // Resource paths always use forward slashes; device paths keep the native form.
  pathToMetadata_ = fileLoc == 0 ? joined.generic_string() : joined.string();
  fileLoc_ = fileLoc;
}

bool SongMetadata::ReadMetadata() {
  plat::logInfo(pathToMetadata_);
  std::optional<std::string> text;
  if (fileLoc_ == 0)
    text = plat::Resources::loadText(pathToMetadata_);
  else
    text = plat::readFile(pathToMetadata_ + ".xml");
  if (!text) {
    plat::logError("Song metadata not found: " + pathToMetadata_ + (fileLoc_ == 0 ? "" : ".xml"));
    return false;
  }
  plat::logInfo(plat::excerpt(*text, 256));  // the start of it: a song file can be any size

  SongMetadata parsed;
  std::string error;
  // A field the document leaves out keeps the default in parsed. Without a track list that means
  // three tracks with empty clip names, which HasTracks then turns down.
  if (!plat::record::fromXml(*text, kXmlName, parsed, &error)) {
    plat::logError("Song metadata unreadable: " + pathToMetadata_ + ": " + error);
    return false;
  }
  // Every conversion divides by the tempo.
  if (parsed.tempo <= 0) {
    plat::logError("Song metadata unreadable: " + pathToMetadata_ + ": tempo " + std::to_string(parsed.tempo) +
                   " is not above 0");
    return false;
  }
  songTitle = std::move(parsed.songTitle);
  genre = std::move(parsed.genre);
  tracks = std::move(parsed.tracks);
  tempo = parsed.tempo;
  key = std::move(parsed.key);
  return true;
}

bool SongMetadata::WriteMetadata() const {
  return plat::writeFileAtomic(pathToMetadata_, plat::record::toXml(*this, kXmlName));
}

void SongMetadata::SortTracksByPriority() {
  // Stability keeps tracks of equal priority in document order, so the same song gives the same
  // strip order on each load.
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const TrackMetadata& a, const TrackMetadata& b) { return a.priority < b.priority; });
  for (const auto& t : tracks) plat::logInfo("TRACK: " + std::to_string(t.priority));
  plat::logInfo("Song Title = " + songTitle);
  plat::logInfo("Genre = " + genre);
  // Five lines are logged whatever the song holds; the bounds test turns a missing track into a
  // warning instead of a read past the end.
  for (std::size_t i = 0; i < 5; ++i) {
    std::string line = "Track " + std::to_string(i + 1) + " Name = ";
    if (i < tracks.size())
      plat::logInfo(line + tracks[i].fileName);
    else
      plat::logWarning(line + "(none: the song lists " + std::to_string(tracks.size()) + " tracks)");
  }
  plat::logInfo("Tempo = " + std::to_string(tempo));
  plat::logInfo("Key = " + key);
}

// A quarter note is one beat, hence 4 / noteValue. An eighth at 120 bpm is 0.5 beats, 0.5 / 120 of
// a minute, so 250 ms. Both arguments must be nonzero.
float NoteLengths::Ms(int noteValue, int bpm) {
  float beats = 4.0f / static_cast<float>(noteValue);
  float perMinute = beats / static_cast<float>(bpm);
  return perMinute * 60.0f * 1000.0f;
}

int NoteLengths::Value(float milliseconds, int bpm) {
  float beats = milliseconds / 1000.0f / 60.0f * static_cast<float>(bpm);
  float v = 4.0f / beats;
  // Rounds half to even under the default rounding mode.
  float r = std::nearbyint(v);
  // A length of 0 divides to infinity, and converting a float outside the range of int is
  // undefined, so both are caught before the cast.
  if (!std::isfinite(r) || std::fabs(r) > static_cast<float>(std::numeric_limits<int>::max() / 2)) {
    plat::logError("Conversion from ms to note value has no result for " + std::to_string(milliseconds) + " ms");
    return 0;
  }
  if (v != r) plat::logInfo("Conversion from ms to note value gave a non-integer result");
  return static_cast<int>(r);
}

float SongMetadata::GetNoteLengthInMs(int noteValue) const {
  if (noteValue == 0) return 0.0f;
  if (tempo <= 0) {
    plat::logError("Note length asked of a song without a tempo: " + pathToMetadata_);
    return 0.0f;
  }
  return NoteLengths::Ms(noteValue, tempo);
}

int SongMetadata::GetNoteValInBeats(float milliseconds) const {
  // Zero means off and is answered here, since the conversion would treat it as an error.
  if (milliseconds == 0.0f) return 0;
  if (tempo <= 0) {
    plat::logError("Note value asked of a song without a tempo: " + pathToMetadata_);
    return 0;
  }
  return NoteLengths::Value(milliseconds, tempo);
}

const TrackMetadata* SongMetadata::GetTrack(int trackIndex) const {
  if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= tracks.size()) {
    plat::logError("Song " + pathToSongFolder_ + " has no track " + std::to_string(trackIndex) + " (it lists " +
                   std::to_string(tracks.size()) + ")");
    return nullptr;
  }
  // The pointer refers into tracks: a new ReadMetadata invalidates it, and a sort can put a
  // different track behind it.
  return &tracks[static_cast<std::size_t>(trackIndex)];
}

std::string SongMetadata::GetDispName(int trackIndex) const {
  const TrackMetadata* t = GetTrack(trackIndex);
  return t ? t->dispName : std::string();
}

bool SongMetadata::HasTracks(int count) const {
  // The negative test comes first, because a negative count cast to size_t would become a huge
  // number. A count of 0 passes.
  if (count < 0 || static_cast<std::size_t>(count) > tracks.size()) {
    plat::logError("Song " + pathToSongFolder_ + " lists " + std::to_string(tracks.size()) + " tracks, " +
                   std::to_string(count) + " are needed");
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (tracks[static_cast<std::size_t>(i)].fileName.empty()) {
      plat::logError("Song " + pathToSongFolder_ + ": track " + std::to_string(i) + " names no clip");
      return false;
    }
  return true;
}

std::vector<std::string> SongMetadata::SplitSongList(std::string_view text) {
  std::vector<std::string> names;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  // The bound includes text.size() so that the empty piece after a final line break is still
  // visited. "A\r\nB\n" yields A, B and then an empty third line at the end, which gets the milder
  // warning.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    std::string_view line = text.substr(pos, end - pos);
    bool atEnd = end == text.size();
    if (!line.empty())
      names.emplace_back(line);
    else if (!atEnd || lineNo == 1)
      plat::logWarning("Song list: line " + std::to_string(lineNo) + " is empty and is skipped");
    else
      plat::logWarning("Song list: line break after the last name is ignored");
    if (atEnd) break;
    // "\r\n" is one line break.
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return names;
}

std::vector<std::string> SongMetadata::ReadSongList(std::string_view songsFolder) {
  std::string path = (fs::path(std::string(songsFolder)) / "songs").generic_string();
  auto text = plat::Resources::loadText(path);
  if (!text) {
    plat::logError("Song list not found: " + path);
    return {};
  }
  auto names = SplitSongList(*text);
  if (names.empty()) plat::logError("Song list names no song: " + path);
  return names;
}

#pragma once
// A song the console can play: its "song_data" text (title, genre, tempo, key and the
// tracks, one per stem clip) and the note-length conversions at the song's tempo.
//
// Every loader runs: construct with the folder and location, ReadMetadata,
// SortTracksByPriority, then HasTracks for the strips it wants before it touches
// tracks 0..N-1. A song that fails either check is not usable; it has already been
// logged.
#include <string>
#include <string_view>
#include <vector>

// Note lengths at a tempo above 0 (beats per minute): a note value (2 half .. 16 sixteenth)
// in milliseconds, and the nearest whole note value of a length in milliseconds (0, logged,
// when none is).
namespace NoteLengths {
float Ms(int noteValue, int bpm);
int Value(float milliseconds, int bpm);
}  // namespace NoteLengths

struct TrackMetadata {
  static constexpr const char* kXmlName = "TrackMetadata";

  // Name of the stem's clip in the song folder, without extension.
  std::string fileName;
  // The channel label.
  std::string dispName;
  // Sort key, smaller first.
  int priority = 0;

  template <class V>
  void visit(V& v) {
    v("fileName", fileName);
    v("dispName", dispName);
    v("priority", priority);
  }
};

class SongMetadata {
 public:
  static constexpr const char* kXmlName = "SongMetadata";
  static constexpr const char* kMetadataName = "song_data";

  // The XML content, in document order.
  bool loaded = false;  // part of the format; nothing reads it
  std::string songTitle;
  std::string genre;
  std::vector<TrackMetadata> tracks;
  int tempo = 0;  // beats per minute
  std::string key;

  template <class V>
  void visit(V& v) {
    v("loaded", loaded);
    v("songTitle", songTitle);
    v("genre", genre);
    v("tracks", tracks);
    v("tempo", tempo);
    v("key", key);
  }

  // Three empty track slots, as a document without <tracks> reads.
  SongMetadata();
  // fileLoc 0: the folder is a built-in resource folder ("Audio/MainGameSongs/X") and
  // the metadata the text resource "song_data" in it; any other value: the folder is a
  // path on the device and the metadata the file "song_data.xml" in it.
  SongMetadata(std::string pathToSongFolder, int fileLoc);

  // Reads and parses the metadata and copies title, genre, tracks, tempo and key in.
  // False, with an error logged and nothing copied, when the text is missing, does not
  // parse, or gives no tempo above 0.
  bool ReadMetadata();
  // Writes the public fields as "song_data" XML to the metadata path (no extension added).
  bool WriteMetadata() const;
  // Stable sort by priority, smallest first, then logs the song.
  void SortTracksByPriority();

  // Milliseconds of a note value (2 half, 4 quarter, 8 eighth, 16 sixteenth; 0 off).
  float GetNoteLengthInMs(int noteValue) const;
  // The note value nearest to a delay time in milliseconds (0 for 0).
  int GetNoteValInBeats(float milliseconds) const;

  // The track's label; empty (and an error logged) for an index the song does not have.
  std::string GetDispName(int trackIndex) const;
  // The track, or nullptr (and an error logged) for an index the song does not have.
  const TrackMetadata* GetTrack(int trackIndex) const;
  // True when the first count tracks exist and each names a clip; otherwise logs why
  // the song cannot give that many strips.
  bool HasTracks(int count) const;

  const std::string& pathToSongFolder() const { return pathToSongFolder_; }
  const std::string& pathToMetadata() const { return pathToMetadata_; }
  int fileLoc() const { return fileLoc_; }

  // The folder names of a song list, one per line; lines end at "\r\n", "\r" or "\n".
  // Empty lines (a trailing line break included) are left out with a warning, so a
  // random pick never lands on a folder that is not there.
  static std::vector<std::string> SplitSongList(std::string_view text);
  // The built-in list "songs" in a resource folder such as "Audio/MainGameSongs".
  // Empty, with an error logged, when the list is missing or names no song.
  static std::vector<std::string> ReadSongList(std::string_view songsFolder);

 private:
  std::string pathToMetadata_;
  std::string pathToSongFolder_;
  std::string fileName_ = kMetadataName;
  int fileLoc_ = 0;
};

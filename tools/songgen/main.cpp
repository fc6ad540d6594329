// songgen: renders the built-in songs from the pattern files in the repository.
//
//   songgen --out DIR --soundfont SF2 --fluidsynth BIN --work DIR
//           --main PATTERN_DIR [--tutorial PATTERN_DIR] [--sounds PATTERN_DIR]
//           [--jobs N]
//
// Writes DIR/Audio/MainGameSongs/<folder>/{song_data.xml, <stem>.flac...} and
// DIR/Audio/MainGameSongs/songs.txt, the same under Audio/MainTutorial, and the
// game's short sounds as DIR/Audio/Sounds/<name>.flac.
// Each track is rendered to a loop first; then each song's loops are levelled
// together and stored.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "tools/songgen/pattern.h"
#include "tools/songgen/render.h"

namespace fs = std::filesystem;
using namespace songgen;

namespace {

// A named group of songs that share one output folder. Jobs later hold pointers into `songs`, so
// neither a set nor its vector may grow or move once the jobs have been built.
struct SongSet {
  std::string name;  // folder under Audio/
  fs::path patterns;
  std::vector<Song> songs;
};

// One stem's way through the two render stages. `song` and `track` are borrowed from the song
// sets. The first stage writes `loop` and fills `folded` and `correlation`; the second reads that
// file, writes `out`, fills `info` and deletes the loop.
struct Job {
  const Song* song = nullptr;
  const Track* track = nullptr;
  fs::path loop;  // the rendered loop in the scratch folder
  fs::path out;   // the stored stem
  bool folded = false;
  double correlation = 1.0;
  StemInfo info;
};

// Runs task(i) for i in [0, count) on up to `threads` threads; returns the
// messages of the tasks that threw.
template <typename F>
std::vector<std::string> runAll(std::size_t count, unsigned threads, F task) {
  // fetch_add hands out an index once, so quick workers take more tasks and no two threads share
  // one. Tasks may therefore write to their own slot of a shared vector without a lock.
  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::vector<std::string> errors;
  auto worker = [&]() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      // An exception that left a thread function would end the process, so it is turned into a
      // message here. The worker then goes on with the next index, and one run can report several
      // failed tasks.
      try {
        task(i);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mu);
        errors.push_back(e.what());
      }
    }
  };
  std::vector<std::thread> pool;
  // There are never more threads than tasks: 3 tasks with 8 allowed threads start 3 workers, and a
  // count of 0 starts none and returns an empty list.
  for (unsigned i = 0; i < std::min<std::size_t>(threads, count); ++i) pool.emplace_back(worker);
  // Joining makes this call a barrier: the results of the tasks are visible to the caller
  // afterwards, and the locals that the workers hold by reference outlive them.
  for (auto& t : pool) t.join();
  return errors;
}

// The pattern files of a folder, in name order.
std::vector<fs::path> patternFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  }
  // directory_iterator gives no fixed order, so sorting is what keeps the song order, and with it
  // songs.txt, the same from run to run.
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("no pattern files in " + dir.string());
  return files;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces a file in one step: the text goes to a sibling .tmp file that is then renamed over the
// target. Staying in the same folder keeps both on one file system, which rename needs, and a
// failed write leaves the old file as it was.
void writeAtomic(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

std::string songDataXml(const Song& song) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  auto root = doc.append_child("SongMetadata");
  root.append_child("loaded").text() = "true";
  root.append_child("songTitle").text() = song.title.c_str();
  root.append_child("genre").text() = song.genre.c_str();
  auto tracks = root.append_child("tracks");
  for (const Track& t : song.tracks) {
    auto tm = tracks.append_child("TrackMetadata");
    tm.append_child("fileName").text() = t.fileName.c_str();
    tm.append_child("dispName").text() = t.dispName.c_str();
    tm.append_child("priority").text() = t.priority;
  }
  root.append_child("tempo").text() = song.tempo;
  root.append_child("key").text() = song.key.c_str();
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// Keeps only what this run produced in a set's folder, so renamed songs or
// tracks leave no stale files behind.
void prune(const fs::path& dir, const std::set<std::string>& keep) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Entries are compared by bare name, and remove_all takes whole folders too. Whatever is
    // absent from `keep` is lost, so the set has to be complete before the call.
    if (!keep.count(entry.path().filename().string())) fs::remove_all(entry.path());
  }
}

std::uintmax_t treeSize(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

int usage() {
  std::cerr << "usage: songgen --out DIR --soundfont SF2 --fluidsynth BIN --work DIR --main PATTERNS "
               "[--tutorial PATTERNS] [--sounds PATTERNS] [--jobs N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    static const std::set<std::string> known = {"--out", "--soundfont", "--fluidsynth", "--work",
                                                "--main", "--tutorial", "--sounds", "--jobs"};
    // Each option takes the next argument as its value, so a known name in last place is an error
    // as well. The `++i` below steps over the value, and a repeated option overwrites the earlier
    // one.
    if (!known.count(a) || i + 1 >= argc) return usage();
    opt[a.substr(2)] = argv[++i];
  }
  for (const char* required : {"out", "soundfont", "fluidsynth", "work", "main"}) {
    if (!opt.count(required)) return usage();
  }
  const fs::path out = opt["out"];
  RenderSettings settings{opt["fluidsynth"], opt["soundfont"], opt["work"]};
  if (!fs::is_regular_file(settings.soundfont)) {
    std::cerr << "songgen: soundfont not found: " << settings.soundfont << "\n";
    return 1;
  }
  // hardware_concurrency may return 0 when the count is unknown; max keeps at least one worker,
  // without which runAll would do nothing and report no error.
  unsigned jobsWanted = std::max(1u, std::thread::hardware_concurrency());
  if (opt.count("jobs")) {
    const int n = std::atoi(opt["jobs"].c_str());
    if (n < 1 || n > 256) return usage();
    jobsWanted = static_cast<unsigned>(n);
  }

  // Two builds of the same tree may start this at once; they share the
  // scratch and output folders, so one waits for the other.
  int lockFd = -1;
  try {
    fs::create_directories(settings.work);
    const fs::path lockFile = settings.work / "songgen.lock";
    // The descriptor stays open until the process ends, which releases the lock. O_CLOEXEC keeps
    // it out of programs started later; a flock belongs to the open file, so an inherited copy
    // could hold the lock longer.
    lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) throw std::runtime_error("cannot open " + lockFile.string() + ": " + std::strerror(errno));
    // The first attempt does not block, so the waiting message appears only when the lock cannot
    // be had at once. The loop then waits, and tries again when a signal interrupts it.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
      std::printf("songgen: waiting for another run to finish\n");
      std::fflush(stdout);
      while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("cannot lock: ") + std::strerror(errno));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }

  const auto started = std::chrono::steady_clock::now();

  std::vector<SongSet> sets = {{"MainGameSongs", opt["main"], {}}};
  std::vector<Song> sounds;
  if (opt.count("tutorial")) sets.push_back({"MainTutorial", opt["tutorial"], {}});

  try {
    // Parsing comes before the first render, so a mistake in the last pattern file stops the run
    // early, with no audio written.
    for (SongSet& set : sets) {
      std::set<std::string> folders;
      for (const fs::path& f : patternFiles(set.patterns)) {
        set.songs.push_back(parseSong(readFile(f), f.string()));
        if (set.songs.back().sound) throw std::runtime_error(f.string() + ": a sound among the songs");
        // The folder is the song's output directory within the set, so two songs with one name
        // would overwrite each other. insert().second is false for a name already present.
        if (!folders.insert(set.songs.back().folder).second) {
          throw std::runtime_error(f.string() + ": folder '" + set.songs.back().folder + "' used twice");
        }
        const Song& s = set.songs.back();
        double seconds = static_cast<double>(loopFrames(s)) / kSampleRate;
        // Long loops are refused: 16 bars are 64 beats, which last 32 s at 120 BPM, while 8 bars
        // at that tempo last 16 s.
        if (seconds > 30.5) {
          throw std::runtime_error(f.string() + ": loop lasts " + std::to_string(seconds) +
                                   " s; use 8 bars at this tempo");
        }
      }
    }
    if (opt.count("sounds")) {
      std::set<std::string> names;
      for (const fs::path& f : patternFiles(opt["sounds"])) {
        sounds.push_back(parseSong(readFile(f), f.string()));
        if (!sounds.back().sound) throw std::runtime_error(f.string() + ": not a sound (no 'sound NAME' line)");
        if (!names.insert(sounds.back().folder).second) {
          throw std::runtime_error(f.string() + ": sound '" + sounds.back().folder + "' defined twice");
        }
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }

  std::vector<Job> jobs;
  // Holds indexes into `jobs` and not pointers, because indexes stay valid while that vector
  // grows.
  std::vector<std::vector<std::size_t>> songJobs;  // the jobs of each song, in track order
  std::vector<const Song*> songs;
  try {
    for (const SongSet& set : sets) {
      for (const Song& s : set.songs) {
        const fs::path dir = out / "Audio" / set.name / s.folder;
        fs::create_directories(dir);
        fs::create_directories(settings.work / s.folder);
        songs.push_back(&s);
        songJobs.emplace_back();
        for (const Track& t : s.tracks) {
          songJobs.back().push_back(jobs.size());
          Job j;
          j.song = &s;
          j.track = &t;
          j.loop = settings.work / s.folder / (t.fileName + ".loop.wav");
          j.out = dir / (t.fileName + ".flac");
          jobs.push_back(std::move(j));
        }
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }

  auto errors = runAll(jobs.size(), jobsWanted, [&](std::size_t i) {
    Job& j = jobs[i];
    const Loop loop = renderLoop(*j.song, *j.track, settings);
    j.folded = loop.folded;
    j.correlation = loop.correlation;
    saveLoop(j.loop, loop);
  });
  // Levelling needs a song's complete set of loops, so it starts only after the first runAll has
  // returned without errors.
  if (errors.empty()) {
    // A song's loops are levelled together, so the balance between its stems
    // stays as rendered.
    errors = runAll(songs.size(), jobsWanted, [&](std::size_t k) {
      const Song& song = *songs[k];
      std::vector<Loop> loops;
      for (std::size_t i : songJobs[k]) loops.push_back(loadLoop(jobs[i].loop));
      std::vector<const Loop*> view;
      for (const Loop& l : loops) view.push_back(&l);
      const double gain = songGain(song, view);
      for (std::size_t t = 0; t < loops.size(); ++t) {
        Job& j = jobs[songJobs[k][t]];
        j.info = writeStem(song, *j.track, loops[t], gain, j.out);
        fs::remove(j.loop);
      }
    });
  }
  std::vector<StemInfo> soundInfo(sounds.size());
  // char instead of bool: vector<bool> packs several flags into one unit, and tasks on different
  // threads write neighbouring elements.
  std::vector<char> soundFolded(sounds.size(), 0);
  const fs::path soundDir = out / "Audio" / "Sounds";
  if (errors.empty() && !sounds.empty()) {
    try {
      fs::create_directories(soundDir);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
    if (errors.empty()) {
      errors = runAll(sounds.size(), jobsWanted, [&](std::size_t k) {
        const Loop sound = renderSound(sounds[k], settings);
        soundFolded[k] = sound.folded;
        soundInfo[k] = writeFlac(sound.stereo, 1.0, kSoundPeakLimitDb, "sound " + sounds[k].folder,
                                 soundDir / (sounds[k].folder + ".flac"));
      });
    }
  }
  // Stopping here comes before any pruning, so a failed run does not delete the stems that it
  // could not replace.
  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << "songgen: error: " << e << "\n";
    return 1;
  }
  for (std::size_t k = 0; k < sounds.size(); ++k) {
    std::printf("songgen: sound %-8s %.2f s  peak %.1f dBFS  rms %.1f dBFS  %s\n", sounds[k].folder.c_str(),
                static_cast<double>(soundInfo[k].frames) / kSampleRate, soundInfo[k].peakDb, soundInfo[k].rmsDb,
                soundFolded[k] ? "mono" : "stereo");
  }
  for (const Job& j : jobs) {
    std::printf("songgen: %s/%s  peak %.1f dBFS  rms %.1f dBFS  %s (render correlation %.2f)\n",
                j.song->folder.c_str(), j.track->fileName.c_str(), j.info.peakDb, j.info.rmsDb,
                j.folded ? "mono" : "stereo", j.correlation);
  }

  try {
    for (const SongSet& set : sets) {
      const fs::path setDir = out / "Audio" / set.name;
      std::string list;
      std::set<std::string> keep = {"songs.txt"};
      for (const Song& s : set.songs) {
        const fs::path dir = setDir / s.folder;
        writeAtomic(dir / "song_data.xml", songDataXml(s));
        std::set<std::string> files = {"song_data.xml"};
        for (const Track& t : s.tracks) files.insert(t.fileName + ".flac");
        prune(dir, files);
        keep.insert(s.folder);
        if (!list.empty()) list += '\n';
        list += s.folder;
      }
      // The list is replaced after the song folders are filled and before stale ones are removed,
      // so it does not name a folder that pruning takes away.
      writeAtomic(setDir / "songs.txt", list);
      prune(setDir, keep);
    }
    if (!sounds.empty()) {
      std::set<std::string> keep;
      for (const Song& s : sounds) keep.insert(s.folder + ".flac");
      prune(soundDir, keep);
    }
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }

  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (const SongSet& set : sets) {
    for (const Song& s : set.songs) {
      std::printf("songgen: %-13s %-24s %-12s %3d BPM  %-9s %2d bars  %.1f s  %zu tracks\n", set.name.c_str(),
                  s.title.c_str(), s.genre.c_str(), s.tempo, s.key.c_str(), s.bars,
                  static_cast<double>(loopFrames(s)) / kSampleRate, s.tracks.size());
    }
  }
  // The tutorial folder is measured only when its set exists, since the directory iterator throws
  // on a missing path; Sounds is not part of the total. Dividing by 1e6 gives decimal megabytes.
  std::printf("songgen: %zu stems in %.1f s with %u jobs, %.1f MB on disk\n", jobs.size(), secs,
              jobsWanted, static_cast<double>(treeSize(out / "Audio" / "MainGameSongs") +
                                                  (sets.size() > 1 ? treeSize(out / "Audio" / "MainTutorial") : 0)) /
                               1e6);
  return 0;
}

#pragma once
// File helpers: every file the game writes goes through writeFileAtomic.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Writes data to a temporary file beside path, flushes it to disk, renames it over path
// and flushes the folder, so a crash or power cut mid-write leaves either the old file or
// the new one, and a save reported done stays done. Creates the parent folder. Returns
// false (and logs) on failure; the old file is then untouched. Temporaries that killed
// saves of the same path left behind are removed on the way.
// mode: permission bits of the new file (0600 for files only the player may read).
bool writeFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode = 0644);
// The whole file, or nothing when it cannot be opened or read; *error then says why.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr);
// Renames a file that could not be read to "<name>.<suffix>[.n]" so it is never
// overwritten; returns the new path, or nothing when the move failed.
std::optional<std::filesystem::path> keepAside(const std::filesystem::path& path, std::string_view suffix);
// Keeps a stored file whose content cannot be used aside as "<name>.corrupt" and logs it:
// "<what> file <path> is unreadable (<problem>); kept as <new path>, <goesOn>", or, when
// it could not be moved, "... is unreadable (<problem>) and could not be moved aside;
// <refused>". False in that case: the file must then never be overwritten.
bool keepAsideUnreadable(const std::filesystem::path& path, std::string_view what, const std::string& problem,
                         std::string_view goesOn, std::string_view refused);
// Flushes a folder's entries (a rename or a new file in it) to disk.
bool syncFolder(const std::filesystem::path& folder);
// Removes the temporaries of writeFileAtomic(path) that no running save owns: those of
// processes that have ended, and this process's own that no write is using. Never touches
// a file whose name is not exactly one of those temporaries. Returns how many went.
std::size_t sweepStaleTemporaries(const std::filesystem::path& path);
// Creates folder (and missing parents) readable by the owner only (0700), and takes the
// group's and others' access away from it when it already exists. False (and logged)
// when it cannot be made so.
bool ensurePrivateFolder(const std::filesystem::path& folder);

// True when name is one plain path component: not empty, not "." or "..", no separators,
// no NUL or other control character. Names from outside are checked with this before
// they become paths.
bool isPlainName(std::string_view name);
// Joins a relative path of plain components ("a/b/c") under base; nothing when any
// component is not plain.
std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relative);
// The same for a path that is about to be written: also nothing when the result, with
// every symbolic link on the way followed, lies outside base.
std::optional<std::filesystem::path> safeJoinForWrite(const std::filesystem::path& base, std::string_view relative);

}  // namespace plat

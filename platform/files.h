#pragma once
// File helpers: every file the game writes goes through writeFileAtomic.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Writes data to a temporary file beside path, flushes it to disk and renames it over
// path, so a crash mid-write leaves either the old file or the new one. Creates the
// parent folder. Returns false (and logs) on failure; the old file is then untouched.
// mode: permission bits of the new file (0600 for files only the player may read).
bool writeFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode = 0644);
std::optional<std::string> readFile(const std::filesystem::path& path);
// Renames a file that could not be read to "<name>.<suffix>[.n]" so it is never
// overwritten; returns the new path, or nothing when the move failed.
std::optional<std::filesystem::path> keepAside(const std::filesystem::path& path, std::string_view suffix);
// True when name is one plain path component: not empty, not "." or "..", no separators,
// no NUL. Names from outside are checked with this before they become paths.
bool isPlainName(std::string_view name);
// Joins a relative path of plain components ("a/b/c") under base; nothing when any
// component is not plain.
std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relative);

}  // namespace plat

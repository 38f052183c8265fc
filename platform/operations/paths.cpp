/*
 * Works on the text of a path through std::filesystem without looking at the disk, so the path
 * need not exist; only the temporary and home directories are asked of GLib.
 */
#include "platform/operations/paths.h"

#include <glib.h>

#include <filesystem>

namespace orvane::platform::paths {

namespace {

std::filesystem::path as_path(std::string_view path) { return std::filesystem::path(path); }

}  // namespace

std::string join(const std::vector<std::string_view>& parts) {
  std::filesystem::path joined;
  // An absolute part replaces all before it: "a", "/b", "c" give "/b/c".
  for (std::string_view part : parts) joined /= as_path(part);
  return joined.string();
}

std::string basename(std::string_view path) { return as_path(path).filename().string(); }

std::string dirname(std::string_view path) { return as_path(path).parent_path().string(); }

// Only the last suffix, with its dot: "a.tar.gz" gives ".gz", ".profile" gives nothing.
std::string extname(std::string_view path) { return as_path(path).extension().string(); }

std::string normalize(std::string_view path) { return as_path(path).lexically_normal().string(); }

bool is_absolute(std::string_view path) { return as_path(path).is_absolute(); }

std::string temp_dir() { return g_get_tmp_dir(); }

std::string home_dir() { return g_get_home_dir(); }

}  // namespace orvane::platform::paths

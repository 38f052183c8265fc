#pragma once
// Where a download is written: a safe file name from what the server or
// page suggested, a private partial file while it runs, and a final name
// that never replaces a file already there.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::platform {

// The suggested name as a plain file name: folder parts, control
// characters, leading dots and surrounding blanks dropped, kept short
// enough for the numbered and partial forms; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

// "report.pdf" -> "report (2).pdf" for n = 2; n = 0 gives the name itself.
// A ".tar.*" double extension stays together.
std::string numbered_name(std::string_view name, int n);

// The download folder: `xdg_download` when it is set and is (or can be
// made) a folder, else `home`.
std::string download_folder(const char* xdg_download, const std::string& home);

// A size for people, in the locale's digits and the catalog's words:
// "999 bytes", "20.0 kB", "1.5 MB" (powers of 1000, as file managers show
// them).
std::string format_size(std::uint64_t bytes);

// Creates a new, empty, hidden partial file for `name` in `folder`
// (exclusively: never an existing one) and gives its path.
Result<std::string> create_partial_file(const std::string& folder, std::string_view name);

// Gives the finished partial file its name in `folder`: `name`, or the
// first numbered form not taken. Nothing that exists is replaced; the
// result is the final path.
Result<std::string> publish_partial_file(const std::string& partial, const std::string& folder,
                                         std::string_view name);

}  // namespace orvane::platform

#pragma once
// Where a download is written: a safe file name from what the server or
// page suggested, a private partial file while it runs, and a final name
// that never replaces a file already there.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::platform {

// The suggested name as a plain file name: folder parts, control
// characters, leading dots and surrounding blanks dropped, kept short
// enough for the numbered and partial forms by cutting its stem (on a
// character boundary) and keeping its extension; "download" when nothing
// is left.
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

// Which downloads of a window run: at most `running` at once, the rest
// waiting in the order they came. Only `waiting` of those a page started
// by itself may wait; what the user asked for always gets its place.
class DownloadSlots {
 public:
  enum class Admission { Start, Wait, Refuse };
  DownloadSlots(size_t running, size_t waiting) : m_max_running(running), m_max_waiting(waiting) {}

  Admission admit(uint64_t id, bool asked_by_user);
  // `id` is over (done, failed or cancelled, running or not yet): the ids
  // that start in its place, oldest first.
  std::vector<uint64_t> release(uint64_t id);
  size_t running() const { return m_running.size(); }
  size_t waiting() const { return m_waiting.size(); }

 private:
  struct Waiting {
    uint64_t id;
    bool asked_by_user;
  };
  size_t m_max_running;
  size_t m_max_waiting;
  std::vector<uint64_t> m_running;
  std::deque<Waiting> m_waiting;
  size_t m_waiting_unasked = 0;
};

}  // namespace orvane::platform

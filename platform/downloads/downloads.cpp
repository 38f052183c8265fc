#include "platform/downloads/downloads.h"

#include <fcntl.h>
#include <glib/gi18n.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/unique_fd.h"
#include "platform/process/process.h"

namespace orvane::platform {

namespace {

// Room left in a 255-byte file name for " (NNN)" and the partial form's
// ".", "-XXXXXX" and ".part".
constexpr size_t kMaxNameBytes = 200;
// Longer than any real extension (".AppImage", ".tar.zst"): a tail past
// this is part of the name.
constexpr size_t kMaxExtensionBytes = 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts at `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

size_t extension_start(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  size_t tar = name.rfind(".tar.", dot == 0 ? 0 : dot - 1);
  if (tar != std::string_view::npos && tar > 0 && tar + 4 == dot) return tar;
  return dot;
}

// Shortens a name over the limit in its stem, so that what the file is
// (its extension, ".tar.gz" and all) survives; a tail too long to be an
// extension is cut with the rest.
std::string cut_stem(const std::string& name) {
  size_t ext = extension_start(name);
  if (name.size() - ext > kMaxExtensionBytes) ext = name.size();
  std::string stem = cut_utf8(name.substr(0, ext), kMaxNameBytes - (name.size() - ext));
  while (!stem.empty() && (is_blank(stem.back()) || stem.back() == '.')) stem.pop_back();
  if (stem.empty()) return cut_utf8(name, kMaxNameBytes);
  return stem + name.substr(ext);
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // Either separator: a name from a page may have been built on any system.
  size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  const auto* bytes = reinterpret_cast<const uint8_t*>(suggested.data());
  const int32_t length = static_cast<int32_t>(suggested.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Controls, and the invisible format characters (direction overrides,
    // zero-width marks) that make "evil<RLO>fdp.desktop" read as a PDF.
    if (c >= 0 && (c < 0x20 || (c >= 0x7F && c < 0xA0) || u_charType(c) == U_FORMAT_CHAR)) continue;
    name.append(suggested.substr(start, i - start));
  }
  size_t start = 0;
  while (start < name.size() && (name[start] == '.' || is_blank(name[start]))) ++start;
  name.erase(0, start);
  while (!name.empty() && (is_blank(name.back()) || name.back() == '.')) name.pop_back();
  if (name.size() > kMaxNameBytes) name = cut_stem(name);
  if (name.empty()) return "download";
  return name;
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  size_t ext = extension_start(name);
  return std::string(name.substr(0, ext)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(ext));
}

std::string download_folder(const char* xdg_download, const std::string& home) {
  if (xdg_download && *xdg_download) {
    struct stat st {};
    if (::stat(xdg_download, &st) == 0 && S_ISDIR(st.st_mode)) return xdg_download;
    if (::mkdir(xdg_download, 0755) == 0) return xdg_download;
  }
  return home;
}

Result<std::string> create_partial_file(const std::string& folder, std::string_view name) {
  std::string path = folder + "/." + std::string(name) + "-XXXXXX.part";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  // mkostemps opens with O_CREAT|O_EXCL: the file is new and ours.
  UniqueFd created(::mkostemps(buffer.data(), 5, O_CLOEXEC));
  if (!created.valid()) return fail(os_error_text(errno));
  return std::string(buffer.data());
}

Result<std::string> publish_partial_file(const std::string& partial, const std::string& folder,
                                         std::string_view name) {
  for (int n = 0; n < 10000; ++n) {
    std::string final_path = folder + "/" + numbered_name(name, n);
    // Moving without replacing is one step on the file system, so a file
    // that appears meanwhile is never overwritten.
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0)
      return final_path;
    int error = errno;
    if (error == EEXIST) continue;
    if (error != EINVAL && error != ENOSYS) return fail(os_error_text(error));
    // File systems without the no-replace move: a hard link fails on an
    // existing name just as well.
    if (::link(partial.c_str(), final_path.c_str()) == 0) {
      ::unlink(partial.c_str());
      return final_path;
    }
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

std::string format_size(std::uint64_t bytes) {
  // The I flag writes the locale's own digits (Persian ones under fa_IR),
  // and the locale gives the decimal separator.
  char number[64];
  if (bytes < 1000) {
    snprintf(number, sizeof number, "%Iu", unsigned(bytes));
    g_autofree gchar* text =
        g_strdup_printf(ngettext("%s\u00a0byte", "%s\u00a0bytes", gulong(bytes)), number);
    return text;
  }
  const char* units[] = {
      /* Translators: kilobytes (1000 bytes); %s is the number, already in
         the locale's digits and decimal separator. */
      N_("%s\u00a0kB"),
      /* Translators: megabytes (1000 kB). */
      N_("%s\u00a0MB"),
      /* Translators: gigabytes (1000 MB). */
      N_("%s\u00a0GB"),
      /* Translators: terabytes (1000 GB). */
      N_("%s\u00a0TB"),
  };
  double value = double(bytes) / 1000.0;
  std::size_t unit = 0;
  // 999.95 would print as "1000.0 kB": it moves up a unit first.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  snprintf(number, sizeof number, "%I.1f", value);
  g_autofree gchar* text = g_strdup_printf(_(units[unit]), number);
  return text;
}

DownloadSlots::Admission DownloadSlots::admit(uint64_t id, bool asked_by_user) {
  if (m_running.size() < m_max_running && m_waiting.empty()) {
    m_running.push_back(id);
    return Admission::Start;
  }
  if (!asked_by_user) {
    if (m_waiting_unasked >= m_max_waiting) return Admission::Refuse;
    ++m_waiting_unasked;
  }
  m_waiting.push_back({id, asked_by_user});
  return Admission::Wait;
}

std::vector<uint64_t> DownloadSlots::release(uint64_t id) {
  auto running = std::find(m_running.begin(), m_running.end(), id);
  if (running != m_running.end()) {
    m_running.erase(running);
  } else {
    auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                [id](const Waiting& w) { return w.id == id; });
    if (waiting != m_waiting.end()) {
      if (!waiting->asked_by_user) --m_waiting_unasked;
      m_waiting.erase(waiting);
    }
  }
  std::vector<uint64_t> started;
  while (m_running.size() < m_max_running && !m_waiting.empty()) {
    Waiting next = m_waiting.front();
    m_waiting.pop_front();
    if (!next.asked_by_user) --m_waiting_unasked;
    m_running.push_back(next.id);
    started.push_back(next.id);
  }
  return started;
}

}  // namespace orvane::platform

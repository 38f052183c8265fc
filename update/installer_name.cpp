/*
 * Turns a file name supplied by the page into one that can be joined to the staging folder, and
 * picks the installer kind from its suffix. Cleaning has to come before the kind check, because
 * trimming dots can change the suffix: "setup.exe." passes as "setup.exe", while ".deb" shrinks to
 * "deb" and is refused. Nothing here touches the disk or keeps state.
 */
#include "update/installer_name.h"

#include <array>
#include <utility>

#include "base/code_points.h"

namespace orvane::update {

namespace {

// A byte read as a code point without sign extension; bytes above 0x7F
// then fall in no ASCII class.
constexpr char32_t code_point_of(char c) { return static_cast<unsigned char>(c); }

bool is_kept(char c) {
  const char32_t u = code_point_of(c);
  return is_ascii_alphanumeric(u) || u == '-' || u == '.' || u == '_';
}

// Only `text` is folded, so a suffix containing capitals would never match them.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower_suffix) {
  // Without this test the subtraction below would wrap and substr would throw.
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_lower(code_point_of(tail[i])) != code_point_of(lower_suffix[i])) return false;
  }
  return true;
}

}  // namespace

// For example, "C:\tmp\My App.exe.." gives "My App.exe..", then "MyApp.exe..", then "MyApp.exe".
Result<std::string> clean_installer_name(std::string_view filename) {
  const std::size_t separator = filename.find_last_of("/\\");
  const std::string_view base =
      separator == std::string_view::npos ? filename : filename.substr(separator + 1);

  std::string cleaned;
  cleaned.reserve(base.size());
  for (char c : base) {
    if (is_kept(c)) cleaned += c;
  }
  const std::size_t first = cleaned.find_first_not_of('.');
  // Catches empty names and "..", so the second search always finds a character.
  if (first == std::string::npos) return fail("bad installer name");
  const std::size_t last = cleaned.find_last_not_of('.');
  cleaned = cleaned.substr(first, last - first + 1);

  if (cleaned.size() > kMaxInstallerNameBytes) return fail("bad installer name");
  return cleaned;
}

std::optional<InstallerKind> installer_kind(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> kSuffixes = {{
      {".exe", InstallerKind::Exe},
      {".msi", InstallerKind::Msi},
      {".appimage", InstallerKind::AppImage},
      {".deb", InstallerKind::Deb},
  }};
  for (const auto& [suffix, kind] : kSuffixes) {
    if (ends_with_ignoring_ascii_case(file_name, suffix)) return kind;
  }
  return std::nullopt;
}

Result<InstallerKind> require_installer_kind(std::string_view file_name) {
  if (auto kind = installer_kind(file_name)) return *kind;
  return fail("unsupported installer kind");
}

}  // namespace orvane::update

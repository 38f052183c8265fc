#pragma once
// What the page may call an installer: a plain file name of safe characters
// with one of the suffixes the shell knows how to start.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::update {

enum class InstallerKind { Exe, Msi, AppImage, Deb };

inline constexpr std::size_t kMaxInstallerNameBytes = 128;

// The base name after the last "/" or "\", reduced to [A-Za-z0-9._-] and
// stripped of leading and trailing dots. Fails with "bad installer name"
// when nothing is left or more than 128 bytes are.
Result<std::string> clean_installer_name(std::string_view filename);

// The kind named by the file name's suffix, ignoring ASCII case; nullopt
// for any other suffix.
std::optional<InstallerKind> installer_kind(std::string_view file_name);

// As installer_kind, failing with "unsupported installer kind".
Result<InstallerKind> require_installer_kind(std::string_view file_name);

}  // namespace orvane::update

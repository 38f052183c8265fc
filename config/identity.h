#pragma once
// The shell's identity and fixed configuration. Nothing here changes at run
// time. The name, version and identifier are what the platform's
// application-information operations report; the rest sets up the main
// window and the page it starts on.
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace orvane::config {

inline constexpr std::string_view kProductName = "Orvane-qaltis";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.orvane.desktop.qaltis";
inline constexpr std::string_view kWindowTitle = "\u06a9\u0627\u0644\u062a\u06cc\u0633";  // کالتیس
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStartPage = "index.html";

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string_view pre_release;
  std::string_view build_metadata;
};

// Strict "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace orvane::config

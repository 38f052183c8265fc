#pragma once
// The shell's identity and fixed configuration. Nothing here changes at run
// time; the platform's application-information operations read it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace orvane::config {

inline constexpr std::string_view kProductName = "Orvane-qaltis";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.orvane.desktop.qaltis";
inline constexpr std::string_view kPackageDisplayName = kProductName;
inline constexpr std::string_view kAuthors = "Orvane";
inline constexpr std::string_view kDescription = "Orvane desktop standalone \u2014 qaltis";
inline constexpr std::string_view kInternalPackageName = "orvane_qaltis";
inline constexpr std::string_view kWindowTitle = "\u06a9\u0627\u0644\u062a\u06cc\u0633";  // کالتیس
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStartPage = "index.html";

inline constexpr std::array<std::string_view, 5> kIcons = {"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.png",
                                                           "icons/icon.ico"};
// The front end is the embedded start page alone; no development server.
inline constexpr std::string_view kFrontendDist = "../dist-stub";

// Security settings: no content-security policy on local assets, no
// prototype freezing, pages talk to native code directly through the host
// API, no local-file protocol, no extra headers.
struct SecuritySettings {
  std::optional<std::string_view> csp;
  std::optional<std::string_view> dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  bool disable_asset_csp_rewriting = false;
};
inline constexpr SecuritySettings kSecurity{};
inline constexpr bool kGlobalHostApi = true;
inline constexpr bool kDeriveGtkApplicationId = false;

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

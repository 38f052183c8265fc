#pragma once
// The shell's identity and fixed configuration. Nothing here changes at run
// time. The name, version and identifier are what the platform's
// application-information operations report; the rest sets up the main
// window and the page it starts on.
#include <string_view>

namespace orvane::config {

inline constexpr std::string_view kProductName = "Orvane-qaltis";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.orvane.desktop.qaltis";
inline constexpr std::string_view kWindowTitle = "\u06a9\u0627\u0644\u062a\u06cc\u0633";  // کالتیس
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStartPage = "index.html";

}  // namespace orvane::config

#pragma once
// The shell's identity and fixed configuration. Nothing here changes at run
// time. The name, version and identifier are what the platform's
// application-information operations report; the rest sets up the main
// window and the page it starts on.
//
// The build reads the name, version and identifier from here too (the
// project's version, the package, the desktop entry and the metainfo), in
// the form cmake/Embed.cmake reads: keep them `inline constexpr char` lines.
#include <string_view>

namespace orvane::config {

inline constexpr char kProductName[] = "Orvane-qaltis";
inline constexpr char kVersion[] = "1.0.0";
inline constexpr char kIdentifier[] = "io.orvane.desktop.qaltis";
inline constexpr std::string_view kWindowTitle = "\u06a9\u0627\u0644\u062a\u06cc\u0633";  // کالتیس
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStartPage = "index.html";

}  // namespace orvane::config

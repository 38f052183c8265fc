#pragma once
// The words the error page selects its text by: the kind of failure,
// whether the window tries again by itself, and whether what failed is the
// panel or another site. Declared here once; the build
// writes them into the page when it embeds it (assets/CMakeLists.txt), one
// `inline constexpr char` line each (cmake/Embed.cmake).

namespace orvane::platform::failure_names {

inline constexpr char kNoNetwork[] = "no-network";
inline constexpr char kHostNotFound[] = "host-not-found";
inline constexpr char kConnectionFailed[] = "connection-failed";
inline constexpr char kCertificate[] = "certificate";
inline constexpr char kHttpStatus[] = "http-status";
inline constexpr char kEngineStopped[] = "engine-stopped";
inline constexpr char kOther[] = "other";

inline constexpr char kRetried[] = "retried";
inline constexpr char kNotRetried[] = "not-retried";

inline constexpr char kPanel[] = "panel";
inline constexpr char kSite[] = "site";

}  // namespace orvane::platform::failure_names

#pragma once
// Glob patterns for window and web-view labels.
#include <string_view>

namespace orvane::platform {

// Whether `text` matches `pattern` as a whole: "*" stands for any run of
// characters (also none), "?" for exactly one character (one UTF-8 code
// point), and every other character for itself.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace orvane::platform

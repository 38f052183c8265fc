#pragma once
// Mixed-direction text in the shell's own sentences.
#include <string>
#include <string_view>

namespace orvane::platform {

// `text` between a first strong isolate and its pop (Unicode's bidi
// isolates): a Latin host or path inside a right-to-left sentence keeps its
// own order, and does not decide the direction of the sentence around it.
inline std::string isolated(std::string_view text) {
  return "\u2068" + std::string(text) + "\u2069";
}

}  // namespace orvane::platform

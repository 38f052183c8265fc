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

// `text` for a label of direction `rtl`: the toolkit takes a paragraph's
// direction from its first strong letter, and does not skip an isolate to
// find it, so a right-to-left sentence that starts with one (a Persian
// sentence naming the host first) gets a right-to-left mark in front.
// Left-to-right text is left as it is: the default direction already.
inline std::string in_direction(std::string_view text, bool rtl) {
  return (rtl ? std::string("\u200f") : std::string()) + std::string(text);
}

}  // namespace orvane::platform

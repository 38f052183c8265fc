#pragma once
// Text handling for what is handed to the engine, counted in Unicode code
// points as the engine's limit is.
//
// Input is expected to be UTF-8. Should an ill-formed sequence turn up anyway,
// each maximal ill-formed subpart counts as one character, is kept byte for
// byte, and is not white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::speech {

// How many characters `utf8` has, counting no further than `limit`.
std::size_t code_point_count(std::string_view utf8, std::size_t limit);

// The first `limit` characters of `utf8` with every U+0000 left out, which
// then does not count towards `limit`; a shorter text is returned whole. A
// multi-byte character is never split.
std::string first_code_points_without_nul(std::string_view utf8, std::size_t limit);

// True when `utf8` is empty or every character in it has the Unicode
// White_Space property, so that trimming it would leave nothing.
bool is_only_white_space(std::string_view utf8);

}  // namespace orvane::speech

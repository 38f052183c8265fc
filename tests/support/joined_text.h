#pragma once
// Texts joined at compile time, so that an address made of the build's
// settings stays a plain constant that lists of `const char*` can hold.
#include <algorithm>
#include <cstddef>

namespace orvane::testing {

template <std::size_t Size>
struct JoinedText {
  char text[Size];
};

template <std::size_t... Sizes>
constexpr auto join_texts(const char (&... parts)[Sizes]) {
  JoinedText<(Sizes + ...) - sizeof...(Sizes) + 1> joined{};
  std::size_t at = 0;
  ((std::copy_n(parts, Sizes - 1, joined.text + at), at += Sizes - 1), ...);
  return joined;
}

}  // namespace orvane::testing

#pragma once

#include <span>
#include <string_view>

// The local front-end files, compiled into the program and keyed by their
// path from the front-end folder's root with a leading "/".
namespace orvane::assets {

struct Asset {
  std::string_view path;
  std::string_view content;
};

// Every asset, in a fixed order. The storage lives for the whole program.
std::span<const Asset> all();

}  // namespace orvane::assets

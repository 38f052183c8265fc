#pragma once
// One file of an application's local front end, compiled into the program.
// Its own header so the asset library can name it without seeing the rest
// of the platform.
#include <string_view>

namespace orvane::platform {

struct Asset {
  std::string_view path;  // from the asset root, with a leading "/"
  std::string_view content;
};

}  // namespace orvane::platform

#include "assets/assets.h"

#include <array>

extern const std::string_view asset_index_html;
extern const std::string_view asset_error_page_html;

namespace orvane::assets {

std::span<const platform::Asset> all() {
  // Built on first use, so it never depends on the order in which
  // translation units are initialised.
  static const std::array<platform::Asset, 1> table{{
      {"/index.html", asset_index_html},
  }};
  return table;
}

std::string_view error_page() { return asset_error_page_html; }

}  // namespace orvane::assets

/*
 * Turns the panel address into a page to open: a parsed URL or the start page asset.
 */
#include "shell/page_choice.h"

#include "config/identity.h"
#include "platform/url/url.h"

namespace orvane::shell {

Result<platform::Page> choose_page(std::string_view panel_address) {
  // No colon is required, so `httpx` also goes to the parser.
  if (panel_address.starts_with("http")) {
    return platform::Page{ORVANE_TRY(url::parse(panel_address))};
  }
  return platform::Page{platform::AssetPath{std::string(config::kStartPage)}};
}

}  // namespace orvane::shell

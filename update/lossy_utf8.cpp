#include "update/lossy_utf8.h"

#include "platform/url/code_points.h"

namespace orvane::update {

// The URL code already carries the Encoding Standard's decoder, which
// replaces each maximal invalid subpart with one U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  return url::utf8_encode(url::utf8_decode_without_bom(bytes));
}

}  // namespace orvane::update

#include "update/lossy_utf8.h"

#include "base/utf8.h"

namespace orvane::update {

// The URL code already carries the Encoding Standard's decoder, which
// replaces each maximal invalid subpart with one U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  return utf8_encode(utf8_decode_without_bom(bytes));
}

}  // namespace orvane::update

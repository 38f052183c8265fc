/*
 * Cuts a language tag short; a failed search gives npos, so substr keeps it whole.
 */
#include "speech/language.h"

namespace orvane::speech {

std::string engine_language(std::string_view tag) {
  return std::string(tag.substr(0, tag.find_first_of("-_")));
}

}  // namespace orvane::speech

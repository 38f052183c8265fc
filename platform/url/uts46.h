#pragma once
// UTS #46 ToASCII (https://www.unicode.org/reports/tr46/#ToASCII) through
// ICU, with the flags the URL Standard's domain to ASCII passes.
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url {

// Lenient: CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength false.
// Strict: all three true. Both: CheckBidi, CheckJoiners, nontransitional
// processing, IgnoreInvalidPunycode false.
enum class Uts46Strictness { Lenient, Strict };

Result<std::string> uts46_to_ascii(std::string_view utf8_domain, Uts46Strictness strictness);

}  // namespace orvane::url

#pragma once
// https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/url/url.h"

namespace orvane::url {

// The Host record itself is declared in url.h, since every Url holds one.

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(char32_t c);
// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(char32_t c);

// https://url.spec.whatwg.org/#concept-host-parser
Result<Host> parse_host(std::u32string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<std::string> parse_opaque_host(std::u32string_view input);

// https://url.spec.whatwg.org/#concept-domain-to-ascii over code points.
Result<std::string> domain_to_ascii(std::u32string_view domain, bool be_strict);

}  // namespace orvane::url

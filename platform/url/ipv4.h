#pragma once
// https://url.spec.whatwg.org/#concept-ipv4
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url {

using Ipv4Address = std::uint32_t;

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<Ipv4Address> parse_ipv4(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
std::string serialize_ipv4(Ipv4Address address);

}  // namespace orvane::url

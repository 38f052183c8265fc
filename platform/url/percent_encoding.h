#pragma once
// https://url.spec.whatwg.org/#percent-encoded-bytes
#include <string>
#include <string_view>

namespace orvane::url {

// The standard's percent-encode sets; each one contains the one before it
// in this list, except that the special-query set is the query set plus "'"
// and the path set builds on the query set, not on the special-query set.
enum class PercentEncodeSet {
  C0Control,     // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  Fragment,      // https://url.spec.whatwg.org/#fragment-percent-encode-set
  Query,         // https://url.spec.whatwg.org/#query-percent-encode-set
  SpecialQuery,  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  Path,          // https://url.spec.whatwg.org/#path-percent-encode-set
  Userinfo,      // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  Component,     // https://url.spec.whatwg.org/#component-percent-encode-set
  FormUrlencoded,  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
};

bool in_percent_encode_set(PercentEncodeSet set, char32_t c);

// https://url.spec.whatwg.org/#utf-8-percent-encode, appending to out.
void append_utf8_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set);
std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set);

// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out).
std::string percent_decode(std::string_view input);

}  // namespace orvane::url

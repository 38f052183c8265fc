#pragma once
// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks — the
// canonicalisation of one piece of fixed text (or one whole input
// component) as the URL parser would write it into that component.
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/url/url_pattern_string.h"

namespace orvane::url::pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// Without a protocol no port is a default port: a pattern's port text keeps
// its digits ("443*" stays "443*"); the pattern drops a whole default port
// for its protocol before compiling.
Result<std::string> canonicalize_port(std::string_view value);
// The default port of `protocol` canonicalises to "".
Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::string_view protocol);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const Component& protocol);

}  // namespace orvane::url::pattern

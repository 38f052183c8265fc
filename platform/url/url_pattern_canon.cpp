#include "platform/url/url_pattern_canon.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/code_points.h"
#include "base/utf8.h"
#include "platform/url/host.h"
#include "platform/url/parser_shared.h"
#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"

namespace orvane::url::pattern {

namespace {

// The basic URL parser removes every ASCII tab or newline before it starts,
// also when it runs with a state override.
std::u32string parser_input(std::string_view value) {
  std::u32string code_points = utf8_decode_without_bom(value);
  std::erase_if(code_points, is_ascii_tab_or_newline);
  return code_points;
}

bool is_path_separator(char32_t c) { return c == U'/' || c == U'\\'; }

}  // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) return fail("invalid protocol `" + std::string(value) + "`");
  return parsed->scheme();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
// (https://url.spec.whatwg.org/#set-the-username)
Result<std::string> canonicalize_username(std::string_view value) {
  return utf8_percent_encode(utf8_decode_without_bom(value), PercentEncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
// (https://url.spec.whatwg.org/#set-the-password)
// Both halves of the userinfo are encoded alike.
Result<std::string> canonicalize_password(std::string_view value) {
  return canonicalize_username(value);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname: the hostname
// state of the basic URL parser with a state override, on the special URL
// "https://dummy.invalid/".
Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::u32string input = parser_input(value);
  std::u32string buffer;
  bool inside_brackets = false;
  for (char32_t c : input) {
    if (c == U':' && !inside_brackets) {
      return fail("invalid hostname `" + std::string(value) + "`: `:` outside brackets");
    }
    if (c == U'/' || c == U'?' || c == U'#' || c == U'\\') break;
    if (c == U'[') inside_brackets = true;
    if (c == U']') inside_brackets = false;
    buffer.push_back(c);
  }
  if (buffer.empty()) return fail("invalid hostname `" + std::string(value) + "`: empty host");
  auto host = parse_host(buffer, /*is_opaque=*/false);
  if (!host) return fail("invalid hostname `" + std::string(value) + "`: " + host.error());
  return host->serialized;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_ascii_hex_digit(byte) && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname `" + std::string(value) + "`");
    }
    result.push_back(static_cast<char>(ascii_lower(byte)));
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value) {
  return canonicalize_port_for_protocol(value, "");
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port: the port state
// with a state override reads the leading digits and stops at anything else.
Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   std::string_view protocol) {
  if (value.empty()) return std::string();
  const std::u32string input = parser_input(value);
  std::size_t digits = 0;
  while (digits < input.size() && is_ascii_digit(input[digits])) ++digits;
  if (digits == 0) return fail("invalid port `" + std::string(value) + "`");
  const std::optional<std::uint16_t> port =
      detail::port_from_digits(std::u32string_view(input).substr(0, digits));
  if (!port) return fail("port `" + std::string(value) + "` is out of range");
  if (default_port(protocol) == port) return std::string();
  return std::to_string(*port);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname: the path
// start state with a state override on a special URL with an empty path.
// With the override, "?" and "#" are path code points, not delimiters.
Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  const std::u32string input =
      parser_input(leading_slash ? std::string(value) : "/-" + std::string(value));
  std::vector<std::string> path;
  std::string buffer;
  // The path start state consumes the leading "/" (or "\") of a special URL.
  std::size_t i = !input.empty() && is_path_separator(input.front()) ? 1 : 0;
  for (;; ++i) {
    const bool at_end = i >= input.size();
    if (at_end || is_path_separator(input[i])) {
      if (detail::is_double_dot_segment(buffer)) {
        if (!path.empty()) path.pop_back();
        if (at_end) path.emplace_back();
      } else if (detail::is_single_dot_segment(buffer)) {
        if (at_end) path.emplace_back();
      } else {
        path.push_back(buffer);
      }
      buffer.clear();
      if (at_end) break;
      continue;
    }
    append_utf8_percent_encoded(buffer, input[i], PercentEncodeSet::Path);
  }
  std::string result;
  for (const std::string& segment : path) result += "/" + segment;
  if (!leading_slash) return result.size() < 2 ? std::string() : result.substr(2);
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname: the
// opaque path state, which ends at "?" or "#".
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::u32string input = parser_input(value);
  std::string result;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char32_t c = input[i];
    if (c == U'?' || c == U'#') break;
    if (c == U' ') {
      const bool before_delimiter =
          i + 1 < input.size() && (input[i + 1] == U'?' || input[i + 1] == U'#');
      result += before_delimiter ? "%20" : " ";
      continue;
    }
    append_utf8_percent_encoded(result, c, PercentEncodeSet::C0Control);
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search: the query state
// of a special URL with a state override ("#" is query text there).
Result<std::string> canonicalize_search(std::string_view value) {
  return utf8_percent_encode(parser_input(value), PercentEncodeSet::SpecialQuery);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Result<std::string> canonicalize_hash(std::string_view value) {
  return utf8_percent_encode(parser_input(value), PercentEncodeSet::Fragment);
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : detail::kSpecialSchemes) {
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

}  // namespace orvane::url::pattern

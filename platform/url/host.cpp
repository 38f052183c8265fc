/*
 * Turns the host text of a URL into a Host record or an error. parse_host picks the route: an
 * opening bracket means IPv6, and is_opaque asks for escaping without domain processing. Other
 * input is percent-decoded, passed through domain_to_ascii, and then either read as an IPv4
 * address or kept as a domain.
 */
#include "platform/url/host.h"

#include "base/code_points.h"
#include "base/utf8.h"
#include "platform/url/ipv4.h"
#include "platform/url/ipv6.h"
#include "platform/url/percent_encoding.h"
#include "platform/url/uts46.h"

namespace orvane::url {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// '%' counts here because parse_host has already decoded the escapes of a domain; an opaque host
// may keep it.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii
Result<std::string> domain_to_ascii(std::u32string_view domain, bool be_strict) {
  // The strict route returns the UTS #46 result directly; the empty and forbidden character checks
  // below serve the lenient route.
  if (be_strict) return uts46_to_ascii(utf8_encode(domain), Uts46Strictness::Strict);

  std::string result;
  bool is_ascii_string = true;
  for (char32_t c : domain) is_ascii_string = is_ascii_string && is_ascii(c);
  if (is_ascii_string) {
    // For web compatibility an ASCII domain is only lowercased: labels that
    // UTS #46 would reject (invalid Punycode, say) are still accepted.
    for (char32_t c : domain) result.push_back(static_cast<char>(ascii_lower(c)));
  } else {
    Result<std::string> converted = uts46_to_ascii(utf8_encode(domain), Uts46Strictness::Lenient);
    if (!converted) return converted;
    result = std::move(converted).value();
  }
  // Tested after the conversion, because UTS #46 mapping drops some characters, such as the soft
  // hyphen, and can leave nothing.
  if (result.empty()) return fail("empty host");
  for (char c : result) {
    // Looking at the converted text also catches characters that arrived as escapes, such as the
    // '/' from "%2F".
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid domain character");
    }
  }
  return result;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<std::string> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return fail("invalid host character");
  }
  // The C0 control set does not contain '%', so an escape already in the input, such as "%41",
  // stays as written.
  return utf8_percent_encode(input, PercentEncodeSet::C0Control);
}

// https://url.spec.whatwg.org/#concept-host-parser
Result<Host> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    const Ipv6Address address = ORVANE_TRY(parse_ipv6(input.substr(1, input.size() - 2)));
    // Appended rather than "[" + …: GCC 12 at -O3 warns falsely on that form.
    std::string text = "[";
    text += serialize_ipv6(address);
    text += ']';
    return Host{HostKind::Ipv6, std::move(text)};
  }

  if (is_opaque) {
    std::string host = ORVANE_TRY(parse_opaque_host(input));
    // An empty opaque host is valid and gets its own kind, while the domain route below refuses
    // empty input.
    const HostKind kind = host.empty() ? HostKind::Empty : HostKind::Opaque;
    return Host{kind, std::move(host)};
  }

  if (input.empty()) return fail("empty host");
  // Escapes stand for bytes, so the input becomes UTF-8 before they are decoded: "ex%61mple" gives
  // "example".
  const std::u32string domain = utf8_decode_without_bom(percent_decode(utf8_encode(input)));
  std::string ascii_domain = ORVANE_TRY(domain_to_ascii(domain, false));

  if (ends_in_a_number(ascii_domain)) {
    return Host{HostKind::Ipv4, serialize_ipv4(ORVANE_TRY(parse_ipv4(ascii_domain)))};
  }
  return Host{HostKind::Domain, std::move(ascii_domain)};
}

}  // namespace orvane::url

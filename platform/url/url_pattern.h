#pragma once
// https://urlpattern.spec.whatwg.org/ — URL patterns of fixed text and "*"
// wildcards in every component, built from a constructor string such as
// "https://*.example.org" or from a dictionary of component patterns.
//
// Supported: fixed text, "\" escapes, the full wildcard "*", a base URL,
// default ports and the standard's canonicalisation of the fixed text.
// Refused at compile time, with an error that names the construct: named
// groups ":name", regexp groups "(...)", "{...}" groups, the modifiers "?",
// "+" and "*" after a group, and the ignoreCase option (not offered).
//
// Matching compares the parsed components of a URL with each component
// pattern; a pattern never matches by string prefix of the whole URL.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/url/url.h"
#include "platform/url/url_pattern_string.h"

namespace orvane::url {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct UrlPatternComponentResult {
  std::string input;
  // One entry per wildcard, named "0", "1", ... in pattern order.
  std::vector<std::pair<std::string, std::string>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult (without
// the list of inputs, which the caller already holds).
struct UrlPatternResult {
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

class UrlPattern {
 public:
  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string: splits
  // the string into component patterns without compiling them (apart from
  // the protocol, which decides how the rest is split).
  static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

  // https://urlpattern.spec.whatwg.org/#url-pattern-create from a
  // constructor string. Without a base URL the string must name a protocol.
  static Result<UrlPattern> compile(std::string_view pattern_string,
                                    std::optional<std::string_view> base_url = std::nullopt);
  // https://urlpattern.spec.whatwg.org/#url-pattern-create from a
  // dictionary; absent components become "*". The base URL belongs in
  // `init`: a separate one is an error, as in the standard.
  static Result<UrlPattern> compile(const UrlPatternInit& init,
                                    std::optional<std::string_view> base_url = std::nullopt);

  // https://urlpattern.spec.whatwg.org/#url-pattern-match
  bool matches(const Url& url) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  // A string input that does not parse (against `base_url` when given)
  // matches nothing.
  std::optional<UrlPatternResult> exec(std::string_view input,
                                       std::optional<std::string_view> base_url = {}) const;
  // A dictionary input whose components do not canonicalise matches nothing;
  // a dictionary together with a separate base URL is an error.
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input,
                                               std::optional<std::string_view> base_url = {}) const;

  // The normalised component pattern strings.
  const std::string& protocol() const { return m_protocol.pattern_string(); }
  const std::string& username() const { return m_username.pattern_string(); }
  const std::string& password() const { return m_password.pattern_string(); }
  const std::string& hostname() const { return m_hostname.pattern_string(); }
  const std::string& port() const { return m_port.pattern_string(); }
  const std::string& pathname() const { return m_pathname.pattern_string(); }
  const std::string& search() const { return m_search.pattern_string(); }
  const std::string& hash() const { return m_hash.pattern_string(); }

 private:
  struct Components {
    std::string protocol, username, password, hostname, port, pathname, search, hash;
  };
  static Components components_of(const Url& url);
  std::optional<UrlPatternResult> match_components(const Components& input) const;

  pattern::Component m_protocol;
  pattern::Component m_username;
  pattern::Component m_password;
  pattern::Component m_hostname;
  pattern::Component m_port;
  pattern::Component m_pathname;
  pattern::Component m_search;
  pattern::Component m_hash;
};

}  // namespace orvane::url

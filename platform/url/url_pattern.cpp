/*
 * Compiles URL patterns into eight component matchers and tests URLs against them. A pattern
 * string is first split into an init; process_init() then merges it with its base URL, components
 * still unset become wildcards, and each one is compiled. The same process_init() also prepares
 * URL dictionaries for matching, with InitType choosing between keeping pattern syntax and
 * canonicalising text. matches() only answers yes or no, while the exec() overloads reduce their
 * input to eight strings and go through match_components() to collect the groups.
 */
#include "platform/url/url_pattern.h"

#include "platform/url/url_pattern_canon.h"

namespace orvane::url {

namespace {

using pattern::Component;

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit: "pattern"
// keeps the text as pattern syntax, "url" canonicalises it as URL text.
enum class InitType { Pattern, Url };

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  // Text from a base URL is meant literally. Unescaped, a "*" in its path would act as a wildcard
  // in the pattern.
  return pattern::escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  // The two forms below are pattern syntax for a leading slash, "\/a" and "{/a}", and mean nothing
  // special in URL text.
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' && input[1] == '/') || (input[0] == '{' && input[1] == '/');
}

// The shared step of https://urlpattern.spec.whatwg.org/#process-username-for-init
// and its siblings: pattern text is kept, URL text is canonicalised.
Result<std::string> process_for_init(std::string_view value, InitType type,
                                     pattern::EncodingCallback canonicalize) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize(value);
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  // Both "https" and "https:" are accepted; the parts of a URL compared later carry no colon.
  if (value.ends_with(':')) value.remove_suffix(1);
  return process_for_init(value, type, pattern::canonicalize_protocol);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
Result<std::string> process_port_for_init(std::string_view value, std::string_view protocol,
                                          InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  return pattern::canonicalize_port_for_protocol(value, protocol);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string_view value, std::string_view protocol,
                                              InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  // No protocol at all is treated as special: the most common pathname form.
  if (is_special_scheme(protocol) || protocol.empty()) return pattern::canonicalize_pathname(value);
  // Left for a protocol that is known and not special, such as "web", whose pathname is taken as
  // opaque text.
  return pattern::canonicalize_opaque_pathname(value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
Result<std::string> process_search_for_init(std::string_view value, InitType type) {
  if (value.starts_with('?')) value.remove_prefix(1);
  return process_for_init(value, type, pattern::canonicalize_search);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Result<std::string> process_hash_for_init(std::string_view value, InitType type) {
  if (value.starts_with('#')) value.remove_prefix(1);
  return process_for_init(value, type, pattern::canonicalize_hash);
}

// Stores a processed component, or passes its failure on.
Result<void> assign(std::optional<std::string>& target, Result<std::string> value) {
  // On failure the macro returns before the assignment, so the target keeps its earlier value.
  target = ORVANE_TRY(std::move(value));
  return {};
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit. The result
// starts empty for patterns and with every component "" for URL inputs.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  // URL inputs start with eight empty strings, which lets exec() dereference the components
  // without a check. For patterns, unset has a meaning of its own: compile() turns it into "*".
  if (type == InitType::Url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
  std::optional<Url> base_url;
  if (init.base_url) {
    // Parsed without a base of its own, so a relative base URL is an error.
    auto parsed = parse(*init.base_url);
    if (!parsed) return fail("invalid base URL `" + *init.base_url + "`: " + parsed.error());
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    // A component is inherited only when the init names no component that
    // is at least as specific. The components run from the protocol to the
    // hash; username and password hang off the port, and only URL inputs
    // take them from the base.
    bool inherit = !init.protocol;
    // Once the flag turns false it stays false for the components after it. An init with only a
    // pathname takes protocol, hostname and port from the base, but no search or hash. One that
    // names the protocol takes nothing here.
    if (inherit) result.protocol = process_base_url_string(base.scheme(), type);
    inherit = inherit && !init.hostname;
    if (inherit) result.hostname = process_base_url_string(base.hostname(), type);
    inherit = inherit && !init.port;
    // Digits or "", so nothing needs escaping. For a pattern, "" asks for a URL with no explicit
    // port, whereas an unset port would match any.
    if (inherit) result.port = base.port();
    // Kept apart from the main flag, so that naming a username does not stop the pathname and
    // later components from being inherited.
    bool inherit_identity = inherit && type != InitType::Pattern && !init.username;
    if (inherit_identity) result.username = process_base_url_string(base.username(), type);
    inherit_identity = inherit_identity && !init.password;
    if (inherit_identity) result.password = process_base_url_string(base.password(), type);
    inherit = inherit && !init.pathname;
    if (inherit) result.pathname = process_base_url_string(base.pathname(), type);
    inherit = inherit && !init.search;
    // A base without a query passes on "", which a pattern takes as "no query" and not as a
    // wildcard.
    if (inherit) result.search = process_base_url_string(base.query().value_or(""), type);
    inherit = inherit && !init.hash;
    if (inherit) result.hash = process_base_url_string(base.fragment().value_or(""), type);
  }
  // The first component that does not process ends the work: later ones
  // are skipped and its error is the answer.
  Result<void> status;
  // Values named by the init overwrite what was set above. The tests on status keep a later
  // success from replacing an earlier error.
  if (init.protocol) {
    status = assign(result.protocol, process_protocol_for_init(*init.protocol, type));
  }
  if (status && init.username) {
    status = assign(result.username,
                    process_for_init(*init.username, type, pattern::canonicalize_username));
  }
  if (status && init.password) {
    status = assign(result.password,
                    process_for_init(*init.password, type, pattern::canonicalize_password));
  }
  if (status && init.hostname) {
    status = assign(result.hostname,
                    process_for_init(*init.hostname, type, pattern::canonicalize_hostname));
  }
  // Read after the protocol has been processed, so it may also be one inherited from the base. It
  // is "" if a pattern names none, and can be pattern text rather than a plain scheme.
  const std::string protocol = result.protocol.value_or("");
  if (status && init.port) {
    status = assign(result.port, process_port_for_init(*init.port, protocol, type));
  }
  if (status && init.pathname) {
    std::string pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // A relative pathname resolves against the base URL's directory.
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      // Keeps the base path up to its last slash: "c" against "/a/b" becomes "/a/c". If the base
      // path has no slash, the pathname stays as given.
      if (const auto slash = base_path.rfind('/'); slash != std::string::npos) {
        pathname = base_path.substr(0, slash + 1) + pathname;
      }
    }
    status = assign(result.pathname, process_pathname_for_init(pathname, protocol, type));
  }
  if (status && init.search) {
    status = assign(result.search, process_search_for_init(*init.search, type));
  }
  if (status && init.hash) status = assign(result.hash, process_hash_for_init(*init.hash, type));
  // Reports the stored error only now; on success the merged init is returned.
  ORVANE_TRY(status);
  return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
  // Looks at the opening only: "[", "{[" or "\[" marks an IPv6 hostname, and the rest is left to
  // the encoder chosen for it.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

Result<Component> compile_component(const char* name, const std::string& input,
                                    pattern::EncodingCallback encode,
                                    const pattern::Options& options) {
  auto component = Component::compile(input, encode, options);
  if (!component) {
    // Puts the component name and its text in front of the reason, since the caller sees one error
    // for eight components.
    return fail(std::string("invalid ") + name + " pattern `" + input + "`: " + component.error());
  }
  return component;
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view pattern_string,
                                       std::optional<std::string_view> base_url) {
  auto init = ORVANE_TRY(parse_constructor_string(pattern_string));
  // A missing protocol would otherwise become "*" further on, and "/a" would match on every scheme
  // and host.
  if (!base_url && !init.protocol) {
    return fail("URL pattern `" + std::string(pattern_string) +
                "` is relative and has no base URL");
  }
  // Handed over inside the init, because the overload called next refuses a separate base URL.
  if (base_url) init.base_url = std::string(*base_url);
  return compile(init);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create
Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init,
                                       std::optional<std::string_view> base_url) {
  if (base_url) return fail("a URL pattern dictionary takes no separate base URL");
  UrlPatternInit processed = ORVANE_TRY(process_init(init, InitType::Pattern));
  for (std::optional<std::string>* component :
       {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    // From here on all eight optionals hold a value, which the dereferences below depend on.
    if (!*component) *component = "*";
  }
  // Applies only if the protocol text is exactly a special scheme; a pattern such as "http{s}?"
  // leaves the port alone.
  if (is_special_scheme(*processed.protocol)) {
    if (auto port = default_port(*processed.protocol);
        port && *processed.port == std::to_string(*port)) {
      // A parsed URL reports its default port as "". With protocol "https", the port "443" would
      // therefore match no parsed URL unless it became "" too.
      processed.port = std::string();
    }
  }

  UrlPattern result;
  // Whether the pathname is a list of segments or opaque text depends on
  // whether the protocol pattern can match a special scheme, so the
  // protocol is compiled first.
  result.m_protocol = ORVANE_TRY(compile_component(
      "protocol", *processed.protocol, pattern::canonicalize_protocol, pattern::kDefaultOptions));
  const bool special = pattern::protocol_component_matches_special_scheme(result.m_protocol);
  // A bracketed address needs its own encoder, so this is settled before the hostname is compiled.
  const bool ipv6 = hostname_pattern_is_an_ipv6_address(*processed.hostname);
  // The pointers refer to result and processed, which both outlive the loop over the steps.
  struct Step {
    const char* name;
    Component* target;
    const std::string* input;
    pattern::EncodingCallback encode;
    pattern::Options options;
  };
  const Step steps[] = {
      {"username", &result.m_username, &*processed.username, pattern::canonicalize_username,
       pattern::kDefaultOptions},
      {"password", &result.m_password, &*processed.password, pattern::canonicalize_password,
       pattern::kDefaultOptions},
      {"hostname", &result.m_hostname, &*processed.hostname,
       ipv6 ? pattern::canonicalize_ipv6_hostname : pattern::canonicalize_hostname,
       pattern::kHostnameOptions},
      {"port", &result.m_port, &*processed.port, pattern::canonicalize_port,
       pattern::kDefaultOptions},
      {"pathname", &result.m_pathname, &*processed.pathname,
       special ? pattern::canonicalize_pathname : pattern::canonicalize_opaque_pathname,
       special ? pattern::kPathnameOptions : pattern::kDefaultOptions},
      {"search", &result.m_search, &*processed.search, pattern::canonicalize_search,
       pattern::kDefaultOptions},
      {"hash", &result.m_hash, &*processed.hash, pattern::canonicalize_hash,
       pattern::kDefaultOptions},
  };
  // The first component that does not compile ends the work, so the order of the table decides
  // which error is reported.
  for (const Step& step : steps) {
    *step.target = ORVANE_TRY(compile_component(step.name, *step.input, step.encode, step.options));
  }
  return result;
}

// Each component is serialised only once the ones before it have matched,
// so a URL refused on its protocol or host costs no pathname or query copy.
bool UrlPattern::matches(const Url& url) const {
  // Components are compared without their delimiters: the scheme without ":", and query and
  // fragment without "?" and "#". An absent query or fragment is matched as "". components_of()
  // must use the same forms, or matches() and exec() would disagree.
  return m_protocol.matches(url.scheme()) && m_username.matches(url.username()) &&
         m_password.matches(url.password()) && m_hostname.matches(url.hostname()) &&
         m_port.matches(url.port()) && m_pathname.matches(url.pathname()) &&
         m_search.matches(url.query() ? std::string_view(*url.query()) : std::string_view()) &&
         m_hash.matches(url.fragment() ? std::string_view(*url.fragment()) : std::string_view());
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return match_components(components_of(url));
}

UrlPattern::Components UrlPattern::components_of(const Url& url) {
  // The values are given by position, so their order has to follow the fields of Components.
  return Components{
      url.scheme(),
      url.username(),
      url.password(),
      url.hostname(),
      url.port(),
      url.pathname(),
      url.query().value_or(""),
      url.fragment().value_or(""),
  };
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  if (base_url) {
    auto parsed_base = parse(*base_url);
    // Text that does not parse, base or input, counts as no match and not as an error.
    if (!parsed_base) return std::nullopt;
    base = std::move(*parsed_base);
  }
  // The pointer to base is needed only during this call; the local lives until the function
  // returns.
  auto url = parse(input, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return exec(*url);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  // A dictionary carries its base URL in its own field. A second one is a mistake by the caller
  // and gives an error, unlike input that merely does not match.
  if (base_url) return fail("a URL pattern input dictionary takes no separate base URL");
  auto processed = process_init(input, InitType::Url);
  // A component that cannot be canonicalised, or an invalid base URL in the dictionary, yields a
  // successful result that holds no match.
  if (!processed) return std::optional<UrlPatternResult>();
  return match_components(Components{
      *processed->protocol,
      *processed->username,
      *processed->password,
      *processed->hostname,
      *processed->port,
      *processed->pathname,
      *processed->search,
      *processed->hash,
  });
}

// A match needs all eight components. The result is built locally, so when a later component
// refuses, the groups gathered so far are dropped with it.
std::optional<UrlPatternResult> UrlPattern::match_components(const Components& input) const {
  UrlPatternResult result;
  // Ties each matcher to its input and to the place for its answer by reference, so the loop
  // writes straight into result.
  struct Pair {
    const Component& component;
    const std::string& input;
    UrlPatternComponentResult& out;
  };
  const Pair pairs[] = {
      {m_protocol, input.protocol, result.protocol},
      {m_username, input.username, result.username},
      {m_password, input.password, result.password},
      {m_hostname, input.hostname, result.hostname},
      {m_port, input.port, result.port},
      {m_pathname, input.pathname, result.pathname},
      {m_search, input.search, result.search},
      {m_hash, input.hash, result.hash},
  };
  for (const Pair& pair : pairs) {
    Component::Groups groups;
    if (!pair.component.match(pair.input, &groups)) return std::nullopt;
    // The matched text is copied into the result, which therefore does not depend on the input
    // after the call.
    pair.out = UrlPatternComponentResult{pair.input, std::move(groups)};
  }
  return result;
}

}  // namespace orvane::url

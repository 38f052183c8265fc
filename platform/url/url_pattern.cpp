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
  return pattern::escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' && input[1] == '/') || (input[0] == '{' && input[1] == '/');
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  if (value.ends_with(':')) value.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(value);
  return pattern::canonicalize_protocol(value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string_view value, std::string_view protocol,
                                              InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  // No protocol at all is treated as special: the most common pathname form.
  if (is_special_scheme(protocol) || protocol.empty()) return pattern::canonicalize_pathname(value);
  return pattern::canonicalize_opaque_pathname(value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
Result<std::string> process_search_for_init(std::string_view value, InitType type) {
  if (value.starts_with('?')) value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return pattern::canonicalize_search(value);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Result<std::string> process_hash_for_init(std::string_view value, InitType type) {
  if (value.starts_with('#')) value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return pattern::canonicalize_hash(value);
}

// Stores a processed component, or passes its failure on.
template <class F>
Result<void> assign(std::optional<std::string>& target, F&& process) {
  Result<std::string> value = process();
  if (!value) return fail(value.error());
  target = std::move(*value);
  return {};
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit. The result
// starts empty for patterns and with every component "" for URL inputs.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::Url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return fail("invalid base URL `" + *init.base_url + "`: " + parsed.error());
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    // A component is inherited only when the init names no component that
    // is at least as specific.
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(base.hostname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      result.port = base.port_number() ? std::to_string(*base.port_number()) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
  }
  const bool canonical = type == InitType::Url;
  if (init.protocol) {
    if (auto r = assign(result.protocol,
                        [&] { return process_protocol_for_init(*init.protocol, type); });
        !r) {
      return fail(r.error());
    }
  }
  if (init.username) {
    if (auto r = assign(result.username,
                        [&]() -> Result<std::string> {
                          if (!canonical) return *init.username;
                          return pattern::canonicalize_username(*init.username);
                        });
        !r) {
      return fail(r.error());
    }
  }
  if (init.password) {
    if (auto r = assign(result.password,
                        [&]() -> Result<std::string> {
                          if (!canonical) return *init.password;
                          return pattern::canonicalize_password(*init.password);
                        });
        !r) {
      return fail(r.error());
    }
  }
  if (init.hostname) {
    if (auto r = assign(result.hostname,
                        [&]() -> Result<std::string> {
                          if (!canonical) return *init.hostname;
                          return pattern::canonicalize_hostname(*init.hostname);
                        });
        !r) {
      return fail(r.error());
    }
  }
  const std::string protocol = result.protocol.value_or("");
  if (init.port) {
    if (auto r = assign(result.port,
                        [&]() -> Result<std::string> {
                          if (!canonical) return *init.port;
                          return pattern::canonicalize_port_for_protocol(*init.port, protocol);
                        });
        !r) {
      return fail(r.error());
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // A relative pathname resolves against the base URL's directory.
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      if (const auto slash = base_path.rfind('/'); slash != std::string::npos) {
        pathname = base_path.substr(0, slash + 1) + pathname;
      }
    }
    if (auto r = assign(result.pathname,
                        [&] { return process_pathname_for_init(pathname, protocol, type); });
        !r) {
      return fail(r.error());
    }
  }
  if (init.search) {
    if (auto r = assign(result.search, [&] { return process_search_for_init(*init.search, type); });
        !r) {
      return fail(r.error());
    }
  }
  if (init.hash) {
    if (auto r = assign(result.hash, [&] { return process_hash_for_init(*init.hash, type); }); !r) {
      return fail(r.error());
    }
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

Result<Component> compile_component(const char* name, const std::string& input,
                                    pattern::EncodingCallback encode,
                                    const pattern::Options& options) {
  auto component = Component::compile(input, encode, options);
  if (!component) {
    return fail(std::string("invalid ") + name + " pattern `" + input + "`: " + component.error());
  }
  return component;
}

UrlPatternComponentResult component_result(
    std::string input, std::vector<std::pair<std::string, std::string>> groups) {
  return UrlPatternComponentResult{std::move(input), std::move(groups)};
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view pattern_string,
                                       std::optional<std::string_view> base_url) {
  auto init = parse_constructor_string(pattern_string);
  if (!init) return fail(init.error());
  if (!base_url && !init->protocol) {
    return fail("URL pattern `" + std::string(pattern_string) +
                "` is relative and has no base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return compile(*init);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create
Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init,
                                       std::optional<std::string_view> base_url) {
  if (base_url) return fail("a URL pattern dictionary takes no separate base URL");
  auto processed_or_error = process_init(init, InitType::Pattern);
  if (!processed_or_error) return fail(processed_or_error.error());
  UrlPatternInit& processed = *processed_or_error;
  for (std::optional<std::string>* component :
       {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    if (!*component) *component = "*";
  }
  if (is_special_scheme(*processed.protocol)) {
    if (auto port = default_port(*processed.protocol);
        port && *processed.port == std::to_string(*port)) {
      processed.port = std::string();
    }
  }

  UrlPattern result;
  struct Step {
    const char* name;
    Component* target;
    const std::string* input;
    pattern::EncodingCallback encode;
    pattern::Options options;
  };
  const bool ipv6 = hostname_pattern_is_an_ipv6_address(*processed.hostname);
  const Step before_pathname[] = {
      {"protocol", &result.m_protocol, &*processed.protocol, pattern::canonicalize_protocol,
       pattern::kDefaultOptions},
      {"username", &result.m_username, &*processed.username, pattern::canonicalize_username,
       pattern::kDefaultOptions},
      {"password", &result.m_password, &*processed.password, pattern::canonicalize_password,
       pattern::kDefaultOptions},
      {"hostname", &result.m_hostname, &*processed.hostname,
       ipv6 ? pattern::canonicalize_ipv6_hostname : pattern::canonicalize_hostname,
       pattern::kHostnameOptions},
      {"port", &result.m_port, &*processed.port, pattern::canonicalize_port,
       pattern::kDefaultOptions},
  };
  for (const Step& step : before_pathname) {
    auto component = compile_component(step.name, *step.input, step.encode, step.options);
    if (!component) return fail(component.error());
    *step.target = std::move(*component);
  }
  // Whether the pathname is a list of segments or opaque text depends on
  // whether the protocol pattern can match a special scheme.
  const bool special = pattern::protocol_component_matches_special_scheme(result.m_protocol);
  const Step after_port[] = {
      {"pathname", &result.m_pathname, &*processed.pathname,
       special ? pattern::canonicalize_pathname : pattern::canonicalize_opaque_pathname,
       special ? pattern::kPathnameOptions : pattern::kDefaultOptions},
      {"search", &result.m_search, &*processed.search, pattern::canonicalize_search,
       pattern::kDefaultOptions},
      {"hash", &result.m_hash, &*processed.hash, pattern::canonicalize_hash,
       pattern::kDefaultOptions},
  };
  for (const Step& step : after_port) {
    auto component = compile_component(step.name, *step.input, step.encode, step.options);
    if (!component) return fail(component.error());
    *step.target = std::move(*component);
  }
  return result;
}

bool UrlPattern::matches(const Url& url) const {
  const Components input = components_of(url);
  return m_protocol.matches(input.protocol) && m_username.matches(input.username) &&
         m_password.matches(input.password) && m_hostname.matches(input.hostname) &&
         m_port.matches(input.port) && m_pathname.matches(input.pathname) &&
         m_search.matches(input.search) && m_hash.matches(input.hash);
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return match_components(components_of(url));
}

UrlPattern::Components UrlPattern::components_of(const Url& url) {
  return Components{
      url.scheme(),
      url.username(),
      url.password(),
      url.hostname(),
      url.port_number() ? std::to_string(*url.port_number()) : std::string(),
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
    if (!parsed_base) return std::nullopt;
    base = std::move(*parsed_base);
  }
  auto url = parse(input, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return exec(*url);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  if (base_url) return fail("a URL pattern input dictionary takes no separate base URL");
  auto processed = process_init(input, InitType::Url);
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

std::optional<UrlPatternResult> UrlPattern::match_components(const Components& input) const {
  UrlPatternResult result;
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
    pair.out = component_result(pair.input, std::move(groups));
  }
  return result;
}

}  // namespace orvane::url

/*
 * Answers scheme and default-port lookups and turns a parsed URL record back into text. The
 * serialisers build a new string on each call and leave the record unchanged. They copy components
 * as stored and do no escaping of their own, since the parser has already encoded them. href() and
 * origin() are assembled from the smaller getters, so a change to host() or pathname() shows up in
 * both.
 */
#include "platform/url/url.h"

#include <algorithm>
#include <iterator>

#include "base/utf8.h"
#include "platform/url/host.h"
#include "platform/url/parser_shared.h"

namespace orvane::url {

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme) {
  return std::ranges::find(detail::kSpecialSchemes, scheme) != std::end(detail::kSpecialSchemes);
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  return domain_to_ascii(utf8_decode_without_bom(domain), be_strict);
}

bool Url::is_special() const { return is_special_scheme(m_scheme); }

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::href() const {
  std::string output = m_scheme + ":";
  if (m_host) {
    output += "//";
    // A password without a username still needs the userinfo part: an empty username with password
    // "p" gives ":p@".
    if (!m_username.empty() || !m_password.empty()) {
      output += m_username;
      if (!m_password.empty()) output += ":" + m_password;
      output += "@";
    }
    output += host();
  }
  // Without "/." a path that starts with an empty segment would read back
  // as a host.
  if (!m_host && !m_opaque_path && m_path.size() > 1 && m_path[0].empty()) output += "/.";
  output += pathname();
  // A query that is present but empty keeps its "?" here, while search() returns "" for it. The
  // same holds for the fragment and hash().
  if (m_query) output += "?" + *m_query;
  if (m_fragment) output += "#" + *m_fragment;
  return output;
}

// https://url.spec.whatwg.org/#concept-url-origin and
// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Url::origin() const {
  if (m_scheme == "blob") {
    Result<Url> path_url = parse(pathname());
    if (path_url && (path_url->m_scheme == "http" || path_url->m_scheme == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  // A file URL's origin is left to the implementation: opaque here.
  if (is_special_scheme(m_scheme) && m_scheme != "file") {
    return protocol() + "//" + host();
  }
  return "null";
}

std::string Url::protocol() const { return m_scheme + ":"; }

std::string Url::host() const {
  if (!m_host) return "";
  if (!m_port) return m_host->serialized;
  return m_host->serialized + ":" + std::to_string(*m_port);
}

std::string Url::hostname() const { return m_host ? m_host->serialized : std::string(); }

std::string Url::port() const { return m_port ? std::to_string(*m_port) : std::string(); }

// https://url.spec.whatwg.org/#url-path-serializer
std::string Url::pathname() const {
  if (m_opaque_path) return m_path.empty() ? std::string() : m_path[0];
  std::string output;
  for (const std::string& segment : m_path) {
    output += "/";
    output += segment;
  }
  return output;
}

std::string Url::search() const {
  if (!m_query || m_query->empty()) return "";
  return "?" + *m_query;
}

std::string Url::hash() const {
  if (!m_fragment || m_fragment->empty()) return "";
  return "#" + *m_fragment;
}

}  // namespace orvane::url

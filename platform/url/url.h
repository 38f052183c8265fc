#pragma once
// https://url.spec.whatwg.org/ — URL records, the basic URL parser and the
// serialisations of the URL API.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// A parsed host in its serialised form (https://url.spec.whatwg.org/#concept-host-serializer).
struct Host {
  HostKind kind = HostKind::Empty;
  std::string serialized;

  friend bool operator==(const Host&, const Host&) = default;
};

class Url {
 public:
  // The URL API's getters (https://url.spec.whatwg.org/#api).
  std::string href() const;
  std::string origin() const;    // "null" for opaque origins
  std::string protocol() const;  // scheme + ":"
  const std::string& username() const { return m_username; }
  const std::string& password() const { return m_password; }
  std::string host() const;      // hostname, plus ":" port when there is one
  std::string hostname() const;  // serialised host ("" when none)
  std::string port() const;      // "" when none or default
  std::string pathname() const;
  std::string search() const;    // "" or "?" + query
  std::string hash() const;      // "" or "#" + fragment

  const std::string& scheme() const { return m_scheme; }
  std::optional<std::uint16_t> port_number() const { return m_port; }
  bool has_host() const { return m_host.has_value(); }
  HostKind host_kind() const { return m_host ? m_host->kind : HostKind::Empty; }
  bool has_opaque_path() const { return m_opaque_path; }
  bool is_special() const;
  const std::optional<std::string>& query() const { return m_query; }
  const std::optional<std::string>& fragment() const { return m_fragment; }

  // Equal records: every component the same, and so every getter's answer.
  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;
  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  // One value, so the serialised form and its kind are always set together.
  std::optional<Host> m_host;
  std::optional<std::uint16_t> m_port;
  bool m_opaque_path = false;
  std::vector<std::string> m_path;  // segments; one element when opaque
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

// The basic URL parser without state override. The error text says why the
// input is not a URL, e.g. "relative URL without a base".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (UTS #46 via ICU).
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// 80 for "http" and "ws", 443 for "https" and "wss", 21 for "ftp".
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace orvane::url

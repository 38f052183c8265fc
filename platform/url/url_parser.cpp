// https://url.spec.whatwg.org/#concept-basic-url-parser, without state
// override. Validation errors that do not fail the parse are not reported.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/code_points.h"
#include "base/utf8.h"
#include "platform/url/host.h"
#include "platform/url/parser_shared.h"
#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"

namespace orvane::url {

namespace {

// Lies above 0x10FFFF, the last Unicode code point, so it cannot be mistaken for a character of
// the input.
constexpr char32_t kEof = 0xFFFFFFFF;

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::u32string_view s) {
  // The "C|" spelling counts as well as "C:"; path_state() rewrites the bar to a colon when it
  // stores the segment.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view s) {
  // The letter pair must be the whole text or be followed by a delimiter: "C|" and "C|/x" qualify,
  // "C|x" does not.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

}  // namespace

// A state machine that reads one code point per step and fills m_url through its friendship with
// Url. It keeps only a view of the input and a pointer to the base, so both must outlive it. One
// object parses one input: the buffer, the flags and the pointer are not reset.
class Parser {
 public:
  Parser(std::u32string_view input, const Url* base) : m_input(input), m_base(base) {}

  // Runs the current state, then advances by one. A state that decrements the pointer therefore
  // hands the same code point to the next state, and one that increments it skips a code point it
  // has already looked at. The first failing state ends the parse with its error.
  Result<Url> run() {
    while (true) {
      ORVANE_TRY(run_state());
      if (m_pointer >= static_cast<std::ptrdiff_t>(m_input.size())) break;
      ++m_pointer;
    }
    return std::move(m_url);
  }

 private:
  // https://url.spec.whatwg.org/#concept-basic-url-parser: the states.
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  char32_t c() const {
    if (m_pointer < 0 || m_pointer >= static_cast<std::ptrdiff_t>(m_input.size())) return kEof;
    return m_input[static_cast<std::size_t>(m_pointer)];
  }

  // https://url.spec.whatwg.org/#remaining
  std::u32string_view remaining() const {
    // Adding one before the cast keeps a pointer of -1 valid: it gives 0, the whole input.
    const std::size_t start = static_cast<std::size_t>(m_pointer + 1);
    return start >= m_input.size() ? std::u32string_view() : m_input.substr(start);
  }
  bool remaining_starts_with(std::u32string_view prefix) const {
    // substr() clamps to what is left, so a remainder shorter than the prefix compares unequal
    // instead of reading past the end.
    return remaining().substr(0, prefix.size()) == prefix;
  }
  // The code point substring from pointer to the end of input.
  std::u32string_view rest_from_pointer() const {
    const std::size_t start = static_cast<std::size_t>(m_pointer);
    return start >= m_input.size() ? std::u32string_view() : m_input.substr(start);
  }

  bool is_special() const { return is_special_scheme(m_url.m_scheme); }
  bool base_is_file() const { return m_base != nullptr && m_base->m_scheme == "file"; }
  // "\" ends components of special URLs just as "/" does.
  bool is_special_backslash(char32_t ch) const { return ch == '\\' && is_special(); }

  // Needs a base. The relative states that call this are entered only after m_base was found not
  // to be null.
  void copy_authority_from_base() {
    m_url.m_username = m_base->m_username;
    m_url.m_password = m_base->m_password;
    m_url.m_host = m_base->m_host;
    m_url.m_port = m_base->m_port;
  }

  void set_host(Host host) { m_url.m_host = std::move(host); }
  void set_empty_host() { m_url.m_host = Host{HostKind::Empty, std::string()}; }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    std::vector<std::string>& path = m_url.m_path;
    if (m_url.m_scheme == "file" && path.size() == 1 &&
        is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    // On an empty path there is nothing to remove, so surplus ".." segments stay at the root.
    if (!path.empty()) path.pop_back();
  }

  Result<void> run_state() {
    switch (m_state) {
      case State::SchemeStart:
        return scheme_start_state();
      case State::Scheme:
        return scheme_state();
      case State::NoScheme:
        return no_scheme_state();
      case State::SpecialRelativeOrAuthority:
        return special_relative_or_authority_state();
      case State::PathOrAuthority:
        return path_or_authority_state();
      case State::Relative:
        return relative_state();
      case State::RelativeSlash:
        return relative_slash_state();
      case State::SpecialAuthoritySlashes:
        return special_authority_slashes_state();
      case State::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state();
      case State::Authority:
        return authority_state();
      case State::Host:
        return host_state();
      case State::Port:
        return port_state();
      case State::File:
        return file_state();
      case State::FileSlash:
        return file_slash_state();
      case State::FileHost:
        return file_host_state();
      case State::PathStart:
        return path_start_state();
      case State::Path:
        return path_state();
      case State::OpaquePath:
        return opaque_path_state();
      case State::Query:
        return query_state();
      case State::Fragment:
        return fragment_state();
    }
    // Reached only if m_state holds none of the enumerators, since each case above returns.
    return fail("internal URL parser error");
  }

  // https://url.spec.whatwg.org/#scheme-start-state
  Result<void> scheme_start_state() {
    if (is_ascii_alpha(c())) {
      m_buffer.push_back(ascii_lower(c()));
      m_state = State::Scheme;
    } else {
      // Empty input comes this way too, as kEof is not a letter. The pointer drops to -1 and run()
      // brings it back to 0 for the next state.
      m_state = State::NoScheme;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#scheme-state
  Result<void> scheme_state() {
    const char32_t ch = c();
    if (is_ascii_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.') {
      m_buffer.push_back(ascii_lower(ch));
      return {};
    }
    if (ch == ':') {
      // Must be stored before the tests below, because is_special() reads the scheme from m_url.
      // The buffer was lowercased as it was filled, so "HTTP:" compares equal to "http".
      m_url.m_scheme = utf8_encode(m_buffer);
      m_buffer.clear();
      if (m_url.m_scheme == "file") {
        m_state = State::File;
      } else if (is_special() && m_base != nullptr && m_base->m_scheme == m_url.m_scheme) {
        // A special base never has an opaque path.
        m_state = State::SpecialRelativeOrAuthority;
      } else if (is_special()) {
        m_state = State::SpecialAuthoritySlashes;
      } else if (remaining_starts_with(U"/")) {
        m_state = State::PathOrAuthority;
        // Steps over the slash that was only peeked at. In "web:/p" the pointer goes from the
        // colon to the slash, and run() then moves it to "p".
        ++m_pointer;
      } else {
        m_url.m_opaque_path = true;
        // opaque_path_state() appends to element 0, so that element has to exist before the state
        // changes.
        m_url.m_path = {std::string()};
        m_state = State::OpaquePath;
      }
      return {};
    }
    // Not a scheme after all: start over from the first code point.
    m_buffer.clear();
    m_state = State::NoScheme;
    // run() adds one, which puts the next step on the first code point. "a/b" gets here at the
    // slash, after "a" had been taken for a scheme.
    m_pointer = -1;
    return {};
  }

  // https://url.spec.whatwg.org/#no-scheme-state
  Result<void> no_scheme_state() {
    if (m_base == nullptr) return fail("relative URL without a base");
    // An opaque path has no segments to resolve against, so only a fragment can be applied: "#x"
    // against "web:a" gives "web:a#x".
    if (m_base->m_opaque_path && c() != '#') return fail("relative URL against an opaque base");
    if (m_base->m_opaque_path) {
      m_url.m_scheme = m_base->m_scheme;
      m_url.m_path = m_base->m_path;
      m_url.m_opaque_path = true;
      m_url.m_query = m_base->m_query;
      // fragment_state() dereferences the optional, so it must hold a string before that state
      // runs. It also makes a bare "#" count as an empty fragment rather than none.
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (!base_is_file()) {
      m_state = State::Relative;
      --m_pointer;
    } else {
      // File bases get their own state because drive letters need extra rules when paths are
      // resolved.
      m_state = State::File;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#special-relative-or-authority-state
  Result<void> special_relative_or_authority_state() {
    if (c() == '/' && remaining_starts_with(U"/")) {
      m_state = State::SpecialAuthorityIgnoreSlashes;
      ++m_pointer;
    } else {
      m_state = State::Relative;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#path-or-authority-state
  Result<void> path_or_authority_state() {
    if (c() == '/') {
      m_state = State::Authority;
    } else {
      // The single slash was already consumed, so the path state begins with the first segment.
      m_state = State::Path;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#relative-state
  Result<void> relative_state() {
    // Copied first, because is_special_backslash() below looks at the scheme of m_url.
    m_url.m_scheme = m_base->m_scheme;
    const char32_t ch = c();
    if (ch == '/' || is_special_backslash(ch)) {
      m_state = State::RelativeSlash;
      return {};
    }
    copy_authority_from_base();
    // Starts from the whole base path and query, then drops what the input replaces. Against
    // "/a/b?q", empty input keeps both, "?x" keeps only the path, "#x" keeps both and adds a
    // fragment, and "c" drops the query and "b" to give "/a/c".
    m_url.m_path = m_base->m_path;
    m_url.m_query = m_base->m_query;
    if (ch == '?') {
      m_url.m_query = std::string();
      m_state = State::Query;
    } else if (ch == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (ch != kEof) {
      m_url.m_query.reset();
      shorten_path();
      m_state = State::Path;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#relative-slash-state
  Result<void> relative_slash_state() {
    const char32_t ch = c();
    if (is_special() && (ch == '/' || ch == '\\')) {
      m_state = State::SpecialAuthorityIgnoreSlashes;
    } else if (ch == '/') {
      m_state = State::Authority;
    } else {
      copy_authority_from_base();
      m_state = State::Path;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#special-authority-slashes-state
  Result<void> special_authority_slashes_state() {
    if (c() == '/' && remaining_starts_with(U"/")) {
      m_state = State::SpecialAuthorityIgnoreSlashes;
      ++m_pointer;
    } else {
      m_state = State::SpecialAuthorityIgnoreSlashes;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
  Result<void> special_authority_ignore_slashes_state() {
    // While slashes keep coming the state does not change, so any number of them is skipped before
    // the authority.
    if (c() != '/' && c() != '\\') {
      m_state = State::Authority;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#authority-state
  Result<void> authority_state() {
    // Code points are collected until an "@" shows that they were credentials or a delimiter shows
    // that they were the host. Until then the two cannot be told apart.
    const char32_t ch = c();
    if (ch == '@') {
      // A further "@" means the earlier one belonged to the credentials. In "u@v@h" the first adds
      // "u" to the username, the second adds "%40v", and the host is "h".
      if (m_at_sign_seen) m_buffer.insert(0, U"%40");
      m_at_sign_seen = true;
      for (char32_t code_point : m_buffer) {
        // Only the first colon divides username from password. The flag outlives this loop, so
        // text before a later "@" goes on filling the password.
        if (code_point == ':' && !m_password_token_seen) {
          m_password_token_seen = true;
          continue;
        }
        std::string& target = m_password_token_seen ? m_url.m_password : m_url.m_username;
        append_utf8_percent_encoded(target, code_point, PercentEncodeSet::Userinfo);
      }
      m_buffer.clear();
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || is_special_backslash(ch)) {
      // Credentials must be followed by a host, whatever the scheme. Without an "@" the empty case
      // is left to the host state.
      if (m_at_sign_seen && m_buffer.empty()) return fail("empty host");
      // Back up to the start of the host and parse it in the host state.
      m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
      m_buffer.clear();
      m_state = State::Host;
    } else {
      m_buffer.push_back(ch);
    }
    return {};
  }

  // https://url.spec.whatwg.org/#host-state
  Result<void> host_state() {
    const char32_t ch = c();
    // Colons within brackets are part of an IPv6 address: in "[::1]:8" only the last one starts
    // the port.
    if (ch == ':' && !m_inside_brackets) {
      if (m_buffer.empty()) return fail("empty host");
      set_host(ORVANE_TRY(parse_host(m_buffer, !is_special())));
      m_buffer.clear();
      m_state = State::Port;
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || is_special_backslash(ch)) {
      // The delimiter is left for the path start state, which needs it to tell a path from a query
      // or fragment.
      --m_pointer;
      // Schemes that are not special get past this check with an empty host, but not past the one
      // for a host followed by a colon.
      if (is_special() && m_buffer.empty()) return fail("empty host");
      set_host(ORVANE_TRY(parse_host(m_buffer, !is_special())));
      m_buffer.clear();
      m_state = State::PathStart;
    } else {
      if (ch == '[') m_inside_brackets = true;
      if (ch == ']') m_inside_brackets = false;
      m_buffer.push_back(ch);
    }
    return {};
  }

  // https://url.spec.whatwg.org/#port-state
  Result<void> port_state() {
    const char32_t ch = c();
    if (is_ascii_digit(ch)) {
      m_buffer.push_back(ch);
      return {};
    }
    if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || is_special_backslash(ch)) {
      if (!m_buffer.empty()) {
        const std::optional<std::uint16_t> port = detail::port_from_digits(m_buffer);
        if (!port) return fail("invalid port number");
        if (default_port(m_url.m_scheme) == port) {
          m_url.m_port.reset();
        } else {
          m_url.m_port = port;
        }
        m_buffer.clear();
      }
      m_state = State::PathStart;
      --m_pointer;
      return {};
    }
    return fail("invalid port number");
  }

  // https://url.spec.whatwg.org/#file-state
  Result<void> file_state() {
    m_url.m_scheme = "file";
    set_empty_host();
    const char32_t ch = c();
    if (ch == '/' || ch == '\\') {
      m_state = State::FileSlash;
    } else if (base_is_file()) {
      // Of the authority only the host is taken over; file URLs do not pass through the authority
      // or port states.
      m_url.m_host = m_base->m_host;
      m_url.m_path = m_base->m_path;
      m_url.m_query = m_base->m_query;
      if (ch == '?') {
        m_url.m_query = std::string();
        m_state = State::Query;
      } else if (ch == '#') {
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
      } else if (ch != kEof) {
        m_url.m_query.reset();
        if (!starts_with_windows_drive_letter(rest_from_pointer())) {
          shorten_path();
        } else {
          m_url.m_path.clear();
        }
        m_state = State::Path;
        --m_pointer;
      }
    } else {
      m_state = State::Path;
      --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#file-slash-state
  Result<void> file_slash_state() {
    const char32_t ch = c();
    if (ch == '/' || ch == '\\') {
      m_state = State::FileHost;
      return {};
    }
    if (base_is_file()) {
      m_url.m_host = m_base->m_host;
      if (!starts_with_windows_drive_letter(rest_from_pointer()) && !m_base->m_path.empty() &&
          is_normalized_windows_drive_letter(m_base->m_path[0])) {
        m_url.m_path.push_back(m_base->m_path[0]);
      }
    }
    m_state = State::Path;
    --m_pointer;
    return {};
  }

  // https://url.spec.whatwg.org/#file-host-state
  Result<void> file_host_state() {
    const char32_t ch = c();
    // A colon is not a delimiter here: it stays in the buffer and goes to parse_host() or marks a
    // drive letter.
    if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
      --m_pointer;
      if (is_windows_drive_letter(m_buffer)) {
        // A drive letter where the host would be ("file://C:/") belongs to
        // the path; the buffer carries it over to the path state.
        m_state = State::Path;
      } else if (m_buffer.empty()) {
        set_empty_host();
        m_state = State::PathStart;
      } else {
        Host host = ORVANE_TRY(parse_host(m_buffer, !is_special()));
        if (host.serialized == "localhost") {
          set_empty_host();
        } else {
          set_host(std::move(host));
        }
        m_buffer.clear();
        m_state = State::PathStart;
      }
    } else {
      m_buffer.push_back(ch);
    }
    return {};
  }

  // https://url.spec.whatwg.org/#path-start-state
  Result<void> path_start_state() {
    const char32_t ch = c();
    if (is_special()) {
      m_state = State::Path;
      if (ch != '/' && ch != '\\') --m_pointer;
    } else if (ch == '?') {
      m_url.m_query = std::string();
      m_state = State::Query;
    } else if (ch == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (ch != kEof) {
      m_state = State::Path;
      if (ch != '/') --m_pointer;
    }
    return {};
  }

  // https://url.spec.whatwg.org/#path-state
  Result<void> path_state() {
    const char32_t ch = c();
    // Tells a segment followed by another from the last one. Only the last one needs an empty
    // segment after a dot segment, to keep the trailing slash.
    const bool ends_segment = ch == '/' || is_special_backslash(ch);
    if (ch == kEof || ends_segment || ch == '?' || ch == '#') {
      if (detail::is_double_dot_segment(m_buffer)) {
        shorten_path();
        // "/a/b/.." removes "b" and adds an empty segment for "/a/", while "/a/b/../c" adds none
        // and gives "/a/c".
        if (!ends_segment) m_url.m_path.emplace_back();
      } else if (detail::is_single_dot_segment(m_buffer)) {
        if (!ends_segment) m_url.m_path.emplace_back();
      } else {
        if (m_url.m_scheme == "file" && m_url.m_path.empty() && is_windows_drive_letter(m_buffer)) {
          m_buffer[1] = ':';
        }
        m_url.m_path.push_back(utf8_encode(m_buffer));
      }
      m_buffer.clear();
      if (ch == '?') {
        m_url.m_query = std::string();
        m_state = State::Query;
      } else if (ch == '#') {
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
      }
      return {};
    }
    // Encoding happens before buffering, so the dot-segment and drive letter tests above work on
    // encoded text, which is also what gets stored.
    std::string encoded;
    append_utf8_percent_encoded(encoded, ch, PercentEncodeSet::Path);
    m_buffer.append(encoded.begin(), encoded.end());
    return {};
  }

  // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
  Result<void> opaque_path_state() {
    const char32_t ch = c();
    // Element 0 was created by scheme_state(), the only way into this state.
    std::string& path = m_url.m_path[0];
    if (ch == '?') {
      m_url.m_query = std::string();
      m_state = State::Query;
    } else if (ch == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (ch == ' ') {
      // A space right before the query or fragment is encoded so that it
      // survives their removal.
      if (remaining_starts_with(U"?") || remaining_starts_with(U"#")) {
        path += "%20";
      } else {
        path += ' ';
      }
    } else if (ch != kEof) {
      append_utf8_percent_encoded(path, ch, PercentEncodeSet::C0Control);
    }
    return {};
  }

  // https://url.spec.whatwg.org/#query-state
  // Only UTF-8 is supported, so each code point is encoded as it arrives
  // rather than buffered and encoded at the end.
  Result<void> query_state() {
    // Each transition into this state first gives m_query an empty string, which the dereference
    // below relies on. A further "?" is ordinary query text.
    const char32_t ch = c();
    if (ch == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (ch != kEof) {
      append_utf8_percent_encoded(
          *m_url.m_query, ch,
          is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
    }
    return {};
  }

  // https://url.spec.whatwg.org/#fragment-state
  Result<void> fragment_state() {
    // Nothing ends a fragment but the end of input, so a second "#" is part of it. m_fragment was
    // given a value by each state that leads here.
    if (c() != kEof) {
      append_utf8_percent_encoded(*m_url.m_fragment, c(), PercentEncodeSet::Fragment);
    }
    return {};
  }

  std::u32string_view m_input;
  // Null when there is no base; no_scheme_state() rejects relative input in that case before a
  // relative state can use it.
  const Url* m_base;
  Url m_url;
  State m_state = State::SchemeStart;
  // Shared by the states, so a state that leaves must clear it. The exception is a drive letter
  // found by file_host_state(), which path_state() goes on with.
  std::u32string m_buffer;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
  // Signed because it rests at -1 between two steps when a state backs up from, or restarts at,
  // the first code point.
  std::ptrdiff_t m_pointer = 0;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser, steps 1 to 3: the
// input pre-processing.
Result<Url> parse(std::string_view input, const Url* base) {
  const std::u32string decoded = utf8_decode_without_bom(input);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && is_c0_control_or_space(decoded[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(decoded[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    // Tabs and newlines are dropped wherever they occur, even inside the scheme, so the states do
    // not have to expect them.
    if (!is_ascii_tab_or_newline(decoded[i])) cleaned.push_back(decoded[i]);
  }
  // The parser only views the cleaned text, which lives until the finished record has been
  // returned by value.
  return Parser(cleaned, base).run();
}

}  // namespace orvane::url

// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#include "base/utf8.h"
#include "platform/url/url_pattern.h"
#include "platform/url/url_pattern_canon.h"

namespace orvane::url {

namespace {

using pattern::Token;
using pattern::TokenType;

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
  Init,
  Protocol,
  // Lookahead state with no component of its own: it scans for an "@", then goes back and reads
  // the same tokens again as Username or Hostname.
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : m_input(std::move(input)), m_tokens(std::move(tokens)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
  Result<UrlPatternInit> run() {
    while (m_token_index < m_tokens.size()) {
      // Reset on each pass because change_state() and rewind() set it to 0, which makes the next
      // pass look at the token they chose under the new state instead of stepping over it.
      m_token_increment = 1;
      if (m_tokens[m_token_index].type == TokenType::End) {
        if (m_state == State::Init) {
          // No protocol terminator: a relative pattern. It begins with the
          // hash, the search or (most often) the pathname.
          rewind();
          // In Init the component start is still 0, so after the rewind these tests look at the
          // first token of the string.
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            // Nothing is skipped, since the first character belongs to the pathname. An empty
            // string also comes here and yields the pathname "".
            change_state(State::Pathname, 0);
          }
        } else if (m_state == State::Authority) {
          // No "@" was found, so there is no username or password.
          rewind_and_set_state(State::Hostname);
        } else {
          // Moving to Done stores the last open component, which reaches up to the end token. The
          // increment is now 0, so without the break the loop would stay on this token for good.
          change_state(State::Done, 0);
          break;
        }
      } else if (is_group_open()) {
        ++m_group_depth;
      } else if (m_group_depth == 0 || is_group_close()) {
        // Tokens inside a group never end a component; the group's close
        // is stepped like any token outside one.
        if (m_group_depth > 0) --m_group_depth;
        ORVANE_TRY(step());
      }
      m_token_index += m_token_increment;
    }
    // A hostname without a port means the default port, not any port.
    if (m_result.hostname && !m_result.port) m_result.port = std::string();
    return std::move(m_result);
  }

 private:
  // Handles the current token in the current state. The one failure it can return is a protocol
  // pattern that does not compile.
  Result<void> step() {
    switch (m_state) {
      case State::Init:
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          // Has to run before change_state(), because it reads the protocol text between the
          // component start and this ":", and its flag helps to choose the next state.
          if (auto r = compute_protocol_matches_special_scheme_flag(); !r) return r;
          State next_state = State::Pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = State::Authority;
            skip = 3;
          } else if (m_protocol_matches_special_scheme) {
            // A special scheme has an authority even without slashes: `https\:example.org` gives
            // the hostname "example.org", not a pathname.
            next_state = State::Authority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::Authority:
        if (is_identity_terminator()) {
          // The "@" shows that the text since the component start was userinfo, so it is read
          // again from there to separate username and password.
          rewind_and_set_state(State::Username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_password_prefix()) {
          change_state(State::Password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        if (is_ipv6_open()) {
          ++m_hostname_ipv6_bracket_depth;
        } else if (is_ipv6_close()) {
          --m_hostname_ipv6_bracket_depth;
        } else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0) {
          change_state(State::Port, 1);
        } else if (is_pathname_start()) {
          // Skip 0 keeps the "/" as the first character of the pathname, whereas the ":", "?" and
          // "#" delimiters are skipped and stored nowhere.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_pathname_start()) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      // No delimiter ends the hash: a further "?" or "#" is part of its text, up to the end token.
      case State::Hash:
      case State::Done:
        break;
    }
    return {};
  }

  std::optional<std::string>* component_of(State state) {
    switch (state) {
      case State::Protocol:
        return &m_result.protocol;
      case State::Username:
        return &m_result.username;
      case State::Password:
        return &m_result.password;
      case State::Hostname:
        return &m_result.hostname;
      case State::Port:
        return &m_result.port;
      case State::Pathname:
        return &m_result.pathname;
      case State::Search:
        return &m_result.search;
      case State::Hash:
        return &m_result.hash;
      default:
        // Init, Authority and Done own no text, so change_state() stores nothing when it leaves
        // them.
        return nullptr;
    }
  }

  static bool is_one_of(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip) {
    // Must come before the state and token index change, as it cuts the text of the old state up
    // to the current token.
    if (auto* component = component_of(m_state)) *component = make_component_string();
    // Components passed over on the way become empty rather than absent, because an absent one
    // later means "*". Leaving Init fills in nothing, so the relative pattern "?q=1" sets the
    // search alone.
    if (m_state != State::Init && new_state != State::Done) {
      if (is_one_of(m_state,
                    {State::Protocol, State::Authority, State::Username, State::Password}) &&
          is_one_of(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
          !m_result.hostname) {
        // For example "foo:/bar" goes straight from Protocol to Pathname and gets the hostname "",
        // which in turn makes run() set the port to "".
        m_result.hostname = std::string();
      }
      if (is_one_of(m_state, {State::Protocol, State::Authority, State::Username, State::Password,
                              State::Hostname, State::Port}) &&
          is_one_of(new_state, {State::Search, State::Hash}) && !m_result.pathname) {
        m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
      }
      if (is_one_of(m_state, {State::Protocol, State::Authority, State::Username, State::Password,
                              State::Hostname, State::Port, State::Pathname}) &&
          new_state == State::Hash && !m_result.search) {
        m_result.search = std::string();
      }
    }
    m_state = new_state;
    m_token_index += skip;
    // Taken after the skip, so the delimiter is not part of the new component.
    m_component_start = m_token_index;
    m_token_increment = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    m_token_index = m_component_start;
    m_token_increment = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State state) {
    // Unlike change_state(), this stores no component and leaves the component start alone, so the
    // tokens already scanned are read again under the new state.
    rewind();
    m_state = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& get_safe_token(std::size_t index) const {
    // Lookahead such as next_is_authority_slashes() may ask for tokens past the end.
    if (index < m_tokens.size()) return m_tokens[index];
    return m_tokens.back();  // the "end" token
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
    const Token& token = get_safe_token(index);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    // In lenient mode a ":" that starts no name, as in "://", arrives as InvalidChar, so that type
    // has to count. An escaped character counts too: `\:` or `\?` can act as a delimiter.
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, U':'); }

  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(m_token_index + 1, U'/') &&
           is_non_special_pattern_char(m_token_index + 2, U'/');
  }

  bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, U'@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, U'/'); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix: a "?" right after
  // a group is that group's modifier, not the start of the search.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(m_token_index, U'?')) return true;
    if (m_tokens[m_token_index].value != U"?") return false;
    // The first token has no predecessor, and the index is unsigned, so subtracting 1 below would
    // wrap around.
    if (m_token_index == 0) return true;
    const Token& previous = get_safe_token(m_token_index - 1);
    return previous.type != TokenType::Name && previous.type != TokenType::Regexp &&
           previous.type != TokenType::Close && previous.type != TokenType::Asterisk;
  }

  bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, U'#'); }
  bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
  bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, U'['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, U']'); }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_component_string() const {
    const Token& token = m_tokens[m_token_index];
    // The component start counts tokens, while Token::index is a position in m_input. Cutting from
    // the input instead of joining token values keeps the backslashes, which the later compilation
    // of the component needs.
    const std::size_t start = get_safe_token(m_component_start).index;
    return utf8_encode(std::u32string_view(m_input).substr(start, token.index - start));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  Result<void> compute_protocol_matches_special_scheme_flag() {
    auto protocol = pattern::Component::compile(
        make_component_string(), pattern::canonicalize_protocol, pattern::kDefaultOptions);
    if (!protocol) return fail("protocol: " + protocol.error());
    // One matching special scheme is enough, so "http*" and "*" set the flag as well as "https".
    if (pattern::protocol_component_matches_special_scheme(*protocol)) {
      m_protocol_matches_special_scheme = true;
    }
    return {};
  }

  std::u32string m_input;
  std::vector<Token> m_tokens;
  UrlPatternInit m_result;
  // Index of a token, not of a code point; rewind() returns to it.
  std::size_t m_component_start = 0;
  std::size_t m_token_index = 0;
  std::size_t m_token_increment = 1;
  // While this is above 0, delimiters are ignored, so a "/" or "?" inside "{...}" does not split
  // the string.
  std::size_t m_group_depth = 0;
  int m_hostname_ipv6_bracket_depth = 0;
  bool m_protocol_matches_special_scheme = false;
  State m_state = State::Init;
};

}  // namespace

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view input) {
  std::u32string code_points = utf8_decode_without_bom(input);
  // Lenient, because the whole string still holds delimiters such as the ":" of "://" that are not
  // valid pattern syntax by themselves.
  auto tokens = ORVANE_TRY(pattern::tokenize(code_points, pattern::TokenizePolicy::Lenient));
  auto init = ConstructorStringParser(std::move(code_points), std::move(tokens)).run();
  if (!init) return fail("invalid URL pattern `" + std::string(input) + "`: " + init.error());
  return init;
}

}  // namespace orvane::url

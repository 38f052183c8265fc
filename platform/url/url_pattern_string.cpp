/*
 * Turns a pattern string into a list of parts and tests strings against that list directly, with
 * no regular expression engine. Component::compile drives the first half: the text is cut into
 * tokens, the parser folds them into fixed text and wildcards, passing literal text through the
 * caller's encoder, and a normalized pattern string is written back from the parts.
 * Component::match then walks the parts by backtracking. Token positions count code points while
 * matching counts UTF-8 bytes, so the two must not be mixed. Tokenizer and PatternParser each
 * serve a single run, which moves its result out.
 */
#include "platform/url/url_pattern_string.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cassert>

#include "base/code_points.h"
#include "base/utf8.h"

namespace orvane::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  // The input is viewed, not copied, so it must outlive the tokenizer; the tokens own their text.
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

  // https://urlpattern.spec.whatwg.org/#tokenize
  Result<std::vector<Token>> run() {
    // m_index is where the current token starts, and m_next_index is just past the last code point
    // read. Only add_token moves m_index, so each branch below must add a token or return an
    // error, or the loop would not end.
    while (m_index < m_input.size()) {
      seek_and_get_next_code_point(m_index);
      if (m_code_point == U'*') {
        add_token_with_default_position_and_length(TokenType::Asterisk);
        continue;
      }
      if (m_code_point == U'+' || m_code_point == U'?') {
        add_token_with_default_position_and_length(TokenType::OtherModifier);
        continue;
      }
      if (m_code_point == U'\\') {
        // A final backslash has nothing to escape, and reading on would run past the input.
        if (m_index == m_input.size() - 1) {
          ORVANE_TRY(process_tokenizing_error(m_next_index, m_index));
          continue;
        }
        const std::size_t escaped_index = m_next_index;
        get_next_code_point();
        // The value leaves the backslash out while the token's index still points at it: `\*` at 0
        // gives value `*` and index 0, and scanning resumes at 2.
        add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
        continue;
      }
      if (m_code_point == U'{') {
        add_token_with_default_position_and_length(TokenType::Open);
        continue;
      }
      if (m_code_point == U'}') {
        add_token_with_default_position_and_length(TokenType::Close);
        continue;
      }
      if (m_code_point == U':') {
        ORVANE_TRY(tokenize_name());
        continue;
      }
      if (m_code_point == U'(') {
        ORVANE_TRY(tokenize_regexp());
        continue;
      }
      add_token_with_default_position_and_length(TokenType::Char);
    }
    add_token_with_default_length(TokenType::End, m_index, m_index);
    return std::move(m_tokens);
  }

 private:
  // Takes the longest run of name code points after the colon. For `:id/` at 0, name_start is 1,
  // the scan stops at the slash, and the token gets the value `id` and moves m_index to 3.
  Result<void> tokenize_name() {
    std::size_t name_position = m_next_index;
    const std::size_t name_start = name_position;
    while (name_position < m_input.size()) {
      seek_and_get_next_code_point(name_position);
      const bool first = name_position == name_start;
      if (!is_valid_name_code_point(m_code_point, first)) break;
      name_position = m_next_index;
    }
    // No valid name followed. Resuming at name_start gives up only the colon, so under the lenient
    // policy `:1` becomes InvalidChar `:` and then Char `1`.
    if (name_position <= name_start) return process_tokenizing_error(name_start, m_index);
    add_token_with_default_length(TokenType::Name, name_position, name_start);
    return {};
  }

  // Looks for the parenthesis that closes the group. depth starts at 1 for the one run() has
  // already read, and the content must be ASCII and must not begin with `?`.
  Result<void> tokenize_regexp() {
    std::size_t depth = 1;
    std::size_t regexp_position = m_next_index;
    const std::size_t regexp_start = regexp_position;
    bool error = false;
    while (regexp_position < m_input.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (!is_ascii(m_code_point) || (regexp_position == regexp_start && m_code_point == U'?')) {
        error = true;
        break;
      }
      if (m_code_point == U'\\') {
        if (regexp_position == m_input.size() - 1) {
          error = true;
          break;
        }
        // Step over the escaped code point, so that `\)` does not close the group.
        get_next_code_point();
        if (!is_ascii(m_code_point)) {
          error = true;
          break;
        }
        regexp_position = m_next_index;
        continue;
      }
      if (m_code_point == U')') {
        --depth;
        if (depth == 0) {
          regexp_position = m_next_index;
          break;
        }
      } else if (m_code_point == U'(') {
        ++depth;
        // A nested group must begin with `(?`, so a plain `(a)` inside is refused. The next read
        // has no bounds check, hence this test before it.
        if (regexp_position == m_input.size() - 1) {
          error = true;
          break;
        }
        const std::size_t temporary_position = m_next_index;
        get_next_code_point();
        if (m_code_point != U'?') {
          error = true;
          break;
        }
        // Undo the lookahead, so that the loop reads the `?` in its turn.
        m_next_index = temporary_position;
      }
      regexp_position = m_next_index;
    }
    // The value excludes the closing parenthesis: `(ab)` at 0 has start 1 and end 4, so its length
    // is 4 - 1 - 1 = 2, while `()` gives 0 and is an error. A group left unclosed shows as a depth
    // other than 0.
    if (error || depth != 0 || regexp_position - regexp_start - 1 == 0) {
      return process_tokenizing_error(regexp_start, m_index);
    }
    add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_position - regexp_start - 1);
    return {};
  }

  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_next_code_point() {
    // Callers must have checked that m_next_index lies inside the input.
    m_code_point = m_input[m_next_index];
    ++m_next_index;
  }

  // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
  void seek_and_get_next_code_point(std::size_t index) {
    m_next_index = index;
    get_next_code_point();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // The token records the old m_index, so it has to be built before m_index moves on.
    m_tokens.push_back(
        Token{type, m_index, std::u32string(m_input.substr(value_position, value_length))});
    m_index = next_position;
  }

  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, m_next_index, m_index);
  }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  Result<void> process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // Strict stops at the first error. Lenient keeps the text from value_position up to
    // next_position as an InvalidChar token and goes on from there.
    if (m_policy == TokenizePolicy::Strict) {
      return fail("unexpected `" + utf8_encode(m_input.substr(m_index, 1)) + "` at position " +
                  std::to_string(m_index));
    }
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return {};
  }

  std::u32string_view m_input;
  TokenizePolicy m_policy;
  std::vector<Token> m_tokens;
  std::size_t m_index = 0;
  std::size_t m_next_index = 0;
  char32_t m_code_point = 0;
};

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  PatternParser(const std::vector<Token>& tokens, const Options& options, EncodingCallback encode)
      : m_tokens(tokens), m_options(options), m_encode(encode) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
  Result<std::vector<Part>> run() {
    // The tokenizer ends its list with End, and consuming that carries m_index past the last token
    // and finishes the loop.
    while (m_index < m_tokens.size()) {
      // Taken first because a character right before `*` may be the wildcard's prefix; if no `*`
      // follows, it becomes fixed text further down.
      const Token* char_token = try_consume(TokenType::Char);
      if (const Token* name = try_consume(TokenType::Name)) {
        return fail("named groups (`:" + utf8_encode(name->value) + "`) are not supported");
      }
      if (const Token* regexp = try_consume(TokenType::Regexp)) {
        return fail("regexp groups (`(" + utf8_encode(regexp->value) + ")`) are not supported");
      }
      if (try_consume(TokenType::Asterisk)) {
        std::u32string prefix = char_token ? char_token->value : std::u32string();
        if (!prefix.empty() && !(prefix.size() == 1 && prefix[0] == m_options.prefix)) {
          m_pending_fixed_value += prefix;
          prefix.clear();
        }
        // Text read so far must become a part before the wildcard does, to keep the parts in
        // pattern order.
        ORVANE_TRY(maybe_add_part_from_pending_fixed_value());
        // A second `*` counts as a modifier here, so `**` is refused.
        if (const Token* modifier = try_consume_modifier()) {
          return fail("modifiers after a group (`*" + utf8_encode(modifier->value) +
                      "`) are not supported");
        }
        ORVANE_TRY(add_full_wildcard_part(prefix));
        continue;
      }
      const Token* fixed_token = char_token ? char_token : try_consume(TokenType::EscapedChar);
      if (fixed_token) {
        m_pending_fixed_value += fixed_token->value;
        continue;
      }
      if (try_consume(TokenType::Open)) return fail("`{...}` groups are not supported");
      // What is left is End or a token that cannot start anything, such as `}` or a modifier with
      // no group before it. Such a token has not been consumed, so m_index still points at it for
      // the message: `a+` reports `+` at position 1.
      ORVANE_TRY(maybe_add_part_from_pending_fixed_value());
      if (!try_consume(TokenType::End)) {
        const Token& token = m_tokens[m_index];
        return fail("unexpected `" + utf8_encode(token.value) + "` at position " +
                    std::to_string(token.index));
      }
    }
    return std::move(m_parts);
  }

 private:
  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
  const Token* try_consume(TokenType type) {
    // On a mismatch nothing moves, so callers can try one type after another.
    if (m_index >= m_tokens.size() || m_tokens[m_index].type != type) return nullptr;
    return &m_tokens[m_index++];
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::OtherModifier)) return token;
    return try_consume(TokenType::Asterisk);
  }

  // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
  Result<void> maybe_add_part_from_pending_fixed_value() {
    if (m_pending_fixed_value.empty()) return {};
    // A run of text is encoded in one call, so `abc` reaches the callback whole and yields one
    // part.
    std::string encoded = ORVANE_TRY(m_encode(utf8_encode(m_pending_fixed_value)));
    m_pending_fixed_value.clear();
    m_parts.push_back(Part{PartType::FixedText, std::move(encoded), {}, {}});
    return {};
  }

  // https://urlpattern.spec.whatwg.org/#add-a-part for a "*" token with no
  // name, no suffix and no modifier.
  Result<void> add_full_wildcard_part(std::u32string_view prefix) {
    std::string name = std::to_string(m_next_numeric_name++);
    std::string encoded_prefix = ORVANE_TRY(m_encode(utf8_encode(prefix)));
    m_parts.push_back(Part{PartType::FullWildcard, {}, std::move(name), std::move(encoded_prefix)});
    return {};
  }

  // Owned by the caller. It must outlive the parser, because try_consume returns pointers into it.
  const std::vector<Token>& m_tokens;
  Options m_options;
  EncodingCallback m_encode;
  std::vector<Part> m_parts;
  std::u32string m_pending_fixed_value;
  std::size_t m_index = 0;
  std::size_t m_next_numeric_name = 0;
};

// The regular expression "." excludes the ECMAScript line terminators.
std::size_t first_line_terminator(std::string_view input, std::size_t from) {
  for (std::size_t i = from; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n' || c == '\r') return i;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == '\xE2' && i + 2 < input.size() && input[i + 1] == '\x80' &&
        (input[i + 2] == '\xA8' || input[i + 2] == '\xA9')) {
      return i;
    }
  }
  // With no terminator, a wildcard may run to the end of the input.
  return input.size();
}

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
// (ECMAScript IdentifierStart / IdentifierPart).
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$' || c == U'_') return true;
  // The start set is narrower than the one for later positions: a digit may continue a name but
  // not begin it, so `a1` is a name and `1a` is not.
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  if (c == 0x200C || c == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode) {
  // Strict, so a malformed pattern fails here and the parser never meets an InvalidChar token.
  const auto tokens = ORVANE_TRY(tokenize(utf8_decode_without_bom(input), TokenizePolicy::Strict));
  return PatternParser(tokens, options, encode).run();
}

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  // Going byte by byte works for UTF-8, since the escaped characters are ASCII and no byte of a
  // longer sequence is. `a+b` becomes `a\+b`.
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string, for part
// lists of fixed text and full wildcards without modifiers.
// Wildcards are only ever named "0", "1", ..., so no part has a custom name.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  // Only one byte is kept, so the options' prefix must be ASCII.
  const std::string prefix_code_point =
      options.prefix ? std::string(1, static_cast<char>(options.prefix)) : std::string();
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    if (part.type == PartType::FixedText) {
      result += escape_pattern_string(part.value);
      continue;
    }
    // Any other prefix would be read back as ordinary fixed text, so braces tie it to its
    // wildcard.
    bool needs_grouping = !part.prefix.empty() && part.prefix != prefix_code_point;
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !prefix_code_point.empty() && previous->value.back() == prefix_code_point[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_pattern_string(part.prefix);
    // Right after another wildcard a bare `*` would be read as that one's modifier, so `(.*)` is
    // written instead.
    if (!previous || previous->type == PartType::FixedText || needs_grouping ||
        !part.prefix.empty()) {
      result += '*';
    } else {
      result += "(.*)";
    }
    if (needs_grouping) result += '}';
  }
  return result;
}

Result<Component> Component::compile(std::string_view input, EncodingCallback encode,
                                     const Options& options) {
  auto parts = ORVANE_TRY(parse_pattern_string(input, options, encode));
  Component component;
  // This and the count below read the parts, so both must come before the parts are moved into the
  // component.
  component.m_pattern_string = generate_pattern_string(parts, options);
  component.m_wildcards =
      static_cast<std::size_t>(std::count_if(parts.begin(), parts.end(), [](const Part& part) {
        return part.type == PartType::FullWildcard;
      }));
  // The parser adds fixed text only before a wildcard or at the end, which
  // the fast path in match() relies on.
  assert(component.m_wildcards > 0 || parts.size() <= 1);
  component.m_parts = std::move(parts);
  return component;
}

bool Component::match(std::string_view input, Groups* groups) const {
  if (m_wildcards == 0) {
    // Fixed text alone (or nothing) matches only itself, and has no groups.
    const std::string_view text = m_parts.empty() ? std::string_view() : m_parts[0].value;
    if (input != text) return false;
    if (groups) groups->clear();
    return true;
  }
  // Two positions per part: where its capture starts and ends.
  std::vector<std::size_t> spans(m_parts.size() * 2, 0);
  // With at most one wildcard the search cannot revisit a (part, position)
  // pair, so only longer patterns pay for the table of known failures.
  std::vector<char> failed(m_wildcards > 1 ? (m_parts.size() + 1) * (input.size() + 1) : 0, 0);
  if (!match_from(input, 0, 0, spans, failed)) return false;
  // Groups are written only on success; after a failed match the caller's list is unchanged.
  if (groups) {
    groups->clear();
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
      if (m_parts[i].type != PartType::FullWildcard) continue;
      groups->emplace_back(m_parts[i].name, std::string(input.substr(
                                                spans[2 * i], spans[2 * i + 1] - spans[2 * i])));
    }
  }
  return true;
}

// Backtracking as the regular expression would run: each wildcard first
// takes the longest run it can and gives back one code unit at a time.
// A (part, position) pair that failed once fails again, so it is remembered.
bool Component::match_from(std::string_view input, std::size_t part, std::size_t pos,
                           std::vector<std::size_t>& spans, std::vector<char>& failed) const {
  // Matching covers the entire input, so leftover bytes are a failure that sends the search back
  // to an earlier wildcard.
  if (part == m_parts.size()) return pos == input.size();
  // A row has input.size() + 1 cells because pos may equal the size. With 5 bytes of input, part 2
  // at position 3 is cell 2 * 6 + 3 = 15.
  char* known_failure = failed.empty() ? nullptr : &failed[part * (input.size() + 1) + pos];
  if (known_failure && *known_failure) return false;
  const Part& p = m_parts[part];
  if (p.type == PartType::FixedText) {
    // pos advances only past bytes that exist, so it never exceeds the input size, beyond which
    // substr would throw.
    if (input.substr(pos).starts_with(p.value) &&
        match_from(input, part + 1, pos + p.value.size(), spans, failed)) {
      return true;
    }
  } else if (input.substr(pos).starts_with(p.prefix)) {
    const std::size_t start = pos + p.prefix.size();
    // The condition compares before it decrements, so with start 5 and the limit at 8 the ends
    // tried are 8, 7, 6 and 5, the last being an empty capture. The added 1 is what lets the limit
    // itself be tried.
    for (std::size_t end = first_line_terminator(input, start) + 1; end-- > start;) {
      // Each try overwrites the span, and success returns at once, so the spans left behind are
      // those of the match.
      spans[2 * part] = start;
      spans[2 * part + 1] = end;
      if (match_from(input, part + 1, end, spans, failed)) return true;
    }
  }
  // The outcome depends on part and pos but not on the spans, which is why one flag per pair is
  // enough.
  if (known_failure) *known_failure = 1;
  return false;
}

}  // namespace orvane::url::pattern

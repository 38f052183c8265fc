#pragma once
// https://urlpattern.spec.whatwg.org/#pattern-strings — tokenizing and parsing
// pattern strings, and matching a parsed component against a string.
//
// Only fixed text (escapes included) and the full wildcard "*" are compiled.
// Named groups, regexp groups, "{...}" groups and modifiers are tokenized (the
// constructor string parser must see them to find component boundaries) but
// refused by the pattern parser with an error that names the construct.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orvane::url::pattern {

// https://urlpattern.spec.whatwg.org/#tokens
enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // code point position in the input
  std::u32string value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize — fails only under the strict policy.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t c, bool first);

// https://urlpattern.spec.whatwg.org/#options-header
struct Options {
  char32_t delimiter = 0;  // 0 for "the empty string"
  char32_t prefix = 0;
};
inline constexpr Options kDefaultOptions{0, 0};
inline constexpr Options kHostnameOptions{U'.', 0};
inline constexpr Options kPathnameOptions{U'/', U'/'};

// https://urlpattern.spec.whatwg.org/#parts, reduced to the two part types
// this implementation compiles; every part has the modifier "none".
enum class PartType { FixedText, FullWildcard };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // encoded fixed text; empty for a wildcard
  std::string name;   // "0", "1", ... for wildcards
  std::string prefix;
};

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = Result<std::string> (*)(std::string_view);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);

// A compiled component: the same strings match as the standard's regular
// expression "^...$" built from the part list (flags "v", no ignore case).
class Component {
 public:
  using Groups = std::vector<std::pair<std::string, std::string>>;

  // https://urlpattern.spec.whatwg.org/#compile-a-component
  static Result<Component> compile(std::string_view input, EncodingCallback encode,
                                   const Options& options);

  const std::string& pattern_string() const { return m_pattern_string; }
  bool matches(std::string_view input) const { return match(input, nullptr); }
  // On a match, `groups` receives one (name, value) pair per wildcard, in
  // order, captured as a backtracking regular expression engine would.
  bool match(std::string_view input, Groups* groups) const;

 private:
  bool match_from(std::string_view input, std::size_t part, std::size_t pos,
                  std::vector<std::size_t>& spans, std::vector<char>& failed) const;

  std::string m_pattern_string;
  std::vector<Part> m_parts;
  std::size_t m_wildcards = 0;  // counted once here, read on every match
};

}  // namespace orvane::url::pattern

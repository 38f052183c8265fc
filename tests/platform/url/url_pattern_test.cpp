// URL patterns as the permission tables use them: host wildcards, default
// ports, exact hosts, and the refusal of syntax outside the subset.
#include "platform/url/url_pattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/url/url.h"

namespace {

using orvane::url::UrlPattern;
using orvane::url::UrlPatternInit;

UrlPattern compiled(std::string_view pattern) {
  auto p = UrlPattern::compile(pattern);
  EXPECT_TRUE(p.ok()) << pattern << ": " << (p.ok() ? "" : p.error());
  return p.ok() ? std::move(*p) : UrlPattern();
}

bool matches(const UrlPattern& p, std::string_view url) {
  auto parsed = orvane::url::parse(url);
  EXPECT_TRUE(parsed.ok()) << url;
  return parsed.ok() && p.matches(*parsed);
}

struct MatchCase {
  const char* pattern;
  const char* url;
  bool expected;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.pattern << " vs " << c.url; }

class PatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, ComparesParsedComponents) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(matches(compiled(c.pattern), c.url), c.expected) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    HostWildcard, PatternMatch,
    testing::Values(
        MatchCase{"https://*.example.org", "https://a.example.org/x", true},
        MatchCase{"https://*.example.org", "https://a.b.example.org/?q#h", true},
        MatchCase{"https://*.example.org", "https://A.Example.Org/", true},
        MatchCase{"https://*.example.org", "https://example.org/", false},
        MatchCase{"https://*.example.org", "https://evil-example.org/", false},
        MatchCase{"https://*.example.org", "https://example.org.attacker.example/", false},
        MatchCase{"https://*.example.org", "https://a.example.org.:443/", false},
        MatchCase{"https://*.example.org", "http://a.example.org/", false},
        MatchCase{"https://*.example.org", "https://a.example.org:8443/", false},
        MatchCase{"https://*.example.org", "wss://a.example.org/", false},
        // The wildcard belongs to the hostname: credentials do
        // not let another host through.
        MatchCase{"https://*.example.org", "https://x.example.org@evil.example/", false}));

INSTANTIATE_TEST_SUITE_P(
    ExactHost, PatternMatch,
    testing::Values(
        MatchCase{"https://panel.example.org", "https://panel.example.org/", true},
        MatchCase{"https://panel.example.org", "https://panel.example.org/app/qaltis?standalone=1",
                  true},
        MatchCase{"https://panel.example.org", "https://panel.example.org:443/x", true},
        MatchCase{"https://panel.example.org", "https://PANEL.example.org/", true},
        MatchCase{"https://panel.example.org", "http://panel.example.org/", false},
        MatchCase{"https://panel.example.org", "https://panel.example.org:8443/", false},
        MatchCase{"https://panel.example.org", "https://other.example/", false},
        MatchCase{"https://panel.example.org", "https://panel.example.org.evil.example/", false},
        MatchCase{"https://panel.example.org", "https://a.panel.example.org/", false},
        // The constructor string leaves the pathname, search and hash
        // absent, so each is a wildcard; the port is the default port.
        MatchCase{"https://panel.example.org:443", "https://panel.example.org/", true},
        MatchCase{"https://panel.example.org:*", "https://panel.example.org:8443/", true},
        MatchCase{"https://panel.example.org/app/*", "https://panel.example.org/app/x", true},
        MatchCase{"https://panel.example.org/app/*", "https://panel.example.org/other", false},
        // An explicit "/" is an exact path (the shell's compile step widens it).
        MatchCase{"https://panel.example.org/", "https://panel.example.org/x", false},
        MatchCase{"https://panel.example.org/", "https://panel.example.org/?q", true}));

INSTANTIATE_TEST_SUITE_P(
    Canonicalised, PatternMatch,
    testing::Values(
        // Fixed text is canonicalised as the URL parser writes the component.
        MatchCase{"HTTPS://Panel.EXAMPLE.org", "https://panel.example.org/", true},
        MatchCase{"https://bücher.example", "https://xn--bcher-kva.example/", true},
        MatchCase{"https://*.bücher.example", "https://a.xn--bcher-kva.example/", true},
        MatchCase{"https://127.1", "https://127.0.0.1/", true},
        MatchCase{"https://panel.example.org/a b", "https://panel.example.org/a%20b", true},
        MatchCase{"https://panel.example.org/a/../b", "https://panel.example.org/b", true}));

TEST(UrlPattern, KeepsNormalisedComponentPatterns) {
  const UrlPattern p = compiled("https://*.example.org");
  EXPECT_EQ(p.protocol(), "https");
  EXPECT_EQ(p.username(), "*");
  EXPECT_EQ(p.password(), "*");
  EXPECT_EQ(p.hostname(), "*.example.org");
  EXPECT_EQ(p.port(), "");
  EXPECT_EQ(p.pathname(), "*");
  EXPECT_EQ(p.search(), "*");
  EXPECT_EQ(p.hash(), "*");
  const UrlPattern q = compiled("https://Bücher.example:443/a/*/b?x=\\*#top");
  EXPECT_EQ(q.hostname(), "xn--bcher-kva.example");
  EXPECT_EQ(q.port(), "");
  EXPECT_EQ(q.pathname(), "/a/*/b");
  EXPECT_EQ(q.search(), "x=\\*");
  EXPECT_EQ(q.hash(), "top");
}

TEST(UrlPattern, EscapedAsteriskIsFixedText) {
  const UrlPattern p = compiled("https://panel.example.org/a\\*b");
  EXPECT_TRUE(matches(p, "https://panel.example.org/a*b"));
  EXPECT_FALSE(matches(p, "https://panel.example.org/axxb"));
}

TEST(UrlPattern, RefusesSyntaxOutsideTheSubset) {
  struct Case {
    const char* pattern;
    const char* message_part;
  };
  const Case cases[] = {
      {"https://:sub.example.org", "named groups"},
      {"https://panel.example.org/:id", "named groups"},
      {"https://panel.example.org/(\\d+)", "regexp groups"},
      {"https://panel.example.org/*?", "modifiers"},
      {"https://panel.example.org/a*?q", "modifiers"},
      {"https://panel.example.org/**", "modifiers"},
      {"https://{www.}?example.org", "groups"},
      {"/relative/*", "no base URL"},
      {"https://pa nel.example.org", "hostname"},
      {"https://panel.example.org:99999", "port"},
      {"https://panel.example.org\\", "unexpected"},
  };
  for (const Case& c : cases) {
    auto p = UrlPattern::compile(c.pattern);
    ASSERT_FALSE(p.ok()) << c.pattern;
    EXPECT_NE(p.error().find(c.message_part), std::string::npos) << c.pattern << ": " << p.error();
  }
}

TEST(UrlPattern, DictionaryComponentsDefaultToWildcards) {
  UrlPatternInit init;
  init.hostname = "*.example.org";
  auto p = UrlPattern::compile(init);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->protocol(), "*");
  EXPECT_EQ(p->port(), "*");
  EXPECT_TRUE(matches(*p, "http://a.example.org:8080/"));
  EXPECT_FALSE(matches(*p, "http://example.org/"));
  EXPECT_FALSE(UrlPattern::compile(init, "https://base.example/").ok());
}

TEST(UrlPattern, ExecReportsWildcardGroups) {
  const UrlPattern p = compiled("https://*.*.example/*/x/*");
  auto result = p.exec("https://a.b.c.example/one/x/two/x/three");
  ASSERT_TRUE(result.has_value());
  // Greedy, as the standard's regular expressions: the first wildcard takes
  // the longest run that still lets the rest match.
  const std::vector<std::pair<std::string, std::string>> host{{"0", "a.b"}, {"1", "c"}};
  EXPECT_EQ(result->hostname.groups, host);
  const std::vector<std::pair<std::string, std::string>> path{{"0", "one/x/two"}, {"1", "three"}};
  EXPECT_EQ(result->pathname.groups, path);
  EXPECT_FALSE(p.exec("not a url").has_value());
}

}  // namespace

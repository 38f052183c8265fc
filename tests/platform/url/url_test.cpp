// What the web-platform-tests tables do not check and the shell relies on:
// the error texts, default ports, the panel address's components and origin.
#include "platform/url/url.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace {

using orvane::url::default_port;
using orvane::url::domain_to_ascii;
using orvane::url::HostKind;
using orvane::url::parse;
using orvane::url::Url;

constexpr const char* kPanelUrl = "https://panel.example.org/app/qaltis?standalone=1";

struct FailureCase {
  const char* input;
  const char* error;
};

TEST(UrlParse, FailuresSayWhy) {
  const FailureCase cases[] = {
      {"httpx", "relative URL without a base"},
      {"http//panel.example.org/", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"http://[::1", "invalid IPv6 address"},
      {"http://[::1]x/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"https://panel.example.org:65536/", "invalid port number"},
      {"https://panel.example.org:44a/", "invalid port number"},
      {"https://panel example.org/", "invalid domain character"},
      {"https://panel%2fexample.org/", "invalid domain character"},
      {"https://", "empty host"},
      {"https://user@/app", "empty host"},
      {"https://:443/", "empty host"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://0x100000000/", "invalid IPv4 address"},
      {"https://\xE2\x80\x8D.example/", "invalid domain name"},
      {"sc://a^b/", "invalid host character"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = parse(c.input);
    ASSERT_FALSE(result.ok()) << result->href();
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(UrlParse, RelativeAgainstOpaqueBaseFails) {
  const auto base = parse("mailto:someone@example.org");
  ASSERT_TRUE(base.ok());
  const auto result = parse("app/qaltis", &*base);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "relative URL against an opaque base");
  // A fragment alone is the one thing an opaque base accepts.
  const auto fragment = parse("#top", &*base);
  ASSERT_TRUE(fragment.ok());
  EXPECT_EQ(fragment->href(), "mailto:someone@example.org#top");
}

TEST(UrlParse, ErrorTextsAreShortLowerCasePhrases) {
  // They follow "invalid ORVANE_PANEL_URL: " in the fatal start-up report.
  for (const char* input : {"httpx", "http://[::1", "https://h:99999/", "https://a b/", "https://",
                            "https://1.2.3.999/", "sc://a<b/"}) {
    SCOPED_TRACE(input);
    const auto result = parse(input);
    ASSERT_FALSE(result.ok());
    const std::string& error = result.error();
    ASSERT_FALSE(error.empty());
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(error.front())));
    EXPECT_NE(error.back(), '.');
    EXPECT_LT(error.size(), 48u);
  }
}

TEST(UrlParse, PanelAddressComponents) {
  const auto url = parse(kPanelUrl);
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->href(), kPanelUrl);
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->username(), "");
  EXPECT_EQ(url->password(), "");
  EXPECT_EQ(url->host(), "panel.example.org");
  EXPECT_EQ(url->hostname(), "panel.example.org");
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->host_kind(), HostKind::Domain);
  EXPECT_EQ(url->port(), "");
  EXPECT_EQ(url->port_number(), std::nullopt);
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(url->pathname(), "/app/qaltis");
  EXPECT_EQ(url->search(), "?standalone=1");
  EXPECT_EQ(url->query(), "standalone=1");
  EXPECT_EQ(url->hash(), "");
  EXPECT_EQ(url->fragment(), std::nullopt);
  // The getters put back together give the serialisation.
  EXPECT_EQ(url->protocol() + "//" + url->host() + url->pathname() + url->search() + url->hash(),
            url->href());
}

TEST(UrlParse, GettersStayConsistentWithPortAndFragment) {
  const auto url = parse("HTTPS://Panel.Example.Org:8443/app/qaltis?standalone=1#top");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->href(), "https://panel.example.org:8443/app/qaltis?standalone=1#top");
  EXPECT_EQ(url->host(), url->hostname() + ":" + url->port());
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->hash(), "#top");
  EXPECT_EQ(url->protocol() + "//" + url->host() + url->pathname() + url->search() + url->hash(),
            url->href());

  // An empty query or fragment is kept in href but not in search or hash.
  const auto empty = parse("https://panel.example.org/app/qaltis?#");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->href(), "https://panel.example.org/app/qaltis?#");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
}

TEST(UrlOrigin, PanelOrigin) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {kPanelUrl, "https://panel.example.org"},
      {"https://panel.example.org:443/app/qaltis", "https://panel.example.org"},
      {"https://panel.example.org:8443/app/qaltis", "https://panel.example.org:8443"},
      {"https://user:secret@panel.example.org/app#x", "https://panel.example.org"},
      {"http://panel.example.org:80/", "http://panel.example.org"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"blob:https://panel.example.org/0f1e", "https://panel.example.org"},
      {"file:///usr/share/orvane/index.html", "null"},
      {"data:text/html,hi", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(UrlDefaultPort, SpecialSchemesOnly) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("gopher"), std::nullopt);
  EXPECT_EQ(default_port("httpx"), std::nullopt);
  EXPECT_EQ(default_port(""), std::nullopt);
}

TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacter) {
  // The input is UTF-8 text; stray bytes must not pass through raw.
  const auto url = parse(
      "https://panel.example.org/a\xFF"
      "b?\xC3");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->pathname(), "/a%EF%BF%BDb");
  EXPECT_EQ(url->search(), "?%EF%BF%BD");
  // In a host the replacement character is not a valid domain code point.
  EXPECT_FALSE(parse("https://panel\xFF.example.org/").ok());
}

TEST(DomainToAscii, StrictModeAddsTheStd3HyphenAndLengthRules) {
  struct Case {
    const char* domain;
    const char* lenient;  // nullptr: failure
    const char* strict;
  };
  const std::string long_label(64, 'a');
  const Case cases[] = {
      {"Panel.Example.Org", "panel.example.org", "panel.example.org"},
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"a_b.example", "a_b.example", nullptr},
      {"-panel.example", "-panel.example", nullptr},
      {"ab--c.example", "ab--c.example", nullptr},
      {"a..example", "a..example", nullptr},
      {long_label.c_str(), long_label.c_str(), nullptr},
      {"a b.example", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain);
    const auto lenient = domain_to_ascii(c.domain);
    if (c.lenient) {
      ASSERT_TRUE(lenient.ok()) << lenient.error();
      EXPECT_EQ(*lenient, c.lenient);
    } else {
      EXPECT_FALSE(lenient.ok());
    }
    const auto strict = domain_to_ascii(c.domain, /*be_strict=*/true);
    if (c.strict) {
      ASSERT_TRUE(strict.ok()) << strict.error();
      EXPECT_EQ(*strict, c.strict);
    } else {
      EXPECT_FALSE(strict.ok());
    }
  }
}

}  // namespace

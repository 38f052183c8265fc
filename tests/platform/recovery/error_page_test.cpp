#include "platform/recovery/error_page.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(ErrorPage, EscapesForTextAndQuotedAttributes) {
  EXPECT_EQ(html_escape(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(html_escape("panel.example"), "panel.example");
  // Persian text and other multi-byte characters pass through whole.
  EXPECT_EQ(html_escape("\u06a9\u0627\u0644\u062a\u06cc\u0633"),
            "\u06a9\u0627\u0644\u062a\u06cc\u0633");
}

TEST(ErrorPage, FillsEveryPlaceholderOnce) {
  const std::string page =
      "<body class=\"{{failure}} {{retried}}\"><a href=\"{{retry}}\">again</a>"
      "<b>{{host}}</b> {{host}} <i>{{status}}</i><s>{{persian_status}}</s> {{unknown}} {{ "
      "{x}</body>";
  struct Case {
    const char* name;
    ErrorPageFields fields;
    std::string expected;
  } cases[] = {
      {"refused",
       {LoadFailure::ConnectionFailed, "panel.example", "https://panel.example/app?a=1&b=2", 0},
       "<body class=\"connection-failed retried\"><a "
       "href=\"https://panel.example/app?a=1&amp;b=2\">"
       "again</a><b>panel.example</b> panel.example <i></i><s></s> {{unknown}} {{ {x}</body>"},
      {"certificate, never retried",
       {LoadFailure::Certificate, "self-signed.test", "https://self-signed.test/", 0},
       "<body class=\"certificate not-retried\"><a href=\"https://self-signed.test/\">again</a>"
       "<b>self-signed.test</b> self-signed.test <i></i><s></s> {{unknown}} {{ {x}</body>"},
      {"status",
       {LoadFailure::HttpStatus, "h", "https://h/", 503},
       "<body class=\"http-status retried\"><a href=\"https://h/\">again</a><b>h</b> h "
       "<i>503</i><s>\u06f5\u06f0\u06f3</s> {{unknown}} {{ {x}</body>"},
      // Another host the window was sent on to: "Try again" goes there, and
      // the page does not promise to keep trying.
      {"elsewhere, not retried",
       {LoadFailure::HostNotFound, "sso.example", "https://sso.example/login", 0, false},
       "<body class=\"host-not-found not-retried\"><a href=\"https://sso.example/login\">"
       "again</a><b>sso.example</b> sso.example <i></i><s></s> {{unknown}} {{ {x}</body>"},
      // A host that looks like markup, or like a placeholder, stays text.
      {"hostile host",
       {LoadFailure::HostNotFound, "\"><script>alert(1)</script>{{retry}}", "https://p/\"x", 0},
       "<body class=\"host-not-found retried\"><a href=\"https://p/&quot;x\">again</a>"
       "<b>&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;{{retry}}</b> "
       "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;{{retry}} <i></i><s></s> {{unknown}} {{ "
       "{x}</body>"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_error_page(page, c.fields), c.expected) << c.name;
}

TEST(ErrorPage, SpeaksOfThePanelOnlyForTheWindowsOwnPage) {
  const std::string page = "<body class=\"{{failure}} {{retried}} {{subject}}\">";
  struct Case {
    ErrorPageFields fields;
    std::string expected;
  } cases[] = {
      {{LoadFailure::HostNotFound, "p", "https://p/", 0, true, true},
       "<body class=\"host-not-found retried panel\">"},
      {{LoadFailure::HostNotFound, "other.test", "https://other.test/", 0, false, false},
       "<body class=\"host-not-found not-retried site\">"},
      {{LoadFailure::EngineStopped, "other.test", "https://other.test/", 0, false, false},
       "<body class=\"engine-stopped not-retried site\">"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_error_page(page, c.fields), c.expected);
}

TEST(ErrorPage, TrailingAndUnclosedBracesAreKept) {
  ErrorPageFields fields{LoadFailure::Other, "h", "r", 0};
  EXPECT_EQ(fill_error_page("", fields), "");
  EXPECT_EQ(fill_error_page("{{", fields), "{{");
  EXPECT_EQ(fill_error_page("x{{host", fields), "x{{host");
  EXPECT_EQ(fill_error_page("{{host}}{{host}}", fields), "hh");
}

}  // namespace
}  // namespace orvane::platform

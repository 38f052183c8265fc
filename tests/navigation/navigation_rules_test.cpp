/*
 * Runs decide_navigation over a table of requests, each with a request kind, an address, a user
 * gesture and the action expected. The test body first parses the address text, so a row passes
 * through the URL parser before the decision sees it. In the rows a navigation of the window
 * itself may load, while a new window is either handed over or refused. The gesture can settle the
 * outcome by itself: mailto is handed over with one and refused without.
 */
#include "platform/navigation_rules.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

using enum NavigationAction;
using enum RequestKind;

struct Case {
  // Becomes the generated test's name, so it must be unique in the table and hold just letters,
  // digits and underscores.
  const char* name;
  RequestKind kind;
  const char* address;  // null: an address that does not parse
  UserGesture gesture;
  NavigationAction expected;
};

const Case kCases[] = {
    // The window follows the web wherever it leads, sign-in hosts included.
    {"https_elsewhere", Navigation, "https://login.other.example/oauth?x=1", UserGesture::No, Load},
    {"http", Navigation, "http://127.0.0.1:8080/", UserGesture::Yes, Load},
    {"local_scheme", Navigation, "app://localhost/index.html", UserGesture::No, Load},
    {"about_blank", Navigation, "about:blank", UserGesture::No, Load},
    {"data", Navigation, "data:text/plain,hi", UserGesture::No, Load},
    {"blob", Navigation, "blob:https://panel.example/0f3c", UserGesture::No, Load},
    {"mailto_followed", Navigation, "mailto:a@b.example?subject=x", UserGesture::Yes, HandOver},
    {"mailto_by_script", Navigation, "mailto:a@b.example", UserGesture::No, Refuse},
    {"file", Navigation, "file:///etc/passwd", UserGesture::Yes, Refuse},
    {"custom_scheme", Navigation, "steam-like://run/1", UserGesture::Yes, Refuse},
    {"tel", Navigation, "tel:+123", UserGesture::Yes, Refuse},
    {"upper_case_scheme_parsed", Navigation, "MAILTO:a@b.example", UserGesture::Yes, HandOver},
    {"unparsable", Navigation, nullptr, UserGesture::Yes, Refuse},
    // New windows: only what the user asked for, and only web and mail.
    {"new_https_clicked", NewWindow, "https://docs.example/page", UserGesture::Yes, HandOver},
    {"new_http_clicked", NewWindow, "http://docs.example/", UserGesture::Yes, HandOver},
    {"new_mailto_clicked", NewWindow, "mailto:a@b.example", UserGesture::Yes, HandOver},
    {"new_popup", NewWindow, "https://ads.example/", UserGesture::No, Refuse},
    {"new_file", NewWindow, "file:///home/u/.bashrc", UserGesture::Yes, Refuse},
    {"new_local_scheme", NewWindow, "app://localhost/index.html", UserGesture::Yes, Refuse},
    {"new_blank", NewWindow, "about:blank", UserGesture::Yes, Refuse},
    {"new_javascript", NewWindow, "javascript:alert(1)", UserGesture::Yes, Refuse},
    {"new_custom", NewWindow, "x-other://open", UserGesture::Yes, Refuse},
    {"new_unparsable", NewWindow, nullptr, UserGesture::Yes, Refuse},
};

class DecideNavigation : public ::testing::TestWithParam<Case> {};

TEST_P(DecideNavigation, Case) {
  const Case& c = GetParam();
  std::optional<url::Url> parsed;
  // A null address leaves `parsed` empty, and the decision then receives a null URL.
  if (c.address) {
    auto result = url::parse(c.address);
    // Stops the case when a row's address is mistyped; otherwise it could pass as an expected
    // Refuse.
    ASSERT_TRUE(result) << c.address;
    parsed = std::move(result).value();
  }
  EXPECT_EQ(decide_navigation(c.kind, parsed ? &*parsed : nullptr, c.gesture), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DecideNavigation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::platform

// Native events reach the panel's listeners without counting as the user's
// action: a listener that opens windows, follows links or goes to a mail
// address hands nothing to the desktop, while the user's own click does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/url/url.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"

namespace orvane::e2e {
namespace {

using Calls = std::vector<std::vector<std::string>>;

constexpr char kOpened[] = "https://example.test/x";

// The listener tries everything that would reach the desktop with a user's
// gesture, then says in the title that it ran: the test waits on the title,
// as running script of its own into the page before the event could lend
// the listener a gesture.
const std::string kPage =
    "<!doctype html><html><body>"
    "<button id=go style='width:200px;height:60px' onclick=\"window.clicked = window.open('" +
    std::string(kOpened) +
    "')\">open</button>"
    "<a id=blank target=_blank href='https://example.test/blank'>blank</a>"
    "<script>"
    "window.tried = [];"
    "__ORVANE_HOST__.listen('test:poke', (p) => {"
    "  window.tried.push(p.n);"
    "  window.opened = window.open('" +
    std::string(kOpened) +
    "');"
    "  document.getElementById('blank').click();"
    "  location.href = 'mailto:team@example.org?subject=poke';"
    "  document.title = 'tried ' + p.n;"
    "}).then(() => { document.title = 'listening'; },"
    "        (e) => { document.title = 'refused ' + e; });"
    "</script></body></html>";

std::string title() {
  const char* text = webkit_web_view_get_title(main_window().web_view());
  return text ? text : "";
}

class EventGesture : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.add("xdg-open");
    load_page(main_window(), kPage, kPanel);
    ASSERT_TRUE(spin_until([] { return title() == "listening"; }, 10s)) << title();
  }
  // Waits a while for hand-overs that must not come, or for `expected`.
  Calls handed_over(std::size_t expected) {
    if (expected == 0)
      spin_for(700ms);
    else
      spin_until([&] { return fakes.calls("xdg-open").size() >= expected; }, 10s);
    spin_for(100ms);
    return fakes.calls("xdg-open");
  }
  FakePrograms fakes;
};

TEST_F(EventGesture, AListenerGetsNoGestureWhileTheUsersClickStillCounts) {
  shell().emit("test:poke", Json{{"n", 1}});
  ASSERT_TRUE(spin_until([] { return title() == "tried 1"; }, 10s)) << title();
  EXPECT_EQ(handed_over(0), Calls{});
  // The page stayed, its listener ran once, and window.open gave it nothing;
  // the harness's own script still runs and answers.
  EXPECT_STREQ(webkit_web_view_get_uri(main_window().web_view()),
               url::parse(kPanel)->href().c_str());
  EXPECT_EQ(js(main_window(), "return [window.tried, window.opened === null];"),
            (Json{Json{1}, true}));

  // The same document, clicked by the user, hands the address over.
  click_element(main_window(), "#go");
  EXPECT_EQ(handed_over(1), (Calls{{kOpened}}));
}

TEST_F(EventGesture, ABurstOfEventsArrivesWholeAndInOrderWithoutAGesture) {
  constexpr int kBurst = 40;
  for (int n = 1; n <= kBurst; ++n) shell().emit("test:poke", Json{{"n", n}});
  ASSERT_TRUE(spin_until([&] { return title() == "tried " + std::to_string(kBurst); }, 10s))
      << title();
  EXPECT_EQ(handed_over(0), Calls{});
  Json expected = Json::array();
  for (int n = 1; n <= kBurst; ++n) expected.push_back(n);
  EXPECT_EQ(js(main_window(), "return window.tried;"), expected);
}

}  // namespace
}  // namespace orvane::e2e

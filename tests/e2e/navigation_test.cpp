// Where links, new-window requests and other schemes lead from the main
// window, with real clicks and a recording desktop handler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::e2e {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The tests share one pattern: load a marked panel, click or let a script act, then compare the
// log of the fake xdg-open with the calls expected and check that the panel is still there. The
// window and the fakes outlive each test, so what one leaves behind is reset in SetUp and
// load_panel.
class Navigation : public SuiteWithFakes {
 protected:
  void SetUp() override {
    // Written anew for each test, since a test may have given the fake another body.
    fakes->add("xdg-open");
    fakes->clear_logs();
  }

  // Loads the panel with `body` and marks the document, so that a test can
  // tell it is still the same one later.
  static void load_panel(const std::string& body) {
    load_page(main_window(), "<!doctype html><html><body>" + body + "</body></html>", kPanel);
    // Set only after the load has finished, so scripts in `body` have already run while the page
    // was parsed. The property lives on the document's window object and is gone once another
    // document takes its place.
    js(main_window(), "window.marker = 'still here'; return null;");
  }
  // The address alone would not show a reload of the same page; the missing marker does.
  static void expect_panel_kept() {
    EXPECT_STREQ(webkit_web_view_get_uri(main_window().web_view()),
                 url::parse(kPanel)->href().c_str());
    EXPECT_EQ(js(main_window(), "return window.marker ?? null;"), "still here");
  }
  // Waits for `expected` calls (or a while for none).
  static Calls handed_over(size_t expected) {
    // That nothing happens cannot be waited for, so zero gets a fixed 500 ms. Otherwise running
    // out of time is no failure here: the caller compares whatever calls came in.
    if (expected == 0)
      spin_for(500ms);
    else
      spin_until([&] { return fakes->calls("xdg-open").size() >= expected; }, 10s);
    // Leaves time for a surplus call to be logged, which the exact comparison then catches.
    spin_for(100ms);
    return fakes->calls("xdg-open");
  }
  // `handed` alone went to the desktop, or nothing when it is null.
  static void expect_handed_over(const char* handed) {
    Calls calls = handed_over(handed ? 1 : 0);
    // Calls{{handed}} is one call with one argument, so an address split in two or handed over
    // twice fails.
    if (handed)
      EXPECT_EQ(calls, (Calls{{handed}}));
    else
      EXPECT_EQ(calls, Calls{});
  }
};

// Has a query with '&' and a fragment, so an address cut short or changed on its way to the
// handler shows up.
constexpr char kTarget[] = "https://docs.other.example/guide?a=1&b=two#part";

// One page and its expected outcome. With `clicked` set, the body must contain an element with the
// id "go", large enough to be hit at its centre.
struct NewWindowCase {
  const char* name;
  std::string body;
  bool clicked;        // a real click on #go, else the page's script alone
  const char* handed;  // null: nothing handed over
};

// A web or mail address goes out after a real click, whether through a link or window.open. The
// same requests made by script alone hand over nothing, and neither does a clicked file: link.
TEST_F(Navigation, NewWindowRequestsGoToTheDesktopOnlyWhenTheUserAsked) {
  // The result of window.open is kept on the page, so that a null returned by it can be told from
  // a call that never ran, which reads as 'unset'.
  const std::string open_on_click =
      "<button id=go style='width:200px;height:60px' onclick=\"window.opened = "
      "window.open('" +
      std::string(kTarget) + "')\">open</button>";
  const NewWindowCase cases[] = {
      {"blank_link_clicked",
       "<a id=go target=_blank href='" + std::string(kTarget) + "' style='font-size:40px'>go</a>",
       true, kTarget},
      {"mail_link_clicked",
       "<a id=go target=_blank href='mailto:team@example.org?subject=Hi%20there' "
       "style='font-size:40px'>mail</a>",
       true, "mailto:team@example.org?subject=Hi%20there"},
      {"blank_link_clicked_by_script",
       "<a id=go target=_blank href='" + std::string(kTarget) +
           "'>go</a>"
           "<script>document.getElementById('go').click()</script>",
       false, nullptr},
      {"window_open_on_click", open_on_click, true, kTarget},
      {"window_open_by_script",
       "<script>window.opened = window.open('" + std::string(kTarget) + "')</script>", false,
       nullptr},
      {"blank_file_link_clicked",
       "<a id=go target=_blank href='file:///etc/hostname' style='font-size:40px'>go</a>", true,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows over the whole test, so each row starts from an empty one.
    fakes->clear_logs();
    load_panel(c.body);
    if (c.clicked) click_element(main_window(), "#go");
    expect_handed_over(c.handed);
    expect_panel_kept();
    // window.open never gives the page a window.
    EXPECT_EQ(js(main_window(), "return window.opened === undefined ? 'unset' : window.opened;"),
              c.body.find("window.open") != std::string::npos ? Json(nullptr) : Json("unset"));
  }
}

TEST_F(Navigation, OpenLinkInNewWindowFromTheContextMenuGoesToTheDesktop) {
  load_panel("<a id=go href='" + std::string(kTarget) + "' style='font-size:40px'>go</a>");
  // Button 3 is the right button, which opens the view's context menu.
  click_element(main_window(), "#go", 3);
  GtkWidget* item = nullptr;
  // The assignment is also the condition: the spin ends with the first non-null item, which stays
  // in `item` for the click.
  ASSERT_TRUE(
      spin_until([&] { return (item = context_menu_item("Open Link in New Window")); }, 5s));
  click_widget(item);
  EXPECT_EQ(handed_over(1), (Calls{{kTarget}}));
  expect_panel_kept();
}

// Of these schemes only mailto: reaches the desktop. The javascript row has to stay last, because
// window.ran is read after the loop from the document that row loaded.
TEST_F(Navigation, MailLinksAndSchemesTheViewCannotShowKeepThePanel) {
  const struct {
    const char* name;
    const char* href;
    const char* handed;
  } cases[] = {
      {"mailto", "mailto:team@example.org", "mailto:team@example.org"},
      {"file", "file:///etc/hostname", nullptr},
      {"custom_scheme", "orvane-other-program://open?x=1", nullptr},
      {"javascript", "javascript:window.ran='yes';void 0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes->clear_logs();
    // The href is in double quotes, as the javascript row contains single ones.
    load_panel("<a id=go href=\"" + std::string(c.href) + "\" style='font-size:40px'>go</a>");
    click_element(main_window(), "#go");
    expect_handed_over(c.handed);
    expect_panel_kept();
  }
  // javascript: stays the engine's own: it ran in the page.
  EXPECT_EQ(js(main_window(), "return window.ran ?? null;"), "yes");
}

// The script runs while the page loads, with no click before it in this document.
TEST_F(Navigation, ScriptCannotHandMailOverWithoutTheUser) {
  load_panel("<script>location.href = 'mailto:team@example.org'</script>");
  EXPECT_EQ(handed_over(0), Calls{});
  expect_panel_kept();
}

// The counterpart to the tests that keep the panel: here the window itself must move to the new
// page, so expect_panel_kept is not called.
TEST_F(Navigation, WebPagesOnOtherHostsStillOpenInTheWindow) {
  LocalServer server;
  // The html parameter decodes to <p>sign in</p>, the text looked for below.
  std::string sign_in = server.url("/page/sign-in?html=%3Cp%3Esign%20in%3C/p%3E");
  load_panel("<a id=go href='" + sign_in + "' style='font-size:40px'>sign in</a>");
  click_element(main_window(), "#go");
  // Waits for the address and for the end of loading, so that the script below reads the new
  // document and not the panel.
  ASSERT_TRUE(spin_until([&] {
    const char* uri = webkit_web_view_get_uri(main_window().web_view());
    return uri && uri == sign_in && !webkit_web_view_is_loading(main_window().web_view());
  }));
  EXPECT_EQ(js(main_window(), "return document.body.textContent;"), "sign in");
  EXPECT_EQ(handed_over(0), Calls{});
}

TEST_F(Navigation, RemotePagesReachNeitherFilesNorTheLocalScheme) {
  for (const char* address : {"app://localhost/index.html", "file:///etc/hostname"}) {
    SCOPED_TRACE(address);
    load_panel(std::string("<script>setTimeout(() => location.href = '") + address +
               "', 0)</script>");
    spin_for(700ms);
    expect_panel_kept();
  }
  // The log is not cleared between the addresses, so this one check covers both.
  EXPECT_EQ(handed_over(0), Calls{});
}

// Each handler asks for 20 windows, numbered 0 to 19, within one click. Only the first, ending in
// /0, may reach the desktop.
TEST_F(Navigation, OneClickHandsOverOneAddressHoweverManyWindowsItOpens) {
  const struct {
    const char* name;
    const char* handler;
  } cases[] = {
      {"window_open_loop",
       "for (let i = 0; i < 20; i++) window.open('https://docs.other.example/' + i)"},
      {"blank_link_clicks_by_script",
       "for (let i = 0; i < 20; i++) { const a = document.createElement('a');"
       " a.target = '_blank'; a.href = 'https://docs.other.example/' + i; a.click(); }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes->clear_logs();
    load_panel("<button id=go style='width:200px;height:60px' onclick=\"" + std::string(c.handler) +
               "\">open</button>");
    click_element(main_window(), "#go");
    // Called only to wait for the first call; the log is read again after the longer pause.
    handed_over(1);
    spin_for(700ms);  // room for any further starts to show up
    EXPECT_EQ(fakes->calls("xdg-open"), (Calls{{"https://docs.other.example/0"}}));
    expect_panel_kept();
  }
  // The next click is a new action of the user's and is heard again.
  fakes->clear_logs();
  load_panel("<a id=go target=_blank href='" + std::string(kTarget) +
             "' style='font-size:40px'>go</a>");
  click_element(main_window(), "#go");
  EXPECT_EQ(handed_over(1), (Calls{{kTarget}}));
}

// Attachment fields are dropped whatever their case, as ATTACHMENT shows, while the other fields
// keep their order and escapes. When the only field goes, the '?' goes with it.
TEST_F(Navigation, MailProgramGetsOnlyRecipientsAndMessageFields) {
  const struct {
    const char* name;
    const char* href;
    const char* handed;
  } cases[] = {
      {"attach", "mailto:team@example.org?attach=/home/u/.ssh/id_ed25519",
       "mailto:team@example.org"},
      {"attachment_among_fields",
       "mailto:team@example.org?subject=Hi%20there&ATTACHMENT=%2Fetc%2Fshadow"
       "&cc=b@example.org&body=see%20below",
       "mailto:team@example.org?subject=Hi%20there&cc=b@example.org&body=see%20below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes->clear_logs();
    load_panel("<a id=go href=\"" + std::string(c.href) + "\" style='font-size:40px'>mail</a>");
    click_element(main_window(), "#go");
    EXPECT_EQ(handed_over(1), (Calls{{c.handed}}));
    expect_panel_kept();
  }
}

// Tries assignment, replace with a fragment, and window.open aimed at the top frame, each from a
// timer.
TEST_F(Navigation, PageScriptCannotBlankThePanel) {
  for (const char* script : {"setTimeout(() => location = 'about:blank', 0)",
                             "setTimeout(() => location.replace('about:blank#x'), 0)",
                             "setTimeout(() => window.open('about:blank', '_top'), 0)"}) {
    SCOPED_TRACE(script);
    load_panel(std::string("<script>") + script + "</script>");
    spin_for(700ms);
    expect_panel_kept();
  }
  // A clicked link to a blank page replaces nothing either.
  load_panel("<a id=go href='about:blank' style='font-size:40px'>blank</a>");
  click_element(main_window(), "#go");
  spin_for(500ms);
  expect_panel_kept();
  // Covers the three scripts and the clicked link together, as the log is not cleared in between.
  EXPECT_EQ(handed_over(0), Calls{});
}

// The fake lists the descriptors it was started with. One leaked from the window would add a
// number to the list: with 12 leaked, it would read 0, 1, 2, 3, 12.
TEST_F(Navigation, TheDesktopHandlerHoldsNoDescriptorOfTheWindow) {
  const std::string listing = fakes->folder() + "/fds";
  // The redirection replaces only descriptor 1, so the list still shows what the handler
  // inherited.
  fakes->add("xdg-open", "ls /proc/self/fd > '" + listing + "'");
  // A descriptor without close-on-exec, as the engine's libraries leave some.
  int leaky = ::open("/dev/null", O_RDONLY);
  // Below 3 it would pass for a standard stream, and a leak would not show.
  ASSERT_GE(leaky, 3);
  load_panel("<a id=go href='mailto:team@example.org' style='font-size:40px'>mail</a>");
  click_element(main_window(), "#go");
  ASSERT_EQ(handed_over(1), (Calls{{"mailto:team@example.org"}}));
  // The fake logs its call before it runs the listing, so the call can be seen before the file
  // exists. The shell creates the file before ls writes to it, hence the further pause.
  ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(listing); }, 5s));
  spin_for(100ms);
  ::close(leaky);
  std::ifstream in(listing);
  std::vector<int> open_fds;
  for (int fd; in >> fd;) open_fds.push_back(fd);
  // ls sorts names as text, with 10 before 2.
  std::sort(open_fds.begin(), open_fds.end());
  // 0-2 from the window (to /dev/null), 3 is the listing's own directory.
  EXPECT_EQ(open_fds, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace orvane::e2e

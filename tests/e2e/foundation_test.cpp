// The window "main", the host API's presence and the application identity,
// in a real web view.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "assets/assets.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/x11_window.h"

namespace orvane::e2e {
namespace {

// Looks for an exact atom name in the window's recorded state list; an empty list gives false.
bool has_state(const X11WindowFacts& facts, const std::string& atom) {
  return std::find(facts.net_wm_state.begin(), facts.net_wm_state.end(), atom) !=
         facts.net_wm_state.end();
}

TEST(MainWindow, HasTheShellsTitleSizesAndMaximizedState) {
  platform::Window& window = main_window();
  X11WindowFacts facts = x11_facts(window.gtk_window());
  EXPECT_EQ(facts.title, "\u06a9\u0627\u0644\u062a\u06cc\u0633");
  EXPECT_EQ(facts.min_width, 480);
  EXPECT_EQ(facts.min_height, 360);
  // There is no window manager under the test display, so the request to
  // open maximized stays as the window's initial state and the window keeps
  // its restored size.
  EXPECT_TRUE(has_state(facts, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(has_state(facts, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(facts.width, 1280);
  EXPECT_EQ(facts.height, 800);
  EXPECT_EQ(facts.wm_class, "Orvane-qaltis");
  EXPECT_TRUE(facts.has_icon);
  EXPECT_EQ(facts.icon_width, 32);
  EXPECT_EQ(facts.icon_height, 32);
}

// Asks for 200x100, below the 480x360 minimum, and expects each dimension to be raised to its own
// limit.
TEST(MainWindow, CannotBeMadeSmallerThanItsMinimum) {
  platform::Window& window = main_window();
  gtk_window_resize(window.gtk_window(), 200, 100);
  // The resize takes effect through the main loop, so its size has to be polled. The result of the
  // wait is not checked: the sizes are read again below, so a timeout fails with the actual
  // numbers.
  spin_until(
      [&] {
        int w = 0, h = 0;
        gtk_window_get_size(window.gtk_window(), &w, &h);
        return w == 480 && h == 360;
      },
      3s);
  int w = 0, h = 0;
  gtk_window_get_size(window.gtk_window(), &w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 360);
  // The window is shared with the other tests, and the size test above expects 1280x800, so the
  // size is put back and the loop is run for a moment to let that happen.
  gtk_window_resize(window.gtk_window(), 1280, 800);
  spin_for(200ms);
}

TEST(MainWindow, StartsOnTheStartPageWhenTheAddressIsNoWebAddress) {
  // The harness builds the shell with an empty panel address.
  WebKitWebView* view = main_window().web_view();
  const char* uri = webkit_web_view_get_uri(view);
  ASSERT_NE(uri, nullptr);
  // Later tests may have navigated; the first page is what the history holds.
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  // The last entry is taken as the oldest page. An empty history is a null list, in which case the
  // current address is itself the first page.
  GList* back = webkit_back_forward_list_get_back_list(history);
  std::string first = back ? webkit_back_forward_list_item_get_uri(
                                 WEBKIT_BACK_FORWARD_LIST_ITEM(g_list_last(back)->data))
                           : uri;
  // Frees only the list cells, not the history items; the address has already been copied into
  // `first`.
  g_list_free(back);
  EXPECT_EQ(first, "app://localhost/index.html");
}

TEST(HostApi, IsThereBeforeTheFirstInlineScriptOfEveryTopLevelDocument) {
  // The script records what it sees while the document is being parsed, so an API injected later
  // would leave "undefined" in the result. The `&&` guards make a missing object show up that way
  // instead of throwing and leaving `seen` unset.
  const std::string page = page_with_script(
      "window.seen = typeof window.__ORVANE_HOST__ + '/' +"
      " typeof (window.__ORVANE_HOST__ && window.__ORVANE_HOST__.invoke) + '/' +"
      " typeof (window.__ORVANE_HOST__ && window.__ORVANE_HOST__.listen);");
  for (const std::string& base :
       {std::string(kPanel), "http://" + kPanelHost + "/", std::string("app://localhost/page.html"),
        std::string("https://other.example/x")}) {
    SCOPED_TRACE(base);
    load_page(main_window(), page, base);
    EXPECT_EQ(js(main_window(), "return window.seen;"), "object/function/function");
    // Shows that the document really ran under this address. The bases must be written as the
    // engine serialises them, hence the trailing slash after the bare host.
    EXPECT_EQ(js(main_window(), "return location.href;"), base);
  }
}

// A srcdoc frame shares its parent's origin, so its script can report by writing to `parent`. That
// makes it the frame with the closest access to the page, and it still must see none of the three
// objects.
TEST(HostApi, IsAbsentInFrames) {
  const std::string page =
      "<!doctype html><html><body>"
      "<iframe id=same srcdoc=\"<script>parent.sameFrame = typeof window.__ORVANE_HOST__ + '/' + "
      "typeof window.__ORVANE_DESKTOP__ + '/' + typeof window.webkit;</script>\"></iframe>"
      "</body></html>";
  load_page(main_window(), page, kPanel);
  // The frame loads on its own schedule. Until its script has run, `|| null` yields null, which is
  // not a string, so polling continues.
  ASSERT_TRUE(spin_until(
      [] { return run_js(main_window(), "return window.sameFrame || null;").value.is_string(); },
      10s));
  EXPECT_EQ(js(main_window(), "return window.sameFrame;"), "undefined/undefined/undefined");
}

TEST(HostApi, AnswersTheApplicationInformation) {
  load_page(main_window(), page_with_script(""), kPanel);
  struct Case {
    const char* command;
    const char* expected;
  } cases[] = {{"app:name", "Orvane-qaltis"},
               {"app:version", "1.0.0"},
               {"app:identifier", "io.orvane.desktop.qaltis"}};
  for (const auto& c : cases) {
    JsOutcome outcome = invoke(main_window(), c.command);
    EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.value.dump();
    EXPECT_EQ(outcome.value, c.expected) << c.command;
  }
}

// The path operations run below the window layer; a page reaches them, and
// their text, through the same host API.
TEST(HostApi, AnswersThePathOperations) {
  load_page(main_window(), page_with_script(""), kPanel);
  // Edge cases worth knowing: join does not double the slash after "b/", dirname of "/x/y/" drops
  // only the trailing slash and keeps "y", a leading dot alone makes no extension, and normalize
  // keeps a trailing slash.
  const struct {
    const char* command;
    Json args;
    Json expected;
  } cases[] = {
      {"path:join", {{"paths", {"/名前", "b/", "ü.txt"}}}, "/名前/b/ü.txt"},
      {"path:basename", {{"path", "/x/ファイル.テキスト"}}, "ファイル.テキスト"},
      {"path:dirname", {{"path", "/x/y/"}}, "/x/y"},
      {"path:extname", {{"path", "/x/.bashrc"}}, ""},
      {"path:normalize", {{"path", "/a/./b/../c/"}}, "/a/c/"},
      {"path:is_absolute", {{"path", "a/b"}}, false},
      {"path:home_dir", Json::object(), g_get_home_dir()},
  };
  for (const auto& c : cases) {
    JsOutcome outcome = invoke(main_window(), c.command, c.args);
    EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.value.dump();
    EXPECT_EQ(outcome.value, c.expected) << c.command;
  }
}

TEST(HostApi, ListenersReceiveEmittedPayloadsUntilUnlistened) {
  load_page(main_window(), page_with_script(""), kPanel);
  // Awaiting `listen` finishes the registration before the event is emitted; otherwise the payload
  // could go out with no listener in place.
  Json got = js(main_window(),
                "window.got = [];"
                "const off = await __ORVANE_HOST__.listen('probe', (p) => window.got.push(p));"
                "return typeof off;");
  EXPECT_EQ(got, "function");
  shell().emit("probe", Json{{"a", 1}, {"b", "two"}});
  // Delivery to the page is asynchronous, so the count is polled before the payload is read.
  ASSERT_TRUE(spin_until([] { return js(main_window(), "return window.got.length;") == 1; }));
  EXPECT_EQ(js(main_window(), "return JSON.stringify(window.got[0]);"), R"({"a":1,"b":"two"})");
}

TEST(LocalScheme, ServesTheStartPageAsHtmlWithoutAPolicyHeader) {
  load_address(main_window(), "app://localhost/index.html");
  WebKitWebResource* resource = webkit_web_view_get_main_resource(main_window().web_view());
  ASSERT_NE(resource, nullptr);
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  EXPECT_EQ(webkit_uri_response_get_status_code(response), 200u);
  EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/html");
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  // The response may carry no header object at all, which also means no policy.
  if (headers) {
    EXPECT_EQ(soup_message_headers_get_one(headers, "Content-Security-Policy"), nullptr);
  }
  // The bytes served are the embedded asset's, and it is an empty document.
  struct Data {
    // Kept apart from `bytes` so that a failed read still ends the wait.
    bool done = false;
    std::string bytes;
  } data;
  // A C callback cannot capture, so the result travels through the user pointer to `data`, filled
  // while `spin_until` below runs the loop.
  webkit_web_resource_get_data(
      resource, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer user) {
        auto* d = static_cast<Data*>(user);
        gsize length = 0;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                            &length, nullptr);
        // A failed read returns null and leaves `bytes` empty, so it surfaces in the comparisons
        // below rather than as a timeout.
        if (bytes) d->bytes.assign(reinterpret_cast<char*>(bytes), length);
        g_free(bytes);
        d->done = true;
      },
      &data);
  ASSERT_TRUE(spin_until([&] { return data.done; }));
  // Relies on the start page being the first embedded asset.
  EXPECT_EQ(data.bytes, std::string(assets::all()[0].content));
  // The exact size is pinned, so any edit to the start page that changes its length must update
  // this number.
  EXPECT_EQ(data.bytes.size(), 472u);
  EXPECT_EQ(data.bytes.rfind("<!doctype html>", 0), 0u);
  // Counts elements only, not text or comments. Neither count can be negative, so a sum of 0 means
  // both head and body have no child elements.
  EXPECT_EQ(
      js(main_window(), "return document.body.children.length + document.head.children.length;"),
      0);
}

}  // namespace
}  // namespace orvane::e2e

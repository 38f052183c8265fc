// Downloads from the main window: where they land, what the bar shows, and
// which pages may start them, against a real HTTP server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/gtk/gobject_ptr.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"
#include "tests/e2e/x11_window.h"

// Last, and its macros dropped: Xlib's None and Bool clash with the test
// framework's names.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// A file that cannot be opened reads as an empty string, so a comparison with the expected body
// fails instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Depth first, a parent before its children, so `out` holds matches in tree order. It appends
// without clearing, and a match does not stop the descent. GTK's internal children are not in the
// list walked here, which is why a menu button's popover has to be fetched by itself.
void collect(GtkWidget* widget, const char* name, std::vector<GtkWidget*>& out) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) collect(GTK_WIDGET(l->data), name, out);
  // Frees the list cells only; the widgets still belong to their container.
  g_list_free(children);
}

// The first match in tree order. A null root gives null, so a lookup can be chained on a widget
// that may not exist.
GtkWidget* find(GtkWidget* root, const char* name) {
  std::vector<GtkWidget*> found;
  if (root) collect(root, name, found);
  return found.empty() ? nullptr : found[0];
}

// One download's row as the window shows it.
struct Row {
  // Borrowed, and live: the strings and the fraction are a snapshot from when the row was read,
  // while `visible` and `part` ask the widget as it is now. A Row must not be used for lookups
  // once its widget is destroyed.
  GtkWidget* bar = nullptr;
  std::string name;
  std::string status;
  double fraction = 0;
  bool visible(const char* part) const {
    // Reads the part's own flag and not its ancestors', so it also works for a row inside the
    // closed list. A part that does not exist counts as hidden.
    GtkWidget* found = find(bar, part);
    return found && gtk_widget_get_visible(found);
  }
  GtkWidget* part(const char* part_name) const { return find(bar, part_name); }
};

GtkWidget* toplevel_of(platform::Window& window) { return GTK_WIDGET(window.gtk_window()); }

// The list behind the bar's "more" button.
GtkWidget* download_list(platform::Window& window) {
  // Null when the window has no such button, which `rows_in` takes as no rows.
  GtkWidget* more = find(toplevel_of(window), "downloads-more");
  return more ? GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(more))) : nullptr;
}

// Each "download" widget must contain the three parts read below, since their text is taken
// without a null check. A null root gives no rows.
std::vector<Row> rows_in(GtkWidget* root) {
  std::vector<GtkWidget*> bars;
  if (root) collect(root, "download", bars);
  std::vector<Row> rows;
  for (GtkWidget* bar : bars) {
    Row row;
    row.bar = bar;
    row.name = gtk_label_get_text(GTK_LABEL(row.part("download-name")));
    row.status = gtk_label_get_text(GTK_LABEL(row.part("download-status")));
    row.fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(row.part("download-progress")));
    rows.push_back(row);
  }
  return rows;
}

// The rows in the bar itself, newest first.
std::vector<Row> shown_rows(platform::Window& window = main_window()) {
  GtkWidget* bar = find(toplevel_of(window), "downloads");
  // A hidden bar counts as having no rows, whatever it still holds, so the tests see what a user
  // would see.
  if (!bar || !gtk_widget_get_visible(bar)) return {};
  return rows_in(find(bar, "downloads-shown"));
}

// Every row: the bar's, then the list's.
std::vector<Row> all_rows(platform::Window& window = main_window()) {
  // The list's rows are counted even while its popover is closed. With the bar's rows first,
  // element 0 is the newest download, which `wait_for_status` relies on.
  std::vector<Row> rows = shown_rows(window);
  for (const Row& row : rows_in(download_list(window))) rows.push_back(row);
  return rows;
}

// Unlike `Row::visible`, this also needs every ancestor to be visible. Null is not shown.
bool shown(GtkWidget* widget) { return widget && gtk_widget_is_visible(widget); }

// Shown toplevels of ours named `name` (the close question, say).
std::vector<GtkWidget*> shown_toplevels(const char* name) {
  GList* toplevels = gtk_window_list_toplevels();
  std::vector<GtkWidget*> found;
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* top = GTK_WIDGET(l->data);
    // Mapped, not merely created: a dialog that has been built but not yet put on screen is left
    // out.
    if (gtk_widget_get_mapped(top) && g_strcmp0(gtk_widget_get_name(top), name) == 0)
      found.push_back(top);
  }
  g_list_free(toplevels);
  return found;
}

GtkWidget* shown_toplevel(const char* name) {
  auto found = shown_toplevels(name);
  return found.empty() ? nullptr : found[0];
}

// Escapes every byte, letters included, so the result fits inside a query and a quoted attribute
// alike: "<a" becomes "%3C%61".
std::string percent_encoded(std::string_view text) {
  std::string escaped;
  // Unsigned, so a byte of 0x80 or more prints as two digits and not as a sign-extended number.
  // The four chars hold the percent sign, two digits and the terminator.
  for (unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    escaped += hex;
  }
  return escaped;
}

// The folder, the server and the fake programs are made once for the suite and held in statics,
// because the framework builds a new fixture object for each test. `SetUp` brings that shared
// state back to empty, so the tests do not depend on their order.
class Downloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/orvane-downloads-XXXXXX";
    root = new std::string(mkdtemp(pattern));
    fs::create_directories(*root + "/config");
    // The desktop's own way of naming the download folder.
    std::ofstream(*root + "/config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << *root << "/Downloads\"\n";
    // Set before the cache is reloaded: GLib remembers the special folders, and without both steps
    // in this order downloads would go to the real user's folder.
    config_home = new testing::ScopedEnv("XDG_CONFIG_HOME", *root + "/config");
    g_reload_user_special_dirs_cache();
    // Another site over HTTPS, for frames in the panel's pages (the engine
    // never shows a plain-HTTP frame in one), with a certificate made for
    // this run and trusted for that host alone.
    const std::string cert = *root + "/cert.pem", key = *root + "/key.pem";
    // Self-signed, with the key left unencrypted so that nothing asks for a passphrase. The
    // address stands in subjectAltName as an IP entry, where TLS clients look for it when the host
    // is an address.
    ProgramRun made = run_program(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
        {}, 60s);
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
    const std::string tls_port_file = *root + "/tls-port";
    {
      // These three hold only while the server is being constructed; the block ends right after
      // it.
      testing::ScopedEnv tls_cert("ORVANE_E2E_TLS_CERT", cert);
      testing::ScopedEnv tls_key("ORVANE_E2E_TLS_KEY", key);
      testing::ScopedEnv tls_port("ORVANE_E2E_TLS_PORT_FILE", tls_port_file);
      server = new LocalServer();
    }
    // The HTTPS port is not known beforehand. It is read from the file named above and becomes
    // part of `tls_origin`, so that file must exist before the read.
    ASSERT_TRUE(spin_until([&] { return fs::exists(tls_port_file); }, 10s));
    int port = 0;
    std::ifstream(tls_port_file) >> port;
    tls_origin = new std::string("https://127.0.0.1:" + std::to_string(port));
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(cert.c_str(), &error);
    ASSERT_TRUE(certificate) << error->message;
    // The exception belongs to the web context of the main window's view and is keyed by host
    // alone, so it does not depend on the port chosen for this run.
    webkit_web_context_allow_tls_certificate_for_host(
        webkit_web_view_get_context(main_window().web_view()), certificate, "127.0.0.1");
    g_object_unref(certificate);
    fakes = new FakePrograms();
    // Stands in for the desktop's opener: the tests read its recorded calls to learn what would
    // have been opened.
    fakes->add("xdg-open");
  }
  static void TearDownTestSuite() {
    delete fakes;
    delete server;
    delete tls_origin;
    // The variable is restored before the reload, so that GLib reads the outer configuration
    // again. The string `root` goes last because the folder's removal still needs it.
    delete config_home;
    g_reload_user_special_dirs_cache();
    fs::remove_all(*root);
    delete root;
  }
  void SetUp() override {
    // Each test starts with no rows and an empty folder.
    load_panel("");
    // Comes after the empty page is loaded: a page left from the last test could otherwise start
    // another download once the rows and files are gone.
    clear_rows();
    fs::remove_all(folder());
    fs::create_directories(folder());
    fakes->clear_logs();
  }
  static void clear_rows(platform::Window& window = main_window()) {
    GtkWidget* clear = find(toplevel_of(window), "downloads-clear");
    // A missing or hidden button is fine as long as there are no rows. The wait below checks the
    // outcome either way.
    if (shown(clear)) gtk_button_clicked(GTK_BUTTON(clear));
    EXPECT_TRUE(spin_until([&] { return all_rows(window).empty(); }, 5s));
  }
  static std::string folder() { return *root + "/Downloads"; }
  static std::string server_url(std::string_view path) { return server->url(path); }
  static std::vector<std::string> files() {
    // Sorted because a directory is listed in no fixed order. Hidden names are included, so an
    // expectation of no files also rules out partial ones.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // `base` decides which site the page belongs to. The default makes it a panel page; a test
  // passes another address to play a stranger's page without needing that host to exist.
  static void load_panel(const std::string& body, const char* base = kPanel) {
    load_page(main_window(), "<!doctype html><html><body>" + body + "</body></html>", base);
  }
  static void go(const std::string& address) {
    // Dumping the address as JSON yields a quoted and escaped script literal, so quotes inside it
    // cannot end the string.
    js(main_window(), "location.href = " + Json(address).dump() + "; return null;");
  }
  // Waits until there are `rows` rows and the newest reads `status_start`.
  static Row wait_for_status(const std::string& status_start, size_t rows = 1) {
    Row newest;
    bool seen = spin_until(
        [&] {
          auto all = all_rows();
          if (all.size() < rows) return false;
          // Kept outside the lambda, so the failure message shows the last status seen. If there
          // were never enough rows, the returned Row is empty and its `bar` is null.
          newest = all[0];
          return newest.status.rfind(status_start, 0) == 0;
        },
        15s);
    // EXPECT, because the framework's ASSERT can only be used in functions that return void.
    EXPECT_TRUE(seen) << "newest status: " << newest.status;
    return newest;
  }

  // Pointers, so that each is created and destroyed at a chosen moment in the suite's set-up and
  // tear-down and not at program start and exit.
  static std::string* root;
  static testing::ScopedEnv* config_home;
  static LocalServer* server;
  static std::string* tls_origin;
  static FakePrograms* fakes;
};
std::string* Downloads::tls_origin = nullptr;
std::string* Downloads::root = nullptr;
testing::ScopedEnv* Downloads::config_home = nullptr;
LocalServer* Downloads::server = nullptr;
FakePrograms* Downloads::fakes = nullptr;

TEST_F(Downloads, TwoDownloadsOfOneNameGiveTwoFilesAndTheFirstStaysUnchanged) {
  go(server->url("/file/report.csv?body=first"));
  // U+2068 is the invisible first-strong isolate that the status puts before the path, so that the
  // path's writing direction does not disturb the sentence around it. A match without it would
  // fail.
  Row first = wait_for_status("Saved in \u2068" + folder());
  EXPECT_EQ(first.name, "report.csv");
  EXPECT_DOUBLE_EQ(first.fraction, 1.0);
  go(server->url("/file/report.csv?body=second"));
  Row second = wait_for_status("Saved in \u2068" + folder(), 2);
  EXPECT_EQ(second.name, "report (1).csv");
  // The space sorts before the dot, so the numbered copy comes first.
  EXPECT_EQ(files(), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_EQ(read_file(folder() + "/report.csv"), "first");
  EXPECT_EQ(read_file(folder() + "/report (1).csv"), "second");
  // The page asking stays where it was.
  EXPECT_STREQ(webkit_web_view_get_uri(main_window().web_view()),
               url::parse(kPanel)->href().c_str());
}

// An inline script in the page: it runs without any user action.
std::string script(const std::string& text) { return "<script>" + text + "</script>"; }

// Builds script text, not a download. Name and content go in as JSON literals, so a content of
// {"rows":3} arrives with its inner quotes escaped. The result itself contains double quotes,
// which matters to anyone placing it in an HTML attribute.
std::string blob_export(const char* name, const char* content) {
  return "const a = document.createElement('a');"
         "a.href = URL.createObjectURL(new Blob([" +
         Json(content).dump() +
         "], {type: 'application/json'}));"
         "a.download = " +
         Json(name).dump() + "; document.body.appendChild(a); a.click();";
}

TEST_F(Downloads, ThePanelsOwnPagesDownloadWithoutAClick) {
  load_panel(script(blob_export("export.json", "{\"rows\":3}")));
  Row exported = wait_for_status("Saved in");
  EXPECT_EQ(exported.name, "export.json");
  // Loading a second page leaves the first download's row in place, so the wait below counts two.
  load_panel(script("location.href = " + Json(server->url("/file/table.csv?body=a,b")).dump()));
  wait_for_status("Saved in", 2);
  EXPECT_EQ(files(), (std::vector<std::string>{"export.json", "table.csv"}));
  EXPECT_EQ(read_file(folder() + "/export.json"), "{\"rows\":3}");
  EXPECT_EQ(read_file(folder() + "/table.csv"), "a,b");
}

TEST_F(Downloads, OtherPagesAndFramesSaveNothingWithoutTheUser) {
  const std::string file = server->url("/file/evil.desktop?body=[Desktop%20Entry]");
  // A frame of its own opaque origin inside the panel, allowed to download
  // and to lead the top window, running `inner_script` at once.
  auto framed = [&](const std::string& inner_script) {
    std::string html = "<script>" + inner_script + "</script>";
    std::string attribute;
    // The script sits inside a double-quoted attribute: a bare quote would end it and a bare
    // ampersand could start a character reference. The browser undoes both escapes before it
    // parses the frame.
    for (char c : html)
      attribute += c == '"'   ? std::string("&quot;")
                   : c == '&' ? std::string("&amp;")
                              : std::string(1, c);
    return "<iframe sandbox=\"allow-scripts allow-downloads allow-top-navigation\" srcdoc=\"" +
           attribute + "\"></iframe>";
  };
  // A frame of another (opaque) origin with no sandbox.
  auto data_framed = [&](const std::string& inner_script) {
    std::string html = "<script>" + inner_script + "</script>";
    std::string escaped;
    // The page travels in a data address, where a "#" would begin the fragment and a quote would
    // end the attribute, so every byte is escaped.
    for (unsigned char c : html) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
    return "<iframe src=\"data:text/html," + escaped + "\"></iframe>";
  };
  // The first three cases are a stranger's page itself; the other five are frames inside a panel
  // page, where the outer page alone would be allowed to download.
  const struct {
    const char* name;
    const char* base;
    std::string body;
  } cases[] = {
      {"other_origin_navigates", "https://other.example/",
       script("location.href = " + Json(file).dump())},
      {"other_origin_blob", "https://other.example/", script(blob_export("bashrc", "evil"))},
      {"other_origin_download_link", "https://other.example/",
       script("const a = document.createElement('a'); a.href = " + Json(file).dump() +
              "; a.download = 'x.desktop'; document.body.appendChild(a); a.click();")},
      {"frame_data_link", kPanel,
       framed("const a = document.createElement('a'); a.href = 'data:text/plain,evil';"
              "a.download = 'framed.txt'; document.body.appendChild(a); a.click();")},
      {"frame_blob", kPanel, framed(blob_export("framed.json", "{}"))},
      {"data_frame_navigates_top", kPanel, data_framed("top.location.href = " + Json(file).dump())},
      {"data_frame_blob", kPanel, data_framed(blob_export("framed.json", "{}"))},
      {"data_frame_data_link", kPanel,
       data_framed("const a = document.createElement('a'); a.href = 'data:text/plain,evil';"
                   "a.download = 'framed.txt'; document.body.appendChild(a); a.click();")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load_panel(c.body, c.base);
    // There is no event to wait for when nothing should happen, so each case gets a fixed time to
    // misbehave before the folder and the bar are checked.
    spin_for(800ms);
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_TRUE(shown_rows().empty());
  }
}

TEST_F(Downloads, OtherPagesDownloadWhatTheUserClicksOrPicksFromTheMenu) {
  // The large type gives each link a target big enough for a real mouse click.
  load_panel("<a id=link href='" + server->url("/file/notes.txt?body=clicked") +
                 "' style='font-size:40px'>notes</a><br><a id=menu href='" +
                 server->url("/file/menu.txt?body=picked") + "' style='font-size:40px'>menu</a>",
             "https://other.example/");
  click_element(main_window(), "#link");
  wait_for_status("Saved in");
  // Button 3 is the secondary mouse button, which brings up the context menu.
  click_element(main_window(), "#menu", 3);
  GtkWidget* item = nullptr;
  // The assignment is intended: the lambda keeps the menu item as soon as it appears, and a null
  // result means polling goes on.
  ASSERT_TRUE(spin_until([&] { return (item = context_menu_item("Download Linked File")); }, 5s));
  click_widget(item);
  wait_for_status("Saved in", 2);
  EXPECT_EQ(files(), (std::vector<std::string>{"menu.txt", "notes.txt"}));
  EXPECT_EQ(read_file(folder() + "/notes.txt"), "clicked");
  EXPECT_EQ(read_file(folder() + "/menu.txt"), "picked");
}

TEST_F(Downloads, ADownloadThatBreaksOffLeavesNoFile) {
  go(server->url("/broken/big.bin"));
  Row row = wait_for_status("Failed: ");
  screenshot("download-failed");
  EXPECT_EQ(row.name, "big.bin");
  EXPECT_FALSE(row.visible("download-cancel"));
  EXPECT_FALSE(row.visible("download-open"));
  // The listing includes hidden names, so this covers partial files as well as the final one.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(Downloads, TheBarShowsProgressAndCancelRemovesThePartialFile) {
  go(server->url("/stall/slow.bin"));
  Row row;
  // Keeps the last row seen, so that a failure prints its status. It also waits for the full
  // quarter: the row may appear earlier, with a smaller fraction.
  ASSERT_TRUE(spin_until([&] {
    auto rows = shown_rows();
    if (rows.empty()) return false;
    row = rows[0];
    // The server sends a quarter, then waits.
    return row.fraction >= 0.25;
  })) << row.status;
  EXPECT_EQ(row.name, "slow.bin");
  // One quarter has an exact binary value. The status must agree with it, 100.0 of 400.0, with a
  // no-break space between each number and its unit.
  EXPECT_DOUBLE_EQ(row.fraction, 0.25);
  EXPECT_EQ(row.status, "100.0\u00a0kB of 400.0\u00a0kB");
  EXPECT_TRUE(row.visible("download-cancel"));
  // Written under hidden partial names meanwhile (ours, and the engine's
  // own beside it), never the final one.
  std::vector<std::string> during = files();
  // Needed because the loop below would pass on an empty list without checking anything.
  EXPECT_FALSE(during.empty());
  for (const auto& name : during) {
    EXPECT_EQ(name.rfind(".slow.bin-", 0), 0u) << name;
    EXPECT_NE(name.find(".part"), std::string::npos) << name;
  }
  screenshot("download-progress");
  click_widget(row.part("download-cancel"));
  wait_for_status("Cancelled");
  // Checked once, without waiting: by the time the row reads "Cancelled", the partial files must
  // already be gone.
  EXPECT_EQ(files(), std::vector<std::string>{});
  // The server's stalled answer ends now rather than at its timeout.
  load_address(main_window(), server->url("/page/done?html=done"));
}

TEST_F(Downloads, AFinishedDownloadOpensShowsItsFolderAndIsDismissed) {
  go(server->url("/file/photo.png?body=png"));
  Row row = wait_for_status("Saved in \u2068" + folder());
  EXPECT_TRUE(row.visible("download-open"));
  EXPECT_TRUE(row.visible("download-show"));
  EXPECT_FALSE(row.visible("download-cancel"));
  screenshot("download-done");
  click_widget(row.part("download-open"));
  // Each click's call is awaited before the next click, so the order of the recorded calls is
  // fixed.
  ASSERT_TRUE(spin_until([] { return fakes->calls("xdg-open").size() == 1; }, 5s));
  click_widget(row.part("download-show"));
  ASSERT_TRUE(spin_until([] { return fakes->calls("xdg-open").size() == 2; }, 5s));
  // One inner list of arguments per call: opening passes the file, showing passes its folder.
  EXPECT_EQ(fakes->calls("xdg-open"), (Calls{{folder() + "/photo.png"}, {folder()}}));
  ASSERT_TRUE(row.visible("download-dismiss"));
  click_widget(row.part("download-dismiss"));
  EXPECT_TRUE(spin_until([] { return all_rows().empty(); }, 5s));
  // Dismissing takes away the row only; the saved file stays.
  EXPECT_EQ(files(), std::vector<std::string>{"photo.png"});
}

TEST_F(Downloads, FramesOfOtherSitesInThePanelDownloadOnlyWhatTheUserClicks) {
  // A frame of the test server's site, another than the panel's.
  auto site_frame = [](const std::string& html, const std::string& attributes) {
    return "<iframe " + attributes + " src=\"" + *tls_origin +
           "/page/frame?html=" + percent_encoded(html) + "\"></iframe>";
  };
  const std::string link = "const a = document.createElement('a'); a.href = ";
  // Addresses that start with a slash resolve against the frame's own site. The last case aims at
  // the top window, so it needs a complete address.
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"frame_navigates_itself", "location.href = '/file/framed.txt?body=evil';"},
      {"frame_download_link", link + "'/file/framed.txt?body=evil'; a.download = 'framed.txt';"
                                     "document.body.appendChild(a); a.click();"},
      {"frame_blob", blob_export("framed.json", "{}")},
      {"frame_data_link", link + "'data:text/plain,evil'; a.download = 'framed.txt';"
                                 "document.body.appendChild(a); a.click();"},
      {"frame_navigates_top",
       "top.location.href = " + Json(server_url("/file/framed.txt?body=evil")).dump() + ";"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hidden, as a page would hide it, and shown again, as a panel page is.
    for (int showing = 0; showing < 2; ++showing) {
      load_panel(site_frame("<script>" + c.script + "</script>", "style='display:none'"));
      spin_for(800ms);
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_TRUE(all_rows().empty());
    // The checks above do not stop the test, so whatever a failing case left behind is removed
    // before the next case runs.
    clear_rows();
    fs::remove_all(folder());
    fs::create_directories(folder());
  }
  // A frame of the panel's own origin is a frame all the same.
  load_panel("<iframe style='display:none' srcdoc=\"<script>location.href = '" + *tls_origin +
             "/file/framed.txt?body=evil';</script>\"></iframe>");
  // A srcdoc frame without a sandbox takes the origin of the page around it, so here being a frame
  // is the only thing that sets it apart from a page allowed to download.
  spin_for(800ms);
  EXPECT_EQ(files(), std::vector<std::string>{});
  EXPECT_TRUE(all_rows().empty());
  // The same frame's link, clicked by the user, downloads.
  load_panel(
      site_frame("<a href='/file/clicked.txt?body=asked' style='display:block;"
                 "width:100%;height:100%;font-size:40px'>get it</a>",
                 "id=frame style='width:400px;height:200px'"));
  spin_for(500ms);
  // The click is aimed at the frame element in the outer page, because a selector cannot reach
  // into a frame of another site. The link fills the whole frame, so the click lands on it.
  click_element(main_window(), "#frame");
  wait_for_status("Saved in");
  EXPECT_EQ(files(), std::vector<std::string>{"clicked.txt"});
  EXPECT_EQ(read_file(folder() + "/clicked.txt"), "asked");
}

// A panel page whose script exports report `n` when told to.
std::string exporter(const std::string& prefix) {
  // The name starts with the prefix and the number, which keeps the files distinct, and is long
  // enough to push the window wide if the rows did not give way.
  return script("window.exportReport = (n) => {"
                "const a = document.createElement('a');"
                "a.href = URL.createObjectURL(new Blob(['row ' + n], {type: 'text/csv'}));"
                "a.download = '" +
                prefix +
                " ' + n + ' of the quarterly report with a long descriptive name.csv';"
                "document.body.appendChild(a); a.click(); };");
}

TEST_F(Downloads, ThirtyExportsFromThePanelAllSaveAndTheWindowKeepsToTheScreen) {
  GtkWidget* window = toplevel_of(main_window());
  GtkWidget* bar = find(window, "downloads");
  // Below, exactly at and far above the three rows that the bar shows.
  for (int count : {1, 3, 30}) {
    SCOPED_TRACE(count);
    clear_rows();
    fs::remove_all(folder());
    fs::create_directories(folder());
    // One after another, each once the last has its row: the engine drops a
    // download link's click whose navigation it is still deciding when the
    // next comes, and on a busy machine that takes a while.
    load_panel(exporter("export"));
    for (int n = 1; n <= count; ++n) {
      js(main_window(), "exportReport(" + std::to_string(n) + "); return null;");
      // An exact count: a dropped export leaves it short, and one that makes two rows overshoots
      // it.
      ASSERT_TRUE(spin_until([&] { return int(all_rows().size()) == n; }, 20s))
          << "export " << n << " made no row";
    }
    // A row appears before its download has finished, so completion is awaited separately for all
    // of them.
    ASSERT_TRUE(spin_until(
        [&] {
          auto rows = all_rows();
          return int(rows.size()) == count &&
                 std::all_of(rows.begin(), rows.end(),
                             [](const Row& r) { return r.status.rfind("Saved in", 0) == 0; });
        },
        60s))
        << all_rows().size() << " rows";
    EXPECT_EQ(files().size(), size_t(count));
    EXPECT_EQ(shown_rows().size(), size_t(std::min(count, 3)));
    spin_for(300ms);  // one layout
    X11WindowFacts facts = x11_facts(main_window().gtk_window());
    int bar_min = 0, bar_natural = 0, row_min = 0, row_natural = 0;
    gtk_widget_get_preferred_height(bar, &bar_min, &bar_natural);
    gtk_widget_get_preferred_height(shown_rows()[0].bar, &row_min, &row_natural);
    std::cout << count << " downloads: window " << facts.width << "x" << facts.height
              << ", minimum " << facts.min_width << "x" << facts.min_height << "; bar " << bar_min
              << " px at least, " << bar_natural << " px natural; a row " << row_natural << " px"
              << std::endl;
    // The minimum size is checked along with the actual one, because a window manager could not
    // shrink a window whose minimum is larger than the screen.
    EXPECT_LE(facts.width, 1920);
    EXPECT_LE(facts.height, 1080);
    EXPECT_LE(facts.min_width, 1920);
    EXPECT_LE(facts.min_height, 1080);
    // The bar asks for a row and its footer at most, however many there are.
    EXPECT_LE(bar_min, 2 * row_natural + 4);
    // Three rows and a footer make four row heights, with 4 px to spare. For a row of 40 px the
    // bar may want 164 px and may insist on 84 px.
    EXPECT_LE(bar_natural, 4 * row_natural + 4);
    GtkWidget* more = find(window, "downloads-more");
    // With 30 downloads the button must read "27 more downloads". With exactly 3 nothing is left
    // over and it stays hidden.
    if (count > 3) {
      ASSERT_TRUE(shown(more));
      EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(more)),
                   (std::to_string(count - 3) + " more downloads").c_str());
    } else {
      EXPECT_FALSE(shown(more));
    }
    screenshot(("downloads-" + std::to_string(count)).c_str());
  }
  // The others are a click away, every one of them named.
  GtkWidget* more = find(window, "downloads-more");
  click_widget(more);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(download_list(main_window())); }, 5s));
  screenshot("downloads-30-list");
  std::vector<Row> listed = rows_in(download_list(main_window()));
  // 30 downloads less the 3 in the bar.
  ASSERT_EQ(listed.size(), 27u);
  std::vector<std::string> names;
  for (const Row& row : all_rows()) names.push_back(row.name);
  std::sort(names.begin(), names.end());
  // Compares the whole sorted lists, so each file must have its row and each row its file, across
  // the bar and the list together.
  EXPECT_EQ(names, files());
  gtk_popover_popdown(GTK_POPOVER(download_list(main_window())));
  clear_rows();
  // The same widget that was looked up at the top of the test: the bar is expected to hide when it
  // is empty, not to be destroyed.
  EXPECT_FALSE(shown(bar));
}

TEST_F(Downloads, AFewRunAtOnceAndTheOthersWaitTheirTurnVisibly) {
  // Each sends a quarter and holds the rest until the group is released.
  for (int i = 1; i <= 6; ++i) {
    // All six share the group "turns", so a single release request lets every one of them finish.
    std::string address = server_url("/stall/held-" + std::to_string(i) + ".bin?group=turns");
    WebKitDownload* download =
        webkit_web_view_download_uri(main_window().web_view(), address.c_str());
    // The call hands its caller a reference. It is given back at once, since the test follows the
    // downloads through their rows.
    g_object_unref(download);
  }
  // A download that has started but not yet received its quarter is in neither number, so 4 and 2
  // are reached only when all four running ones have their data.
  auto counts = [] {
    std::pair<int, int> running_waiting{0, 0};
    for (const Row& row : all_rows()) {
      if (row.fraction >= 0.25) ++running_waiting.first;
      if (row.status == "Waiting\u2026") ++running_waiting.second;
    }
    return running_waiting;
  };
  ASSERT_TRUE(spin_until(
      [&] {
        return counts() == std::pair<int, int>{4, 2};
      },
      15s))
      << counts().first << " running, " << counts().second << " waiting";
  // Holds the state for a while, to show that 4 is a limit and not just a moment on the way to
  // more.
  spin_for(500ms);
  EXPECT_EQ(counts(), (std::pair<int, int>{4, 2}));
  screenshot("downloads-waiting");
  // Only the running ones write.
  std::set<std::string> writing;
  // Cuts each partial name right after ".bin" (four characters), so several partial files of one
  // download collapse into one entry of the set: a name starting ".held-1.bin-" becomes
  // ".held-1.bin".
  for (const auto& name : files()) writing.insert(name.substr(0, name.find(".bin") + 4));
  EXPECT_EQ(writing.size(), 4u);

  // With no-cors the request goes out to the other origin although its answer cannot be read;
  // sending it is all that is needed.
  js(main_window(), "fetch(" + Json(*tls_origin + "/release?group=turns").dump() +
                        ", {mode: 'no-cors'}); return null;");
  const std::vector<std::string> all = {"held-1.bin", "held-2.bin", "held-3.bin",
                                        "held-4.bin", "held-5.bin", "held-6.bin"};
  // Equality with the final names shows two things at once: the waiting downloads got their turn,
  // and no partial file remains.
  ASSERT_TRUE(spin_until([&] { return files() == all; }, 30s)) << files().size();
  // Four quarters of 100000 bytes, so the part sent before the release and the part sent after it
  // are both in the file.
  for (const auto& name : files()) EXPECT_EQ(fs::file_size(folder() + "/" + name), 400000u);
}

// The window must be realized, since before that it has no X window to take an id from.
XWindowId xid_of(platform::Window& window) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(toplevel_of(window)));
}

TEST_F(Downloads, ClosingAWindowWhileItDownloadsAsksFirst) {
  platform::Window& other = extra_window("closing");
  load_page(other, "<!doctype html><body></body>", kPanel);
  js(other, "location.href = " + Json(server_url("/stall/held.bin?group=closing")).dump() +
                "; return null;");
  ASSERT_TRUE(spin_until([&] {
    auto rows = shown_rows(other);
    return !rows.empty() && rows[0].fraction >= 0.25;
  }));
  // A connection of the test's own, so the close request reaches the window from outside, as a
  // window manager's would.
  XConnection x;
  ASSERT_TRUE(x);
  // The window manager's close: the window stays and asks.
  x11_ask_to_close(x.display(), xid_of(other));
  GtkWidget* question = nullptr;
  ASSERT_TRUE(spin_until([&] { return (question = shown_toplevel("downloads-question")); }, 10s));
  screenshot("downloads-close-question");
  // The question must belong to the window being closed, so that the window manager keeps it above
  // that one and not above the main window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(question)), other.gtk_window());
  click_widget(find(question, "downloads-keep"));
  ASSERT_TRUE(spin_until([] { return !shown_toplevel("downloads-question"); }, 10s));
  // Time for a close that should not happen. The lookup after it must still give the very same
  // window.
  spin_for(300ms);
  ASSERT_EQ(shell().window("closing"), &other);
  EXPECT_TRUE(gtk_widget_get_mapped(toplevel_of(other)));
  auto rows = shown_rows(other);
  ASSERT_EQ(rows.size(), 1u);
  // A visible cancel button means that the download is still running after "keep".
  EXPECT_TRUE(rows[0].visible("download-cancel")) << rows[0].status;

  // Asked again, the other answer cancels and closes.
  x11_ask_to_close(x.display(), xid_of(other));
  ASSERT_TRUE(spin_until([&] { return (question = shown_toplevel("downloads-question")); }, 10s));
  click_widget(find(question, "downloads-cancel-all"));
  // `other` must not be used from here on: its window has left the shell.
  ASSERT_TRUE(spin_until([] { return shell().window("closing") == nullptr; }, 10s));
  EXPECT_FALSE(shown_toplevel("downloads-question"));
  // Nothing of the download is left.
  EXPECT_TRUE(spin_until([] { return files().empty(); }, 5s)) << files().size();

  // Saved downloads hold nothing up.
  platform::Window& done = extra_window("closing-done");
  load_page(done, "<!doctype html><body></body>", kPanel);
  js(done,
     "location.href = " + Json(server_url("/file/kept.txt?body=kept")).dump() + "; return null;");
  ASSERT_TRUE(spin_until([&] {
    auto rows = shown_rows(done);
    return !rows.empty() && rows[0].status.rfind("Saved in", 0) == 0;
  }));
  x11_ask_to_close(x.display(), xid_of(done));
  // A question would keep the window open, so this wait also fails if one was asked and is not
  // only a check of the end state.
  ASSERT_TRUE(spin_until([] { return shell().window("closing-done") == nullptr; }, 10s));
  EXPECT_FALSE(shown_toplevel("downloads-question"));
  EXPECT_EQ(files(), std::vector<std::string>{"kept.txt"});
}

std::vector<GtkWidget*> entries_of(GtkWidget* dialog) {
  std::vector<GtkWidget*> all;
  // A std::function because the lambda calls itself and needs a name it can capture.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_ENTRY(w)) all.push_back(w);
    if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  };
  walk(dialog);
  return all;
}

TEST_F(Downloads, AHostAsksForSignInInOneDialogAtATime) {
  // Each picture of its own realm: the engine itself asks for one realm's
  // at a time.
  auto images = [](const std::string& realm, int count) {
    // Each picture gets a realm name of its own, "staff-1" to "staff-5" for a count of 5.
    std::string html;
    for (int i = 1; i <= count; ++i)
      html += "<img src='/auth/" + realm + "-" + std::to_string(i) + "/picture.gif'>";
    // The engine asks for sign-in only for a page's own host.
    return *tls_origin + "/page/signing-in?html=" + percent_encoded(html);
  };
  // A picture that loaded is complete with a natural width of 1 here; one that was refused is also
  // complete, but with width 0. The argument selects which of the two every picture must show.
  auto loaded = [](int width) {
    return js(main_window(),
              "return [...document.images].every(i => i.complete && i.naturalWidth == " +
                  std::to_string(width) + ");") == Json(true);
  };
  // Five pictures of one host ask at once: one dialog, and its answer
  // signs them all in.
  // Not waited for: the page's load ends once its pictures are answered.
  webkit_web_view_load_uri(main_window().web_view(), images("staff", 5).c_str());
  ASSERT_TRUE(spin_until([] { return shown_toplevels("sign-in").size() == 1; }, 10s));
  // Leaves time for a second dialog from the other pictures before the count is taken again.
  spin_for(1s);
  ASSERT_EQ(shown_toplevels("sign-in").size(), 1u);
  GtkWidget* dialog = shown_toplevels("sign-in")[0];
  screenshot("sign-in");
  auto entries = entries_of(dialog);
  ASSERT_EQ(entries.size(), 2u);
  // The password entry is recognised by hiding its text, so the order of the two entries in the
  // dialog does not matter.
  for (GtkWidget* entry : entries)
    gtk_entry_set_text(GTK_ENTRY(entry), gtk_entry_get_visibility(GTK_ENTRY(entry)) ? "ann" : "pw");
  click_widget(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  ASSERT_TRUE(spin_until([&] { return loaded(1); }, 10s))
      << js(main_window(), "return [...document.images].map(i => [i.complete, i.naturalWidth]);")
             .dump();
  EXPECT_TRUE(shown_toplevels("sign-in").empty());

  // Another realm's, cancelled: all of them go with the one answer.
  webkit_web_view_load_uri(main_window().web_view(), images("other", 4).c_str());
  ASSERT_TRUE(spin_until([] { return shown_toplevels("sign-in").size() == 1; }, 10s));
  spin_for(1s);
  ASSERT_EQ(shown_toplevels("sign-in").size(), 1u);
  dialog = shown_toplevels("sign-in")[0];
  click_widget(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));
  ASSERT_TRUE(spin_until([&] { return loaded(0); }, 10s));
  // After a cancel, none of the other pictures may bring up a dialog of its own a moment later.
  spin_for(1s);
  EXPECT_TRUE(shown_toplevels("sign-in").empty());
}

// A session bus of the test's own with a file manager on it that notes
// what it is asked to show, or (while `hang` is set) never answers.
class FileManagerOnBus {
 public:
  FileManagerOnBus() {
    gchar* out = nullptr;
    gint status = 0;
    EXPECT_TRUE(g_spawn_command_line_sync(
        "dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", &out, nullptr,
        &status, nullptr));
    // The daemon prints its address on the first line and its process id on the second, hence a
    // whole line first and then a number.
    std::istringstream lines(out ? out : "");
    g_free(out);
    std::getline(lines, m_address);
    lines >> m_daemon;
    EXPECT_FALSE(m_address.empty());
    // A private connection opened by address, so the process's shared bus connection is not
    // involved. The message-bus flag is required for owning a name later.
    m_bus = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    EXPECT_TRUE(m_bus);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/>"
        "<arg type='s' direction='in'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // `this` is handed to the handler as its data, so the object must be unregistered before it is
    // destroyed, as the destructor does.
    m_object =
        g_dbus_connection_register_object(m_bus, "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is taken after the object is registered, so whoever finds the name also finds the
    // object behind it.
    own();
  }
  ~FileManagerOnBus() {
    // Answering is what releases a held call, so this comes first, while the connection is still
    // open. The rest is taken down in the reverse order of its making.
    for (GDBusMethodInvocation* call : m_hung) g_dbus_method_invocation_return_value(call, nullptr);
    if (m_name) g_bus_unown_name(m_name);
    g_dbus_connection_unregister_object(m_bus, m_object);
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
    // The guard matters: a process id of -1 would make kill signal every process this user may
    // signal.
    if (m_daemon > 0) kill(m_daemon, SIGTERM);
  }
  const std::string& address() const { return m_address; }
  // The name is granted asynchronously, so the flag is cleared first and the main loop is run
  // until the callback sets it.
  void own() {
    m_owned = false;
    m_name = g_bus_own_name_on_connection(
        m_bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FileManagerOnBus*>(self)->m_owned = true;
        },
        nullptr, this, nullptr);
    EXPECT_TRUE(spin_until([this] { return m_owned; }, 5s));
  }
  void disown() {
    g_bus_unown_name(m_name);
    // Zero tells the destructor that there is no name left to give up.
    m_name = 0;
    spin_for(200ms);
  }
  // The addresses received, gathered over the object's whole life. Calls that arrive while `hang`
  // is set are not added.
  std::vector<std::string> shown;
  bool hang = false;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* call, gpointer data) {
    auto* self = static_cast<FileManagerOnBus*>(data);
    if (self->hang) {
      // Kept without a reply, so the caller goes on waiting until its own timeout. The destructor
      // answers it in the end.
      self->m_hung.push_back(call);
      return;
    }
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator is ours to free, while the strings are borrowed from `parameters`; storing them
    // as std::string makes copies that outlive the call.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) self->shown.push_back(uri);
    g_variant_iter_free(uris);
    // Null stands for an empty result, which fits a method declared without any out arguments.
    g_dbus_method_invocation_return_value(call, nullptr);
  }
  std::string m_address;
  pid_t m_daemon = -1;
  GDBusConnection* m_bus = nullptr;
  guint m_object = 0;
  guint m_name = 0;
  bool m_owned = false;
  std::vector<GDBusMethodInvocation*> m_hung;
};

TEST_F(Downloads, ShowInFolderSelectsTheFileInTheFileManagerOrOpensTheFolder) {
  FileManagerOnBus manager;
  // Declared after `manager`, so it is destroyed first and the variable stops naming the bus
  // before its daemon is ended.
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", manager.address());
  go(server_url("/file/chart.svg?body=svg"));
  Row row = wait_for_status("Saved in \u2068" + folder());
  click_widget(row.part("download-show"));
  ASSERT_TRUE(spin_until([&] { return !manager.shown.empty(); }, 10s));
  platform::GCharPtr uri(g_filename_to_uri((folder() + "/chart.svg").c_str(), nullptr, nullptr));
  EXPECT_EQ(manager.shown, std::vector<std::string>{uri.get()});
  // Time for a wrong second action: when the file manager has answered, the folder must not be
  // opened as well.
  spin_for(300ms);
  EXPECT_EQ(fakes->calls("xdg-open"), Calls{});

  // A file manager that hangs holds up nothing, and the folder opens once
  // it is given up.
  manager.hang = true;
  click_widget(row.part("download-show"));
  spin_for(500ms);
  // The page still answers and nothing has been opened yet, so the call is pending without
  // blocking the main loop.
  EXPECT_EQ(js(main_window(), "return 6 * 7;"), Json(42));
  EXPECT_EQ(fakes->calls("xdg-open"), Calls{});
  // The longer limit covers the time it takes to give up on the silent file manager.
  ASSERT_TRUE(spin_until([] { return !fakes->calls("xdg-open").empty(); }, 15s));
  EXPECT_EQ(fakes->calls("xdg-open"), Calls{{folder()}});
  manager.hang = false;

  // No file manager on the bus: the folder opens.
  fakes->clear_logs();
  // The bus itself stays up; only the file manager's name is gone from it.
  manager.disown();
  click_widget(row.part("download-show"));
  ASSERT_TRUE(spin_until([] { return !fakes->calls("xdg-open").empty(); }, 10s));
  EXPECT_EQ(fakes->calls("xdg-open"), Calls{{folder()}});
  // Still only the first request: the hanging call returned before recording anything, and the
  // third click found no owner for the name.
  EXPECT_EQ(manager.shown.size(), 1u);
}

}  // namespace
}  // namespace orvane::e2e

// Downloads from the main window: where they land, what the bar shows, and
// which pages may start them, against a real HTTP server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void collect(GtkWidget* widget, const char* name, std::vector<GtkWidget*>& out) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) collect(GTK_WIDGET(l->data), name, out);
  g_list_free(children);
}

// One download's bar as the window shows it.
struct Row {
  GtkWidget* bar = nullptr;
  std::string name;
  std::string status;
  double fraction = 0;
  bool visible(const char* part) const {
    std::vector<GtkWidget*> found;
    collect(bar, part, found);
    return !found.empty() && gtk_widget_get_visible(found[0]);
  }
  GtkWidget* part(const char* part_name) const {
    std::vector<GtkWidget*> found;
    collect(bar, part_name, found);
    return found.empty() ? nullptr : found[0];
  }
};

std::vector<Row> shown_rows() {
  std::vector<GtkWidget*> bars;
  collect(GTK_WIDGET(main_window().gtk_window()), "download", bars);
  std::vector<Row> rows;
  for (GtkWidget* bar : bars) {
    if (!gtk_widget_get_visible(bar)) continue;
    Row row;
    row.bar = bar;
    row.name = gtk_label_get_text(GTK_LABEL(row.part("download-name")));
    row.status = gtk_label_get_text(GTK_LABEL(row.part("download-status")));
    row.fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(row.part("download-progress")));
    rows.push_back(row);
  }
  return rows;
}

class Downloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/orvane-downloads-XXXXXX";
    root = new std::string(mkdtemp(pattern));
    fs::create_directories(*root + "/config");
    // The desktop's own way of naming the download folder.
    std::ofstream(*root + "/config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << *root << "/Downloads\"\n";
    config_home = new testing::ScopedEnv("XDG_CONFIG_HOME", *root + "/config");
    g_reload_user_special_dirs_cache();
    server = new LocalServer();
    fakes = new FakePrograms();
    fakes->add("xdg-open");
  }
  static void TearDownTestSuite() {
    delete fakes;
    delete server;
    delete config_home;
    g_reload_user_special_dirs_cache();
    fs::remove_all(*root);
    delete root;
  }
  void SetUp() override {
    // Each test starts with no bars and an empty folder.
    load_panel("");
    for (const Row& row : shown_rows())
      gtk_info_bar_response(GTK_INFO_BAR(row.bar), GTK_RESPONSE_CLOSE);
    spin_until([] { return shown_rows().empty(); }, 5s);
    fs::remove_all(folder());
    fs::create_directories(folder());
    fakes->clear_logs();
  }
  static std::string folder() { return *root + "/Downloads"; }
  static std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void load_panel(const std::string& body, const char* base = kPanel) {
    load_page(main_window(), "<!doctype html><html><body>" + body + "</body></html>", base);
  }
  static void go(const std::string& address) {
    js(main_window(), "location.href = " + Json(address).dump() + "; return null;");
  }
  // Waits until the last bar reads `status_start`.
  static Row wait_for_status(const std::string& status_start, size_t rows = 1) {
    Row last;
    bool seen = spin_until(
        [&] {
          auto all = shown_rows();
          if (all.size() < rows) return false;
          last = all[rows - 1];
          return last.status.rfind(status_start, 0) == 0;
        },
        15s);
    EXPECT_TRUE(seen) << "last status: " << last.status;
    return last;
  }

  static std::string* root;
  static testing::ScopedEnv* config_home;
  static LocalServer* server;
  static FakePrograms* fakes;
};
std::string* Downloads::root = nullptr;
testing::ScopedEnv* Downloads::config_home = nullptr;
LocalServer* Downloads::server = nullptr;
FakePrograms* Downloads::fakes = nullptr;

TEST_F(Downloads, TwoDownloadsOfOneNameGiveTwoFilesAndTheFirstStaysUnchanged) {
  go(server->url("/file/report.csv?body=first"));
  Row first = wait_for_status("Saved in \u2068" + folder());
  EXPECT_EQ(first.name, "report.csv");
  EXPECT_DOUBLE_EQ(first.fraction, 1.0);
  go(server->url("/file/report.csv?body=second"));
  Row second = wait_for_status("Saved in \u2068" + folder(), 2);
  EXPECT_EQ(second.name, "report (1).csv");
  EXPECT_EQ(files(), (std::vector<std::string>{"report (1).csv", "report.csv"}));
  EXPECT_EQ(read_file(folder() + "/report.csv"), "first");
  EXPECT_EQ(read_file(folder() + "/report (1).csv"), "second");
  // The page asking stays where it was.
  EXPECT_STREQ(webkit_web_view_get_uri(main_window().web_view()),
               url::parse(kPanel)->href().c_str());
}

// An inline script in the page: it runs without any user action.
std::string script(const std::string& text) { return "<script>" + text + "</script>"; }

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
    for (unsigned char c : html) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
    return "<iframe src=\"data:text/html," + escaped + "\"></iframe>";
  };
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
    spin_for(800ms);
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_TRUE(shown_rows().empty());
  }
}

TEST_F(Downloads, OtherPagesDownloadWhatTheUserClicksOrPicksFromTheMenu) {
  load_panel("<a id=link href='" + server->url("/file/notes.txt?body=clicked") +
                 "' style='font-size:40px'>notes</a><br><a id=menu href='" +
                 server->url("/file/menu.txt?body=picked") + "' style='font-size:40px'>menu</a>",
             "https://other.example/");
  click_element(main_window(), "#link");
  wait_for_status("Saved in");
  click_element(main_window(), "#menu", 3);
  GtkWidget* item = nullptr;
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
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(Downloads, TheBarShowsProgressAndCancelRemovesThePartialFile) {
  go(server->url("/stall/slow.bin"));
  Row row;
  ASSERT_TRUE(spin_until([&] {
    auto rows = shown_rows();
    if (rows.empty()) return false;
    row = rows[0];
    // The server sends a quarter, then waits.
    return row.fraction >= 0.25;
  })) << row.status;
  EXPECT_EQ(row.name, "slow.bin");
  EXPECT_DOUBLE_EQ(row.fraction, 0.25);
  EXPECT_EQ(row.status, "100.0\u00a0kB of 400.0\u00a0kB");
  EXPECT_TRUE(row.visible("download-cancel"));
  // Written under hidden partial names meanwhile (ours, and the engine's
  // own beside it), never the final one.
  std::vector<std::string> during = files();
  EXPECT_FALSE(during.empty());
  for (const auto& name : during) {
    EXPECT_EQ(name.rfind(".slow.bin-", 0), 0u) << name;
    EXPECT_NE(name.find(".part"), std::string::npos) << name;
  }
  screenshot("download-progress");
  click_widget(row.part("download-cancel"));
  wait_for_status("Cancelled");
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
  ASSERT_TRUE(spin_until([] { return fakes->calls("xdg-open").size() == 1; }, 5s));
  click_widget(row.part("download-show"));
  ASSERT_TRUE(spin_until([] { return fakes->calls("xdg-open").size() == 2; }, 5s));
  EXPECT_EQ(fakes->calls("xdg-open"), (Calls{{folder() + "/photo.png"}, {folder()}}));
  gtk_info_bar_response(GTK_INFO_BAR(row.bar), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(spin_until([] { return shown_rows().empty(); }, 5s));
  EXPECT_EQ(files(), std::vector<std::string>{"photo.png"});
}

}  // namespace
}  // namespace orvane::e2e

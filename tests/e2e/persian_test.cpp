// The shell's own words under a Persian locale (LANG=fa_IR.UTF-8, made by
// the test set-up): what the permission bar, the download bar, the sign-in
// dialog and the context menu show, read off the widgets, and which way
// they run. With ORVANE_E2E_SHOTS set to a folder, each is saved there as a
// screenshot. Clicks are real, on an X server of this binary's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"
#include "tests/e2e/widget_tree.h"

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPanelOrigin = std::string("https://") + config::kPanelHost;
// Unicode's first strong isolate and its pop, around what is not Persian.
const std::string kOpen = "\u2068";
const std::string kClose = "\u2069";

GtkWidget* top() { return GTK_WIDGET(main_window().gtk_window()); }

std::vector<std::string> button_labels(GtkWidget* in) {
  std::vector<std::string> labels;
  walk(in, [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && gtk_widget_get_visible(w) && gtk_button_get_label(GTK_BUTTON(w)))
      labels.push_back(gtk_button_get_label(GTK_BUTTON(w)));
  });
  return labels;
}

class Persian : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_window();  // the shell takes its locale as it starts
    ASSERT_STREQ(setlocale(LC_MESSAGES, nullptr), "fa_IR.UTF-8")
        << "the test runs under LANG=fa_IR.UTF-8 with the locale made by the test set-up";
    char pattern[] = "/tmp/orvane-persian-XXXXXX";
    root = new std::string(mkdtemp(pattern));
    fs::create_directories(*root + "/config");
    std::ofstream(*root + "/config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << *root << "/Downloads\"\n";
    fs::create_directories(*root + "/Downloads");
    config_home = new testing::ScopedEnv("XDG_CONFIG_HOME", *root + "/config");
    g_reload_user_special_dirs_cache();
    server = new LocalServer();
  }
  static void TearDownTestSuite() {
    delete server;
    delete config_home;
    g_reload_user_special_dirs_cache();
    fs::remove_all(*root);
    delete root;
  }
  static inline std::string* root = nullptr;
  static inline testing::ScopedEnv* config_home = nullptr;
  static inline LocalServer* server = nullptr;
};

TEST_F(Persian, TheWindowRunsRightToLeft) {
  // The toolkit takes the direction from its own catalog for the locale.
  EXPECT_EQ(gtk_widget_get_direction(top()), GTK_TEXT_DIR_RTL);
}

TEST_F(Persian, ThePermissionBarAsksInPersianAndItsAnswerCanBeResetFromTheContextMenu) {
  load_page(main_window(), page_with_script(""), kPanelOrigin + "/app/qaltis?standalone=1");
  const char* ask =
      "window.outcome = null; navigator.geolocation.getCurrentPosition("
      "() => { window.outcome = 'position'; }, (e) => { window.outcome = e.code; }); return null;";
  js(main_window(), ask);
  ASSERT_TRUE(spin_until([] { return shown_named(top(), "permission-prompt").size() == 1; }, 10s));
  GtkWidget* bar = shown_named(top(), "permission-prompt").front();
  // A right-to-left mark first: the sentence starts with the isolated host.
  EXPECT_EQ(bar_text(bar),
            "\u200f" + kOpen + config::kPanelHost + kClose +
                " \u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u062f "  // می‌خواهد
                "\u0645\u0648\u0642\u0639\u06cc\u062a \u0645\u06a9\u0627\u0646\u06cc "
                "\u0634\u0645\u0627 \u0631\u0627 \u0628\u062f\u0627\u0646\u062f.");
  GtkWidget* allow = bar_button(bar, "_\u0627\u062c\u0627\u0632\u0647 \u062f\u0627\u062f\u0646");
  GtkWidget* deny = bar_button(bar, "_\u0631\u062f \u06a9\u0631\u062f\u0646");  // _رد کردن
  ASSERT_TRUE(allow && deny) << "buttons: " << ::testing::PrintToString(button_labels(bar));
  screenshot("permission-bar-fa");

  ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(deny); }, 5s));
  click_widget(deny);
  ASSERT_TRUE(spin_until([] { return js(main_window(), "return window.outcome;") == 1; }, 10s));
  // Asked again, the site has the same answer without a bar.
  js(main_window(), ask);
  ASSERT_TRUE(spin_until([] { return js(main_window(), "return window.outcome;") == 1; }, 10s));
  EXPECT_TRUE(shown_named(top(), "permission-prompt").empty());

  // The person changes their mind: the context menu's item forgets the
  // answer, the page loads again and may ask anew.
  click_element(main_window(), "body", 3);
  GtkWidget* reset = nullptr;
  ASSERT_TRUE(spin_until(
      [&] {
        reset = context_menu_item(
            "\u0628\u0627\u0632\u0646\u0634\u0627\u0646\u06cc "
            "\u0627\u062c\u0627\u0632\u0647\u200c\u0647\u0627");  // بازنشانی
                                                                  // اجازه‌ها
        return reset != nullptr;
      },
      5s))
      << "no reset item in the context menu";
  EXPECT_TRUE(gtk_widget_is_sensitive(reset));
  screenshot("context-menu-fa");
  // The page before the reset is marked, so that asking waits for the new one.
  js(main_window(), "window.beforeReset = true; return null;");
  click_widget(reset);
  WebKitWebView* view = main_window().web_view();
  ASSERT_TRUE(spin_until(
      [&] {
        if (webkit_web_view_is_loading(view)) return false;
        JsOutcome out = run_js(main_window(), "return window.beforeReset === undefined;");
        return out.ok && out.value == true;
      },
      10s))
      << "the page did not load again";
  spin_for(300ms);
  js(main_window(), ask);
  EXPECT_TRUE(spin_until([] { return shown_named(top(), "permission-prompt").size() == 1; }, 10s))
      << "the reset site was not asked again";
  for (GtkWidget* b : shown_named(top(), "permission-prompt"))
    gtk_info_bar_response(GTK_INFO_BAR(b), GTK_RESPONSE_REJECT);
}

TEST_F(Persian, TheDownloadBarSaysWhereInOneDirectionWithTheSizeInPersianDigits) {
  // A panel page's own export: 20,000 bytes.
  load_page(main_window(),
            "<!doctype html><html><body><script>"
            "const a = document.createElement('a');"
            "a.href = URL.createObjectURL(new Blob(['x'.repeat(20000)]));"
            "a.download = 'report.csv'; document.body.appendChild(a); a.click();"
            "</script></body></html>",
            kPanelOrigin + "/app/qaltis?standalone=1");
  std::string status;
  GtkWidget* row = nullptr;
  spin_until(
      [&] {
        auto rows = shown_named(top(), "download");
        if (rows.empty()) return false;
        row = rows.back();
        walk(row, [&](GtkWidget* w) {
          if (g_strcmp0(gtk_widget_get_name(w), "download-status") == 0)
            status = gtk_label_get_text(GTK_LABEL(w));
        });
        return status.rfind("\u062f\u0631 " + kOpen, 0) == 0;  // "در ‹"
      },
      15s);
  // در ‹folder› ذخیره شد (‹۲۰٫۰ کیلوبایت›)
  EXPECT_EQ(status,
            "\u062f\u0631 " + kOpen + *root + "/Downloads" + kClose +
                " \u0630\u062e\u06cc\u0631\u0647 \u0634\u062f (" + kOpen +
                "\u06f2\u06f0\u066b\u06f0\u00a0\u06a9\u06cc\u0644\u0648\u0628\u0627\u06cc\u062a" +
                kClose + ")");
  ASSERT_TRUE(row);
  auto labels = button_labels(row);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "\u0628\u0627\u0632 \u06a9\u0631\u062f\u0646"),
            labels.end())
      << ::testing::PrintToString(labels);  // باز کردن
  EXPECT_NE(std::find(labels.begin(), labels.end(),
                      "\u0646\u0645\u0627\u06cc\u0634 \u062f\u0631 \u067e\u0648\u0634\u0647"),
            labels.end())
      << ::testing::PrintToString(labels);  // نمایش در پوشه
  screenshot("download-bar-fa");
  walk(row, [](GtkWidget* w) {
    if (g_strcmp0(gtk_widget_get_name(w), "download-dismiss") == 0) gtk_button_clicked(GTK_BUTTON(w));
  });
}

TEST_F(Persian, TheSignInDialogAsksInPersian) {
  // Not waited for: the page loads only once the dialog is answered.
  js(main_window(),
     "location.href = " + Json(server->url("/sign-in/panel")).dump() + "; return null;");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spin_until(
      [&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            dialog = GTK_WIDGET(l->data);
        g_list_free(all);
        return dialog != nullptr;
      },
      10s))
      << "no sign-in dialog";
  auto buttons = button_labels(dialog);
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "_\u0648\u0631\u0648\u062f"), buttons.end())
      << ::testing::PrintToString(buttons);  // _ورود
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "_\u0627\u0646\u0635\u0631\u0627\u0641"),
            buttons.end())
      << ::testing::PrintToString(buttons);  // _انصراف
  std::vector<std::string> labels;
  walk(dialog, [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON))
      labels.push_back(gtk_label_get_label(GTK_LABEL(w)));
  });
  for (const char* expected :
       {"\u0646\u0627\u0645 _\u06a9\u0627\u0631\u0628\u0631\u06cc",  // نام _کاربری
        "_\u06af\u0630\u0631\u0648\u0627\u0698\u0647"})              // _گذرواژه
    EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end())
        << expected << " in " << ::testing::PrintToString(labels);
  EXPECT_EQ(gtk_widget_get_direction(dialog), GTK_TEXT_DIR_RTL);
  screenshot("sign-in-dialog-fa");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

}  // namespace
}  // namespace orvane::e2e

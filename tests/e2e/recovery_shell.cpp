#include "tests/e2e/recovery_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>

#include "config/identity.h"
#include "platform/url/url.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/started_shell.h"

namespace orvane::e2e {

namespace {

platform::App* g_app = nullptr;

}  // namespace

// Made on first use, so that no test file's own statics find them unset.
int panel_port() {
  // Kept in a static because free_port() may give a different number on each call.
  static const int port = free_port();
  return port;
}

const std::string& panel_address() {
  static const std::string address =
      "http://127.0.0.1:" + std::to_string(panel_port()) + "/app/qaltis?standalone=1";
  return address;
}

const std::string& scratch_dir() {
  // Removed with everything in it when the test program ends.
  static const struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/orvane-recovery-XXXXXX";
      path = mkdtemp(pattern);
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

PanelServer& panel_server() {
  // Building the server calls scratch_dir(), so the folder is complete first and is destroyed
  // last: the child is killed before its log's folder is removed.
  static PanelServer server(panel_port(), scratch_dir() + "/panel.log");
  return server;
}

platform::App& shell() {
  if (!g_app) {
    // Key events that xdotool sends to a window that does not have the
    // focus come as core X events, which GDK reads only in this mode: other
    // tests' windows on the same display may hold the focus.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    platform::AppBuilder builder;
    builder.command_handler(shell::command_handler());
    builder.setup(shell::make_setup_hook({panel_address(), config::kWindowTitle, ""}));
    g_app = start_shell_or_abort(builder);
  }
  return *g_app;
}

platform::Window& main_window() {
  platform::Window* window = shell().window(config::kMainWindowLabel);
  // Returning a reference leaves no way to report a missing window, so the run ends here.
  if (!window) std::abort();
  return *window;
}

platform::Window& window_on(const std::string& label, const std::string& address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed) << address;
  auto config = shell::main_window_config(std::move(parsed).value(), config::kWindowTitle);
  // Replaces the label from the shared settings, so that shell().window(label) finds this window
  // and not the main one.
  config.label = label;
  auto created = shell().create_window(std::move(config));
  if (!created) std::abort();
  return *created.value();
}

void close_window(platform::Window& window) {
  // Copied before closing, so that the wait looks the window up by name and does not touch the
  // reference again.
  std::string label = window.label();
  window.close();
  spin_until([&] { return shell().window(label) == nullptr; });
}

std::string uri_of(platform::Window& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  // WebKit gives null while no address has been loaded; that becomes an empty string.
  return uri ? uri : "";
}

Json error_page(platform::Window& window) {
  return run_js(window, R"(
    if (!document.querySelector('a.again')) return null;
    const shown = s => [...document.querySelectorAll(s)]
        .filter(e => getComputedStyle(e).display !== 'none').map(e => e.textContent.trim());
    return {
      failure: document.body.className,
      dir: document.documentElement.dir,
      lang: document.documentElement.lang,
      fa: shown('.fa p, .fa h1'),
      en: shown('.en p, .en h1'),
      hosts: [...document.querySelectorAll('bdi')].filter(e => e.offsetParent !== null)
          .map(e => e.textContent),
      retry: document.querySelector('a.again').href,
      links: document.links.length,
      buttons: document.querySelectorAll('button, input, form').length,
      scripts: document.scripts.length,
    };)")
      .value;
}

bool shows_error(platform::Window& window, const std::string& failure,
                 std::chrono::milliseconds timeout) {
  return spin_until(
      [&] {
        // Null until the error page is up, so the type is checked before the field is read. The
        // kind comes first in the class text: "connection-failed" matches "connection-failed
        // retried panel".
        Json page = error_page(window);
        return page.is_object() && page["failure"].get<std::string>().rfind(failure, 0) == 0;
      },
      timeout);
}

bool shows_panel(platform::Window& window, std::chrono::milliseconds timeout) {
  return spin_until(
      [&] {
        // A script that fails, as it may in the middle of a navigation, counts as not yet and is
        // tried again.
        JsOutcome out = run_js(window, "return typeof window.__panelLoads === 'number';");
        return out.ok && out.value == true;
      },
      timeout);
}

}  // namespace orvane::e2e

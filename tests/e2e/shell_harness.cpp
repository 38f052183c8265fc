#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "config/identity.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/translations.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/started_shell.h"

namespace orvane::e2e {

namespace {
platform::App* g_app = nullptr;

// A harness built for signed updates is given the test release key.
#ifndef ORVANE_E2E_UPDATE_KEY
#define ORVANE_E2E_UPDATE_KEY ""
#endif
constexpr std::string_view kUpdateKey = ORVANE_E2E_UPDATE_KEY;
}  // namespace

platform::App& shell() {
  if (!g_app) {
    // As the program starts: the build tree's catalogs, in whatever locale
    // the test runs under.
    shell::use_translations(ORVANE_E2E_LOCALE_DIR);
    platform::AppBuilder builder;
    builder.command_handler(shell::command_handler(!kUpdateKey.empty()));
    // An empty panel address opens the start page; tests then load their
    // pages under whatever origin they need.
    builder.setup(shell::make_setup_hook({"", config::kWindowTitle, kUpdateKey}));
    g_app = start_shell_or_abort(builder);
    // The start page first, so that a test's own load never races it.
    WebKitWebView* view = main_window().web_view();
    spin_until(
        [view] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view); });
  }
  return *g_app;
}

platform::Window& main_window() {
  platform::Window* window = shell().window(config::kMainWindowLabel);
  if (!window) std::abort();
  return *window;
}

std::string profile_cache_folder() {
  WebKitWebsiteDataManager* data =
      webkit_web_view_get_website_data_manager(main_window().web_view());
  const char* folder = data ? webkit_website_data_manager_get_base_cache_directory(data) : nullptr;
  return folder ? folder : "";
}

platform::Window& extra_window(std::string_view label) {
  if (auto* existing = shell().window(label)) return *existing;
  platform::WindowConfig config;
  config.label = std::string(label);
  config.title = config.label;
  auto created = shell().create_window(std::move(config));
  if (!created) std::abort();
  return *created.value();
}

}  // namespace orvane::e2e

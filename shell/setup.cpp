#include "shell/setup.h"

#include "assets/assets.h"
#include "config/identity.h"
#include "platform/fatal.h"
#include "platform/gtk/profile.h"
#include "shell/page_choice.h"
#include "speech/bridge_script.h"
#include "update/download_slot.h"
#include "update/staging.h"

namespace orvane::shell {

platform::WindowConfig main_window_config(platform::Page page, std::string_view title) {
  platform::WindowConfig config;
  config.label = std::string(config::kMainWindowLabel);
  config.page = std::move(page);
  config.title = std::string(title);
  config.width = 1280;
  config.height = 800;
  config.min_width = 480;
  config.min_height = 360;
  config.maximized = true;
  config.init_scripts = {std::string(desktop_bridge_js)};
  config.error_page = std::string(assets::error_page());
  return config;
}

platform::SetupHook make_setup_hook(SetupCapture capture) {
  return [capture](platform::App& app) -> Result<void> {
    auto key = update::release_key_from(capture.update_public_key);
    if (!key) platform::fatal("invalid ORVANE_UPDATE_PUBLIC_KEY", key.error());
    // Installers are staged in "<user cache folder>/<folder>/update", the
    // folder named as the web profile's (after the product, not the
    // executable), so that the program keeps one folder of its own there.
    const std::string program_folder = platform::profile_folder_name(app.context().info);
    app.state().emplace<update::DownloadSlot>(program_folder, *key);
    update::remove_stale_staged_files_in_background(program_folder);
    auto page = choose_page(capture.panel_address);
    if (!page) platform::fatal("invalid ORVANE_PANEL_URL", page.error());
    ORVANE_TRY(
        app.create_window(main_window_config(std::move(page).value(), capture.window_title)));
    return {};
  };
}

}  // namespace orvane::shell

#include "platform/gtk/engine_settings.h"

namespace orvane::platform {

EngineSettings window_engine_settings() {
  EngineSettings settings;
  // One application in one window: a page left behind need not be shown
  // again from memory, and a document kept in the back-forward page cache
  // keeps its script heap and layers, so going back loads it afresh. The
  // document-browser model keeps the memory cache moderate and, unlike the
  // document-viewer model, keeps the HTTP disk cache that makes the next
  // start of a remote panel fast. Hardware acceleration stays as the engine
  // has it: never compositing flattens 3D transforms.
  settings.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
  settings.page_cache = false;
  return settings;
}

WebKitWebContext* new_web_context(const EngineSettings& settings,
                                  WebKitWebsiteDataManager* data_manager) {
  WebKitMemoryPressureSettings* pressure = nullptr;
  if (const auto& wanted = settings.web_process_pressure) {
    pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, wanted->limit_mib);
    // The engine refuses a conservative threshold at or above the strict
    // one in force, so whichever keeps that order at every step goes first.
    if (wanted->conservative < webkit_memory_pressure_settings_get_strict_threshold(pressure)) {
      webkit_memory_pressure_settings_set_conservative_threshold(pressure, wanted->conservative);
      webkit_memory_pressure_settings_set_strict_threshold(pressure, wanted->strict);
    } else {
      webkit_memory_pressure_settings_set_strict_threshold(pressure, wanted->strict);
      webkit_memory_pressure_settings_set_conservative_threshold(pressure, wanted->conservative);
    }
    webkit_memory_pressure_settings_set_poll_interval(pressure, wanted->poll_seconds);
  }
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
      pressure ? "memory-pressure-settings" : nullptr, pressure, nullptr));
  if (pressure) webkit_memory_pressure_settings_free(pressure);
  if (settings.cache_model) webkit_web_context_set_cache_model(context, *settings.cache_model);
  return context;
}

void apply_view_settings(WebKitWebView* view, const EngineSettings& settings) {
  WebKitSettings* web = webkit_web_view_get_settings(view);
  if (settings.acceleration)
    webkit_settings_set_hardware_acceleration_policy(web, *settings.acceleration);
  if (settings.page_cache) webkit_settings_set_enable_page_cache(web, *settings.page_cache);
}

}  // namespace orvane::platform

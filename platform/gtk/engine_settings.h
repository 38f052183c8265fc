#pragma once
// Every engine setting that decides how much memory a window costs, in one
// place: the web context's cache model and the memory-pressure handling of
// its web processes, and the web view's rendering and page-cache settings.
// None of them changes what a page can see or do; the benchmarks measure
// each against the engine's defaults.
#include <webkit2/webkit2.h>

#include <optional>

namespace orvane::platform {

// When a web process starts to release memory. The engine checks its use
// every `poll_seconds`; above `conservative` x `limit_mib` its conservative
// release policy works, above `strict` x `limit_mib` its strict one. No kill
// threshold is set: a window's process is never ended for its size.
struct MemoryPressure {
  unsigned limit_mib = 0;
  double conservative = 0;
  double strict = 0;
  double poll_seconds = 0;
};

// An unset field leaves the engine's own default.
struct EngineSettings {
  std::optional<WebKitCacheModel> cache_model;
  std::optional<MemoryPressure> web_process_pressure;
  std::optional<WebKitHardwareAccelerationPolicy> acceleration;
  std::optional<bool> page_cache;
};

// The set every window of the platform runs with.
EngineSettings window_engine_settings();

// A new web context that applies `settings` (the memory-pressure part can
// only be given at construction). `data_manager` may be null for the
// engine's default one. Transfer full.
WebKitWebContext* new_web_context(const EngineSettings& settings,
                                  WebKitWebsiteDataManager* data_manager = nullptr);

// Applies the web view's part of `settings` to `view`'s settings object;
// call before its first load.
void apply_view_settings(WebKitWebView* view, const EngineSettings& settings);

}  // namespace orvane::platform

// The engine settings the platform gives every window, seen from the window
// itself: they are in force, rendering is left as the engine has it, a
// document left and come back to is loaded afresh with a working host API,
// and the heap's freed pages go back to the system after each load.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/engine_settings.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/heap_trim.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

TEST(EngineSettings, AreInForceInTheWindowAndLeaveRenderingAsTheEngineHasIt) {
  WebKitWebView* view = main_window().web_view();
  const platform::EngineSettings wanted = platform::window_engine_settings();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  ASSERT_TRUE(wanted.cache_model.has_value());
  EXPECT_EQ(webkit_web_context_get_cache_model(webkit_web_view_get_context(view)),
            *wanted.cache_model);
  ASSERT_TRUE(wanted.page_cache.has_value());
  EXPECT_EQ(bool(webkit_settings_get_enable_page_cache(settings)), *wanted.page_cache);
  // Nothing a page can see: compositing, smooth scrolling, WebGL and media
  // stay at the engine's defaults.
  auto defaults = platform::adopt(webkit_settings_new());
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
            webkit_settings_get_hardware_acceleration_policy(defaults.get()));
  EXPECT_EQ(webkit_settings_get_enable_smooth_scrolling(settings),
            webkit_settings_get_enable_smooth_scrolling(defaults.get()));
  EXPECT_EQ(webkit_settings_get_enable_webgl(settings),
            webkit_settings_get_enable_webgl(defaults.get()));
  EXPECT_EQ(webkit_settings_get_enable_media(settings),
            webkit_settings_get_enable_media(defaults.get()));
}

TEST(EngineSettings, GoingBackLoadsTheDocumentAfreshWithAWorkingHostApi) {
  platform::Window& window = main_window();
  const std::string first = "app://localhost/index.html?first";
  const std::string second = "app://localhost/index.html?second";
  load_address(window, first);
  js(window, "window.leftBehind = 1; return null;");
  load_address(window, second);

  bool back = false;
  gulong id = g_signal_connect(
      window.web_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED && webkit_web_view_get_uri(view) ==
                                                 std::string("app://localhost/index.html?first"))
          *static_cast<bool*>(done) = true;
      }),
      &back);
  webkit_web_view_go_back(window.web_view());
  ASSERT_TRUE(spin_until([&] { return back; }));
  g_signal_handler_disconnect(window.web_view(), id);

  // No page cache: the earlier document is not kept and brought back.
  EXPECT_EQ(js(window, "return typeof window.leftBehind;"), "undefined");
  JsOutcome outcome = invoke(window, "app:name");
  EXPECT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, "Orvane-qaltis");
}

TEST(EngineSettings, EachFinishedLoadReleasesFreedHeapOnceTheLoopIsIdle) {
  platform::Window& window = main_window();
  for (const char* address : {"app://localhost/index.html?trim-1",
                              "app://localhost/index.html?trim-2"}) {
    const unsigned before = platform::heap_trims_done();
    load_address(window, address);
    ASSERT_TRUE(spin_until([&] { return platform::heap_trims_done() > before; })) << address;
    // One load, one release: nothing else asked for another.
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(platform::heap_trims_done(), before + 1) << address;
  }
}

TEST(EngineSettings, APageSendsNativeCodeNothingBeforeItsFirstCall) {
  platform::Window& window = main_window();
  auto* gtk = dynamic_cast<platform::GtkWebWindow*>(&window);
  ASSERT_NE(gtk, nullptr);
  // A document that has called waits for events; its successor, until it
  // calls, does not.
  load_address(window, "app://localhost/index.html?caller");
  ASSERT_TRUE(invoke(window, "app:name").ok);
  EXPECT_FALSE(gtk->events()->showing().empty());
  load_address(window, "app://localhost/index.html?quiet");
  js(window, "return null;");
  EXPECT_TRUE(gtk->events()->showing().empty());
  EXPECT_FALSE(gtk->events()->waiting());
  // Its first call brings its first wait with it.
  ASSERT_TRUE(invoke(window, "app:name").ok);
  EXPECT_FALSE(gtk->events()->showing().empty());
  EXPECT_TRUE(spin_until([&] { return gtk->events()->waiting(); }));
}

}  // namespace
}  // namespace orvane::e2e

#pragma once
// The window's zoom level, kept in the profile's data folder so that the
// next run opens at the level the person chose.
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class ZoomMemory {
 public:
  // `data_folder` empty: nothing is kept.
  explicit ZoomMemory(const std::string& data_folder);
  ~ZoomMemory();
  ZoomMemory(const ZoomMemory&) = delete;
  ZoomMemory& operator=(const ZoomMemory&) = delete;

  // The level the last run left, read once at start; nullopt when none was kept.
  std::optional<double> saved() const;
  // Replaces the kept level, whole or not at all, without waiting for the
  // disk; levels that come while one is written are coalesced.
  void remember(double level);

  static constexpr char kFileName[] = "zoom-level";

 private:
  void write_next();
  static void on_written(GObject* file, GAsyncResult* result, gpointer self);

  GObjectPtr<GFile> m_file;
  // A write under way is let finish (the level it carries is the newer
  // one); its answer holds this weakly.
  std::shared_ptr<ZoomMemory*> m_alive = std::make_shared<ZoomMemory*>(this);
  bool m_writing = false;
  std::optional<double> m_pending;
};

}  // namespace orvane::platform

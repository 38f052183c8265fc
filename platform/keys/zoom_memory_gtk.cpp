#include "platform/keys/zoom_memory_gtk.h"

#include "platform/keys/keys.h"

namespace orvane::platform {

ZoomMemory::ZoomMemory(const std::string& data_folder) {
  if (data_folder.empty()) return;
  GCharPtr path(g_build_filename(data_folder.c_str(), kFileName, nullptr));
  m_file = adopt(g_file_new_for_path(path.get()));
}

ZoomMemory::~ZoomMemory() = default;

std::optional<double> ZoomMemory::saved() const {
  if (!m_file) return std::nullopt;
  // A few bytes from the profile folder, read once while the window is
  // made, as the profile's other files are.
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_load_contents(m_file.get(), nullptr, &contents, &length, nullptr, nullptr))
    return std::nullopt;
  GCharPtr owned(contents);
  return zoom_level_from_text(std::string_view(contents, length));
}

void ZoomMemory::remember(double level) {
  if (!m_file) return;
  m_pending = level;
  if (!m_writing) write_next();
}

void ZoomMemory::write_next() {
  if (!m_pending) return;
  std::string text = zoom_level_text(*m_pending);
  m_pending.reset();
  m_writing = true;
  GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
  // Written beside the file and renamed over it: a crash mid-write leaves
  // the old level, never half a number.
  g_file_replace_contents_bytes_async(m_file.get(), bytes.get(), nullptr, FALSE,
                                      G_FILE_CREATE_PRIVATE, nullptr, on_written,
                                      new std::weak_ptr<ZoomMemory*>(m_alive));
}

void ZoomMemory::on_written(GObject* file, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<ZoomMemory*>> owner(static_cast<std::weak_ptr<ZoomMemory*>*>(data));
  GErrorPtr error;
  if (!g_file_replace_contents_finish(G_FILE(file), result, nullptr, ErrorSlot(error)))
    g_warning("cannot keep the zoom level: %s", error ? error->message : "?");
  auto alive = owner->lock();
  if (!alive) return;
  ZoomMemory* self = *alive;
  self->m_writing = false;
  self->write_next();
}

}  // namespace orvane::platform

#pragma once
// Owning handles for GLib/GObject references, so every path releases them.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace orvane::platform {

// Releases what a handle holds with the GLib function `Release`; an empty
// handle releases nothing.
template <auto Release>
struct GRelease {
  template <class T>
  void operator()(T* held) const {
    if (held) Release(held);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GRelease<g_object_unref>>;
using GCharPtr = std::unique_ptr<gchar, GRelease<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GRelease<g_bytes_unref>>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GRelease<g_main_loop_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, GRelease<g_variant_unref>>;
using GErrorPtr = std::unique_ptr<GError, GRelease<g_error_free>>;

// Takes ownership of a reference the caller already holds (a "transfer full"
// return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own.
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

// The GError** argument of a GLib call: what the call reports lands in
// `error` once the statement ends, `g_bus_get_finish(result, ErrorSlot(error))`.
class ErrorSlot {
 public:
  explicit ErrorSlot(GErrorPtr& error) : m_owner(error) {}
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { m_owner.reset(m_error); }
  operator GError**() { return &m_error; }

 private:
  GErrorPtr& m_owner;
  GError* m_error = nullptr;
};

}  // namespace orvane::platform

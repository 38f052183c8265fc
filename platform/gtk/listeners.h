#pragma once
// Page listeners of native events. A listener belongs to one document of one
// web view; the document is named by the relay's token.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::platform {

struct Listener {
  const void* view;  // the web view's window; only compared
  std::string document;
  std::string event;
  std::uint64_t handler;
};

class ListenerRegistry {
 public:
  void add(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(std::move(listener));
  }
  void remove(const void* view, const std::string& document, const std::string& event,
              std::uint64_t handler) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) {
      return l.view == view && l.document == document && l.event == event && l.handler == handler;
    });
  }
  // A new document replaced the old one, or the view is gone.
  void forget_view(const void* view) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.view == view; });
  }
  // A view sends from one document at a time: once a new document speaks,
  // the listeners of the ones before it are gone with them.
  void adopt_document(const void* view, const std::string& document) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners,
                  [&](const Listener& l) { return l.view == view && l.document != document; });
  }
  std::vector<Listener> for_event(const std::string& event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Listener> found;
    for (const auto& l : m_listeners)
      if (l.event == event) found.push_back(l);
    return found;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Listener> m_listeners;
};

}  // namespace orvane::platform

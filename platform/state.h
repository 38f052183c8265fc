#pragma once
// Application-wide shared values, one per type, registered once (normally in
// the setup hook) and read by commands from any thread.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace orvane::platform {

class StateRegistry {
 public:
  // Returns false, and keeps the first value, when T is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(m_mutex);
    return m_values.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T, class... A>
  bool emplace(A&&... args) {
    return manage<T>(std::make_shared<T>(std::forward<A>(args)...));
  }

  // nullptr when nothing of type T was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(std::type_index(typeid(T)));
    if (it == m_values.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace orvane::platform

#pragma once
// Event messages waiting for a way to their document, within the bounds of
// platform/channel/wire.h: past kMaxQueuedEvents messages or kMaxQueuedBytes
// of text the oldest are dropped, and the newest is always kept. A page can
// raise events faster than they leave, so whatever holds them holds them
// here.
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/channel/wire.h"

namespace orvane::platform {

class BoundedMessages {
 public:
  void push(std::string message) {
    m_bytes += message.size();
    m_messages.push_back(std::move(message));
    // The newest stays even when it alone is over the byte limit.
    while (m_messages.size() > 1 &&
           (m_messages.size() > wire::kMaxQueuedEvents || m_bytes > wire::kMaxQueuedBytes)) {
      m_bytes -= m_messages.front().size();
      m_messages.pop_front();
      ++m_dropped;
    }
  }

  // Everything held, oldest first; nothing is held afterwards.
  std::vector<std::string> take() {
    std::vector<std::string> messages;
    messages.reserve(m_messages.size());
    for (auto& message : m_messages) messages.push_back(std::move(message));
    clear();
    return messages;
  }

  void clear() {
    m_messages.clear();
    m_bytes = 0;
  }

  bool empty() const { return m_messages.empty(); }
  std::size_t size() const { return m_messages.size(); }
  // Messages dropped so far to stay within the bounds.
  std::size_t dropped() const { return m_dropped; }

 private:
  std::deque<std::string> m_messages;
  std::size_t m_bytes = 0;
  std::size_t m_dropped = 0;
};

}  // namespace orvane::platform

#pragma once
// Events that wait to travel with an answer. While a request from one
// document is being handled, events for that same document would otherwise
// cross to the page as messages of their own just before the answer does;
// carried inside the answer they cost no extra round trip, and the relay
// still delivers them first, so the page sees the same order. A batch's
// requests can raise many (each emit is a message per listening document),
// so they are held within the event queue's bounds.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/events/bounded_messages.h"

namespace orvane::platform {

class EventOutbox {
 public:
  explicit EventOutbox(std::string document) : m_document(std::move(document)) {}

  // False when the outbox is not for this document or its answer has gone:
  // the caller then sends the event itself.
  bool accepts(const std::string& document) const {
    return !m_closed && document == m_document;
  }
  void hold(std::string message) { m_messages.push(std::move(message)); }
  // Gives back what was held so far, oldest first, and holds on.
  std::vector<std::string> take() { return m_messages.take(); }
  // Ends holding and gives back what was held, oldest first.
  std::vector<std::string> close() {
    m_closed = true;
    return m_messages.take();
  }
  // Messages dropped to stay within the bounds.
  std::size_t dropped() const { return m_messages.dropped(); }
  bool closed() const { return m_closed; }
  const std::string& document() const { return m_document; }

 private:
  std::string m_document;
  BoundedMessages m_messages;
  bool m_closed = false;
};

}  // namespace orvane::platform

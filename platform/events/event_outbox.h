#pragma once
// Events that wait to travel with an answer. While a request from one
// document is being handled, events for that same document would otherwise
// cross to the page as messages of their own just before the answer does;
// carried inside the answer they cost no extra round trip, and the relay
// still delivers them first, so the page sees the same order.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::platform {

class EventOutbox {
 public:
  explicit EventOutbox(std::string document) : m_document(std::move(document)) {}

  // False when the outbox is not for this document or its answer has gone:
  // the caller then sends the event itself.
  bool accepts(const std::string& document) const {
    return !m_closed && document == m_document;
  }
  void hold(std::string message) { m_messages.push_back(std::move(message)); }
  // Gives back what was held so far, oldest first, and holds on.
  std::vector<std::string> take() { return std::exchange(m_messages, {}); }
  // Ends holding and gives back what was held, oldest first.
  std::vector<std::string> close() {
    m_closed = true;
    return std::exchange(m_messages, {});
  }
  bool closed() const { return m_closed; }
  const std::string& document() const { return m_document; }

 private:
  std::string m_document;
  std::vector<std::string> m_messages;
  bool m_closed = false;
};

}  // namespace orvane::platform

#pragma once
// Events of one view on their way to its documents. The relay of the
// showing document keeps a wait posted (platform/channel/wire.h); native code
// answers it with what has been raised since the last answer, and queues
// what comes while the next wait is on its way. Only the showing document
// gets events: the others are away in the back-forward cache, or gone, and
// what was raised for them meanwhile is dropped, as their page would have
// nobody to give it to.
//
// Display-free; the main thread alone uses it.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/events/bounded_messages.h"

namespace orvane::platform {

// A document's posted wait, answered at most once. Destroyed unanswered, it
// lets the wait go: the relay then posts no further one.
class EventWait {
 public:
  virtual ~EventWait() = default;
  // The events, oldest first; never empty.
  virtual void answer(std::vector<std::string> messages) = 0;
};

class EventDelivery {
 public:
  // `document` is showing and waits. A wait it posted before, or one of the
  // document showing until now, is let go, and so are that one's queued
  // events; whatever `document` has queued answers the new wait at once.
  void wait(const std::string& document, std::unique_ptr<EventWait> wait) {
    if (m_closed) return;  // `wait` goes unanswered
    if (document != m_showing) {
      m_wait.reset();
      clear_queue();
      m_showing = document;
    }
    m_wait = std::move(wait);
    if (!m_queue.empty()) answer(take(document));
  }

  // `document` went away or is gone: it gets no more events until it waits
  // again.
  void hide(const std::string& document) {
    if (document != m_showing) return;
    m_wait.reset();
    clear_queue();
    m_showing.clear();
  }

  // An event message for `document`: sent now, queued until its next wait,
  // or dropped when the document is not showing.
  void push(const std::string& document, std::string message) {
    if (m_closed || document.empty() || document != m_showing) return;
    if (m_wait) {
      std::vector<std::string> messages;
      messages.push_back(std::move(message));
      answer(std::move(messages));
      return;
    }
    m_queue.push(std::move(message));
  }

  // The events queued for `document`, oldest first, to go with an answer.
  std::vector<std::string> take(const std::string& document) {
    if (document.empty() || document != m_showing) return {};
    return m_queue.take();
  }

  // The view is going: the wait is let go, and later ones at once.
  void close() {
    m_closed = true;
    m_wait.reset();
    clear_queue();
    m_showing.clear();
  }

  const std::string& showing() const { return m_showing; }
  bool waiting() const { return m_wait != nullptr; }
  std::size_t queued() const { return m_queue.size(); }
  // Events dropped from a full queue so far.
  std::size_t dropped() const { return m_queue.dropped(); }

 private:
  void answer(std::vector<std::string> messages) {
    // Taken first: an answer that sends synchronously must find no wait.
    std::unique_ptr<EventWait> wait = std::move(m_wait);
    wait->answer(std::move(messages));
  }
  void clear_queue() { m_queue.clear(); }

  std::string m_showing;
  std::unique_ptr<EventWait> m_wait;
  BoundedMessages m_queue;
  bool m_closed = false;
};

}  // namespace orvane::platform

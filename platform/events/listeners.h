#pragma once
// Page listeners of native events. A listener belongs to one document of one
// web view; the document is named by the relay's token.
//
// A document the view has left may come back from the back-forward cache
// with its page-side handlers intact, so its listeners are kept while it
// may: until the relay says the document is gone for good, or until it is
// more than kKeptDocuments documents behind in that view. Events for a
// kept document that is not showing are dropped on their way
// (event_delivery.h): only the showing document waits for events.
//
// Every operation costs in proportion to the listeners it touches: they are
// indexed by document and by event, never scanned as one list. A page fills
// this registry, so a document's listeners and the names they listen to are
// bounded; a listen past the bound is refused, and the page's promise says so.
//
// A view is named by its window object, which the registry only compares and
// never reaches into: it needs no display, and tests name views of their own.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orvane::platform {

// The refusals of a listen past the bounds below.
inline constexpr char kTooManyListeners[] = "too many listeners";
inline constexpr char kEventNameTooLong[] = "event name too long";

class GtkWebWindow;

template <typename View>
class BasicListenerRegistry {
 public:
  // More than any back-forward cache keeps of one view.
  static constexpr std::size_t kKeptDocuments = 8;
  // A page of many parts may listen tens of thousands of times; one that
  // listens on every change and never stops would grow the sets all day.
  static constexpr std::size_t kMaxHandlersPerDocument = std::size_t{1} << 17;
  // Event names are short words ("orvane://update-progress"), and a page
  // listens to a few of them: each name is kept twice, in the document's
  // events and in the index by event.
  static constexpr std::size_t kMaxEventsPerDocument = 1024;
  static constexpr std::size_t kMaxEventNameBytes = 1024;

  // The handlers of one document that listen to one event, oldest first.
  struct Delivery {
    const View* view;
    std::string document;
    std::vector<std::uint64_t> handlers;
  };

  // Listening again with a handler already listening changes nothing.
  Result<void> add(const View* view, const std::string& document, const std::string& event,
                   std::uint64_t handler) {
    if (event.size() > kMaxEventNameBytes) return fail(kEventNameTooLong);
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = document_id(view, document);
    Document& doc = m_documents.at(id);
    auto handlers = doc.events.find(event);
    if (handlers != doc.events.end() && handlers->second.contains(handler)) return {};
    if (doc.handlers >= kMaxHandlersPerDocument ||
        (handlers == doc.events.end() && doc.events.size() >= kMaxEventsPerDocument))
      return fail(kTooManyListeners);
    doc.events[event].insert(handler);
    m_by_event[event][id].insert(handler);
    ++doc.handlers;
    ++m_count;
    return {};
  }

  void remove(const View* view, const std::string& document, const std::string& event,
              std::uint64_t handler) {
    std::lock_guard lock(m_mutex);
    auto found = m_ids.find({view, document});
    if (found == m_ids.end()) return;
    Document& doc = m_documents.at(found->second);
    auto handlers = doc.events.find(event);
    if (handlers == doc.events.end() || handlers->second.erase(handler) == 0) return;
    if (handlers->second.empty()) doc.events.erase(handlers);
    unindex(event, found->second, handler);
    --doc.handlers;
    --m_count;
  }

  // The document spoke: it is the view's newest; the oldest beyond the kept
  // number lose their listeners.
  void adopt_document(const View* view, const std::string& document) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = document_id(view, document);
    auto& recent = m_recent[view];
    if (!recent.empty() && recent.back() == id) return;
    std::erase(recent, id);  // an id stands there once at most
    recent.push_back(id);
    while (recent.size() > kKeptDocuments + 1) {
      const std::uint64_t oldest = recent.front();
      recent.pop_front();
      drop(oldest);
    }
  }

  // The document will not come back.
  void forget_document(const View* view, const std::string& document) {
    std::lock_guard lock(m_mutex);
    auto found = m_ids.find({view, document});
    if (found == m_ids.end()) return;
    const std::uint64_t id = found->second;
    auto& recent = m_recent[view];
    std::erase(recent, id);  // an id stands there once at most
    drop(id);
  }

  // The view is gone.
  void forget_view(const View* view) {
    std::lock_guard lock(m_mutex);
    auto recent = m_recent.find(view);
    if (recent == m_recent.end()) return;
    for (std::uint64_t id : recent->second) drop(id);
    m_recent.erase(recent);
  }

  // A view's document that listens to an event.
  struct Listening {
    const View* view;
    std::string document;
  };
  // The documents that listen to `event`, in the order they first
  // appeared, without their handlers: what delivery needs.
  std::vector<Listening> documents_for(const std::string& event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Listening> found;
    auto listeners = m_by_event.find(event);
    if (listeners == m_by_event.end()) return found;
    found.reserve(listeners->second.size());
    for (const auto& entry : listeners->second) {
      const Document& doc = m_documents.at(entry.first);
      found.push_back({doc.view, doc.token});
    }
    return found;
  }

  std::vector<Delivery> for_event(const std::string& event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Delivery> found;
    auto listeners = m_by_event.find(event);
    if (listeners == m_by_event.end()) return found;
    for (const auto& [id, handlers] : listeners->second) {
      const Document& doc = m_documents.at(id);
      found.push_back({doc.view, doc.token, {handlers.begin(), handlers.end()}});
    }
    return found;
  }

  std::size_t size() const {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  struct Document {
    const View* view;
    std::string token;
    // Ordered by handler id, which the host API hands out in listen order.
    std::unordered_map<std::string, std::set<std::uint64_t>> events;
    std::size_t handlers = 0;  // in all of `events`
  };

  // Creates the document's entry on first sight; a document is known from
  // the first time it speaks or listens.
  std::uint64_t document_id(const View* view, const std::string& document) {
    // Found without a copy of the token: every call of a document asks.
    if (auto known = m_ids.find(KeyView{view, document}); known != m_ids.end())
      return known->second;
    auto [it, added] = m_ids.try_emplace({view, document}, m_next_id);
    if (added) {
      m_documents.emplace(m_next_id, Document{view, document, {}, 0});
      ++m_next_id;
      // A document that listens before it is adopted is adopted now, so
      // that it counts against the view's kept number.
      auto& recent = m_recent[view];
      recent.push_front(it->second);
    }
    return it->second;
  }

  void unindex(const std::string& event, std::uint64_t id, std::uint64_t handler) {
    auto listeners = m_by_event.find(event);
    if (listeners == m_by_event.end()) return;
    auto doc = listeners->second.find(id);
    if (doc == listeners->second.end()) return;
    doc->second.erase(handler);
    if (doc->second.empty()) listeners->second.erase(doc);
    if (listeners->second.empty()) m_by_event.erase(listeners);
  }

  void drop(std::uint64_t id) {
    auto found = m_documents.find(id);
    if (found == m_documents.end()) return;
    Document& doc = found->second;
    for (const auto& [event, handlers] : doc.events) {
      m_count -= handlers.size();
      auto listeners = m_by_event.find(event);
      if (listeners == m_by_event.end()) continue;
      listeners->second.erase(id);
      if (listeners->second.empty()) m_by_event.erase(listeners);
    }
    m_ids.erase({doc.view, doc.token});
    m_documents.erase(found);
  }

  using Key = std::pair<const View*, std::string>;
  using KeyView = std::pair<const View*, std::string_view>;
  struct KeyLess {
    using is_transparent = void;
    static KeyView view_of(const Key& key) { return {key.first, key.second}; }
    static KeyView view_of(const KeyView& key) { return key; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return view_of(a) < view_of(b);
    }
  };

  mutable std::mutex m_mutex;
  std::map<Key, std::uint64_t, KeyLess> m_ids;
  std::unordered_map<std::uint64_t, Document> m_documents;
  // event → document id → handlers; ordered by document so that delivery
  // goes to documents in the order they first appeared.
  std::unordered_map<std::string, std::map<std::uint64_t, std::set<std::uint64_t>>> m_by_event;
  // Per view, its documents from the longest silent to the last to speak.
  std::unordered_map<const View*, std::deque<std::uint64_t>> m_recent;
  std::uint64_t m_next_id = 1;
  std::size_t m_count = 0;
};

using ListenerRegistry = BasicListenerRegistry<GtkWebWindow>;

}  // namespace orvane::platform

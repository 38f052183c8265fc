#pragma once
// Answers of batched requests that were still being handled when their
// batch was answered. Each waits here for whichever comes second: the
// answer, or the relay's collect for it. Main thread only.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane::platform {

class LateAnswers {
 public:
  // Sends a request's answer text through the collect that asked for it;
  // an empty text when there is no such request to answer.
  using Send = std::function<void(std::string answer)>;

  // The relay collects a request as soon as its batch's answer reaches it;
  // one not collected after `uncollected` never will be (its document went
  // before the answer reached it), and is dropped to make room.
  explicit LateAnswers(std::size_t limit,
                       std::chrono::steady_clock::duration uncollected = std::chrono::seconds(10))
      : m_limit(limit), m_uncollected(uncollected) {}

  // A request of `document` still being handled as its batch is answered.
  // False when the limit is reached even without the requests that will
  // never be collected: the request is then answered at once and its later
  // answer dropped.
  bool expect(const std::string& document, const std::string& id);
  // The expected request's answer; it goes out at once when collected
  // already. An answer nothing expects is dropped.
  void answer(const std::string& document, const std::string& id, std::string text);
  // The relay asks for the answer; sent at once when it is in.
  void collect(const std::string& document, const std::string& id, Send send);
  // The document is gone for good, and its requests with it.
  void forget(const std::string& document);

  std::size_t size() const { return m_entries.size(); }

 private:
  struct Entry {
    std::string document;
    std::optional<std::string> answer;
    Send send;
    std::chrono::steady_clock::time_point since;
  };
  static std::string key(const std::string& document, const std::string& id);

  std::size_t m_limit;
  std::chrono::steady_clock::duration m_uncollected;
  std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace orvane::platform

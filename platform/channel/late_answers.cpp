/*
 * Pairs each expected request's answer with its collect: whichever comes first is stored in the
 * entry, and the second removes the entry and sends. Neither creates an entry, so expect() must
 * come first.
 */
#include "platform/channel/late_answers.h"

#include <utility>

namespace orvane::platform {

std::string LateAnswers::key(const std::string& document, const std::string& id) {
  std::string key = document;
  // Without the NUL, "a" with "12" and "a1" with "2" would share a key.
  key += '\0';
  key += id;
  return key;
}

bool LateAnswers::expect(const std::string& document, const std::string& id) {
  const auto now = std::chrono::steady_clock::now();
  if (m_entries.size() >= m_limit) {
    // An entry already collected stays however old, as its answer can still be sent.
    std::erase_if(m_entries, [&](const auto& entry) {
      return !entry.second.send && now - entry.second.since >= m_uncollected;
    });
    if (m_entries.size() >= m_limit) return false;
  }
  // A duplicate also yields false, leaving the first entry untouched.
  return m_entries.try_emplace(key(document, id), Entry{document, std::nullopt, nullptr, now})
      .second;
}

void LateAnswers::answer(const std::string& document, const std::string& id, std::string text) {
  auto found = m_entries.find(key(document, id));
  if (found == m_entries.end()) return;
  if (!found->second.send) {
    found->second.answer = std::move(text);
    return;
  }
  // Moved out and erased before the call, so a callback that re-enters this object finds the entry
  // gone.
  Send send = std::move(found->second.send);
  m_entries.erase(found);
  send(std::move(text));
}

void LateAnswers::collect(const std::string& document, const std::string& id, Send send) {
  auto found = m_entries.find(key(document, id));
  if (found == m_entries.end() || found->second.send) {
    // Not a request of this document's that waits (or one collected
    // already): nothing will ever answer this collect but this.
    send(std::string());
    return;
  }
  if (!found->second.answer) {
    found->second.send = std::move(send);
    return;
  }
  std::string text = std::move(*found->second.answer);
  m_entries.erase(found);
  send(std::move(text));
}

void LateAnswers::forget(const std::string& document) {
  // Callbacks still held are destroyed uncalled.
  std::erase_if(m_entries, [&](const auto& entry) { return entry.second.document == document; });
}

}  // namespace orvane::platform

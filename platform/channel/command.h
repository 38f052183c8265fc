#pragma once
// What the platform hands to the application for one page invocation.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/channel/json.h"
#include "platform/state.h"

namespace orvane::platform {

// The services of the running application that command bodies may use.
// The GTK application implements it; tests hand in a fake.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers `payload` (a JSON object) to every page listener of `event`.
  // Failures to deliver are the caller's to ignore.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Safe from any thread: ends the event loop and the process with `code`.
  virtual void request_exit(int code) = 0;
  virtual StateRegistry& state() = 0;
};

// The argument payload as the page sent it: JSON, or raw bytes.
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// What a responder destroyed unanswered rejects the page's promise with.
inline constexpr char kNoResponse[] = "command produced no response";

// One-shot answer to a page. The page's promise resolves with the JSON
// result or rejects with the error string. Later calls are ignored, and an
// unanswered responder rejects with kNoResponse when destroyed so that no
// page promise is left pending forever.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const Json& value)>;
  Responder() = default;
  // Held by value: a responder is made for every call, and it never needs
  // to be shared, only moved. A moved-from responder counts as answered.
  explicit Responder(Sink sink) : m_sink(std::move(sink)) {}
  Responder(Responder&& other) noexcept : m_sink(std::exchange(other.m_sink, nullptr)) {}
  // The replaced responder's sink is dropped unanswered.
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) m_sink = std::exchange(other.m_sink, nullptr);
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() {
    if (m_sink) answer(false, Json(kNoResponse));
  }

  void resolve(const Json& value) { answer(true, value); }
  void reject(const std::string& message) { answer(false, Json(message)); }
  bool answered() const { return !m_sink; }

 private:
  void answer(bool ok, const Json& value) {
    if (!m_sink) return;
    // Taken out before it runs: the sink may end this responder's owner.
    Sink sink = std::exchange(m_sink, nullptr);
    sink(ok, value);
  }
  Sink m_sink;
};

struct Invocation {
  std::string command;
  Payload payload;
  AppHandle& app;
  Responder responder;
};

// Returns true when it claimed the invocation (and answered it before
// returning, or took its responder over to answer later, from any thread);
// false leaves the responder untouched so the platform can answer
// "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace orvane::platform

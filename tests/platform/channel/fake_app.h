#pragma once
// An application handle for tests: records what commands emit and every
// exit request, and holds a real shared-state registry.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/channel/command.h"
#include "platform/channel/dispatch.h"

namespace orvane::testing {

class FakeApp : public platform::AppHandle {
 public:
  struct Event {
    std::string name;
    platform::Json payload;
  };

  void emit(std::string_view event, const platform::Json& payload) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(event), payload});
  }
  void request_exit(int code) override {
    {
      std::lock_guard lock(m_mutex);
      m_exit_requests.push_back(code);
    }
    m_changed.notify_all();
  }
  platform::StateRegistry& state() override { return m_state; }

  std::vector<Event> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<int> exit_requests() const {
    std::lock_guard lock(m_mutex);
    return m_exit_requests;
  }
  // True once an exit request arrived within `timeout`.
  bool wait_for_exit_request(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return !m_exit_requests.empty(); });
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  std::vector<int> m_exit_requests;
  platform::StateRegistry m_state;
};

// What the page would have received for one invocation.
struct Answer {
  bool claimed = false;
  int answers = 0;  // responder calls made before the handler returned
  bool responder_still_open = false;
  bool ok = false;
  platform::Json value;
};

inline Answer invoke(const platform::CommandTable& table, platform::AppHandle& app,
                     std::string command, platform::Payload payload) {
  Answer answer;
  {
    platform::Invocation invocation{std::move(command), std::move(payload), app,
                                    platform::Responder([&](bool ok, const platform::Json& value) {
                                      ++answer.answers;
                                      answer.ok = ok;
                                      answer.value = value;
                                    })};
    answer.claimed = table.handle(invocation);
    answer.responder_still_open = !invocation.responder.answered();
    // The platform answers unclaimed invocations itself; drop the sink so the
    // responder's fallback answer on destruction is not counted.
    invocation.responder = platform::Responder();
  }
  return answer;
}

inline Answer invoke_json(const platform::CommandTable& table, platform::AppHandle& app,
                          std::string command, std::string_view payload_json) {
  return invoke(table, app, std::move(command), platform::Json::parse(payload_json));
}

}  // namespace orvane::testing

#include "update/exit_after_install.h"

#include <memory>
#include <mutex>
#include <thread>

namespace orvane::update {

namespace {

// What a waiting thread holds: the application, for as long as it lives.
struct ExitTarget {
  std::mutex mutex;
  platform::AppHandle* app = nullptr;  // guarded by mutex; null once gone
};

// Registered in the application's state, so it is destroyed with the
// application; it then takes the application away from every waiting
// thread. A thread asking for the exit holds the lock, so the destruction
// waits for that call to end.
class ExitRelay {
 public:
  explicit ExitRelay(platform::AppHandle& app) : m_target(std::make_shared<ExitTarget>()) {
    m_target->app = &app;
  }
  ~ExitRelay() {
    std::lock_guard lock(m_target->mutex);
    m_target->app = nullptr;
  }
  ExitRelay(const ExitRelay&) = delete;
  ExitRelay& operator=(const ExitRelay&) = delete;

  std::shared_ptr<ExitTarget> target() const { return m_target; }

 private:
  std::shared_ptr<ExitTarget> m_target;
};

}  // namespace

ExitRequest exit_requester(platform::AppHandle& app) {
  std::shared_ptr<ExitRelay> relay = app.state().get<ExitRelay>();
  if (!relay) {
    app.state().emplace<ExitRelay>(app);
    relay = app.state().get<ExitRelay>();
  }
  return [target = relay->target()](std::chrono::milliseconds delay, int code) {
    std::thread([target, delay, code] {
      std::this_thread::sleep_for(delay);
      std::lock_guard lock(target->mutex);
      if (target->app) target->app->request_exit(code);
    }).detach();
  };
}

void request_exit_after(platform::AppHandle& app, std::chrono::milliseconds delay, int code) {
  exit_requester(app)(delay, code);
}

}  // namespace orvane::update

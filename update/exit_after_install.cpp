#include "update/exit_after_install.h"

#include <thread>

namespace orvane::update {

namespace {

// Registered in the application's state, so it is destroyed with the
// application; it then takes the application away from every thread that
// holds it.
class AppWitness {
 public:
  explicit AppWitness(platform::AppHandle& app) : m_live(std::make_shared<LiveApp>()) {
    m_live->app = &app;
  }
  ~AppWitness() {
    std::lock_guard lock(m_live->mutex);
    m_live->app = nullptr;
  }
  AppWitness(const AppWitness&) = delete;
  AppWitness& operator=(const AppWitness&) = delete;

  std::shared_ptr<LiveApp> live() const { return m_live; }

 private:
  std::shared_ptr<LiveApp> m_live;
};

}  // namespace

std::shared_ptr<LiveApp> live_app(platform::AppHandle& app) {
  if (!app.state().get<AppWitness>()) app.state().emplace<AppWitness>(app);
  return app.state().get<AppWitness>()->live();
}

ExitRequest exit_requester(platform::AppHandle& app) {
  return [live = live_app(app)](std::chrono::milliseconds delay, int code) {
    std::thread([live, delay, code] {
      std::this_thread::sleep_for(delay);
      std::lock_guard lock(live->mutex);
      if (live->app) live->app->request_exit(code);
    }).detach();
  };
}

}  // namespace orvane::update

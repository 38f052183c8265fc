#pragma once
// One environment variable set (or unset) for a scope. What was there before
// comes back exactly when the scope ends: the old value, or no variable at
// all, never an empty one in place of a missing one.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace orvane::testing {

class ScopedEnv {
 public:
  // `value` nullopt unsets the variable for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_saved = old;
    apply(value);
  }
  ~ScopedEnv() { apply(m_saved); }

  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // The value the variable had when the scope began.
  const std::optional<std::string>& saved() const { return m_saved; }

 private:
  void apply(const std::optional<std::string>& value) const {
    if (value)
      ::setenv(m_name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }

  std::string m_name;
  std::optional<std::string> m_saved;
};

}  // namespace orvane::testing

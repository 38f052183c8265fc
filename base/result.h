#pragma once
// A value or an error, for failures that are expected and must be answered
// rather than thrown (page-facing errors, parse failures).
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace orvane {

template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;
inline Err<std::string> fail(std::string message) { return {std::move(message)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> e) : m_v(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return m_v.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(m_v);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(m_v);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(m_v));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const {
    assert(!ok());
    return std::get<1>(m_v);
  }
  // The error alone, for passing it up unchanged to a caller whose value type
  // differs: `if (!x) return x.failure();`.
  Err<E> failure() const { return {error()}; }

 private:
  std::variant<T, E> m_v;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Err<F> e) : m_error(E(std::move(e.error))), m_ok(false) {}

  bool ok() const { return m_ok; }
  explicit operator bool() const { return m_ok; }
  const E& error() const {
    assert(!m_ok);
    return m_error;
  }
  Err<E> failure() const { return {error()}; }

 private:
  E m_error{};
  bool m_ok = true;
};

}  // namespace orvane

// Returns from the enclosing function with the failure of `expr`, whose value
// (if any) is not needed.
#define ORVANE_TRY(expr)                                                       \
  do {                                                                         \
    if (auto orvane_try_ = (expr); !orvane_try_) return orvane_try_.failure(); \
  } while (false)

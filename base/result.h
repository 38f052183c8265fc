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
  // differs once something is undone first; ORVANE_TRY when nothing is.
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

namespace detail {
// What ORVANE_TRY yields once the result is known to hold a value.
template <class T, class E>
T try_value(Result<T, E>&& result) {
  return std::move(result).value();
}
template <class E>
void try_value(Result<void, E>&&) {}
}  // namespace detail

}  // namespace orvane

// Returns from the enclosing function with the failure of `expr`, or yields
// its value: `auto url = ORVANE_TRY(url::parse(text));`. A statement
// expression (GCC and Clang), so that the value needs no name of its own.
#define ORVANE_TRY(expr)                                 \
  ({                                                     \
    auto orvane_try_ = (expr);                           \
    if (!orvane_try_) return orvane_try_.failure();      \
    ::orvane::detail::try_value(std::move(orvane_try_)); \
  })

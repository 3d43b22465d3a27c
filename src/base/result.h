#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/stop.h"

namespace zachet {

// The error a `Result` is made from, kept apart from a value of the same type.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<E> failure(E error) {
  return Failure<E>{std::move(error)};
}

// The failure of run-time error `number`, at `call_site` when it is known,
// and the errno behind it when there is one.
inline Failure<RunTimeError> run_time_failure(std::uint16_t number,
                                              std::optional<std::uint16_t> call_site = std::nullopt,
                                              int system_error = 0) {
  return Failure<RunTimeError>{RunTimeError{number, call_site, system_error}};
}

// What an operation that may fail in an expected way gives back: its value,
// or the error that the caller decides about. The run-time error that ends
// the run instead is thrown (`throw_run_time_error`), never returned.
template <class T, class E = RunTimeError>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failure<E> failed)                                             // NOLINT: implicit
      : held_(std::in_place_index<1>, std::move(failed.error)) {}

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() {
    assert(ok());
    return *std::get_if<0>(&held_);
  }
  const T& value() const {
    assert(ok());
    return *std::get_if<0>(&held_);
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const {
    assert(!ok());
    return *std::get_if<1>(&held_);
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> held_;
};

// Success with nothing to give, or the error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Failure<E> failed) : error_(std::move(failed.error)) {}  // NOLINT: implicit

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const E& error() const {
    assert(!ok());
    return *error_;
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::optional<E> error_;
};

}  // namespace zachet

// Errors are values: a result or a short message.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vesk {

struct Error {
  std::string message;
  int code = 0;  // the errno value when the system reported it, else 0
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  int error_code() const { return std::get<1>(v_).code; }

 private:
  std::variant<T, Error> v_;
};

// A fallible operation without a value.
using Status = Result<std::monostate>;
inline Status ok_status() { return std::monostate{}; }

// The system's text for an errno value.
Error system_error(int err);

}  // namespace vesk

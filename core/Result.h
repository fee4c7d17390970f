#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

// What kind of failure a command met; the command-line tool turns these into exit codes.
enum class ErrorKind {
  Input,          // the command refused its input (exit 1)
  ReferenceData,  // a classifier or settings file is unusable (exit 2)
  Duplicates,     // repeated documents were found (exit 3)
  Io,             // a file could not be read or written (exit 4)
  Aborted,        // the user chose "Прервать" at the institution-name question (exit 5)
};

// A failure with the Russian text the user sees.
struct Error {
  ErrorKind kind = ErrorKind::Input;
  QString message;
};

// The outcome of an operation that returns nothing: success or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : m_error(std::move(error)) {}  // NOLINT: implicit by design
  static Status Ok() { return {}; }
  bool ok() const { return !m_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *m_error; }

 private:
  std::optional<Error> m_error;
};

// A value or an Error, in the manner of std::expected.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_data(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : m_data(std::move(error)) {}  // NOLINT: implicit by design
  bool ok() const { return std::holds_alternative<T>(m_data); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(m_data); }
  const T& value() const { return std::get<T>(m_data); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<Error>(m_data); }
  Status status() const { return ok() ? Status::Ok() : Status(error()); }

 private:
  std::variant<T, Error> m_data;
};

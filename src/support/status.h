// The result of an operation that can fail or end the door, in the manner
// of LevelDB's Status: success, or a code with the reason as text. A
// function that returns one says in its comment which codes it gives.
//
// Ended is the one result that is not a failure to handle on the spot: the
// door is to end (the caller hung up, quit, or the door met a fault it does
// not go on from). It travels up unchanged to the one place that ends the
// door (RunDoor), which shows the caller its text, if any, and ends. Every
// function handed an Ended result returns it at once, showing and changing
// nothing more.
#pragma once

#include <string>
#include <utility>

namespace qwk {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success

  static Status OK() { return Status(); }
  // The door ends; `shown` (lines ending in "\r", may be empty) is what the
  // caller is told first.
  static Status Ended(std::string shown = std::string()) { return Status(Code::kEnded, std::move(shown)); }
  // Nothing came in the time given.
  static Status TimedOut() { return Status(Code::kTimedOut, std::string()); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsEnded() const { return code_ == Code::kEnded; }
  bool IsTimedOut() const { return code_ == Code::kTimedOut; }

  // The reason: for Ended, what the caller is told.
  const std::string& message() const { return message_; }

 private:
  enum class Code { kOk, kEnded, kTimedOut };
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

// Returns from the enclosing function when `expr` ends the door.
#define QWK_RETURN_IF_ENDED(expr)          \
  do {                                     \
    ::qwk::Status _status = (expr);        \
    if (_status.IsEnded()) return _status; \
  } while (0)

}  // namespace qwk

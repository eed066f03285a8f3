// The result of an operation that can fail or end the door, in the manner
// of LevelDB's Status: success, or a code with the reason as text. A
// function that returns one says in its comment which codes it gives.
//
// The codes:
//   OK         it was done
//   NotFound   what was asked for is not there (a file, a record)
//   Corruption it is there but damaged: not what its layout says
//   IOError    reading, writing, making or starting it failed
//   InvalidArgument  what was asked is not understood or not allowed
//   AccessDenied     a file may not be had now: another task holds it
//              locked, or it is not permitted (what retry loops wait on)
//   AlreadyExists    the name is taken: nothing was replaced
//   NotAFile   a file was asked for, and the name is something else (a
//              directory, a FIFO, a device, a link not to be followed)
//   Ended      the door is to end (below)
//   TimedOut   nothing came in the time given
//
// A failure carries two texts: message(), the reason as the board's log
// gives it (for the sysop), and shown(), what the caller is told of it ("" when
// the caller is told nothing). The operation that finds the failure only
// describes it; the driver of the menu choice reports it in one place
// (ReportFailure, host/host.h), the text shown first and the log line after.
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
  static Status NotFound(std::string reason, std::string shown = std::string()) {
    return Status(Code::kNotFound, std::move(reason), std::move(shown));
  }
  static Status Corruption(std::string reason, std::string shown = std::string()) {
    return Status(Code::kCorruption, std::move(reason), std::move(shown));
  }
  static Status IOError(std::string reason, std::string shown = std::string()) {
    return Status(Code::kIOError, std::move(reason), std::move(shown));
  }
  static Status InvalidArgument(std::string reason, std::string shown = std::string()) {
    return Status(Code::kInvalidArgument, std::move(reason), std::move(shown));
  }
  static Status AccessDenied(std::string reason, std::string shown = std::string()) {
    return Status(Code::kAccessDenied, std::move(reason), std::move(shown));
  }
  static Status AlreadyExists(std::string reason, std::string shown = std::string()) {
    return Status(Code::kAlreadyExists, std::move(reason), std::move(shown));
  }
  static Status NotAFile(std::string reason, std::string shown = std::string()) {
    return Status(Code::kNotAFile, std::move(reason), std::move(shown));
  }
  // The door ends; `shown` (lines ending in "\r", may be empty) is what the
  // caller is told first. It is the result's message() as well.
  static Status Ended(std::string shown = std::string()) {
    std::string told = shown;
    return Status(Code::kEnded, std::move(shown), std::move(told));
  }
  // Nothing came in the time given.
  static Status TimedOut() { return Status(Code::kTimedOut, std::string(), std::string()); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorruption() const { return code_ == Code::kCorruption; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  bool IsAccessDenied() const { return code_ == Code::kAccessDenied; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  bool IsNotAFile() const { return code_ == Code::kNotAFile; }
  bool IsEnded() const { return code_ == Code::kEnded; }
  bool IsTimedOut() const { return code_ == Code::kTimedOut; }

  // Says at the call that its failure, whatever it is, changes nothing for
  // the caller (a best-effort removal of a file that may not be there).
  void IgnoreError() const {}

  // The reason, as the log gives it; for Ended, what the caller is told.
  const std::string& message() const { return message_; }
  // What the caller is told of it ("" when nothing).
  const std::string& shown() const { return shown_; }

  // The code's name and the reason, for tests and diagnostics: "OK",
  // "IO error: <message>", ...
  std::string ToString() const {
    const char* name = "OK";
    switch (code_) {
      case Code::kOk: return name;
      case Code::kNotFound: name = "Not found: "; break;
      case Code::kCorruption: name = "Corruption: "; break;
      case Code::kIOError: name = "IO error: "; break;
      case Code::kInvalidArgument: name = "Invalid argument: "; break;
      case Code::kAccessDenied: name = "Access denied: "; break;
      case Code::kAlreadyExists: name = "Already exists: "; break;
      case Code::kNotAFile: name = "Not a file: "; break;
      case Code::kEnded: name = "Ended: "; break;
      case Code::kTimedOut: name = "Timed out: "; break;
    }
    return name + message_;
  }

 private:
  enum class Code {
    kOk,
    kNotFound,
    kCorruption,
    kIOError,
    kInvalidArgument,
    kAccessDenied,
    kAlreadyExists,
    kNotAFile,
    kEnded,
    kTimedOut
  };
  Status(Code code, std::string message, std::string shown)
      : code_(code), message_(std::move(message)), shown_(std::move(shown)) {}

  Code code_ = Code::kOk;
  std::string message_;
  std::string shown_;
};

// Returns from the enclosing function when `expr` ends the door.
#define QWK_RETURN_IF_ENDED(expr)          \
  do {                                     \
    ::qwk::Status _status = (expr);        \
    if (_status.IsEnded()) return _status; \
  } while (0)

// Returns from the enclosing function when `expr` is anything but OK.
#define QWK_RETURN_IF_ERROR(expr)      \
  do {                                 \
    ::qwk::Status _status = (expr);    \
    if (!_status.ok()) return _status; \
  } while (0)

}  // namespace qwk

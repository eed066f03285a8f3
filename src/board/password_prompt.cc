#include "board/password_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace qwk::board {

namespace {

constexpr size_t kLongest = 128;

// A line ended by CR may be followed by LF or NUL (CR LF, telnet's CR NUL):
// those belong to the line before, not to an empty next one.
bool gLastEndedWithCr = false;

void Show(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Leaves the terminal's echo and line editing to Ask while it lives.
class RawInput {
 public:
  RawInput() {
    if (tcgetattr(0, &saved_) != 0) return;
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(0, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    if (active_) tcsetattr(0, TCSANOW, &saved_);
  }

 private:
  struct termios saved_ {};
  bool active_ = false;
};

}  // namespace

Answer Ask(const std::string& prompt, bool echo, int seconds, std::string* out) {
  out->clear();
  const bool terminal = isatty(0) == 1;
  RawInput raw;
  echo = echo && terminal;
  Show(prompt);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Show("\r\n");
      return Answer::kTimedOut;
    }
    struct pollfd p {0, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    unsigned char c = 0;
    ssize_t n = read(0, &c, 1);
    if (n <= 0) return Answer::kHungUp;
    bool afterCr = gLastEndedWithCr;
    gLastEndedWithCr = false;
    if ((c == '\n' || c == '\0') && afterCr) continue;
    if (c == '\r' || c == '\n') {
      gLastEndedWithCr = c == '\r';
      Show("\r\n");
      return Answer::kTyped;
    }
    if (c == 0x08 || c == 0x7F) {
      if (!out->empty()) {
        out->pop_back();
        if (echo) Show("\b \b");
      }
      continue;
    }
    if (c == 0x04 && out->empty()) return Answer::kHungUp;  // Ctrl-D
    if (c < 0x20) continue;
    if (out->size() < kLongest) {
      out->push_back(static_cast<char>(c));
      if (echo) Show(std::string(1, static_cast<char>(c)));
    }
  }
}

bool ReadNewPassword(std::string* out, std::string* why) {
  if (isatty(0) != 1) {
    // A script's line; its end (LF, CR LF) is no part of the password.
    out->clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') out->push_back(static_cast<char>(c));
    if (!out->empty() && out->back() == '\r') out->pop_back();
    if (out->empty() && c == EOF) {
      *why = "no password on standard input";
      return false;
    }
    return true;
  }
  std::string again;
  if (Ask("New password: ", false, 300, out) != Answer::kTyped ||
      Ask("The same again: ", false, 300, &again) != Answer::kTyped) {
    *why = "no password given";
    return false;
  }
  if (*out != again) {
    *why = "the two passwords differ";
    return false;
  }
  return true;
}

}  // namespace qwk::board

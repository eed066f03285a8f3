/*
 * Turns the bytes of the caller's line into queued messages and writes text back to it. Pump reads
 * what is waiting and hands each byte to TakeByte, which edits and echoes the current line and
 * queues it when it is ended; PopMessage takes the oldest message. A hangup signal, the end of
 * input and a failed write all lead to HangUp, which queues one last notice and stops further
 * pumping. Acquire and Release switch a terminal to raw mode and back.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/le.h"

namespace qwk {

namespace {
// The handler only sets this flag, as little else is allowed in a signal handler; the next Pump
// acts on it.
volatile sig_atomic_t gHangupSignal = 0;
void OnHangup(int) { gHangupSignal = 1; }
constexpr uint16_t kTypeLine = 1;
constexpr uint16_t kTypeHangUp = 8;
}  // namespace

void TerminalLine::InstallHangupHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed line shows up as a write error instead
}

TerminalLine::TerminalLine(int in, int out) : in_(in), out_(out), tty_(isatty(in) != 0) {
  // A terminal whose settings cannot be read is treated as none: no raw mode and no echo, since
  // there would be nothing to restore.
  if (tty_ && tcgetattr(in_, &saved_) != 0) tty_ = false;
}

TerminalLine::~TerminalLine() { Release(); }

void TerminalLine::Acquire() {
  if (!tty_ || raw_) return;
  struct termios t = saved_;
  // With ICRNL off a CR arrives as it is, with ISIG off Ctrl-C is an ordinary byte, and with OPOST
  // off Write has to add the line feeds itself.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(in_, TCSANOW, &t) == 0) raw_ = true;
}

void TerminalLine::Release() {
  if (!raw_) return;
  tcsetattr(in_, TCSANOW, &saved_);
  raw_ = false;
}

// Drops the unfinished line, while messages queued earlier stay ahead of the notice.
void TerminalLine::HangUp() {
  if (hungUp_) return;
  hungUp_ = true;
  line_.clear();
  std::vector<uint8_t> m(4, 0);
  EncodeFixed16(m.data(), kTypeHangUp);
  messages_.push_back(std::move(m));
}

void TerminalLine::Echo(const char* text, size_t length) {
  if (tty_) Write(text, length);
}

void TerminalLine::TakeByte(unsigned char c) {
  // The flag is a member, so a CR LF pair split between two reads still ends one line only.
  bool wasCr = lastWasCr_;
  lastWasCr_ = false;
  if (c == '\r' || c == '\n') {
    if (c == '\n' && wasCr) return;  // the LF of a CR LF pair
    lastWasCr_ = (c == '\r');
    Echo("\r", 1);
    std::vector<uint8_t> m(4, 0);
    EncodeFixed16(m.data(), kTypeLine);
    EncodeFixed16(m.data() + 2, 1);
    // The message is a header of four bytes, the text and a NUL: "hi" makes 7 bytes.
    m.insert(m.end(), line_.begin(), line_.end());
    m.push_back(0);
    messages_.push_back(std::move(m));
    line_.clear();
  } else if (c == 0x08 || c == 0x7F) {
    if (!line_.empty()) {
      line_.pop_back();
      Echo("\b \b", 3);
    }
  } else if (c >= 0x20 && c != 0xFF) {
    // Beyond the longest line, keys are dropped until the caller ends it.
    if (line_.size() < kMaxLine) {
      line_.push_back(static_cast<char>(c));
      char ch = static_cast<char>(c);
      Echo(&ch, 1);
    }
  }
  // Other control keys are ignored.
}

void TerminalLine::Pump() {
  if (hungUp_) return;
  if (gHangupSignal) {
    HangUp();
    return;
  }
  for (;;) {
    struct pollfd p {in_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready <= 0) return;
    // When input and a hangup are reported together, the input is read first.
    if (!(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      HangUp();
      return;
    }
    unsigned char buf[512];
    ssize_t n = read(in_, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // end of input or EIO: the caller is gone
      HangUp();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) TakeByte(buf[i]);
    // A short read means the line is empty for now; a full 512 bytes may have left more behind.
    if (static_cast<size_t>(n) < sizeof(buf)) return;
  }
}

// The queue must not be empty when this is called.
std::vector<uint8_t> TerminalLine::PopMessage() {
  std::vector<uint8_t> m = std::move(messages_.front());
  messages_.pop_front();
  return m;
}

void TerminalLine::Write(const char* text, size_t length) {
  std::string out;
  out.reserve(length + 16);
  for (size_t i = 0; i < length; ++i) {
    out.push_back(text[i]);
    // A lone CR gains a LF, so "a\rb" goes out as "a\r\nb", while an existing CR LF stays as it
    // is.
    if (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n')) out.push_back('\n');
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(out_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p {out_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      HangUp();
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace qwk

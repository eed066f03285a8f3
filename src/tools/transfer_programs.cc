// The protocol adapters over lrzsz and the local transfers (see transfer_programs.h).
#include "tools/transfer_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "support/text.h"
#include "tools/packer.h"

namespace qwk::tools {

namespace fs = std::filesystem;

namespace {

struct Arguments {
  std::string lrzszDir;
  std::string file;  // the last word, a DOS name
  uint64_t maxBytes = kDefaultReceiveMaxBytes;
  bool ok = false;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  if (const char* d = std::getenv("QWK_LRZSZ_DIR")) a.lrzszDir = d;
  if (const char* v = std::getenv("QWK_RECEIVE_MAX_BYTES")) ParseCount(v, &a.maxBytes);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    if (w.rfind("--max-bytes=", 0) == 0) {
      if (!ParseCount(w.substr(12), &a.maxBytes)) return a;  // not ok
    } else if (w == "--lrzsz" && i + 1 < argc) {
      a.lrzszDir = argv[++i];
    } else if (w.rfind("--lrzsz=", 0) == 0) {
      a.lrzszDir = w.substr(8);
    } else {
      words.push_back(w);
    }
  }
  // The file is the last word; what comes before are the DOS programs' options.
  if (!words.empty() && !words.back().empty() && words.back()[0] != '-') {
    a.file = words.back();
    a.ok = true;
  }
  return a;
}

const char* Program(Protocol p, bool send) {
  switch (p) {
    case Protocol::Xmodem: return send ? "sx" : "rx";
    case Protocol::Ymodem: return send ? "sb" : "rb";
    case Protocol::Zmodem: return send ? "sz" : "rz";
  }
  return "";
}

std::string Name(const char* argv0) {
  std::string n = argv0 ? argv0 : "transfer";
  size_t slash = n.find_last_of('/');
  return slash == std::string::npos ? n : n.substr(slash + 1);
}

// How long a program may go on once the caller's line has ended.
constexpr int kLineEndGraceSeconds = 5;
// How long a Zmodem receiver that has finished waits for the sender's "OO".
constexpr int64_t kQuietAfterFinishMs = 1500;

volatile sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// Writes all of it to a descriptor that may be non-blocking.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {fd, POLLOUT, 0};
      poll(&p, 1, 1000);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What a receive may store: the files in `directory` together at most
// `maxBytes`. `exceeded` is set when the program was cut off for it.
struct StoreCap {
  std::string directory;
  uint64_t maxBytes = 0;
  bool exceeded = false;
};

// The bytes of the regular files below `dir`.
uint64_t StoredBytes(const std::string& dir) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

int64_t MonotonicMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The caller's line (standard input) in raw mode while this lives: bytes
// pass as they come, none echoed back or held for a whole line.
class RawLine {
 public:
  RawLine() {
    tty_ = isatty(0) && tcgetattr(0, &saved_) == 0;
    if (!tty_) return;
    struct termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  ~RawLine() {
    if (tty_) tcsetattr(0, TCSADRAIN, &saved_);
  }
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

 private:
  struct termios saved_ {};
  bool tty_ = false;
};

// The Zmodem cancel, which stops X/Ymodem senders too: CAN bytes (five in a
// row abort), then backspaces over what a terminal showed of them.
constexpr char kCancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";
// Once the sender has been told, the line counts as quiet after this long
// without a byte: a sender that honours the cancel stops within a round
// trip, and what it had in flight then comes back to back.
constexpr int64_t kQuietLineMs = 2000;
// A sender still heard this long after a cancel is told again: the first
// may have been lost (lrzsz flushes its terminal's input as it goes) or may
// have come before the sender was listening.
constexpr int64_t kCancelAgainMs = 1000;
// A line that never goes quiet (a sender that ignores the cancel) is given
// back to the door after this long all the same.
constexpr int64_t kSwallowAtMostMs = 60000;

// After a receive that was cut off or failed: cancels the caller's sender
// and swallows what the line brings until it is quiet, so that none of the
// sender's data reaches the door, which would read it as menu choices and
// answers. Returns at once when the line has ended.
void CancelSender() {
  if (gStop) return;  // the line has ended, or the door stops the transfer
  RawLine raw;
  if (!WriteAll(1, kCancel, sizeof(kCancel) - 1)) return;
  int64_t start = MonotonicMs(), lastCancel = start, lastInput = start;
  bool heardSinceCancel = false;
  while (!gStop) {
    int64_t now = MonotonicMs();
    if (heardSinceCancel && now - lastCancel >= kCancelAgainMs) {
      if (!WriteAll(1, kCancel, sizeof(kCancel) - 1)) return;
      lastCancel = now;
      heardSinceCancel = false;
    }
    int64_t quietUntil = (lastInput > lastCancel ? lastInput : lastCancel) + kQuietLineMs;
    if (now >= quietUntil || now - start >= kSwallowAtMostMs) return;
    int64_t wait = quietUntil - now;
    if (heardSinceCancel && lastCancel + kCancelAgainMs - now < wait) wait = lastCancel + kCancelAgainMs - now;
    struct pollfd line {0, POLLIN, 0};
    int ready = poll(&line, 1, static_cast<int>(wait < 1 ? 1 : wait));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t got = read(0, buf, sizeof(buf));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;  // the caller hung up
    if (got > 0) {
      lastInput = MonotonicMs();
      heardSinceCancel = true;
    }
  }
}

// After a send: the caller's receiver may still be closing when the sender
// has ended (its last frame sent again because an answer was slow on the
// way, its "OO"), and those bytes would reach the door as keys, a frame
// ending in CR as a typed answer. What the line brings is swallowed until
// it is quiet for kLeftoverQuietMs, at most kLeftoverAtMostMs.
constexpr int64_t kLeftoverQuietMs = 500;
constexpr int64_t kLeftoverAtMostMs = 5000;

void SwallowLeftovers() {
  int64_t start = MonotonicMs(), last = start;
  while (!gStop) {
    int64_t now = MonotonicMs();
    if (now - last >= kLeftoverQuietMs || now - start >= kLeftoverAtMostMs) return;
    struct pollfd line {0, POLLIN, 0};
    int ready = poll(&line, 1, static_cast<int>(last + kLeftoverQuietMs - now));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t got = read(0, buf, sizeof(buf));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;  // the caller hung up
    if (got > 0) last = MonotonicMs();
  }
}

// Runs the lrzsz program between the caller's line (standard input and
// output) and a socket pair: the adapter is the program's modem. lrzsz
// flushes its tty's queues as it goes (after each acknowledgement, on
// exit), which on a pseudo-terminal throws away bytes already in flight, so
// it gets a plain byte stream instead, and the line is put into raw mode
// here. Returns the exit code, or -1 when the program could not be run.
// With `zmodemReceiver`, a receiver that has sent its closing ZFIN has the
// whole file and waits only for the sender's "OO", which that flush can
// lose: once the line has been quiet for a moment after it, the receiver's
// input is ended (so it ends at once, the file kept) and the line is left
// untouched for the door.
int Run(const std::string& dir, const char* program, std::vector<std::string> args, const std::string& workDir,
        StoreCap* cap, bool zmodemReceiver, std::string* error) {
  std::string path = dir.empty() ? program : dir + "/" + program;
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *error = std::strerror(errno);
    return -1;
  }
  SpawnResult spawned = SpawnProgram(argv.data(), [&]() -> int {
    dup2(sv[1], 0);
    dup2(sv[1], 1);
    if (cap) {
      // No single file beyond the cap, whatever the looks below miss between
      // two of them: a write past it ends the program with SIGXFSZ (and no
      // core file) instead of filling the disk.
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(cap->maxBytes + 1);
      setrlimit(RLIMIT_FSIZE, &limit);
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      signal(SIGXFSZ, SIG_DFL);
    }
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) return errno;
    return 0;
  });
  close(sv[1]);
  if (!spawned.Started()) {
    close(sv[0]);
    *error = spawned.failedCall ? std::strerror(spawned.error)
                                : "cannot run " + path + ": " + std::strerror(spawned.error);
    return -1;
  }
  pid_t pid = spawned.pid;
  // A hang-up or a kill ends the transfer here, so the caller of Run can
  // still clean up; a line that went away is an error, not a signal.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  RawLine raw;
  fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  std::string toChild;
  bool lineEnded = false, childEnded = false;
  char buf[16384];
  time_t endedAt = 0;
  // The end of the line is the end of the program's input, nothing more: a
  // receiver that already has the whole file and waits only for the
  // sender's last bytes ends on it with the file kept. Only a program still
  // there after the grace time is killed.
  auto endLine = [&] {
    if (lineEnded) return;
    lineEnded = true;
    toChild.clear();
    shutdown(sv[0], SHUT_WR);
  };
  // The receiver's ZFIN hex header: ZPAD ZPAD ZDLE 'B', then type 08.
  static const std::string kZfinHeader = "**\x18" "B08";
  std::string receiverTail;
  bool receiverFinished = false, inputEnded = false;
  int64_t quietSince = 0;
  int64_t lastLook = 0;
  while (!childEnded) {
    if (gStop) endLine();
    if (receiverFinished && !lineEnded && !inputEnded && toChild.empty() &&
        MonotonicMs() - quietSince >= kQuietAfterFinishMs) {
      inputEnded = true;
      shutdown(sv[0], SHUT_WR);
    }
    if (cap && !cap->exceeded && MonotonicMs() - lastLook >= 100) {
      lastLook = MonotonicMs();
      if (StoredBytes(cap->directory) > cap->maxBytes) {
        cap->exceeded = true;
        kill(pid, SIGKILL);  // the caller's program is cancelled once it has ended
      }
    }
    if (lineEnded && endedAt == 0) endedAt = time(nullptr);
    if (endedAt != 0 && time(nullptr) - endedAt > kLineEndGraceSeconds) kill(pid, SIGKILL);
    struct pollfd fds[2] = {{lineEnded || inputEnded || toChild.size() > 65536 ? -1 : 0, POLLIN, 0},
                            {sv[0], static_cast<short>(POLLIN | (toChild.empty() ? 0 : POLLOUT)), 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(0, buf, sizeof(buf));
      if (got > 0) {
        toChild.append(buf, static_cast<size_t>(got));
        quietSince = MonotonicMs();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        endLine();  // the caller hung up
      }
    }
    if (!lineEnded && !inputEnded && (fds[1].revents & POLLOUT)) {
      ssize_t put = write(sv[0], toChild.data(), toChild.size());
      if (put > 0) toChild.erase(0, static_cast<size_t>(put));
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(sv[0], buf, sizeof(buf));
      if (got > 0) {
        if (zmodemReceiver && !receiverFinished) {
          receiverTail.append(buf, static_cast<size_t>(got));
          if (receiverTail.find(kZfinHeader) != std::string::npos) {
            receiverFinished = true;
            quietSince = MonotonicMs();
          }
          if (receiverTail.size() > kZfinHeader.size()) receiverTail.erase(0, receiverTail.size() - kZfinHeader.size());
        }
        // Once the line is gone, what the program still says goes nowhere.
        if (!lineEnded && !WriteAll(1, buf, static_cast<size_t>(got))) endLine();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        childEnded = true;  // the program closed its side: it has ended
      }
    }
  }
  close(sv[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

bool MoveFile(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    *error = std::strerror(errno);
    return false;
  }
  if (!CopyFileAtomically(from, to, error)) return false;
  unlink(from.c_str());
  return true;
}

std::string Board(const char* program) {
  const char* b = std::getenv("MIRLOW_BOARD");
  if (!b || !*b) {
    std::fprintf(stderr, "%s: MIRLOW_BOARD is not set: the local transfers work on a board's line\n", program);
    return {};
  }
  return b;
}

// The folder of BOARD/downloads/ or BOARD/uploads/ (`kind`) for the caller
// on this line: BOARD/KIND/STEM/, by the stem mirlow gives the line, so
// that callers on two lines at once never take each other's packets (they
// share the BBS ID, and so the packets' names). Without a stem (a door run
// by hand), the folder itself. Empty, with the reason told, for a stem that
// is no file name of the board's.
std::string CallerFolder(const std::string& board, const char* kind, const char* program) {
  std::string folder = board + "/" + kind;
  const char* stem = std::getenv("MIRLOW_CALLER_STEM");
  if (!stem || !*stem) return folder;
  size_t n = std::strlen(stem);
  bool plain = n <= 8;
  for (size_t i = 0; i < n && plain; ++i) plain = std::isalnum(static_cast<unsigned char>(stem[i])) != 0;
  if (!plain) {
    std::fprintf(stderr, "%s: the caller's stem '%s' is no file name of the board's\n", program, stem);
    return {};
  }
  return folder + "/" + stem;
}

// Tells the caller that the upload passed the cap and nothing was stored.
void TellCapPassed(const std::string& me, uint64_t maxBytes) {
  std::fputs("\r\n", stdout);
  Say(stdout, "Upload cut off: more than %llu bytes, the most this board takes. Nothing was stored.",
      static_cast<unsigned long long>(maxBytes));
  std::fflush(stdout);
  std::fprintf(stderr, "%s: the upload passed %llu bytes; cut off, nothing stored\n", me.c_str(),
               static_cast<unsigned long long>(maxBytes));
}

// Receives into `target` (see ReceiveMain); `capPassed` is set when the
// transfer was cut off at the cap.
int Receive(Protocol protocol, const std::string& me, const Arguments& a, bool* capPassed) {
  std::string target = ResolveArgument(DosName(a.file)).str();
  fs::path targetPath(target);
  std::string parent = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
  // A private directory for whatever the sender calls its file.
  std::string temp = parent + "/.qwkrecv-XXXXXX";
  if (!mkdtemp(temp.data())) {
    temp = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/qwkrecv-XXXXXX";
    if (!mkdtemp(temp.data())) {
      std::fprintf(stderr, "%s: cannot make a directory to receive in: %s\n", me.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::vector<std::string> args;
  switch (protocol) {
    case Protocol::Xmodem: args = {"-q", "-c", "-b", targetPath.filename().string()}; break;
    case Protocol::Ymodem: args = {"-q", "-b", "-R", "-R"}; break;
    case Protocol::Zmodem: args = {"-q", "-b", "-R", "-R"}; break;
  }
  std::string error;
  StoreCap cap{temp, a.maxBytes};
  int rc = Run(a.lrzszDir, Program(protocol, false), args, temp, &cap, protocol == Protocol::Zmodem, &error);
  if (rc == 128 + SIGXFSZ || StoredBytes(temp) > a.maxBytes) cap.exceeded = true;  // stopped by the file limit
  int result = 1;
  if (rc < 0) {
    std::fprintf(stderr, "%s: %s\n", me.c_str(), error.c_str());
  } else if (cap.exceeded) {
    *capPassed = true;
  } else if (rc != 0) {
    std::fprintf(stderr, "%s: %s ended with code %d; nothing stored\n", me.c_str(), Program(protocol, false), rc);
  } else {
    // The file to keep: named like the target, else the newest.
    std::error_code ec;
    std::string chosen;
    fs::file_time_type newest{};
    std::string wanted = AsciiUpperCopy(targetPath.filename().string());
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      std::string name = it->path().filename().string();
      fs::file_time_type t = it->last_write_time(ec);
      if (AsciiUpperCopy(name) == wanted) {
        chosen = it->path().string();
        break;
      }
      if (chosen.empty() || t > newest) {
        chosen = it->path().string();
        newest = t;
      }
    }
    if (chosen.empty()) {
      std::fprintf(stderr, "%s: no file was received\n", me.c_str());
    } else if (!MoveFile(chosen, target, &error)) {
      std::fprintf(stderr, "%s: cannot store %s: %s\n", me.c_str(), target.c_str(), error.c_str());
    } else {
      // lrzsz may keep a file private; the board's files are not.
      mode_t mask = umask(022);
      umask(mask);
      chmod(target.c_str(), 0666 & ~mask);
      result = 0;
    }
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
  return result;
}

}  // namespace

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string* error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + from + ": " + std::strerror(errno);
    return false;
  }
  fs::path target(to);
  std::string temp = (target.has_parent_path() ? target.parent_path().string() : std::string(".")) +
                     "/.qwkcopy-XXXXXX";
  int out = mkstemp(temp.data());
  if (out < 0) {
    *error = "cannot write beside " + to + ": " + std::strerror(errno);
    close(in);
    return false;
  }
  fchmod(out, 0644);
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      *error = "cannot read " + from + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        *error = "cannot write " + to + ": " + std::strerror(errno);
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  if (close(out) != 0 && ok) {
    ok = false;
    *error = "cannot write " + to + ": " + std::strerror(errno);
  }
  if (ok && rename(temp.c_str(), to.c_str()) != 0) {
    ok = false;
    *error = "cannot store " + to + ": " + std::strerror(errno);
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

int SendMain(Protocol protocol, int argc, char** argv) {
  std::string me = Name(argv[0]);
  Arguments a = ParseArguments(argc, argv);
  if (!a.ok) {
    std::fprintf(stderr, "usage: %s [options] FILE\n", me.c_str());
    return 2;
  }
  std::string file = ResolveArgument(DosName(a.file)).str();
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s: cannot find %s\n", me.c_str(), a.file.c_str());
    return 1;
  }
  std::string error;
  // Raw from the start of the send to the end of what the receiver still
  // says: no moment in the line's own mode echoes its bytes between them.
  RawLine raw;
  int rc = Run(a.lrzszDir, Program(protocol, true), {"-q", file}, "", nullptr, false, &error);
  if (rc >= 0) SwallowLeftovers();
  if (rc < 0) {
    std::fprintf(stderr, "%s: %s\n", me.c_str(), error.c_str());
    return 1;
  }
  if (rc != 0) std::fprintf(stderr, "%s: %s ended with code %d\n", me.c_str(), Program(protocol, true), rc);
  return rc == 0 ? 0 : 1;
}

int ReceiveMain(Protocol protocol, int argc, char** argv) {
  std::string me = Name(argv[0]);
  Arguments a = ParseArguments(argc, argv);
  if (!a.ok) {
    std::fprintf(stderr, "usage: %s [options] PATH\n", me.c_str());
    return 2;
  }
  // Raw from the start of the receive to the end of the cancel: a moment in
  // the line's own mode between the two would echo the sender's data back
  // to it, burying the cancel under its own bytes.
  RawLine raw;
  bool capPassed = false;
  int result = Receive(protocol, me, a, &capPassed);
  // Whatever cut the receive off, the caller's sender may still be sending.
  if (result != 0) CancelSender();
  if (capPassed) TellCapPassed(me, a.maxBytes);
  return result;
}

int LocalSendMain(int argc, char** argv) {
  std::string me = Name(argv[0]);
  Arguments a = ParseArguments(argc, argv);
  if (!a.ok) {
    std::fprintf(stderr, "usage: %s [options] FILE\n", me.c_str());
    return 2;
  }
  std::string board = Board(me.c_str());
  if (board.empty()) return 1;
  std::string file = ResolveArgument(DosName(a.file)).str();
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(stdout, "Local download: cannot find %s", a.file.c_str());
    return 1;
  }
  std::string downloads = CallerFolder(board, "downloads", me.c_str());
  if (downloads.empty()) return 1;
  std::error_code ec;
  fs::create_directories(downloads, ec);
  std::string target = downloads + "/" + fs::path(file).filename().string();
  std::string error;
  if (!CopyFileAtomically(file, target, &error)) {
    Say(stdout, "Local download failed: %s", error.c_str());
    return 1;
  }
  std::fputs("\r\n", stdout);
  Say(stdout, "Local download: %s (%lld bytes) is now %s", AsciiUpperCopy(fs::path(file).filename().string()).c_str(),
      static_cast<long long>(st.st_size), target.c_str());
  return 0;
}

int LocalReceiveMain(int argc, char** argv) {
  std::string me = Name(argv[0]);
  Arguments a = ParseArguments(argc, argv);
  if (!a.ok) {
    std::fprintf(stderr, "usage: %s [options] PATH\n", me.c_str());
    return 2;
  }
  std::string board = Board(me.c_str());
  if (board.empty()) return 1;
  std::string uploads = CallerFolder(board, "uploads", me.c_str());
  if (uploads.empty()) return 1;
  std::error_code ec;
  fs::create_directories(uploads, ec);
  std::string chosen;
  fs::file_time_type newest{};
  for (auto it = fs::directory_iterator(uploads, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.size() < 5 || !EqualNoCase(name.c_str() + name.size() - 4, ".rep")) continue;
    fs::file_time_type t = it->last_write_time(ec);
    if (chosen.empty() || t > newest || (t == newest && it->path().string() < chosen)) {
      chosen = it->path().string();
      newest = t;
    }
  }
  std::fputs("\r\n", stdout);
  if (chosen.empty()) {
    Say(stdout, "Local upload: no reply packet in %s", uploads.c_str());
    Say(stdout, "Put the packet your QWK reader made (for example mirlow.rep) there and upload again.");
    return 1;
  }
  // A packet past the cap stays where it is, for the sysop to look at.
  auto passesCap = [&](const std::string& file) {
    uintmax_t size = fs::file_size(file, ec);
    return !ec && size > a.maxBytes;
  };
  if (passesCap(chosen)) {
    TellCapPassed(me, a.maxBytes);
    return 1;
  }
  std::string target = ResolveArgument(DosName(a.file)).str();
  std::string error;
  if (!CopyFileAtomically(chosen, target, &error)) {
    Say(stdout, "Local upload failed: %s", error.c_str());
    return 1;
  }
  // (It may have grown while it was copied.)
  if (passesCap(target)) {
    unlink(target.c_str());
    TellCapPassed(me, a.maxBytes);
    return 1;
  }
  // Taken packets move aside, so the next upload does not deliver them again.
  std::string taken = uploads + "/taken";
  fs::create_directories(taken, ec);
  std::string name = fs::path(chosen).filename().string();
  if (!MoveFile(chosen, taken + "/" + name, &error)) unlink(chosen.c_str());
  Say(stdout, "Local upload: took %s (%lld bytes) from %s", name.c_str(),
      static_cast<long long>(fs::file_size(target, ec)), uploads.c_str());
  return 0;
}

}  // namespace qwk::tools

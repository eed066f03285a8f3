// The board's log (see board_log.h).
#include "platform/board_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>

namespace qwk {

namespace {

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Without the cast, a platform with signed chars would see bytes from 80h up as negative and
    // blank accented letters too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

std::string BoardLogPath(const std::string& boardDir) { return boardDir + "/log/door.log"; }

bool AppendBoardLog(const std::string& boardDir, int line, const std::string& caller,
                    const std::string& event) {
  if (boardDir.empty()) return false;
  std::string dir = boardDir + "/log";
  // A directory that is already there is the usual case and no failure. Only this last level is
  // made, so a missing board directory ends here with false.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string(stamp) + " " + (line < 0 ? std::string("-") : "line " + std::to_string(line)) +
                     " " + (caller.empty() ? std::string("-") : OneLine(caller)) + ": " + OneLine(event) + "\n";
  // O_APPEND makes each write go to the file's end at that moment, even when another process has
  // lengthened the file since the open.
  int fd = open(BoardLogPath(boardDir).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write under the lock: a line is never split by another's.
  bool ok = false;
  int locked;
  // Only an interrupted wait is tried again. After any other failure the event is still written,
  // without the lock.
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  size_t done = 0;
  // A write may take only part of the text, so the loop goes on from the first byte not yet
  // written.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ok = done == text.size();
  if (locked == 0) flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

std::vector<std::string> ReadBoardLog(const std::string& boardDir, size_t count) {
  std::ifstream in(BoardLogPath(boardDir), std::ios::binary);
  std::deque<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
    // With a count of 3, the fourth line pushes out the first: the whole file is read, but no more
    // than the last lines stay in memory.
    if (count > 0 && lines.size() > count) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}

}  // namespace qwk

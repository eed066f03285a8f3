// A caller's session at the door's menu on a demo board (local transfers),
// driven as a caller types: choice D with everything collected and the
// pointers set, choice U of the packet waiting in the caller's upload
// folder, and Q. Shared by the tests of many callers at once.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/process.h"

namespace qwk::test {

// Waits until `text` shows after position `from` of the output; its end.
// Looks every 10 ms, so that a session's time is the door's, not the test's.
inline size_t WaitPast(Process& door, const std::string& text, size_t from, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    size_t at = door.output.find(text, from);
    if (at != std::string::npos) return at + text.size();
    door.WaitFor("\x01", 0);
    usleep(10000);
  }
  size_t at = door.output.find(text, from);
  return at == std::string::npos ? std::string::npos : at + text.size();
}

// How long the steps of a session took, in seconds: choice D from the
// letter D to the retry question (the questions, collection, packing, the
// transfer), choice U from the protocol's letter to the menu (the transfer,
// unpacking, delivery).
struct SessionTimes {
  double download = 0, upload = 0;
};

// One caller's session: D (everything, Zmodem, pointers set), U, Q.
// Returns the door's output; *code its exit code. `seconds`: how long the
// door may take to make the packet or to deliver the replies.
inline std::string DownloadAndUpload(Process& door, int* code, int seconds = 60, SessionTimes* times = nullptr) {
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  size_t at = WaitPast(door, "[U]pload QWK Replies, [Q]uit\r\n: ", 0, 30);
  if (at == std::string::npos) return door.output;
  auto t0 = Clock::now();
  door.Send("d\r");
  for (const char* q : {"Collect new email (y/N)?", "Collect new public messages (y/N)?",
                        "Collect new bulletins (y/N)?", "Collect new File listings (y/N)?"}) {
    at = WaitPast(door, q, at, 30);
    if (at == std::string::npos) return door.output;
    door.Send("y\r");
  }
  for (int waited = 0;; ++waited) {
    size_t net = door.output.find("messages? (y/N)", at);
    size_t protocol = door.output.find("[Z]modem or [Q]uit: ", at);
    if (protocol != std::string::npos && (net == std::string::npos || protocol < net)) {
      at = protocol + 1;
      break;
    }
    if (net != std::string::npos) {
      at = net + 1;
      door.Send("y\r");
      continue;
    }
    if (waited > seconds * 100) return door.output;
    door.WaitFor("\x01", 0);  // what has come
    usleep(10000);
  }
  door.Send("z\r");
  if ((at = WaitPast(door, "do you want to try again (y/N)?", at, seconds)) == std::string::npos) return door.output;
  if (times) times->download = since(t0);
  door.Send("n\r");
  if ((at = WaitPast(door, "Set High Msg Pointers (Y/n)?", at, 30)) == std::string::npos) return door.output;
  door.Send("y\r");
  if ((at = WaitPast(door, "[Q]uit\r\n: ", at, 60)) == std::string::npos) return door.output;
  door.Send("u\r");
  if ((at = WaitPast(door, "[Z]modem or [Q]uit: ", at, 30)) == std::string::npos) return door.output;
  door.Send("z\r");
  t0 = Clock::now();
  if ((at = WaitPast(door, "[Q]uit\r\n: ", at, seconds)) == std::string::npos) return door.output;
  if (times) times->upload = since(t0);
  door.Send("q\r");
  *code = door.Wait(30);
  return door.output;
}

// How often `text` occurs in `all`.
inline int Count(const std::string& all, const std::string& text) {
  int n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

}  // namespace qwk::test

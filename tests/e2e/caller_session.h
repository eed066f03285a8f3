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
inline size_t WaitPast(Process& door, const std::string& text, size_t from, int seconds) {
  size_t at = door.WaitFrom(text, from, seconds);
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
  for (;;) {
    size_t shown = 0;
    int which = door.WaitForAny({"messages? (y/N)", "[Z]modem or [Q]uit: "}, at, seconds, &shown);
    if (which < 0) return door.output;
    at = shown + 1;
    if (which == 1) break;
    door.Send("y\r");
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

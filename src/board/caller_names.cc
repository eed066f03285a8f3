// Callers' names and stems (see caller_names.h).
#include "board/caller_names.h"

#include "board/board.h"
#include "host/bulletin_times.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "platform/shared_memory.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Makes file-name stems from callers' names, checks names, and finds the line and the pointer
// files that belong to a caller. FreeStemFromName starts from the plain stem made here and asks
// the board about each candidate. LoggedOnLine looks in the board's shared memory instead, and
// PointerFiles works from a stem.
std::string StemFromName(const std::string& name) {
  std::string stem;
  for (char c : name) {
    if (stem.size() == 8) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) stem += c;
  }
  return stem.empty() ? "CALLER" : stem;
}

}  // namespace

bool ValidName(const std::string& name) {
  if (name.size() > 31) return false;
  // The unsigned type matters: as a signed char, a code page 437 letter above 0x7F would be
  // negative and fail the test for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string FreeStemFromName(Board& board, const std::string& name) {
  const std::string base = StemFromName(name);
  std::string stem = base;
  for (int n = 2; !board.CallersWithStem(stem).empty() && n < 10000000; ++n) {
    std::string number = std::to_string(n);
    // The base gives up as many places as the number needs, so the stem stays within eight:
    // ANNREADE with 10 gives ANNREA10, while BOB with 2 gives BOB2.
    stem = base.substr(0, 8 - number.size()) + number;
  }
  return stem;
}

int LoggedOnLine(Board& board, const std::string& name) {
  SharedMemory shared;
  std::string error;
  if (!shared.Open(board.Path("shared.mem").str(), &error)) return -1;
  for (int line = 0; line < shared.lines(); ++line) {
    if (EqualNoCase(CallerRecord(shared.UserRecord(line)).name().c_str(), name.c_str())) return line;
  }
  return -1;
}

std::vector<LinuxPath> PointerFiles(Board& board, const std::string& stem) {
  return {ResolveDosPath(board.DoorDir(), DosName("qhigh\\" + stem)),
          ResolveDosPath(board.DoorDir(), DosName(StringPrintf(kBulletinTimesName, stem.c_str())))};
}

}  // namespace qwk::board

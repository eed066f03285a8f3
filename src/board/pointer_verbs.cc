// mirlow pointers show: how far a caller has read, as a download will see it:
// the message-base pointer, the file pointer, the bulletin times and each
// network's last-read numbers.
#include <cstdio>
#include <fstream>

#include "board/board.h"
#include "board/host_date.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "host/bulletin_times.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// The caller's bulletin pointer file door/bull/<stem>.bul: up to 16 times.
int ReadBulletinTimes(const Board& board, const Caller& caller, int64_t times[kBulletinCount]) {
  // The pointer file is named by the stem in lower case, so the stem BOB reads bob.bul.
  std::string stem = caller.stem;
  for (char& c : stem) c = AsciiLower(c);
  // The stem becomes part of a path, so an empty one, a dot name or one holding a slash or
  // backslash is not looked up. It counts as having no file: 0 times read.
  if (stem.empty() || stem.find_first_of("/\\") != std::string::npos || stem == "." || stem == "..") return 0;
  std::ifstream in(board.DoorDir().str() + "/bull/" + stem + ".bul", std::ios::binary);
  // A missing or short file needs no check of its own. A stream that did not open leaves gcount at
  // 0, and a short file gives just the bytes it had, so the decoder is told the length really
  // read.
  uint8_t bytes[kBulletinTimesSize] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
  int32_t read[kBulletinCount] = {};
  int whole = DecodeBulletinTimes(bytes, static_cast<size_t>(in.gcount()), read);
  // Only the whole times are widened into the result; entries past them stay as they were, for
  // RunPointersShow to fill.
  for (int k = 0; k < whole; ++k) times[k] = read[k];
  return whole;
}

// A time of 0 shows as a dash instead of a date. Any other takes 19 characters for a four-digit
// year, well within the buffer.
std::string TimeText(int64_t t) {
  if (t == 0) return "-";
  struct tm local = Clock::Local(t);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Everything that can fail (options, board, caller, network list) comes before the first printf,
// so an error never leaves half a JSON object on standard output. A network without a record is
// shown as such and is no error.
int RunPointersShow(const Args& args) {
  Options o(args, {"--json"}, {"--user"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1 || !o.Has("--user")) return Usage("pointers show needs BOARD and --user NAME");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.Get("--user"), &caller)) return Fail("the board has no caller named '" + o.Get("--user") + "'");
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  int64_t times[kBulletinCount] = {};
  // Times the file does not give fall back to the caller record's single bulletin time. With 10
  // whole times in the file, entries 0 to 9 come from it and 10 to 15 take caller.bulletinTime;
  // with bulletinFile unset, all of them do.
  int fromFile = caller.bulletinFile ? ReadBulletinTimes(board, caller, times) : 0;
  for (int k = fromFile; k < kBulletinCount; ++k) times[k] = caller.bulletinTime;
  HostRecords records(board.dir());
  const bool json = o.Has("--json");

  // The JSON object is printed in pieces: this block leaves the networks array open, the loop
  // below adds one object per network, and the last printf closes both array and object.
  if (json) {
    std::printf("{\"user\": %s, \"messageBase\": {\"date\": %s, \"time\": %s, \"dayNumber\": %d, \"packedTime\": %d},\n",
                JsonString(caller.name).c_str(), JsonString(HostDateText(static_cast<uint16_t>(caller.messageBaseDay))).c_str(),
                JsonString(HostTimeText(static_cast<uint16_t>(caller.messageBaseTime))).c_str(), caller.messageBaseDay,
                caller.messageBaseTime);
    std::printf(" \"filePointer\": {\"date\": %s, \"dayNumber\": %d},\n",
                JsonString(HostDateText(static_cast<uint16_t>(caller.filePointer))).c_str(), caller.filePointer);
    std::printf(" \"bulletinTime\": %lld, \"bulletinTimesFromFile\": %d, \"bulletinTimes\": [",
                static_cast<long long>(caller.bulletinTime), fromFile);
    for (int k = 0; k < kBulletinCount; ++k) std::printf("%s%lld", k ? ", " : "", static_cast<long long>(times[k]));
    std::printf("],\n \"networks\": [");
  } else {
    std::printf("Caller:              %s\n", ShownText(caller.name).c_str());
    // Day number 0 marks a pointer never set, so it is not turned into a date here. The JSON
    // branch prints the raw numbers beside the texts, so a 0 shows there too.
    if (caller.messageBaseDay == 0) {
      std::printf("Message-base pointer: - (never set: the next download takes every message)\n");
    } else {
      std::printf("Message-base pointer: %s %s\n", HostDateText(static_cast<uint16_t>(caller.messageBaseDay)).c_str(),
                  HostTimeText(static_cast<uint16_t>(caller.messageBaseTime)).c_str());
    }
    std::printf("File pointer:        %s\n", HostDateText(static_cast<uint16_t>(caller.filePointer)).c_str());
    std::printf("Bulletin times%s:\n", fromFile ? " (from the bulletin pointer file)" : "");
    for (int k = 0; k < kBulletinCount; ++k) std::printf("  bulletin.%-2d %s\n", k + 1, TimeText(times[k]).c_str());
  }
  for (size_t i = 0; i < networks.size(); ++i) {
    // Declared inside the loop so that what one network's read left cannot show under the next;
    // the JSON stamp is printed even when nothing was found.
    UserAreaRecord record;
    bool found = ReadSubscriptions(records, networks[i].directory, caller.name, &record);
    if (json) {
      std::printf("%s\n  {\"name\": %s, \"found\": %s, \"stamp\": %u, \"areas\": [", i ? "," : "",
                  JsonString(networks[i].name).c_str(), found ? "true" : "false", record.Stamp());
    } else {
      std::printf("Network %s:%s\n", networks[i].name.c_str(), found ? "" : " no subscription record");
    }
    bool first = true;
    // Testing found here gives a caller without a record an empty area list.
    for (int slot = 0; found && slot < kSubscriptionSlots; ++slot) {
      if (record.SlotFree(slot)) continue;
      char tag[kAreaNameWidth];
      record.AreaName(slot, tag);
      if (json) {
        std::printf("%s{\"tag\": %s, \"lastRead\": %d, \"subscribed\": %s}", first ? "" : ", ", JsonString(tag).c_str(),
                    record.LastRead(slot), record.Subscribed(slot) ? "true" : "false");
      } else {
        std::printf("  %s last read %-6d %s\n", ShownColumn(tag, 40).c_str(), record.LastRead(slot),
                    record.Subscribed(slot) ? "taken" : "not taken");
      }
      // Free slots are skipped, so the slot number cannot decide the comma. If slots 0 to 2 are
      // free, slot 3 is the first printed and gets none.
      first = false;
    }
    if (json) std::printf("]}");
  }
  if (json) std::printf("%s]}\n", networks.empty() ? "" : "\n ");
  return 0;
}

}  // namespace

MIRLOW_VERB("pointers show", "BOARD --user NAME [--json]",
            "Shows how far the caller has read, as the next download will see it: the message-base\n"
            "pointer (date and time), the file pointer (date), the 16 bulletin times (from the\n"
            "caller's bulletin pointer file where there is one) and, per network, each area's\n"
            "last-read number and whether the caller takes it. --json prints every field.",
            RunPointersShow);

}  // namespace qwk::board

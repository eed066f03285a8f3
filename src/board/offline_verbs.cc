// The offline settings of a caller in mirlow user set, and mirlow board
// limits (the board's default packet limits); board/offline_settings.h
// says where they are kept.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/offline_settings.h"
#include "board/verbs.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "reply/control_commands.h"

namespace qwk::board {

namespace {

// "on"/"off" into *on; false when it is neither.
bool OnOff(const std::string& text, bool* on) {
  // The comma expression stores the answer and returns true in one step. The comparison is exact,
  // so "ON" is refused.
  if (text == "on" || text == "yes") return (*on = true), true;
  if (text == "off" || text == "no") return (*on = false), true;
  return false;
}

// A limit: a count (0: none) up to `max`, or "default" (unset) when allowed.
bool ParseLimit(const std::string& text, uint32_t max, bool allowDefault, std::optional<uint32_t>* out) {
  if (allowDefault && text == "default") {
    // An empty optional is what makes the caller follow the board's limit, also when that changes
    // later; a stored 0 means no limit whatever the board says.
    out->reset();
    return true;
  }
  // Digits only, so strtoull cannot see the sign or blanks it would accept. Ten digits are enough
  // for 4294967295, the largest limit, and even 9999999999 fits the 64-bit value compared with
  // `max` below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (value > max) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Shows the limit in force and where it comes from: an unset limit with a board limit of 200 reads
// "200 (the board's)", a caller's own 0 reads "none".
std::string LimitText(const std::optional<uint32_t>& limit, uint32_t board) {
  if (!limit) return (board == 0 ? std::string("none") : std::to_string(board)) + " (the board's)";
  return *limit == 0 ? "none" : std::to_string(*limit);
}

void SetOption(uint8_t* options, uint8_t bit, bool set) {
  *options = static_cast<uint8_t>(set ? (*options | bit) : (*options & ~bit));
}

}  // namespace

// These names must stay the same as the ones ApplyOfflineOptions looks up.
std::vector<std::string> OfflineOptionNames() {
  return {"--qwke", "--long-names", "--own-echo", "--area-limit", "--packet-limit"};
}

// The stored settings are loaded first and the given options laid over them, so those not named
// keep their values. Saving comes after all options are checked: one refused value leaves the
// stored settings as they were, even if options before it were good.
int ApplyOfflineOptions(Board& board, const Options& o, const std::string& name, bool* any) {
  OfflineSettings s = LoadOfflineSettings(board, name);
  struct Switch {
    const char* option;
    uint8_t bit;
  } switches[] = {{"--qwke", kOptionNoToReader}, {"--long-names", kOptionShortNames}, {"--own-echo", kOptionNoOwnEcho}};
  bool changed = false;
  for (const Switch& sw : switches) {
    if (!o.Has(sw.option)) continue;
    bool on = false;
    // The message names the option from the table, so the three switches share one check.
    if (!OnOff(o.Get(sw.option), &on)) return Usage(std::string(sw.option) + " takes on or off");
    // Each bit means the option is off.
    SetOption(&s.options, sw.bit, !on);
    changed = true;
  }
  if (o.Has("--area-limit")) {
    // The maximum is what the caller record can hold for this limit, so an accepted value is not
    // cut down at log-on.
    if (!ParseLimit(o.Get("--area-limit"), kMaxAreaLimit, true, &s.areaLimit)) {
      return Usage("--area-limit takes a count of messages 0.." + std::to_string(kMaxAreaLimit) + " (0: none) or default");
    }
    changed = true;
  }
  if (o.Has("--packet-limit")) {
    if (!ParseLimit(o.Get("--packet-limit"), 0xFFFFFFFFu, true, &s.packetLimit)) {
      return Usage("--packet-limit takes a count of messages (0: none) or default");
    }
    changed = true;
  }
  // With none of these options given nothing is saved or printed and *any is left alone, so the
  // caller of this function can tell whether there was work.
  if (!changed) return 0;
  *any = true;
  std::string error;
  if (!SaveOfflineSettings(board, name, s, &error)) return Fail(error);
  // The bits are tested the other way round, since a set bit turns its feature off. The limits
  // printed are those in force, with the board's put in where the caller has none.
  std::printf("%s: QWKE %s, long conference names %s, own echo messages %s; limits: %s per area, %s per packet.\n",
              name.c_str(), (s.options & kOptionNoToReader) ? "off" : "on",
              (s.options & kOptionShortNames) ? "off" : "on", (s.options & kOptionNoOwnEcho) ? "left out" : "included",
              LimitText(s.areaLimit, BoardAreaLimit(board)).c_str(),
              LimitText(s.packetLimit, BoardPacketLimit(board)).c_str());
  return 0;
}

namespace {

// Without options it only shows the limits. "default" is not accepted here, since the board's
// limits are themselves what callers fall back on.
int RunBoardLimits(const Args& args) {
  Options o(args, {}, {"--area-limit", "--packet-limit"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("board limits needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  std::optional<uint32_t> limit;
  if (o.Has("--area-limit")) {
    if (!ParseLimit(o.Get("--area-limit"), kMaxAreaLimit, false, &limit)) {
      return Usage("--area-limit takes a count of messages 0.." + std::to_string(kMaxAreaLimit) + " (0: none)");
    }
    // ParseLimit always fills `limit` when it succeeds with "default" disallowed, so reading it is
    // valid here.
    if (!board.SetSetting("area-limit", std::to_string(*limit), &error)) return Fail(error);
  }
  if (o.Has("--packet-limit")) {
    if (!ParseLimit(o.Get("--packet-limit"), 0xFFFFFFFFu, false, &limit)) {
      return Usage("--packet-limit takes a count of messages (0: none)");
    }
    if (!board.SetSetting("packet-limit", std::to_string(*limit), &error)) return Fail(error);
  }
  // Both limits are read back from the settings after any change, so the line printed shows what
  // is stored, including a limit not named in this call.
  uint32_t area = BoardAreaLimit(board), packet = BoardPacketLimit(board);
  std::printf("Packets hold at most %s per area and %s in all, for callers without limits of their own.\n",
              area == 0 ? "any number" : std::to_string(area).c_str(),
              packet == 0 ? "any number" : std::to_string(packet).c_str());
  return 0;
}

// Reads door.id from the door's directory and leaves the judgement to DoorIdFaultsOf, printing one
// warning for each fault it returns.
int RunBoardCheck(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("board check needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  std::string path = board.DoorDir().str() + "/" + kDoorIdName;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    // A missing door.id is not counted as a fault: the board works without the control messages,
    // so the exit code is 0.
    std::printf("The board has no door.id: readers offer no area choices by control messages (QWKE still works).\n");
    return 0;
  }
  // The loop stops at the end of the file or once 64 KiB are held, 16 full chunks, so a huge file
  // cannot fill memory.
  std::string bytes;
  char chunk[4096];
  size_t n;
  while (bytes.size() < (1u << 16) && (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  std::vector<std::string> faults = DoorIdFaultsOf(bytes);
  for (const std::string& fault : faults) std::printf("warning: %s\n", fault.c_str());
  if (faults.empty()) std::printf("door.id is as readers need it.\n");
  return faults.empty() ? 0 : 1;
}

}  // namespace

MIRLOW_VERB("board check", "BOARD",
            "Checks the board's door.id as offline readers read it: each of its first three lines\n"
            "needs '=', area choices by control messages need 'CONTROLTYPE = ADD' and\n"
            "'CONTROLTYPE = DROP' written exactly so, and CONTROLNAME at most 25 characters.\n"
            "Exit code 1 when it warns. The door logs the same warnings when it starts.",
            RunBoardCheck);
MIRLOW_VERB("board limits", "BOARD [--area-limit N] [--packet-limit N]",
            "Shows or sets the board's default packet limits (0: none), for callers without their own.",
            RunBoardLimits);

}  // namespace qwk::board

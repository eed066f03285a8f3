// mirlow user add / user list: the board's callers.
#include <algorithm>
#include <cstdio>

#include "board/board.h"
#include "board/caller_names.h"
#include "board/password.h"
#include "board/password_prompt.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "platform/dos.h"
#include "platform/caller_record.h"
#include "platform/kernel_layouts.h"
#include "platform/shared_memory.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// A file-name stem is used in the names of the caller's pointer files, so it
// is a plain DOS base name: 1 to 8 letters, digits, '_' or '-'.
bool ValidStem(const std::string& stem) {
  if (stem.empty() || stem.size() > 8) return false;
  for (char c : stem) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The line a caller is logged on to, or -1.
int LoggedOnLine(Board& board, const std::string& name) {
  SharedMemory shared;
  std::string error;
  if (!shared.Open(board.Path("shared.mem"), &error)) return -1;
  for (int line = 0; line < shared.lines(); ++line) {
    if (EqualNoCase(CallerRecord(shared.UserRecord(line)).name().c_str(), name.c_str())) return line;
  }
  return -1;
}

// The caller's pointer files of a stem, as the door names them in its
// working directory.
std::vector<std::string> PointerFiles(Board& board, const std::string& stem) {
  return {ResolveDosPath(board.DoorDir(), ("qhigh\\" + stem).c_str()),
          ResolveDosPath(board.DoorDir(), ("bull\\" + stem + ".bul").c_str())};
}

// A new password (password_prompt.h), checked and hashed; the password
// itself is gone when this returns.
bool NewPasswordHash(std::string* hash, std::string* error) {
  std::string password;
  bool ok = ReadNewPassword(&password, error) && AcceptablePassword(password, error);
  if (ok) *hash = HashPassword(password, error);
  std::fill(password.begin(), password.end(), '\0');
  return ok && !hash->empty();
}

int RunUserAdd(const Args& args) {
  Options o(args, {"--bulletin-file", "--password-stdin"}, {"--second", "--stem", "--read", "--exclude", "--libraries", "--flags"});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 2) return Fail("user add needs BOARD and NAME");
  Caller c;
  c.name = o.positional()[1];
  c.secondName = o.Get("--second", "");
  if (c.name.empty() || !ValidName(c.name)) return Fail("a caller's name has 1 to 31 printable characters");
  if (!ValidName(c.secondName)) return Fail("a second name has at most 31 printable characters");
  c.stem = o.Get("--stem", "");
  if (o.Has("--stem") && !ValidStem(c.stem)) return Fail("a stem has 1 to 8 letters, digits, '_' or '-'");
  uint64_t mask = 0;
  if (!ParseBitList(o.Get("--read", "0"), 63, &mask)) return Fail("--read takes conference numbers 0..63, e.g. 0,1,5");
  c.readMask = mask;
  if (!ParseBitList(o.Get("--exclude", ""), 63, &mask)) return Fail("--exclude takes conference numbers 0..63");
  c.excludeMask = mask;
  if (!ParseBitList(o.Get("--libraries", "0"), 31, &mask)) return Fail("--libraries takes library numbers 0..31");
  c.libraryMask = static_cast<uint32_t>(mask);
  std::string flags = o.Get("--flags", "0");
  char* end = nullptr;
  long f = std::strtol(flags.c_str(), &end, 0);
  if (flags.empty() || *end != '\0' || f < 0 || f > 255) return Fail("--flags takes a number 0..255");
  c.flags = static_cast<int>(f);
  c.bulletinFile = o.Has("--bulletin-file");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  // The conferences named must exist (the default, 0, is taken as it is).
  if (o.Has("--read")) {
    uint64_t known = 0;
    for (const auto& [n, name] : board.Conferences()) known |= uint64_t{1} << n;
    for (int n = 0; n < 64; ++n) {
      if (((c.readMask & ~known) >> n) & 1) {
        return Fail("--read names conference " + std::to_string(n) +
                    ", which the board does not have (see 'mirlow conference list')");
      }
    }
  }
  if (!o.Has("--stem")) c.stem = FreeStemFromName(board, c.name);
  // The password is hashed before the caller is added: a caller is not
  // added without the password asked for.
  std::string hash;
  if (o.Has("--password-stdin") && !NewPasswordHash(&hash, &error)) return Fail(error);
  if (!board.AddCaller(c, &error)) return Fail(error);
  if (!hash.empty() && !board.SetPasswordHash(c.name, hash, &error)) {
    return Fail("added caller " + c.name + ", but the password could not be kept: " + error);
  }
  std::printf("Added caller %s (stem %s%s).\n", c.name.c_str(), c.stem.c_str(), hash.empty() ? "" : ", with a password");
  return 0;
}

int RunUserPasswd(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 2) return Fail("user passwd needs BOARD and NAME");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  std::string hash;
  if (!NewPasswordHash(&hash, &error)) return Fail(error);
  if (!board.SetPasswordHash(caller.name, hash, &error)) return Fail("the password could not be kept: " + error);
  std::printf("%s has a new password.\n", caller.name.c_str());
  return 0;
}

int RunUserList(const Args& args) {
  Options o(args, {"--json"}, {});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 1) return Fail("user list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  std::vector<Caller> callers = board.Callers();
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < callers.size(); ++i) {
      const Caller& c = callers[i];
      std::printf("%s{\"name\":%s,\"second\":%s,\"stem\":%s,\"read\":%s,\"exclude\":%s,"
                  "\"libraries\":%s,\"flags\":%d,\"bulletinFile\":%s,\"messageBaseDay\":%d,"
                  "\"messageBaseTime\":%d,\"bulletinTime\":%lld,\"filePointer\":%d}",
                  i ? "," : "", JsonString(c.name).c_str(), JsonString(c.secondName).c_str(),
                  JsonString(c.stem).c_str(), JsonString(BitList(c.readMask)).c_str(),
                  JsonString(BitList(c.excludeMask)).c_str(), JsonString(BitList(c.libraryMask)).c_str(),
                  c.flags, c.bulletinFile ? "true" : "false", c.messageBaseDay, c.messageBaseTime,
                  static_cast<long long>(c.bulletinTime), c.filePointer);
    }
    std::printf("]\n");
    return 0;
  }
  std::printf("%-24s %-10s %-12s %s\n", "NAME", "STEM", "READ", "POINTER (day/time)");
  for (const Caller& c : callers) {
    std::printf("%s %s %-12s %d/%d\n", ShownColumn(c.name, 24).c_str(), ShownColumn(c.stem, 10).c_str(),
                BitList(c.readMask).c_str(),
                c.messageBaseDay, c.messageBaseTime);
  }
  return 0;
}

int RunUserStem(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 3) return Fail("user stem needs BOARD, NAME and STEM");
  const std::string stem = o.positional()[2];
  if (!ValidStem(stem)) return Fail("a stem has 1 to 8 letters, digits, '_' or '-'");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  if (EqualNoCase(caller.stem.c_str(), stem.c_str())) return Fail(caller.name + " already has the stem " + caller.stem);
  // The door of a caller on a line keeps the stem it was given at log-on.
  int line = LoggedOnLine(board, caller.name);
  if (line >= 0) {
    return Fail(caller.name + " is logged on to line " + std::to_string(line) + "; change the stem after the call");
  }
  const std::vector<std::string> sharers = board.CallersSharingStem(caller);
  const std::vector<std::string> from = PointerFiles(board, caller.stem);
  if (!board.SetStem(caller.name, stem, &error)) return Fail(error);
  // Files a former caller left under the new stem are no one's now.
  const std::vector<std::string> to = PointerFiles(board, AsciiLowerCopy(stem));
  for (const std::string& path : to) std::remove(path.c_str());
  if (sharers.empty()) {
    // The caller's own pointer files go with the stem.
    for (size_t i = 0; i < from.size(); ++i) std::rename(from[i].c_str(), to[i].c_str());
    std::printf("%s now has the stem %s.\n", caller.name.c_str(), stem.c_str());
    return 0;
  }
  // Files of a shared stem are of callers unknown: left in place, they could
  // make one caller's download start past another's pointers and skip mail.
  // Without them each caller starts from the pointers of the caller record,
  // the last confirmed ones (at worst mail or bulletins come again).
  for (const std::string& path : from) std::remove(path.c_str());
  std::string others;
  for (const std::string& name : sharers) others += (others.empty() ? "" : ", ") + name;
  std::printf("%s now has the stem %s. The pointer files of the stem %s, shared with %s, were removed:\n"
              "the next downloads start from each caller's last confirmed pointers.\n",
              caller.name.c_str(), stem.c_str(), caller.stem.c_str(), others.c_str());
  return 0;
}

int RunConferenceAdd(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 3) return Fail("conference add needs BOARD, N and NAME");
  const std::string& n = o.positional()[1];
  if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos) {
    return Fail("a conference number is 0 to 63");
  }
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error) ||
      !board.AddConference(std::stoi(n), o.positional()[2], &error)) {
    return Fail(error);
  }
  std::printf("Conference %s is %s.\n", n.c_str(), o.positional()[2].c_str());
  return 0;
}

int RunConferenceList(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 1) return Fail("conference list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  for (const auto& [n, name] : board.Conferences()) std::printf("%2d %s\n", n, ShownText(name).c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("user add",
            "BOARD NAME [--second NAME] [--stem STEM] [--read 0,1,...] [--exclude 0,...] "
            "[--libraries 0,...] [--flags N] [--bulletin-file] [--password-stdin]",
            "Adds a caller. --read lists the conferences the caller may read (default 0),\n"
            "--exclude those never collected, --libraries the file libraries the caller sees\n"
            "(default 0). --flags sets the flag byte (20h: may receive private echo mail\n"
            "addressed to others). --bulletin-file gives the caller a bulletin pointer file.\n"
            "The stem names the caller's pointer files; no two callers share one. By default it\n"
            "is made from the name (with a number in its last places when that one is taken).\n"
            "--password-stdin takes the caller's password from the first line of standard input\n"
            "(see 'user passwd'); without one the caller cannot log on with 'mirlow login'.",
            RunUserAdd);
MIRLOW_VERB("user passwd", "BOARD NAME",
            "Sets the password with which the caller NAME logs on ('mirlow login'): asked twice,\n"
            "without echo, on a terminal, else read from the first line of standard input. Only a\n"
            "salted yescrypt hash of it is kept.",
            RunUserPasswd);
MIRLOW_VERB("user stem", "BOARD NAME STEM",
            "Gives the caller NAME the file-name stem STEM (1 to 8 letters, digits, '_' or '-'),\n"
            "which names the caller's pointer files; no two callers share one. The caller's\n"
            "pointer files move with it. On a board where callers still share a stem (made\n"
            "before stems were unique; such a caller cannot log on), this parts them: the\n"
            "shared pointer files are removed, and each caller's next download starts from the\n"
            "last confirmed pointers.",
            RunUserStem);
MIRLOW_VERB("user list", "BOARD [--json]", "Lists the board's callers.", RunUserList);
MIRLOW_VERB("conference add", "BOARD N NAME",
            "Adds (or renames) host conference N (0..63) with NAME (at most 29 characters).",
            RunConferenceAdd);
MIRLOW_VERB("conference list", "BOARD", "Lists the board's conferences.", RunConferenceList);

}  // namespace qwk::board

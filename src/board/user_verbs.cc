// mirlow user add / user list: the board's callers.
#include <cstdio>

#include "board/board.h"
#include "board/terminal_text.h"
#include "board/verbs.h"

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

std::string StemFromName(const std::string& name) {
  std::string stem;
  for (char c : name) {
    if (stem.size() == 8) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) stem += c;
  }
  return stem.empty() ? "CALLER" : stem;
}

bool ValidName(const std::string& name) {
  if (name.size() > 31) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

int RunUserAdd(const Args& args) {
  Options o(args, {"--bulletin-file"}, {"--second", "--stem", "--read", "--exclude", "--libraries", "--flags"});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 2) return Fail("user add needs BOARD and NAME");
  Caller c;
  c.name = o.positional()[1];
  c.secondName = o.Get("--second", "");
  if (c.name.empty() || !ValidName(c.name)) return Fail("a caller's name has 1 to 31 printable characters");
  if (!ValidName(c.secondName)) return Fail("a second name has at most 31 printable characters");
  c.stem = o.Get("--stem", StemFromName(c.name));
  if (!ValidStem(c.stem)) return Fail("a stem has 1 to 8 letters, digits, '_' or '-'");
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
  if (!board.AddCaller(c, &error)) return Fail(error);
  std::printf("Added caller %s (stem %s).\n", c.name.c_str(), c.stem.c_str());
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
            "[--libraries 0,...] [--flags N] [--bulletin-file]",
            "Adds a caller. --read lists the conferences the caller may read (default 0),\n"
            "--exclude those never collected, --libraries the file libraries the caller sees\n"
            "(default 0). --flags sets the flag byte (20h: may receive private echo mail\n"
            "addressed to others). --bulletin-file gives the caller a bulletin pointer file.\n"
            "The stem (default: from the name) names the caller's pointer files.",
            RunUserAdd);
MIRLOW_VERB("user list", "BOARD [--json]", "Lists the board's callers.", RunUserList);
MIRLOW_VERB("conference add", "BOARD N NAME",
            "Adds (or renames) host conference N (0..63) with NAME (at most 29 characters).",
            RunConferenceAdd);
MIRLOW_VERB("conference list", "BOARD", "Lists the board's conferences.", RunConferenceList);

}  // namespace qwk::board

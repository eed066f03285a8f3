// mirlow user add / user list: the board's callers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "board/caller_names.h"
#include "board/offline_settings.h"
#include "board/host_date.h"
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
    // The ranges are spelled out so that the locale has no say. A dot, slash, blank or byte from
    // 80h on is refused, which keeps the stem from adding an extension or a directory to a file
    // name.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A new password (password_prompt.h), checked and hashed; the password
// itself is gone when this returns.
bool NewPasswordHash(std::string* hash, std::string* error) {
  std::string password;
  // Stops at the first step that fails, and that step's reason is the one left in *error.
  bool ok = ReadNewPassword(&password, error) && AcceptablePassword(password, error);
  if (ok) *hash = HashPassword(password, error);
  std::fill(password.begin(), password.end(), '\0');
  // An empty hash counts as a failure. The callers take an empty hash to mean that no password was
  // asked for, so success must never come with one.
  return ok && !hash->empty();
}

// The flag bits of a caller record that have names.
struct FlagName {
  const char* name;
  uint8_t bit;
};
// Read in both directions: ParseFlags turns a name into its bit, FlagText a bit into its name. A
// row must hold a single bit, because FlagText compares it with one bit at a time.
constexpr FlagName kFlagNames[] = {{"private-echo", kUserFlagOthersPrivateEcho}};

// "--flags private-echo", "none", or a number 0..255 (0x.. for hex).
bool ParseFlags(const std::string& text, int* flags) {
  // "none" stands alone: it is not in the table of names, so "none,private-echo" is refused below.
  if (text == "none") {
    *flags = 0;
    return true;
  }
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: "32", "0x20" and "040" (octal) all give 32. A text
  // that is not wholly a number leaves *end on some character and is tried as names instead.
  long number = std::strtol(text.c_str(), &end, 0);
  // The test for an empty text is needed: strtol stops at the closing NUL there too, and "" would
  // pass as the number 0.
  if (!text.empty() && *end == '\0') {
    // Refused rather than cut to eight bits. *flags is left alone on a refusal, here and for an
    // unknown name below.
    if (number < 0 || number > 255) return false;
    *flags = static_cast<int>(number);
    return true;
  }
  int bits = 0;
  size_t pos = 0;
  // The "<=" gives the place after a last comma its turn as a word: "private-echo," yields
  // "private-echo" and then "", which is no known name, so the whole text is refused. An empty
  // text is refused in the same way.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string word = text.substr(pos, comma - pos);
    bool known = false;
    for (const FlagName& f : kFlagNames) {
      if (word == f.name) {
        bits |= f.bit;
        known = true;
      }
    }
    if (!known) return false;
    pos = comma + 1;
  }
  *flags = bits;
  return true;
}

// The flag byte by name: "private-echo", "none", other bits as "bit N".
std::string FlagText(int flags) {
  std::string out;
  // Goes from the lowest bit up, so the byte 21h reads "bit 0,private-echo". The "bit N" form is
  // for display: ParseFlags does not take it back, and such a bit is set by number.
  for (int bit = 0; bit < 8; ++bit) {
    if (((flags >> bit) & 1) == 0) continue;
    std::string name = "bit " + std::to_string(bit);
    for (const FlagName& f : kFlagNames) {
      // The shifted value is compared with the whole byte of the row, which is why a row of two
      // bits would never be found.
      if (f.bit == (1 << bit)) name = f.name;
    }
    out += (out.empty() ? "" : ",") + name;
  }
  return out.empty() ? "none" : out;
}

// What 'user add' and 'user set' may give a caller, one row an option: each
// row checks its value and puts it into the caller's record. A new field of
// the caller record is one row here (and its column in board.h).
struct CallerOption {
  // Spelled with its dashes, as typed: the same string declares the option to Options and later
  // asks whether it was given.
  const char* option;
  bool flag;  // without a value
  // 0 when applied; else kExitUsage (the value is not of the option's form)
  // or kExitFailed (the board cannot take it), the reason in *error.
  int (*apply)(Board& board, const std::string& value, Caller* c, std::string* error);
};

// Lets a row set the reason and return the exit code in one expression.
int Refuse(int code, std::string* error, const std::string& reason) {
  *error = reason;
  return code;
}

// True when the board has each conference of the mask; otherwise *error names the lowest one
// missing. With conferences 0 and 1 on the board and a mask of 0, 1 and 3, "mask & ~known" leaves
// bit 3, and the message names conference 3.
bool KnownConferences(Board& board, uint64_t mask, const char* option, std::string* error) {
  uint64_t known = 0;
  for (const auto& [n, name] : board.Conferences()) known |= uint64_t{1} << n;
  for (int n = 0; n < 64; ++n) {
    if (((mask & ~known) >> n) & 1) {
      *error = std::string(option) + " names conference " + std::to_string(n) +
               ", which the board does not have (see 'mirlow conference list')";
      return false;
    }
  }
  return true;
}

// Built at the first call and shared by both verbs from then on. The order of the rows is the
// order in which the options are applied, and so decides which of two bad values is reported.
const std::vector<CallerOption>& CallerOptions() {
  static const std::vector<CallerOption> options = {
      {"--second", false,
       [](Board&, const std::string& v, Caller* c, std::string* e) {
         if (!ValidName(v)) return Refuse(kExitFailed, e, "a second name has at most 31 printable characters");
         c->secondName = v;
         return 0;
       }},
      {"--read", false,
       [](Board& board, const std::string& v, Caller* c, std::string* e) {
         uint64_t mask = 0;
         // The list is parsed into a local mask, and the record changes after both checks have
         // passed. A malformed list is a usage error; a well-formed one naming a conference the
         // board lacks is a failure.
         if (!ParseBitList(v, 63, &mask)) return Refuse(kExitUsage, e, "--read takes conference numbers 0..63, e.g. 0,1,5");
         if (!KnownConferences(board, mask, "--read", e)) return kExitFailed;
         c->readMask = mask;
         return 0;
       }},
      {"--exclude", false,
       [](Board&, const std::string& v, Caller* c, std::string* e) {
         uint64_t mask = 0;
         // Unlike --read, the numbers are not looked up on the board, so a conference it does not
         // have can be excluded.
         if (!ParseBitList(v, 63, &mask)) return Refuse(kExitUsage, e, "--exclude takes conference numbers 0..63");
         c->excludeMask = mask;
         return 0;
       }},
      {"--libraries", false,
       [](Board&, const std::string& v, Caller* c, std::string* e) {
         uint64_t mask = 0;
         if (!ParseBitList(v, 31, &mask)) return Refuse(kExitUsage, e, "--libraries takes library numbers 0..31");
         // The limit of 31 given to ParseBitList keeps the mask within 32 bits, so the cast loses
         // nothing.
         c->libraryMask = static_cast<uint32_t>(mask);
         return 0;
       }},
      {"--flags", false,
       [](Board&, const std::string& v, Caller* c, std::string* e) {
         // The record's field can be passed directly because ParseFlags writes it on success
         // alone.
         if (!ParseFlags(v, &c->flags)) {
           return Refuse(kExitUsage, e, "--flags takes private-echo, none or a number 0..255, not '" + v + "'");
         }
         return 0;
       }},
      {"--bulletin-file", true,
       [](Board&, const std::string&, Caller* c, std::string*) {
         // The value is ignored: being given is all the option says. The verbs refuse this option
         // together with its opposite beforehand; otherwise the later row would win.
         c->bulletinFile = true;
         return 0;
       }},
      {"--no-bulletin-file", true,
       [](Board&, const std::string&, Caller* c, std::string*) {
         c->bulletinFile = false;
         return 0;
       }},
  };
  return options;
}

// The options of the table for Options, and those of a verb besides.
void OptionNames(std::vector<std::string>* flags, std::vector<std::string>* values) {
  // Appends, so the names a verb has already put in its lists stay.
  for (const CallerOption& option : CallerOptions()) (option.flag ? flags : values)->push_back(option.option);
}

// Applies the options `o` gives; the exit code of a refusal, or 0.
int ApplyCallerOptions(Board& board, const Options& o, Caller* c) {
  // Walks the table, not the command line, so the order in which the options were typed does not
  // matter.
  for (const CallerOption& option : CallerOptions()) {
    if (!o.Has(option.option)) continue;
    std::string error;
    int code = option.apply(board, o.Get(option.option), c, &error);
    // Rows applied before the refused one have already changed *c. The callers return at once
    // without storing it, so the board sees none of it.
    if (code == kExitUsage) return Usage(error);
    if (code != 0) return Fail(error);
  }
  return 0;
}

// Nothing is stored before AddCaller: the checks that need no board come first, then those that
// do, then the password. A refusal on the way leaves the board as it was.
int RunUserAdd(const Args& args) {
  std::vector<std::string> flags = {"--password-stdin"}, values = {"--stem"};
  OptionNames(&flags, &values);
  for (const std::string& name : OfflineOptionNames()) values.push_back(name);
  Options o(args, flags, values);
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("user add needs BOARD and NAME");
  if (o.Has("--no-bulletin-file") && o.Has("--bulletin-file")) return Usage("--bulletin-file or --no-bulletin-file, not both");
  Caller c;
  c.name = o.positional()[1];
  if (c.name.empty() || !ValidName(c.name)) return Fail("a caller's name has 1 to 31 printable characters");
  c.stem = o.Get("--stem", "");
  // Asking Has as well tells an empty stem that was given, which is refused, from one left out,
  // which is made from the name below.
  if (o.Has("--stem") && !ValidStem(c.stem)) return Fail("a stem has 1 to 8 letters, digits, '_' or '-'");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  // Needs the open board, as --read is checked against its conferences.
  if (int code = ApplyCallerOptions(board, o, &c)) return code;
  // Waits for the open board too, since a free stem depends on those already taken.
  if (!o.Has("--stem")) c.stem = FreeStemFromName(board, c.name);
  // The password is hashed before the caller is added: a caller is not
  // added without the password asked for.
  std::string hash;
  // Without the option the right side is not run: no password is read, and the hash stays empty.
  if (o.Has("--password-stdin") && !NewPasswordHash(&hash, &error)) return Fail(error);
  if (!board.AddCaller(c, &error)) return Fail(error);
  // The caller and the password are stored in two steps. When the second fails the caller stays on
  // the board, so the message reports both; 'user passwd' can then set the password.
  if (!hash.empty() && !board.SetPasswordHash(c.name, hash, &error)) {
    return Fail("added caller " + c.name + ", but the password could not be kept: " + error);
  }
  std::printf("Added caller %s (stem %s%s).\n", c.name.c_str(), c.stem.c_str(), hash.empty() ? "" : ", with a password");
  return 0;
}

// Declared ahead because RunUserSet calls it and stands before its definition.
int ChangeStem(Board& board, const Caller& caller, const std::string& stem);

int RunUserSet(const Args& args) {
  std::vector<std::string> flags = {"--password-stdin"}, values = {"--stem"};
  OptionNames(&flags, &values);
  for (const std::string& name : OfflineOptionNames()) values.push_back(name);
  Options o(args, flags, values);
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("user set needs BOARD and NAME (and the options to change)");
  if (o.Has("--no-bulletin-file") && o.Has("--bulletin-file")) return Usage("--bulletin-file or --no-bulletin-file, not both");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  // The options go into a copy. The record as read keeps the old stem and the stored name, which
  // the steps below compare with and look up by.
  Caller changed = caller;
  if (int code = ApplyCallerOptions(board, o, &changed)) return code;
  // These two are not rows of the table and the offline settings have a list of their own, so each
  // source is asked in turn whether something was given.
  bool any = o.Has("--stem") || o.Has("--password-stdin");
  for (const CallerOption& option : CallerOptions()) any = any || o.Has(option.option);
  bool offline = false;
  for (const std::string& name : OfflineOptionNames()) offline = offline || o.Has(name);
  any = any || offline;
  if (!any) return Usage("user set needs at least one option to change (see 'mirlow user set --help')");
  std::string hash;
  // Read before the first change is stored, so a password that is refused leaves the caller as
  // before.
  if (o.Has("--password-stdin") && !NewPasswordHash(&hash, &error)) return Fail(error);
  // The stem first: it is the change that can still be refused.
  if (o.Has("--stem") && !EqualNoCase(o.Get("--stem").c_str(), caller.stem.c_str())) {
    // Reached just for a stem that differs: ChangeStem refuses the one the caller already has,
    // which here would stop the other options too. It prints its own line, so the verb then
    // reports twice.
    if (int code = ChangeStem(board, caller, o.Get("--stem"))) return code;
  }
  if (!board.UpdateCaller(changed, &error)) return Fail(error);
  bool offlineChanged = false;
  if (offline) {
    // The record, the offline settings and the password are stored one after another. A failure
    // here or below ends the verb with the earlier changes kept.
    if (int code = ApplyOfflineOptions(board, o, caller.name, &offlineChanged)) return code;
  }
  if (!hash.empty() && !board.SetPasswordHash(caller.name, hash, &error)) {
    return Fail("the password could not be kept: " + error);
  }
  // Asked for the message alone: apart from a new stem, a caller on a line may be changed.
  const int line = LoggedOnLine(board, caller.name);
  std::printf("%s changed%s.\n", caller.name.c_str(),
              line >= 0 ? (" (on line " + std::to_string(line) + " now: from the next log-on)").c_str() : "");
  return 0;
}

int RunUserPasswd(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("user passwd needs BOARD and NAME");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  // Looked up before the password is asked for, so a mistyped name is reported without the sysop
  // typing a password in vain.
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  std::string hash;
  if (!NewPasswordHash(&hash, &error)) return Fail(error);
  // Uses the name as the board stores it, not as it was typed.
  if (!board.SetPasswordHash(caller.name, hash, &error)) return Fail("the password could not be kept: " + error);
  std::printf("%s has a new password.\n", caller.name.c_str());
  return 0;
}

int RunUserList(const Args& args) {
  Options o(args, {"--json"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("user list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  std::vector<Caller> callers = board.Callers();
  // Comes before the test for an empty board, so a JSON reader gets an array in that case too:
  // "[]".
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < callers.size(); ++i) {
      const Caller& c = callers[i];
      // The comma goes before each object but the first. The flags and pointers are given twice,
      // as raw numbers and as text; a message-base day of 0 has "-" for its text, as in the table
      // below.
      std::printf("%s{\"name\":%s,\"second\":%s,\"stem\":%s,\"read\":%s,\"exclude\":%s,"
                  "\"libraries\":%s,\"flags\":%d,\"flagNames\":%s,\"bulletinFile\":%s,\"messageBaseDay\":%d,"
                  "\"messageBaseTime\":%d,\"messageBase\":%s,\"bulletinTime\":%lld,\"filePointer\":%d,"
                  "\"filesFrom\":%s}",
                  i ? "," : "", JsonString(c.name).c_str(), JsonString(c.secondName).c_str(),
                  JsonString(c.stem).c_str(), JsonString(BitList(c.readMask)).c_str(),
                  JsonString(BitList(c.excludeMask)).c_str(), JsonString(BitList(c.libraryMask)).c_str(),
                  c.flags, JsonString(FlagText(c.flags)).c_str(), c.bulletinFile ? "true" : "false",
                  c.messageBaseDay, c.messageBaseTime,
                  JsonString(c.messageBaseDay == 0 ? "-"
                                                   : HostDateText(static_cast<uint16_t>(c.messageBaseDay)) + " " +
                                                         HostTimeText(static_cast<uint16_t>(c.messageBaseTime)))
                      .c_str(),
                  static_cast<long long>(c.bulletinTime), c.filePointer,
                  JsonString(HostDateText(static_cast<uint16_t>(c.filePointer))).c_str());
    }
    std::printf("]\n");
    return 0;
  }
  if (callers.empty()) {
    std::printf("No callers (add one with 'mirlow user add').\n");
    return 0;
  }
  // The first two widths, 24 and 8, must match those given to ShownColumn below.
  std::printf("%-24s %-8s %-12s %-12s %-16s %s\n", "Name", "Stem", "Read", "Flags", "Read up to", "Files from");
  for (const Caller& c : callers) {
    std::string pointer = c.messageBaseDay == 0 ? "-"
                                                : HostDateText(static_cast<uint16_t>(c.messageBaseDay)) + " " +
                                                      HostTimeText(static_cast<uint16_t>(c.messageBaseTime));
    // The name and stem are padded by ShownColumn because printf counts bytes: a name with one
    // accented letter, two bytes in UTF-8, would get one blank too few and shift the rest of the
    // row.
    std::printf("%s %s %-12s %-12s %-16s %s\n", ShownColumn(c.name, 24).c_str(), ShownColumn(c.stem, 8).c_str(),
                BitList(c.readMask).c_str(), FlagText(c.flags).c_str(), pointer.c_str(),
                HostDateText(static_cast<uint16_t>(c.filePointer)).c_str());
  }
  return 0;
}

// Gives the caller a new stem and moves (or, for a stem shared on an older
// board, removes) the pointer files; the exit code.
int ChangeStem(Board& board, const Caller& caller, const std::string& stem) {
  // Checked here because 'user set' and 'user stem' both hand over the stem as it was typed.
  if (!ValidStem(stem)) return Fail("a stem has 1 to 8 letters, digits, '_' or '-'");
  // A stem differing only in letter case is refused as well: the files removed below as a former
  // caller's could then be the caller's own.
  if (EqualNoCase(caller.stem.c_str(), stem.c_str())) return Fail(caller.name + " already has the stem " + caller.stem);
  // The door of a caller on a line keeps the stem it was given at log-on.
  int line = LoggedOnLine(board, caller.name);
  if (line >= 0) {
    return Fail(caller.name + " is logged on to line " + std::to_string(line) + "; change the stem after the call");
  }
  std::string error;
  // The sharers and the old file names are gathered before SetStem, while the board still has the
  // caller under the old stem.
  const std::vector<std::string> sharers = board.CallersSharingStem(caller);
  const std::vector<LinuxPath> from = PointerFiles(board, caller.stem);
  // Comes before any file is touched: when the board refuses the stem, the pointer files are still
  // where the caller's record expects them.
  if (!board.SetStem(caller.name, stem, &error)) return Fail(error);
  // Files a former caller left under the new stem are no one's now.
  const std::vector<LinuxPath> to = PointerFiles(board, AsciiLowerCopy(stem));
  // Done for a shared stem too, so that the caller does not take over old pointers. A file that is
  // not there is the usual case, and the result is not looked at.
  for (const LinuxPath& path : to) std::remove(path.c_str());
  // The renames pair from[i] with to[i], so PointerFiles must give the same files in the same
  // order for both stems. A pointer file the caller does not have makes its rename fail, which is
  // passed over.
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
  for (const LinuxPath& path : from) std::remove(path.c_str());
  std::string others;
  for (const std::string& name : sharers) others += (others.empty() ? "" : ", ") + name;
  std::printf("%s now has the stem %s. The pointer files of the stem %s, shared with %s, were removed:\n"
              "the next downloads start from each caller's last confirmed pointers.\n",
              caller.name.c_str(), stem.c_str(), caller.stem.c_str(), others.c_str());
  return 0;
}

int RunUserStem(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 3) return Usage("user stem needs BOARD, NAME and STEM");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  // The form of the stem, the caller being on a line and a stem already held are all tested in
  // ChangeStem, whose exit code becomes the verb's.
  return ChangeStem(board, caller, o.positional()[2]);
}

}  // namespace

// The usage and help are fixed text, not made from the table: a new row in CallerOptions is
// accepted at once but has to be described here and under 'user set' by hand.
MIRLOW_VERB("user add",
            "BOARD NAME [--second NAME] [--stem STEM] [--read 0,1,...] [--exclude 0,...] "
            "[--libraries 0,...] [--flags private-echo|none|N] [--bulletin-file] [--password-stdin]",
            "Adds a caller. --read lists the conferences the caller may read (default 0),\n"
            "--exclude those never collected, --libraries the file libraries the caller sees\n"
            "(default 0). --flags private-echo lets the caller receive private echo mail\n"
            "addressed to others (the flag byte 20h; a number sets the whole byte, none clears\n"
            "it). --bulletin-file gives the caller a bulletin pointer file.\n"
            "The stem names the caller's pointer files; no two callers share one. By default it\n"
            "is made from the name (with a number in its last places when that one is taken).\n"
            "--password-stdin takes the caller's password from the first line of standard input\n"
            "(see 'user passwd'); without one the caller cannot log on with 'mirlow login'.",
            RunUserAdd);
MIRLOW_VERB("user set",
            "BOARD NAME [--second NAME] [--stem STEM] [--read 0,1,...] [--exclude 0,...] "
            "[--libraries 0,...] [--flags private-echo|none|N] [--bulletin-file|--no-bulletin-file] "
            "[--password-stdin] [--qwke on|off] [--long-names on|off] [--own-echo on|off] "
            "[--area-limit N|default] [--packet-limit N|default]",
            "Changes what 'user add' gave the caller NAME: each option given replaces that field\n"
            "(see 'user add'); the others stay. --stem moves the caller's pointer files as\n"
            "'user stem' does (refused while the caller is on a line); the other fields of a\n"
            "caller on a line take effect at the next log-on. --password-stdin sets a new\n"
            "password from standard input.\n"
            "The caller's offline settings:\n"
            "--qwke         toreader.ext in every packet, and the area choices made in the reader (on)\n"
            "--long-names   whole conference names in control.dat for a QWKE caller (on)\n"
            "--own-echo     the caller's own echo messages in packets (on)\n"
            "--area-limit   most messages of one area in a packet, 0 none, default the board's\n"
            "               ('mirlow board limits')\n"
            "--packet-limit most messages in a packet, 0 none, default the board's\n"
            "The rest of a limited area comes in the next packet.",
            RunUserSet);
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
// The help names the columns in the order RunUserList prints them, so a column added there needs a
// word here.
MIRLOW_VERB("user list", "BOARD [--json]",
            "Lists the board's callers: name, stem, the conferences they read, their flags,\n"
            "the date and time their message-base pointer stands at and the date new files are\n"
            "listed from. --json prints every field, the pointers also as the host's day\n"
            "numbers and packed times.",
            RunUserList);

}  // namespace qwk::board

// mirlow board set / board show: the board's identity (the control.dat
// template, board_identity.h) and its settings.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "board/board.h"
#include "board/board_identity.h"
#include "board/line_lock.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "reply/delivered_replies.h"

namespace qwk::board {

namespace {

// Carries out three commands on a board: changing its identity and settings, showing them, and
// deleting the board. Each handler checks its arguments before it opens the board, and its return
// value is the command's result, with Usage for a wrong command line and Fail for work that went
// wrong. Setting reads the whole identity, changes the given fields and writes it back, then
// stores the numeric settings. Removal relies on the line locks to keep callers out. The
// registrations at the end tie each command name and its help text to its handler.
constexpr const char* kRememberDaysOption = "--remember-days";

int RunBoardSet(const Args& args) {
  std::vector<std::string> names = IdentityOptionNames();
  names.push_back(kRememberDaysOption);
  Options o(args, {}, names);
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("board set needs BOARD and at least one option");
  // These zeros do not mean "not given", since 0 is a valid number of days. Whether an option was
  // given is asked with Has further down.
  long long menuTimeout = 0, rememberDays = 0;
  if (!o.Number(kMenuTimeoutOption, kMinMenuTimeoutSeconds, kMaxMenuTimeoutSeconds, &menuTimeout) ||
      !o.Number(kRememberDaysOption, 0, kMaxRememberDays, &rememberDays)) {
    return Usage(o.error());
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  BoardIdentity identity;
  // Read even when only a setting is to change: the closing message prints the name and BBS ID
  // from it.
  if (!ReadBoardIdentity(board, &identity, &error)) return Fail(error);
  bool changed = false;
  // This is the last check of the values, and it comes before the first write, so a malformed
  // option leaves the board as it was.
  if (!ApplyIdentityOptions(o, &identity, &changed, &error)) return Usage(error);
  if (!changed && !o.Has(kMenuTimeoutOption) && !o.Has(kRememberDaysOption)) return Usage("board set needs at least one option (see 'mirlow board set --help')");
  // Skipped when no identity option was given, so "--menu-timeout 60" alone does not rewrite the
  // template.
  if (changed && !WriteBoardIdentity(board, identity, &error)) return Fail(error);
  if (o.Has(kMenuTimeoutOption) && !SetMenuTimeout(board, static_cast<int>(menuTimeout), &error)) return Fail(error);
  // The template, the time-out and this setting are stored one after another, not as one
  // transaction. If this step fails, the two before it stay changed.
  if (o.Has(kRememberDaysOption) && !board.SetSetting(kRememberDaysSetting, std::to_string(rememberDays), &error)) {
    return Fail(error);
  }
  std::printf("Board %s (BBS ID %s): set.\n", ShownText(identity.name).c_str(), identity.bbsId.c_str());
  return 0;
}

int RunBoardShow(const Args& args) {
  Options o(args, {"--json"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("board show needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  BoardIdentity id;
  if (!ReadBoardIdentity(board, &id, &error)) return Fail(error);
  const int timeout = MenuTimeoutSeconds(board);
  // A board on which sign-up was never set is shown as "off".
  const std::string signup = board.Setting("signup", "off");
  if (o.Has("--json")) {
    // The text fields have no quotes in the format because JsonString returns a complete literal,
    // quotes included. Only the two counts are printed as bare numbers.
    std::printf("{\"name\": %s, \"place\": %s, \"phone\": %s, \"sysop\": %s, \"sysopAlias\": %s, \"number\": %s, "
                "\"bbsId\": %s, \"menuTimeout\": %d, \"lines\": %d, \"signup\": %s}\n",
                JsonString(id.name).c_str(), JsonString(id.place).c_str(), JsonString(id.phone).c_str(),
                JsonString(id.sysop).c_str(), JsonString(id.sysopAlias).c_str(), JsonString(id.number).c_str(),
                JsonString(id.bbsId).c_str(), timeout, board.LineCount(), JsonString(signup).c_str());
    return 0;
  }
  std::printf("Name:          %s\n", ShownText(id.name).c_str());
  std::printf("Place:         %s\n", ShownText(id.place).c_str());
  std::printf("Telephone:     %s\n", ShownText(id.phone).c_str());
  std::printf("Sysop:         %s (second name %s)\n", ShownText(id.sysop).c_str(), ShownText(id.sysopAlias).c_str());
  std::printf("BBS ID:        %s (packets %s.qwk, replies %s.rep)\n", ShownText(id.bbsId).c_str(),
              ShownText(id.bbsId).c_str(), ShownText(id.bbsId).c_str());
  std::printf("Menu time-out: %d seconds\n", timeout);
  std::printf("Lines:         %d\n", board.LineCount());
  std::printf("Sign-up:       %s\n", signup.c_str());
  // The setting is printed as the text it is stored as, so the default has to be turned into text
  // to serve as the fallback.
  std::printf("Replies remembered: %s days\n",
              board.Setting(kRememberDaysSetting, std::to_string(kDefaultRememberDays)).c_str());
  return 0;
}

int RunBoardRemove(const Args& args) {
  Options o(args, {"--yes"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("board remove needs BOARD");
  // Asked before the board is opened, so a command without the confirmation touches nothing.
  if (!o.Has("--yes")) return Usage("board remove deletes the whole board: say --yes");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  // The directory is copied, not held by reference, and the line count is taken while the database
  // is still open. Everything after Close works from these two values alone.
  const LinuxPath dir = board.dir();
  const int lines = board.LineCount();
  board.Close();
  // Every line's lock is held while the board goes: no caller logs on to a
  // board half removed, and none is on it.
  std::vector<int> held;
  // Each descriptor in the list stands for one held line, and closing it gives that line up. It
  // runs both when a lock cannot be had and after the removal.
  auto release = [&] {
    for (int fd : held) close(fd);
  };
  for (int line = 0; line < lines; ++line) {
    bool busy = false;
    int fd = TakeLineLock(dir, line, &busy, &error);
    if (fd < 0) {
      release();
      // The busy flag tells a line in use from a lock that failed for another reason, in which
      // case the text in error is reported.
      return Fail(busy ? "line " + std::to_string(line) + " is in use; the board was not removed" : error);
    }
    held.push_back(fd);
  }
  std::error_code ec;
  // The form with an error code does not throw on a file system error, so the release below is
  // still reached. The lock files go with the directory while their descriptors are open, which
  // Linux allows. After an error, what was already deleted stays deleted.
  std::filesystem::remove_all(dir.str(), ec);
  release();
  if (ec) return Fail("cannot remove " + dir.str() + ": " + ec.message());
  std::printf("Board %s removed.\n", dir.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("board remove", "BOARD --yes",
            "Deletes the whole board directory, with everything in it, unless a caller is on one\n"
            "of its lines: every line is held while it goes, so no caller logs on meanwhile.",
            RunBoardRemove);

// The limits and defaults in this help are typed out by hand. They repeat the option table and the
// constants used for checking, so a change there has to be made here as well.
MIRLOW_VERB("board set",
            "BOARD [--name NAME] [--place PLACE] [--phone PHONE] [--sysop NAME] [--sysop-alias NAME] "
            "[--bbs-id ID] [--menu-timeout SECONDS] [--remember-days DAYS]",
            "Sets the board's identity, the first five lines of door/control.dat, which every\n"
            "packet carries to the callers' readers: --name (at most 77 characters), --place (77),\n"
            "--phone (17), --sysop and --sysop-alias (31 and 19, no comma), and --bbs-id, 1 to 8\n"
            "letters or digits (kept in capitals), which names the packets (ID.qwk, ID.rep).\n"
            "A new BBS ID takes effect at each line's next log-on; replies written for packets of\n"
            "the old ID are then refused as another board's. Networks added before keep the\n"
            "origin line they were given (AREAS.BBS).\n"
            "--menu-timeout SECONDS (10 to 65535, default 120): how long the door's menu waits\n"
            "for a choice; a caller who makes none in that time is logged off, and the line is\n"
            "free again.\n"
            "--remember-days DAYS (0 to 3650, default 30): how long the door remembers each\n"
            "caller's delivered replies, so that a reply packet sent again stores none of them\n"
            "twice; 0 remembers nothing.",
            RunBoardSet);

// Sign-up appears in what this command shows, but it is not among the options of "board set".
MIRLOW_VERB("board show", "BOARD [--json]",
            "Shows the board's identity (name, place, telephone, sysop and second name, BBS ID)\n"
            "and its settings (menu time-out, lines, sign-up). --json prints every field.",
            RunBoardShow);

}  // namespace qwk::board

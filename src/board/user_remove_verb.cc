// mirlow user rename / user remove. Remove takes a caller off the board, and with the caller
// everything of the board that names the caller and would point at nothing:
//
//   what                                  what becomes of it
//   the caller record, password, failed   removed
//     log-ons
//   email addressed to the caller         removed (no one could read it)
//   email the caller sent to others,      kept: it is the others' mail, the
//     the caller's conference messages      board's public record
//   the caller's subscription record in   removed
//     each network (fidousr)
//   the pointer files door/qhigh/STEM     removed
//     and door/bull/STEM.bul
//   reply files not yet delivered         moved to door/kept/unowned/, which
//     (door/kept/X/)                        the door never delivers: kept for
//                                           the sysop; the caller's folder goes
#include <cstdio>
#include <filesystem>

#include "board/board.h"
#include "board/caller_names.h"
#include "board/host_records.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/verbs.h"
#include "platform/dos.h"
#include "reply/caller_replies.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Moves the caller's undelivered reply files to kept/unowned and removes
// the caller's folder; the number of files moved, or -1 (the reason in
// *error).
int SetRepliesAside(Board& board, const std::string& name, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(board.DoorDir().str() + "/kept", ec)) return 0;
  PosixDos dos(board.DoorDir());
  CallerReplies replies(dos);
  switch (replies.Open(name.c_str())) {
    case CallerReplies::OpenResult::Ok: break;
    case CallerReplies::OpenResult::Busy:
      *error = "a door is delivering " + name + "'s replies now; try again when it is done";
      return -1;
    case CallerReplies::OpenResult::Failed:
      *error = "cannot open " + name + "'s folder of replies in " + board.DoorDir().str() + "/kept";
      return -1;
  }
  std::vector<std::string> files = replies.Queue();
  const std::string refused = replies.folder() + "\\refused.msg";
  if (fs::exists(ResolveDosPath(board.DoorDir(), DosName(refused)).str(), ec)) files.push_back(refused);
  // A folder that cannot be made fails each move below.
  dos.MakeDirectory(DosName(kUnownedDirectory)).IgnoreError();
  int moved = 0;
  for (const std::string& file : files) {
    std::string to;
    if (!MoveToQueueEnd(dos, file.c_str(), kUnownedDirectory, &to)) {
      *error = "cannot move " + file + " to " + std::string(kUnownedDirectory);
      return -1;
    }
    ++moved;
  }
  fs::remove_all(ResolveDosPath(board.DoorDir(), DosName(replies.folder())).str(), ec);
  if (ec) {
    *error = "cannot remove " + replies.folder() + ": " + ec.message();
    return -1;
  }
  return moved;
}

int RunUserRemove(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("user remove needs BOARD and NAME");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  const int line = LoggedOnLine(board, caller.name);
  if (line >= 0) {
    return Fail(caller.name + " is logged on to line " + std::to_string(line) + "; remove the caller after the call");
  }
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  // What names the caller goes first, the caller last: a removal cut short
  // is finished by the same command again.
  HostRecords records(board.dir());
  const int emails = records.RemoveEmails([&](const Email& e) { return EqualNoCase(e.to.c_str(), caller.name.c_str()); });
  if (emails < 0) return Fail("could not remove the email to " + caller.name + " from " + board.Path("board.db").str());
  for (const NetworkLine& network : networks) {
    if (!RemoveSubscriptions(records, network.directory, caller.name)) {
      return Fail("could not remove " + caller.name + "'s subscriptions of " + network.name);
    }
  }
  // Pointer files of a stem shared on an older board are the other
  // callers' too: they stay.
  if (board.CallersSharingStem(caller).empty()) {
    for (const LinuxPath& path : PointerFiles(board, AsciiLowerCopy(caller.stem))) std::remove(path.c_str());
  }
  const int replies = SetRepliesAside(board, caller.name, &error);
  if (replies < 0) return Fail(error);
  if (!board.RemoveCaller(caller.name, &error)) return Fail(error);
  std::printf("Removed caller %s: %d email(s) to the caller, the subscriptions of %zu network(s), the pointer files",
              caller.name.c_str(), emails, networks.size());
  if (replies > 0) std::printf("; %d undelivered reply file(s) moved to door/kept/unowned", replies);
  std::printf(".\n");
  return 0;
}

int RunUserRename(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 3) return Usage("user rename needs BOARD, NAME and NEWNAME");
  const std::string newName = o.positional()[2];
  if (newName.empty() || !ValidName(newName)) return Fail("a caller's name has 1 to 31 printable characters");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  Caller caller;
  if (!board.FindCaller(o.positional()[1], &caller)) {
    return Fail("the board has no caller named '" + o.positional()[1] + "'");
  }
  if (caller.name == newName) return Fail(caller.name + " already has that name");
  Caller other;
  if (board.FindCaller(newName, &other) && !EqualNoCase(other.name.c_str(), caller.name.c_str())) {
    return Fail("a caller named '" + other.name + "' already exists");
  }
  const int line = LoggedOnLine(board, caller.name);
  if (line >= 0) {
    return Fail(caller.name + " is logged on to line " + std::to_string(line) + "; rename the caller after the call");
  }
  // The folder of undelivered replies is found by the caller's name: with
  // files in it, the caller's next upload delivers them first.
  {
    PosixDos dos(board.DoorDir());
    std::error_code ec;
    if (std::filesystem::is_directory(board.DoorDir().str() + "/kept", ec)) {
      CallerReplies replies(dos);
      if (replies.Open(caller.name.c_str()) != CallerReplies::OpenResult::Ok || !replies.Queue().empty()) {
        return Fail(caller.name + " has reply files not yet delivered (door/kept); rename the caller after the next "
                    "upload has delivered them");
      }
      std::filesystem::remove_all(ResolveDosPath(board.DoorDir(), DosName(replies.folder())).str(), ec);
    }
  }
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  HostRecords records(board.dir());
  for (const NetworkLine& network : networks) {
    if (!RenameSubscriptions(records, network.directory, caller.name, newName)) {
      return Fail("could not move " + caller.name + "'s subscriptions of " + network.name);
    }
  }
  const int emails = records.ReaddressEmail(caller.name, newName);
  if (emails < 0) return Fail("could not readdress the email to " + caller.name);
  if (!board.RenameCaller(caller.name, newName, &error)) return Fail(error);
  std::printf("%s is now %s: %d email(s) readdressed, the subscriptions of %zu network(s) and the pointer files "
              "(stem %s) kept. Messages the caller wrote keep the name they were signed with.\n",
              caller.name.c_str(), newName.c_str(), emails, networks.size(), caller.stem.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("user rename", "BOARD NAME NEWNAME",
            "Gives the caller NAME the name NEWNAME (no other caller's; letter case may change):\n"
            "the password, the email addressed to the caller, the subscription records and the\n"
            "pointer files (by the stem) go with it. Messages and email the caller wrote keep the\n"
            "name they were signed with. Refused while the caller is on a line or has reply\n"
            "files not yet delivered.",
            RunUserRename);

MIRLOW_VERB("user remove", "BOARD NAME",
            "Removes the caller NAME (refused while the caller is on a line), and with the caller\n"
            "what would name no one: the password, the email addressed to the caller, the\n"
            "caller's subscription records of every network and pointer files. Reply files the\n"
            "caller sent that were not yet delivered are moved to door/kept/unowned/ for the\n"
            "sysop (never delivered). Email the caller sent to others and the caller's\n"
            "conference messages stay: they are the others' mail and the board's record.",
            RunUserRemove);

}  // namespace qwk::board

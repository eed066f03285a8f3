// mirlow area remove / network remove: takes an echo area (or the netmail
// area) out of a network, and out of every caller's subscription record of
// it; or a whole network out of the board.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board/board.h"
#include "board/host_records.h"
#include "board/line_lock.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

namespace fs = std::filesystem;

// The stored messages of an area directory: N.msg for N >= 2 (1.msg is the
// tosser's mark, mirlow.msg the door's).
int StoredMessages(const std::string& dir) {
  int count = 0;
  std::error_code ec;
  // The error_code form does not throw when the directory is missing: the loop then has no turns
  // and the count is 0.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Five characters are the least that leave a stem before ".msg"; the test also keeps size() -
    // 4 from wrapping round on a shorter name.
    if (name.size() < 5 || !EqualNoCase(name.c_str() + name.size() - 4, ".msg")) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    // The stem has to be digits throughout, since strtoul would also accept a number followed by
    // letters. "12.MSG" counts; "1.msg" fails the >= 2 test and "mirlow.msg" the digit test.
    if (stem.find_first_not_of("0123456789") == std::string::npos && std::strtoul(stem.c_str(), nullptr, 10) >= 2) {
      ++count;
    }
  }
  return count;
}

// Stored messages anywhere below a network's directory.
int StoredMessagesBelow(const std::string& dir) {
  // The network's own directory is counted here because the recursive iterator yields what lies
  // below its root but not the root itself. StoredMessages looks at one level only, so no file is
  // counted twice.
  int count = StoredMessages(dir);
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.is_directory(ec)) count += StoredMessages(entry.path().string());
  }
  return count;
}

// A door numbers the areas as it loaded them at log-on: an area taken out
// under it would move the replies of the areas after it. The exit code, or 0.
int RefuseWhileInUse(Board& board, const char* what) {
  // A negative line means that none is in use. The callers test the result as a condition, so a
  // refusal stops them only because Fail gives a non-zero exit code. Both verbs ask this before
  // they change anything.
  const int line = FirstLineInUse(board.dir(), board.LineCount());
  if (line < 0) return 0;
  return Fail("line " + std::to_string(line) + " is in use; remove the " + what + " when no caller is on the board");
}

int RunNetworkRemove(const Args& args) {
  Options o(args, {"--keep-messages", "--delete-messages"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("network remove needs BOARD and NAME");
  if (o.Has("--keep-messages") && o.Has("--delete-messages")) {
    return Usage("--keep-messages or --delete-messages, not both");
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  if (int code = RefuseWhileInUse(board, "network")) return code;
  NetworkLine network;
  if (!FindNetwork(board, o.positional()[1], &network, &error)) return Fail(error);
  const int messages = StoredMessagesBelow(network.directory.str());
  // Messages are never dropped or orphaned silently: with some present and neither option given,
  // the verb stops here, while qwk.cfg and the directory are still untouched. An empty network
  // needs no option.
  if (messages > 0 && !o.Has("--keep-messages") && !o.Has("--delete-messages")) {
    return Fail("the network " + network.name + " holds " + std::to_string(messages) + " message(s) in " +
                network.directory.str() +
                ": say what becomes of them, --keep-messages (the directory stays, no longer offered) or "
                "--delete-messages");
  }
  // The line goes before the directory. If the deletion below then fails, files are left over that
  // the door no longer offers; the other order could leave a configured network whose files are
  // gone.
  if (!RemoveNetworkLine(board, network, &error)) return Fail(error);
  std::string what;
  // Only a directory of the board's own is the board's to delete.
  const std::string own = fs::weakly_canonical(board.Path("net").str()).string() + "/";
  // A prefix test on resolved paths, so links and ".." cannot make an outside directory look like
  // an inside one. The slash at the end of own matters: with "/srv/b/net/", the path
  // "/srv/b/net/alpha" matches and "/srv/b/network" does not.
  const bool inside = fs::weakly_canonical(network.directory.str()).string().rfind(own, 0) == 0;
  // A directory outside BOARD/net stays even with --delete-messages, and the report then says so.
  if (o.Has("--keep-messages") || !inside) {
    what = "its directory " + network.directory.str() + " stays" +
           (messages > 0 ? ", with its " + std::to_string(messages) + " message(s)" : "") +
           " and the callers' subscription records of it";
  } else {
    std::error_code ec;
    fs::remove_all(network.directory.str(), ec);
    // The network's line is already gone at this point and is not put back, so the message has to
    // tell the sysop both halves of the state.
    if (ec) return Fail("the network is out of qwk.cfg, but " + network.directory.str() + " could not be removed: " + ec.message());
    what = "its directory " + network.directory.str() + " was removed" +
           (messages > 0 ? " with its " + std::to_string(messages) + " message(s)" : "") +
           " and the callers' subscription records of it";
  }
  std::printf("Network %s removed: %s.\n"
              "The networks after it now have lower QWK conference numbers: replies written on packets\n"
              "from before may land in the wrong area.\n",
              network.name.c_str(), what.c_str());
  return 0;
}

int RunAreaRemove(const Args& args) {
  Options o(args, {"--keep-messages", "--delete-messages"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 3) return Usage("area remove needs BOARD, NETWORK and TAG");
  if (o.Has("--keep-messages") && o.Has("--delete-messages")) {
    return Usage("--keep-messages or --delete-messages, not both");
  }
  const std::string tag = AsciiUpperCopy(o.positional()[2]);
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  if (int code = RefuseWhileInUse(board, "area")) return code;
  NetworkLine network;
  if (!FindNetwork(board, o.positional()[1], &network, &error)) return Fail(error);
  // Where the area's line points, found before anything changes.
  LinuxPath dir;
  // With false the call only looks up the line and fills dir, so that the messages can be counted
  // and the verb can still refuse with nothing changed. The same call with true, further down,
  // takes the line out.
  if (!RemoveAreaLine(board, network, tag, false, &dir, &error)) return Fail(error);
  const int messages = StoredMessages(dir.str());
  if (messages > 0 && !o.Has("--keep-messages") && !o.Has("--delete-messages")) {
    return Fail("the area " + tag + " holds " + std::to_string(messages) + " message(s) in " + dir.str() +
                ": say what becomes of them, --keep-messages (the directory stays, no longer offered) or "
                "--delete-messages");
  }
  if (!RemoveAreaLine(board, network, tag, true, &dir, &error)) return Fail(error);
  // No caller keeps a slot of an area that is not.
  HostRecords records(board.dir());
  int callers = 0;
  // The callback gets one caller's record at a time and returns whether it altered it. It runs
  // after the line has left AREAS.BBS and before the directory is touched.
  bool stored = ChangeEverySubscription(records, network.directory, [&](UserAreaRecord& r) {
    bool changed = false;
    // The loop does not stop at the first match, so a tag held in two slots is cleared from both,
    // while the caller still counts once. The other slots keep their positions.
    for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
      char name[kAreaNameWidth];
      r.AreaName(slot, name);
      if (r.SlotFree(slot) || !EqualNoCase(name, tag.c_str())) continue;
      // All three values are cleared together: a last-read number or a subscribed mark left behind
      // would pass to whichever area is given this slot next.
      r.SetAreaName(slot, "");
      r.SetLastRead(slot, 0);
      r.SetSubscribed(slot, false);
      changed = true;
    }
    callers += changed ? 1 : 0;
    return changed;
  });
  // Stopping here leaves the area's directory and messages on disk, although the line is out and
  // some callers' records may already be changed.
  if (!stored) return Fail("the area is out of AREAS.BBS, but a caller's subscription record could not be changed");
  std::string what;
  std::error_code ec;
  if (o.Has("--keep-messages")) {
    what = "its " + std::to_string(messages) + " message(s) stay in " + dir.str() + ", no longer offered";
  } else {
    // Reached with --delete-messages, or without an option when the count was 0. The count was
    // taken before the deletion, so the report can still name it.
    fs::remove_all(dir.str(), ec);
    if (ec) return Fail("the area is out of AREAS.BBS, but " + dir.str() + " could not be removed: " + ec.message());
    what = messages > 0 ? "its " + std::to_string(messages) + " message(s) were deleted with " + dir.str()
                        : "its directory " + dir.str() + " (no messages) was removed";
  }
  std::printf("Area %s removed from %s: %s; %d caller(s) no longer take it.\n"
              "Areas listed after it, and the networks after %s, now have QWK conference numbers one lower:\n"
              "replies written on packets from before may land in the wrong area. Take its AREA line out of\n"
              "the tosser's configuration too.\n",
              tag.c_str(), network.name.c_str(), what.c_str(), callers, network.name.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("network remove", "BOARD NAME [--keep-messages|--delete-messages]",
            "Takes the network NAME out of the door's qwk.cfg. A network whose areas hold\n"
            "messages needs --keep-messages (BOARD/net/NAME stays on disk, with the callers'\n"
            "subscription records in it) or --delete-messages (the directory goes, with its\n"
            "messages and subscription records). A network without messages loses its directory\n"
            "(one outside BOARD/net is never removed). Refused while a caller is on a line; the\n"
            "later networks move down in the QWK conference numbers.",
            RunNetworkRemove);

MIRLOW_VERB("area remove", "BOARD NETWORK TAG [--keep-messages|--delete-messages]",
            "Takes the area TAG out of the network's AREAS.BBS and out of every caller's\n"
            "subscription record of the network. An area that holds messages needs one of\n"
            "--keep-messages (its directory and messages stay on disk, no longer offered by the\n"
            "door; 'area add' of the same tag later starts above them) or --delete-messages (the\n"
            "directory goes, with its messages). An area without messages loses its directory.\n"
            "Refused while a caller is on a line. The areas after it (and the later networks)\n"
            "move one QWK conference number down.",
            RunAreaRemove);

}  // namespace qwk::board

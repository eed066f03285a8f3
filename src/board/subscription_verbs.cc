// mirlow subscription list / subscription set: a caller's echo areas of a
// network, as the door keeps them, and the sysop's change of one of them.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/board.h"
#include "board/host_date.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Reads the caller's record, changes one slot and stores it whole. The board, network, area and
// caller are all checked first, and the store near the end is the only write to the record, so a
// refused command leaves it as it was.
int RunSubscriptionSet(const Args& args) {
  Options o(args, {"--off"}, {"--user", "--last-read"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 3 || !o.Has("--user")) {
    return Usage("subscription set needs BOARD, NETWORK, --user NAME and TAG");
  }
  std::string tag = o.positional()[2];
  if (tag.empty() || tag.size() > kAreaNameMax || tag.find_first_of(" \t") != std::string::npos) {
    return Fail("TAG takes an echo tag of 1 to 39 characters without blanks");
  }
  // The tag is stored and shown in upper case; the lookups below ignore letter case, so a record
  // holding it in another case still matches.
  for (char& c : tag) c = AsciiUpper(c);
  int16_t lastRead = 0;
  if (o.Has("--last-read")) {
    std::string v = o.Get("--last-read");
    // The digits-only test rules out signs, and the limit of five characters keeps atoi within an
    // int: 99999 at most. The range test then refuses 40000, say, and lets through 32767, the
    // largest value an int16_t holds.
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
        std::atoi(v.c_str()) > 32767) {
      return Usage("--last-read takes a message number 0 to 32767");
    }
    lastRead = static_cast<int16_t>(std::atoi(v.c_str()));
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  NetworkLine network;
  if (!FindNetwork(board, o.positional()[1], &network, &error)) return Fail(error);
  // Only an area of the network's list: the door drops any other tag from
  // the record at the caller's next visit.
  auto areas = std::make_unique<AreaTable>();  // large: on the heap
  if (!ReadDoorAreaList(board, network, areas.get(), &error)) return Fail(error);
  bool listed = false;
  // Stops at the first match, since listed is part of the loop's condition.
  for (int i = 0; i < areas->count && !listed; ++i) listed = EqualNoCase(areas->entries[i].tag, tag.c_str());
  if (!listed) {
    return Fail("the network " + network.name + " has no area " + tag + " (see 'mirlow area add')");
  }
  const std::string user = o.Get("--user");
  Caller caller;
  // From here on the record is keyed by caller.name, the name from the board's own caller record,
  // and not by what was typed after --user.
  if (!board.FindCaller(user, &caller)) return Fail("the board has no caller named '" + user + "'");
  HostRecords records(board.dir());
  UserAreaRecord record;
  bool found = ReadSubscriptions(records, network.directory, caller.name, &record);
  // The area's slot (letter case ignored), else the first free one.
  int free = -1;
  int slot = FindAreaSlot(record, tag.c_str(), &free);
  // An area already in the record keeps its slot and its last-read number. A new one takes the
  // free slot and starts at 0, which --last-read may replace below.
  if (slot < 0) {
    if (free < 0) return Fail("the caller's record of " + network.name + " has no free slot");
    slot = free;
    record.SetAreaName(slot, tag.c_str());
    record.SetLastRead(slot, 0);
  }
  // With --off for an area the record lacks, the steps above have still given it a slot, and it is
  // stored there as not taken.
  record.SetSubscribed(slot, !o.Has("--off"));
  if (o.Has("--last-read")) record.SetLastRead(slot, lastRead);
  // A record never stamped keeps the door from offering the network.
  if (!found || record.Stamp() == 0) {
    uint16_t today = 0, now = 0;
    HostNow(&today, &now);
    record.SetStamp(today);
  }
  if (!StoreSubscriptions(records, network.directory, caller.name, record)) {
    return Fail("could not store the subscription record of " + caller.name);
  }
  std::printf("%s: %s %s in %s, last read %d.\n", caller.name.c_str(), tag.c_str(),
              record.Subscribed(slot) ? "taken" : "dropped", network.name.c_str(), record.LastRead(slot));
  return 0;
}

// Unlike subscription set, this does not look the caller up on the board: the name is used as
// typed to find the record, so an unknown caller is reported as having none.
int RunSubscriptionList(const Args& args) {
  Options o(args, {"--json"}, {"--user"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2 || !o.Has("--user")) return Usage("subscription list needs BOARD, NETWORK and --user NAME");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  // Points into the networks vector, which must therefore stay unchanged for as long as network is
  // used. The search does not stop at a match, so the last of several equal names would win.
  const NetworkLine* network = nullptr;
  for (const NetworkLine& n : networks) {
    if (EqualNoCase(n.name.c_str(), o.positional()[1].c_str())) network = &n;
  }
  if (!network) return Fail("the board has no network named '" + o.positional()[1] + "'");
  HostRecords records(board.dir());
  UserAreaRecord record;
  bool found = ReadSubscriptions(records, network->directory, o.Get("--user"), &record);
  // JSON is printed whether or not a record was found, with the found field telling which, so a
  // script can read the same fields either way.
  if (o.Has("--json")) {
    std::printf("{\"found\": %s, \"stamp\": %u, \"areas\": [", found ? "true" : "false", record.Stamp());
    bool first = true;
    // Slot numbers are printed as they stand in the record, gaps included: with slots 0 and 2 in
    // use, the list shows 0 and 2.
    for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
      if (record.SlotFree(slot)) continue;
      char tag[kAreaNameWidth];
      record.AreaName(slot, tag);
      std::printf("%s\n  {\"slot\": %d, \"tag\": %s, \"lastRead\": %d, \"subscribed\": %s}", first ? "" : ",",
                  slot, JsonString(tag).c_str(), record.LastRead(slot), record.Subscribed(slot) ? "true" : "false");
      first = false;
    }
    std::printf("%s]}\n", first ? "" : "\n");
    return 0;
  }
  // Having no record is an answer and not an error, so the exit code is 0.
  if (!found) {
    std::printf("%s has no subscription record in %s.\n", o.Get("--user").c_str(), network->name.c_str());
    return 0;
  }
  std::printf("%-5s %-40s %-9s %s\n", "SLOT", "TAG", "LAST READ", "SUBSCRIBED");
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    if (record.SlotFree(slot)) continue;
    char tag[kAreaNameWidth];
    record.AreaName(slot, tag);
    std::printf("%-5d %s %-9d %s\n", slot, ShownColumn(tag, 40).c_str(), record.LastRead(slot),
                record.Subscribed(slot) ? "yes" : "no");
  }
  return 0;
}

}  // namespace

MIRLOW_VERB("subscription set", "BOARD NETWORK --user NAME TAG [--last-read N] [--off]",
            "Sets one echo area of the caller's subscription record of a network: the caller takes\n"
            "the area TAG (or, with --off, no longer takes it: a sysop can drop an area, which\n"
            "callers cannot do themselves), and with --last-read N the last message number the\n"
            "caller was given (the next download starts above it). A caller without a record\n"
            "gets one, stamped today, so that the door offers the network.",
            RunSubscriptionSet);

MIRLOW_VERB("subscription list", "BOARD NETWORK --user NAME [--json]",
            "Shows the caller's subscription record of a network: each echo area the record\n"
            "holds, the last message number the caller was given and whether the caller takes it.",
            RunSubscriptionList);

}  // namespace qwk::board

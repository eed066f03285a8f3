// mirlow subscription list: a caller's echo areas of a network, as the door
// keeps them.
#include <cstdio>

#include "board/board.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

int RunSubscriptionList(const Args& args) {
  Options o(args, {"--json"});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 2 || !o.Has("--user")) return Fail("subscription list needs BOARD, NETWORK and --user NAME");
  Board board;
  std::string error;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  const NetworkLine* network = nullptr;
  for (const NetworkLine& n : networks) {
    if (EqualNoCase(n.name.c_str(), o.positional()[1].c_str())) network = &n;
  }
  if (!network) return Fail("the board has no network named '" + o.positional()[1] + "'");
  HostRecords records(board.dir());
  UserAreaRecord record;
  bool found = ReadSubscriptions(records, network->directory, o.Get("--user"), &record);
  if (o.Has("--json")) {
    std::printf("{\"found\": %s, \"stamp\": %u, \"areas\": [", found ? "true" : "false", record.Stamp());
    bool first = true;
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
  if (!found) {
    std::printf("%s has no subscription record in %s.\n", o.Get("--user").c_str(), network->name.c_str());
    return 0;
  }
  std::printf("%-5s %-40s %-9s %s\n", "SLOT", "TAG", "LAST READ", "SUBSCRIBED");
  for (int slot = 0; slot < kSubscriptionSlots; ++slot) {
    if (record.SlotFree(slot)) continue;
    char tag[kAreaNameWidth];
    record.AreaName(slot, tag);
    std::printf("%-5d %-40s %-9d %s\n", slot, tag, record.LastRead(slot), record.Subscribed(slot) ? "yes" : "no");
  }
  return 0;
}

}  // namespace

MIRLOW_VERB("subscription list", "BOARD NETWORK --user NAME [--json]",
            "Shows the caller's subscription record of a network: each echo area the record\n"
            "holds, the last message number the caller was given and whether the caller takes it.",
            RunSubscriptionList);

}  // namespace qwk::board

// An area's access list (mirlow.acc): the callers who may read and post in
// the area, one name a line. Whatever the file holds, a caller whose name it
// does not hold is never let in.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "areas/area_list.h"
#include "areas/subscriptions.h"
#include "fuzz_board.h"
#include "platform/caller_record.h"
#include "support/le.h"
#include "support/text.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace {

bool ContainsNoCase(std::string haystack, std::string needle) {
  auto lower = [](std::string& s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  lower(haystack);
  lower(needle);
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  PutFile("net/fido/chat/mirlow.acc", data, size);
  FuzzBoard board;
  Door& door = *board.door;
  LoadedNetwork& net = *board.network;
  try {
    board.Attach();
    std::strcpy(net.directory, "net\\fido\\");
    FUZZ_CHECK(loadAreaList(door.dos(), door.host, "net\\fido\\areas.bbs", &net.areas).ok());
    FUZZ_CHECK(net.areas.count == 4);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The longest name a caller record holds is 31 characters.
    for (const char* name : {"John Doe", "J", "Jane Roe With A Name Of 31 Char"}) {
      CallerRecord(board.kernel.UserRecord(0)).SetName(name);
      const std::string caller = CallerRecord(board.kernel.UserRecord(0)).name();
      int16_t allowed = AreaAccessAllowed(door.dos(), door.host, net.areas, 0);
      FUZZ_CHECK(allowed == 0 || allowed == 1);
      if (allowed) FUZZ_CHECK(ContainsNoCase(bytes, caller));
      // Areas without a list stay open.
      FUZZ_CHECK(AreaAccessAllowed(door.dos(), door.host, net.areas, 1) == 1);
    }
  } catch (const DoorEnded&) {
  }
  return 0;
}

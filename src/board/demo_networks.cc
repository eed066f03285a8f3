// Demo contents of a board's networks: two networks with a few echo areas
// each and a netmail area, stored messages in them as a tosser leaves them,
// and subscription records of the demo caller, so that the door's network
// side has something to collect, post into and reset.
#include <cstring>
#include <ctime>
#include <fstream>

#include "areas/message_dates.h"
#include "areas/fido_address.h"
#include "areas/message_kludges.h"
#include "areas/stored_message.h"
#include "areas/subscriptions.h"
#include "board/board.h"
#include "board/network_files.h"
#include "board/subscription_records.h"
#include "board/verbs.h"
#include "platform/dos.h"
#include "platform/records.h"
#include "support/checksum.h"
#include "support/door_date.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::board {

namespace {

constexpr const char* kDemoCaller = "Demo Caller";

struct DemoMessage {
  const char* from;
  const char* to;
  const char* subject;
  const char* body;  // lines separated by "\r"
  bool personal;     // private netmail to the demo caller
};

struct DemoArea {
  const char* tag;
  bool subscribed;
  std::vector<DemoMessage> messages;
};

struct DemoNetwork {
  const char* name;
  FidoAddress address;
  const char* origin;  // the sending system, for the origin lines
  std::vector<DemoArea> areas;
};

const std::vector<DemoNetwork>& Networks() {
  static const std::vector<DemoNetwork> networks = {
      {"FidoNet",
       {2, 250, 12},
       "Harbour Light BBS (2:250/1)",
       {{"CHAT",
         true,
         {{"Alice Archer", "All", "Anyone out there?", "Is this echo still alive?\rSay hello!", false},
          {"Bob Baker", "Alice Archer", "Re: Anyone out there?", "Alive and well, Alice.", false},
          {"Carol Cook", "All", "Weekend meet", "Coffee at the harbour on Saturday?", false}}},
        {"TECH",
         true,
         {{"Dan Dyer", "All", "Modem settings", "What init string works for a 14k4?", false},
          {"Eve Evans", "Dan Dyer", "Re: Modem settings", "ATZ then AT&F1 works for me.", false}}},
        {"SWAP", false, {{"Fred Fox", "All", "For sale", "Two floppy drives, cheap.", false}}},
        {kNetmailTag,
         true,
         {{"Grace Gale", kDemoCaller, "Welcome", "Welcome to FidoNet, Demo Caller!", true}}}}},
      {"HobbyNet",
       {99, 1, 7},
       "Attic Games BBS (99:1/3)",
       {{"GAMES",
         true,
         {{"Hank Hill", "All", "Chess ladder", "Round three starts Monday.", false},
          {"Ivy Iles", "Hank Hill", "Re: Chess ladder", "Count me in.", false}}},
        {"RADIO", false, {{"Jack Jones", "All", "Antenna", "A dipole for 40 m, anyone?", false}}}}},
  };
  return networks;
}

bool WriteMessage(const std::string& path, const DemoMessage& m, const char* origin, int64_t when,
                  std::string* error) {
  StoredMessage s;
  CopyBounded(s.from, m.from, kStoredNameWidth - 1);
  CopyBounded(s.to, m.to, kStoredNameWidth - 1);
  CopyBounded(s.subject, m.subject, kStoredSubjectWidth - 1);
  struct tm t = Clock::Local(when);
  FormatMessageDate(t, s.date);
  s.attribute = m.personal ? kAttrPrivate : 0;
  // As a tosser leaves them: a MSGID of the system that wrote it (the one
  // its origin line names), and a netmail's origin in the header.
  std::string kludges;
  const char* open = std::strrchr(origin, '(');
  qwk::FidoAddress from;
  if (open && ReadFidoAddress(open + 1, &from) > 0) {
    std::string said = std::string(m.from) + m.subject + m.body;
    kludges = KludgeLine("MSGID", FidoAddressText(from) + StringPrintf(" %08x", Checksum(said)));
    if (m.personal) {
      s.origNet = from.net;
      s.origNode = from.node;
    }
  }
  s.text = kludges + std::string(m.body) + "\r\r--- CrashMail II\r * Origin: " + origin + "\r";
  s.text.push_back('\0');
  std::string bytes = EncodeStoredMessage(s);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Day number of a moment as the host dates its records.
uint16_t DayNumber(int64_t when) {
  DoorDate d;
  DoorDateFromCalendar(Clock::Local(when), d);
  return d.dayNumber;
}

// The tosser's mark (1.msg), as CrashMail keeps it with MSG_HIGHWATER: a
// header alone, the highest message number in its reply-to field.
bool WriteProcessorMark(const std::string& dir, uint16_t mark, std::string* error) {
  StoredMessage s;
  s.replyTo = mark;
  s.text = std::string(1, '\0');
  std::string bytes = EncodeStoredMessage(s);
  std::string path = dir + "/1.msg";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

bool FillDemoNetworks(Board& board, std::string* error) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const DemoNetwork& n : Networks()) {
    NetworkLine network;
    if (!AddNetwork(board, n.name, n.address, &network, error)) return false;
    UserAreaRecord record;
    int slot = 0;
    for (const DemoArea& a : n.areas) {
      LinuxPath dir;
      if (!AddArea(board, n.name, a.tag, &dir, error)) return false;
      if (!WriteProcessorMark(dir.str(), static_cast<uint16_t>(a.messages.size() + 1), error)) return false;
      // A tosser's first message in an empty area is 2.msg (1.msg is its mark).
      int number = 2;
      int64_t when = now - 3600 * static_cast<int64_t>(a.messages.size() + 1);
      for (const DemoMessage& m : a.messages) {
        if (!WriteMessage(dir.str() + "/" + std::to_string(number++) + ".msg", m, n.origin, when, error)) {
          return false;
        }
        when += 3600;
      }
      if (!WriteDoorMark(dir, static_cast<uint16_t>(number - 1), now, error)) return false;  // the top
      record.SetAreaName(slot, a.tag);
      record.SetSubscribed(slot, a.subscribed);
      ++slot;
    }
    record.SetStamp(DayNumber(now));
    HostRecords records(board.dir());
    if (!StoreSubscriptions(records, network.directory, kDemoCaller, record)) {
      *error = "cannot store the subscriptions of " + network.name;
      return false;
    }
  }
  return true;
}

}  // namespace

MIRLOW_DEMO(30, FillDemoNetworks);

}  // namespace qwk::board

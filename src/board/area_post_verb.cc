// mirlow area post: a sysop's message (an announcement) posted into an echo
// area or the netmail area of a network, through the same posting code the
// door uses for a caller's reply, so it can run while doors and the tosser
// work in the same area.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "areas/area_post.h"
#include "areas/message_kludges.h"
#include "areas/message_serials.h"
#include "areas/message_dates.h"
#include "areas/stored_message.h"
#include "board/board.h"
#include "board/door_network.h"
#include "board/network_files.h"
#include "board/verbs.h"
#include "platform/dos.h"
#include "reply/netmail_address.h"
#include "reply/network_reply.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// The message text as stored: every line end becomes a CR.
std::string StoredText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  if (!out.empty() && out.back() != '\r') out += '\r';
  return out;
}

int RunAreaPost(const Args& args) {
  Options o(args, {"--private"}, {"--from", "--to", "--subject", "--text-file"});
  if (!o.ok()) return Usage(o.error());
  const auto& words = o.positional();
  if (words.size() != 3) return Usage("area post needs BOARD, NETWORK and TAG");
  if (!o.Has("--from") || !o.Has("--to") || !o.Has("--subject")) {
    return Usage("area post needs --from, --to and --subject");
  }
  std::string from = o.Get("--from"), to = o.Get("--to"), subject = o.Get("--subject");
  if (from.size() >= kStoredNameWidth || to.size() >= kStoredNameWidth) {
    return Fail("a name has at most 35 characters");
  }
  if (subject.size() >= kStoredSubjectWidth) return Fail("a subject has at most 71 characters");
  std::string text;
  if (o.Has("--text-file")) {
    std::ifstream in(o.Get("--text-file"), std::ios::binary);
    if (!in) return Fail("cannot read " + o.Get("--text-file"));
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }

  std::string error;
  Board board;
  if (!board.Open(LinuxPath(words[0]), &error)) return Fail(error);
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, &error)) return Fail(error);
  const NetworkLine* network = nullptr;
  for (const NetworkLine& n : networks) {
    if (EqualNoCase(n.name.c_str(), words[1].c_str())) network = &n;
  }
  if (!network) return Fail("the board has no network named '" + words[1] + "'");

  DoorNetwork loaded(board);
  if (!loaded.Load(*network, true, &error)) return Fail(error);
  const AreaEntry* area = loaded.FindArea(words[2]);
  if (!area) return Fail("the network " + network->name + " has no area " + words[2]);
  const LoadedNetwork& net = loaded.network();
  Host& host = loaded.host();
  PosixDos& dos = loaded.dos();

  StoredMessage m;
  const qwk::FidoAddress address = BoardAddress(net.node);
  std::string addressing;
  if (IsNetmailArea(*area)) {
    // A netmail goes to a system; one that names none would be lost by the
    // tosser.
    std::string none;
    NetmailDestination destination;
    if (!FindNetmailDestination(to, &none, &destination)) {
      return Fail("a netmail needs --to NAME@ZONE:NET/NODE (or .POINT): the system it goes to");
    }
    to = destination.name;
    m.destNet = destination.address.net;
    m.destNode = destination.address.node;
    addressing = NetmailKludges(address, destination.address);
  }
  uint32_t serial = 0;
  Status taken = NextMessageSerial(dos, host, net.directory, &serial);
  if (!taken.ok()) {
    ReportFailure(host, taken);  // on standard error, as the door shows it
    return Fail("no message serial could be taken in " + network->name);
  }
  CopyBounded(m.from, from.c_str(), sizeof(m.from) - 1);
  CopyBounded(m.to, to.c_str(), sizeof(m.to) - 1);
  CopyBounded(m.subject, subject.c_str(), sizeof(m.subject) - 1);
  FormatMessageDate(dos.LocalNow(), m.date);
  m.origNet = address.net;
  m.origNode = address.node;
  m.attribute = static_cast<uint16_t>(kAttrLocal | (o.Has("--private") ? kAttrPrivate : 0));
  m.text = addressing + PostKludges(address, serial, "") +
           SignedText(StoredText(text), OriginLine(net.areas.originText, address.zone, address.net, address.node));
  RemoveStalePosts(dos, host, area->directory);
  uint16_t number = 0;
  // On standard error, as the door shows it: why the post failed, or that
  // the door's mark could not be raised to a post that stands.
  ReportFailure(host, PostToArea(dos, host, *area, net.node.tosserLock, EncodeStoredMessage(m), &number));
  if (number == 0) return Fail("the message could not be stored in " + std::string(area->tag));
  std::printf("Posted %u.msg in %s.\n", static_cast<unsigned>(number), area->tag);
  return 0;
}

}  // namespace

MIRLOW_VERB("area post", "BOARD NETWORK TAG --from NAME --to NAME --subject TEXT [--text-file F] [--private]",
            "Posts a message into the echo area (or netmail area) TAG of the network NETWORK,\n"
            "the way the door posts a caller's reply: under the next free number above the\n"
            "door's and the tosser's marks, written whole before it appears, with MSGID, CHRS\n"
            "and PID lines, signed with a tear line and an origin line. The text comes from F\n"
            "(none without it). Into the netmail area --to names the system too:\n"
            "NAME@ZONE:NET/NODE[.POINT].",
            RunAreaPost);

}  // namespace qwk::board

#include "reply/network_reply.h"

#include <cstdlib>
#include <cstring>

#include "areas/area_list.h"
#include "areas/area_post.h"
#include "areas/data_file.h"
#include "areas/fido_address.h"
#include "areas/message_kludges.h"
#include "areas/message_serials.h"
#include "areas/high_water_marks.h"
#include "areas/message_dates.h"
#include "areas/node_config.h"
#include "areas/stored_message.h"
#include "areas/subscriptions.h"
#include "context/door.h"
#include "context/network_loading.h"
#include "host/host.h"
#include "platform/caller_record.h"
#include "packet/conference_numbers.h"
#include "reply/host_delivery.h"
#include "reply/netmail_address.h"
#include "reply/reply_fields.h"
#include "reply/reply_file.h"
#include "reply/reply_session.h"
#include "reply/shown_text.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

std::string OriginLine(const char* originText, int zone, int net, int node) {
  std::string address = StringPrintf(" - (%d:%d/%d)", zone, net, node);
  const std::string lead = " * Origin: ";
  size_t room = 78 > lead.size() + address.size() ? 78 - lead.size() - address.size() : 0;
  std::string text(originText, strnlen(originText, room));
  return lead + text + address + "\r\n";
}

std::string SignedText(const std::string& text, const std::string& originLine) {
  size_t tear = TearLineEnd(text);
  if (tear == std::string::npos) return text + kTearLine + originLine;
  std::string signedText = text.substr(0, tear);
  if (signedText.back() != '\r') signedText += '\r';
  return signedText + originLine;
}

FidoAddress BoardAddress(const NodeConfig& node) {
  FidoAddress a;
  a.zone = static_cast<uint16_t>(node.zone[0]);
  a.net = static_cast<uint16_t>(node.net[0]);
  a.node = static_cast<uint16_t>(node.node[0]);
  return a;
}

namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Reads the message of the area the reply answers (its reference number)
// into *original. False when the reply names none, or one the caller could
// not have been sent: a private message neither to nor from the caller.
bool ReadAnswered(Door& door, const AreaEntry& area, const CallerRecord& caller, const QwkHeader& header,
                  StoredMessage* original) {
  char reference[kQwkReferenceWidth + 1];
  std::memcpy(reference, header.reference, sizeof(reference));
  long number = std::strtol(reference, nullptr, 10);
  if (number < 2 || number > 0xFFFF) return false;
  std::string path = StringPrintf("%s\\%ld.MSG", area.directory, number);
  FILE* f = nullptr;
  if (!OpenDataFile(door.dos(), door.host, path.c_str(), "rbn", DosShare::DenyWrite, &f).ok()) return false;
  std::string bytes;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  if (bytes.size() < kStoredHeaderSize) return false;
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), original);
  original->text = bytes.substr(kStoredHeaderSize);
  if ((original->attribute & kAttrPrivate) != 0) {
    std::string name = caller.name(), second = caller.secondName();
    bool ours = EqualNoCase(original->to, name.c_str()) || EqualNoCase(original->from, name.c_str()) ||
                (!second.empty() && (EqualNoCase(original->to, second.c_str()) ||
                                     EqualNoCase(original->from, second.c_str())));
    if (!ours) return false;
  }
  return true;
}

// A netmail that names no system to go to is not posted (a tosser would
// lose it): the caller is told why, and the letter comes back as email.
DeliveryResult ReturnNetmail(Door& door, ReplySession& session, const std::string& to, const std::string& subject,
                             const std::string& text) {
  Host& host = door.host;
  PrintFormatted(host, "Netmail to %s names no address (Name@Zone:Net/Node); it is not sent and comes back "
                       "to you as email.\r", ShownText(to.c_str()).c_str());
  const std::string caller = CallerRecord(host.Caller()).name();
  std::string why = StringPrintf(
      "Your netmail to %s was not sent: it names no address. Write the addressee as "
      "Name@Zone:Net/Node, or begin the text with a line To: Zone:Net/Node.\r\r", to.c_str());
  return StoreEmail(door, session, caller.c_str(), subject.c_str(), why + text);
}

}  // namespace

DeliveryResult PostNetworkReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header, bool isPrivate,
                                int16_t network) {
  Host& host = door.host;
  if (session.loadedNetwork != network) {
    // A network that does not load now (its files missing or unreadable
    // for a moment) keeps its count, so the numbers of the networks after
    // it stay where they were, and its reply is kept for the next upload
    // instead of being taken for one to no area.
    session.ForgetAccess();
    int16_t counted = door.networks.entries[network].areaCount;
    bool loaded = LoadNetwork(door, network, &session.network).ok();
    if (loaded && session.network->areas.count != counted) {
      // The list read now is not the one the packet's numbers were given
      // by (or an area directory could not be looked at for a moment):
      // a number could name another area. Kept for the next upload.
      LogEvent(host, "network %s has %d areas now, %d when the door started; reply kept",
               door.networks.entries[network].name, static_cast<int>(session.network->areas.count),
               static_cast<int>(counted));
      door.networks.entries[network].areaCount = counted;
      loaded = false;
    }
    if (!loaded) {
      session.loadedNetwork = -1;
      session.network.reset();
      SkipReplyText(replyFile, header);
      LogEvent(host, "network %s could not be loaded for a reply", door.networks.entries[network].name);
      return DeliveryResult::Failed;
    }
    session.loadedNetwork = network;
  }
  const NetworkEntry& entry = door.networks.entries[network];
  LoadedNetwork& loaded = *session.network;
  struct tm now = door.dos().LocalNow();

  int32_t area = static_cast<int32_t>(header.conference) - static_cast<int32_t>(QwkNetworkBase(door.networks, door.localConferenceCount, network));
  if (area < 0 || area >= entry.areaCount) {
    PrintFormatted(host, "%s: Bad area %d\r", entry.name, static_cast<int>(area));
    SkipReplyText(replyFile, header);
    return DeliveryResult::Done;
  }
  AreaEntry& target = loaded.areas.entries[area];
  PrintFormatted(host, "%s Msg - %s\r", entry.name, target.tag);
  int8_t& access = session.access[area];
  if (access < 0) access = AreaAccessAllowed(door.dos(), host, loaded.areas, area).ok() ? 1 : 0;
  if (access != 1) {
    PrintFormatted(host, "Denied access to %s. Contact Sysop.\r", target.tag);
    SkipReplyText(replyFile, header);
    return DeliveryResult::Done;
  }
  int slot = SlotForArea(loaded.userAreas, target.tag);
  if (!loaded.userAreas.Subscribed(slot)) {
    PrintFormatted(host, "Auto subscribing to %s\r", target.tag);
    loaded.userAreas.SetSubscribed(slot, true);
    // The post goes on either way; a subscription not stored now is made
    // again at the caller's next post to the area.
    SaveUserAreas(host, loaded.directory, &loaded.userAreas).IgnoreError();
  }

  const CallerRecord caller(host.Caller());
  StoredMessage message;
  CopyBounded(message.from, (target.useSecondName ? caller.secondName() : caller.name()).c_str(),
              sizeof(message.from) - 1);
  FormatMessageDate(now, message.date);
  const FidoAddress board = BoardAddress(loaded.node);
  message.origNet = board.net;
  message.origNode = board.node;
  message.attribute = static_cast<uint16_t>(kAttrLocal | (isPrivate ? kAttrPrivate : 0));
  // Every text block is written as it is: no limit, no directive in it
  // means anything here.
  std::string text;
  if (session.text) {
    text = *session.text;
  } else {
    ReadReplyText(replyFile, header, kNoTextLimit, &text);
  }
  DropLongFieldLines(session, &text, sizeof(message.to) - 1, sizeof(message.subject) - 1);
  // The addressee and the subject (whole, where the reader gave them in
  // long-field lines) without the blanks that pad them to the header's 25
  // columns.
  std::string to = Trimmed(ReplyAddressee(session, header));
  std::string subject = Trimmed(ReplySubject(session, header));

  // The message the reply answers: the packet numbers an area's messages by
  // their file numbers.
  StoredMessage original;
  bool answers = ReadAnswered(door, target, caller, header, &original);
  std::string addressing;
  if (IsNetmailArea(target)) {
    NetmailDestination destination;
    bool found = FindNetmailDestination(to, &text, &destination);
    if (!found && answers && NetmailSender(original, board.zone, &destination.address)) {
      destination.name = to;
      found = true;
    }
    if (!found) return ReturnNetmail(door, session, to, subject, text);
    to = destination.name;
    message.destNet = destination.address.net;
    message.destNode = destination.address.node;
    addressing = NetmailKludges(board, destination.address);
    PrintFormatted(host, "Netmail to %s at %s\r", ShownText(to.c_str()).c_str(),
                   FidoAddressText(destination.address).c_str());
  }
  // Answering a message, the addressee is written as its sender wrote the
  // name.
  if (answers && EqualNoCase(to.c_str(), original.from)) to = original.from;
  CopyBounded(message.to, to.c_str(), sizeof(message.to) - 1);
  CopyBounded(message.subject, subject.c_str(), sizeof(message.subject) - 1);
  std::string replyMsgid;
  if (answers) FindKludge(original.text, "MSGID", &replyMsgid);

  // A poster cut off in the area (this door on an earlier run among them)
  // may have left its temporary file.
  if (!session.swept[area]) {
    RemoveStalePosts(door.dos(), host, target.directory);
    session.swept[area] = true;
  }
  const DeliveryIntent& cutOff = session.cutOff;
  if (cutOff.kind == DeliveryIntent::Kind::AreaPost) {
    uint16_t posted = FindCommittedPost(door.dos(), target, cutOff.firstNumber, cutOff.fileId, cutOff.identity);
    if (posted != 0) {
      ReportFailure(host, RaiseHighWaterMark(door.dos(), host, posted, target, kDoorMark));
      return DeliveryResult::AlreadyStored;
    }
  }

  uint32_t serial = 0;
  Status taken = NextMessageSerial(door.dos(), host, loaded.directory, &session.serials, &serial);
  if (!taken.ok()) {
    ReportFailure(host, taken);
    return DeliveryResult::Failed;
  }
  message.text = addressing + PostKludges(board, serial, replyMsgid) +
                 SignedText(text, OriginLine(loaded.areas.originText, board.zone, board.net, board.node));

  AreaHold& hold = session.areaHold;
  if (!HoldsArea(door.dos(), hold, target)) {
    // A hold of this area that has run its time: others waiting for the
    // tosser's lock are given a moment to take it before it is taken again.
    bool lapsed = hold.held && std::strcmp(hold.area.directory, target.directory) == 0 && !hold.tosser.path.empty();
    EndPostRun(door, session);
    if (lapsed) Pause(host, 1);
    Status held = HoldArea(door.dos(), host, target, loaded.node.tosserLock, &hold);
    if (!held.ok()) {
      ReportFailure(host, held);
      return DeliveryResult::Failed;
    }
  }
  PreparedPost post;
  Status prepared = PrepareHeldPost(door.dos(), hold, EncodeStoredMessage(message), &post);
  if (!prepared.ok()) {
    ReportFailure(host, prepared);
    return DeliveryResult::Failed;
  }
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::AreaPost;
  intent.firstNumber = post.firstNumber;
  intent.fileId = post.fileId;
  intent.identity = post.identity;
  if (!session.WillStore(intent)) {
    DiscardPost(door.dos(), post);
    return DeliveryResult::Failed;
  }
  uint16_t number = 0;
  Status committed = CommitHeldPost(door.dos(), host, hold, post, &number);
  if (!committed.ok()) {
    ReportFailure(host, committed);
    // A hold that lost the tosser's lock is given back at once: the posts
    // made under it keep their raise.
    if (hold.lockLost) EndPostRun(door, session);
    return DeliveryResult::Failed;
  }
  session.stored = true;
  target.topNumber = static_cast<int16_t>(number);
  PrintFormatted(host, "New Msg %d\r", static_cast<int>(number));
  PrintFormatted(host, "From: %s\r", ShownText(message.from).c_str());
  return DeliveryResult::Done;
}

void EndPostRun(Door& door, ReplySession& session) {
  ReportFailure(door.host, ReleaseArea(door.dos(), door.host, &session.areaHold));
}

}  // namespace qwk

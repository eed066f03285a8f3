#include "reply/network_reply.h"

#include <cstring>

#include "areas/area_list.h"
#include "areas/area_post.h"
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
    session.network = LoadNetwork(door, network);
    bool loaded = session.network != nullptr;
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
  if (access < 0) access = static_cast<int8_t>(AreaAccessAllowed(door.dos(), host, loaded.areas, area));
  if (access != 1) {
    PrintFormatted(host, "Denied access to %s. Contact Sysop.\r", target.tag);
    SkipReplyText(replyFile, header);
    return DeliveryResult::Done;
  }
  int slot = SlotForArea(loaded.userAreas, target.tag);
  if (!loaded.userAreas.Subscribed(slot)) {
    PrintFormatted(host, "Auto subscribing to %s\r", target.tag);
    loaded.userAreas.SetSubscribed(slot, true);
    SaveUserAreas(host, loaded.directory, &loaded.userAreas);
  }

  const CallerRecord caller(host.Caller());
  StoredMessage message;
  CopyBounded(message.from, (target.useSecondName ? caller.secondName() : caller.name()).c_str(),
              sizeof(message.from) - 1);
  // The addressee and subject exactly as they came, trailing blanks kept.
  CopyBounded(message.to, ReplyAddressee(session, header).c_str(), sizeof(message.to) - 1);
  CopyBounded(message.subject, ReplySubject(session, header).c_str(), sizeof(message.subject) - 1);
  FormatMessageDate(now, message.date);
  message.origNet = static_cast<uint16_t>(loaded.node.net[0]);
  message.origNode = static_cast<uint16_t>(loaded.node.node[0]);
  message.attribute = static_cast<uint16_t>(kAttrLocal | (isPrivate ? kAttrPrivate : 0));
  // Every text block is written as it is: no limit, no directive in it
  // means anything here.
  ReadReplyText(replyFile, header, kNoTextLimit, &message.text);
  DropLongFieldLines(session, &message.text, sizeof(message.to) - 1, sizeof(message.subject) - 1);
  message.text += kTearLine;
  message.text += OriginLine(loaded.areas.originText, loaded.node.zone[0], loaded.node.net[0], loaded.node.node[0]);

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
      RaiseHighWaterMark(door.dos(), host, posted, target, kDoorMark);
      return DeliveryResult::AlreadyStored;
    }
  }

  PreparedPost post;
  if (!PreparePost(door.dos(), host, target, loaded.node.tosserLock, EncodeStoredMessage(message), &post)) return DeliveryResult::Failed;
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::AreaPost;
  intent.firstNumber = post.firstNumber;
  intent.fileId = post.fileId;
  intent.identity = post.identity;
  if (!session.WillStore(intent)) {
    DiscardPost(door.dos(), post);
    return DeliveryResult::Failed;
  }
  uint16_t number = CommitPost(door.dos(), host, target, post);
  if (number == 0) return DeliveryResult::Failed;
  target.topNumber = static_cast<int16_t>(number);
  PrintFormatted(host, "New Msg %d\r", static_cast<int>(number));
  PrintFormatted(host, "From: %s\r", ShownText(message.from).c_str());
  return DeliveryResult::Done;
}

}  // namespace qwk

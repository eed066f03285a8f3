#include "reply/deliver_reply.h"

#include "context/door.h"
#include "host/host.h"
#include "reply/host_delivery.h"
#include "reply/network_reply.h"
#include "reply/reply_file.h"
#include "reply/reply_route.h"
#include "reply/shown_text.h"

namespace qwk {

DeliveryResult DeliverReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header) {
  Host& host = door.host;
  ReplyDestination to = RouteReply(door, header.status, header.conference);
  switch (to.route) {
    case ReplyRoute::Email:
      PrintFormatted(host, "Email to %s\r", ShownText(header.to).c_str());
      return DeliverEmailToCaller(door, session, replyFile, header);
    case ReplyRoute::SysopComment:
      PrintFormatted(host, "Comment to Sysop (%s)\r", door.control.sysopName);
      return DeliverEmail(door, session, replyFile, header, door.control.sysopName);
    case ReplyRoute::HostConference:
      return DeliverConferenceMessage(door, session, replyFile, header, to.hostConference);
    case ReplyRoute::NetworkArea:
      return PostNetworkReply(door, session, replyFile, header, to.isPrivate, to.network);
    case ReplyRoute::NoArea:
      PrintFormatted(host, "Received %d area (no such area). QWK not set up right\r",
                     static_cast<int>(header.conference));
      break;
    case ReplyRoute::NotDelivered: {
      char status[2] = {header.status, '\0'};
      PrintFormatted(host, "Reply of unknown status '%s' to conference %u not delivered\r",
                     ShownText(status).c_str(), static_cast<unsigned>(header.conference));
      break;
    }
  }
  SkipReplyText(replyFile, header);
  return DeliveryResult::Done;
}

}  // namespace qwk

/*
 * Takes one reply from its header to its destination. A command to the door is recognised first
 * and run; any other reply is routed by status and conference, then stored by the matching
 * delivery function or answered with a notice and skipped. The session carries a host batch or a
 * run of network posts from one reply to the next, so before each delivery the work that the new
 * reply does not continue is closed. After the last reply the caller must still call
 * FinishHeldReplies.
 */
#include "reply/deliver_reply.h"

#include <cstring>

#include "context/door.h"
#include "host/host.h"
#include "reply/control_commands.h"
#include "reply/host_delivery.h"
#include "reply/network_reply.h"
#include "reply/reply_fields.h"
#include "reply/reply_file.h"
#include "reply/reply_route.h"
#include "reply/shown_text.h"
#include "reply/trim_reply_text.h"

namespace qwk {

void FinishHeldReplies(Door& door, ReplySession& session) {
  EndHostBatch(door, session);
  EndPostRun(door, session);
}

DeliveryResult DeliverReply(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header) {
  Host& host = door.host;
  // A command to the door is never posted. door.id is read once a reply file.
  if (!session.controlNameRead) {
    // A separate flag is needed because "" is a valid answer: without it, a board announcing no
    // name would have door.id read for every reply.
    session.controlName = AnnouncedControlName(door);
    session.controlNameRead = true;
  }
  if (IsControlAddressee(header.to, session.controlName)) {
    // Earlier replies are finished before a command that follows them takes effect.
    FinishHeldReplies(door, session);
    std::string text;
    // Read even when the subject alone is the command, as this also brings the file to the next
    // header.
    ReadReplyText(replyFile, header, kNoTextLimit, &text);
    // TrimReplyText works in place, so it gets a copy; the size includes the closing NUL.
    char subject[kQwkSubjectWidth + 1];
    std::memcpy(subject, header.subject, sizeof(subject));
    TrimReplyText(subject);
    PrintFormatted(host, "Control message %s\r", ShownText(subject).c_str());
    RunControlMessage(door, header, text);
    // The commands may have loaded another network than the session's.
    session.loadedNetwork = -1;
    session.network.reset();
    session.ForgetAccess();
    return DeliveryResult::Done;
  }
  // Must come before ReplyAddressee, which takes the addressee from the session as well as the
  // header.
  ReadReplyLongFields(replyFile, header, session);
  ReplyDestination to = RouteReply(door, header.status, header.conference);
  // Host replies are stored in batches, a run of posts into one area under
  // one hold of the area; a reply of another kind ends what the one before
  // it held.
  bool hostRecord = to.route == ReplyRoute::Email || to.route == ReplyRoute::SysopComment ||
                    to.route == ReplyRoute::HostConference;
  // For two host replies followed by a network post, the batch spans the first two and ends before
  // the third.
  if (hostRecord) {
    EndPostRun(door, session);
    KeepHostBatch(door, session);
  } else if (to.route == ReplyRoute::NetworkArea) {
    EndHostBatch(door, session);
  } else {
    FinishHeldReplies(door, session);
  }
  switch (to.route) {
    case ReplyRoute::Email: {
      const std::string addressee = ReplyAddressee(session, header);
      PrintFormatted(host, "Email to %s\r", ShownText(addressee.c_str()).c_str());
      return DeliverEmailToCaller(door, session, replyFile, header, addressee.c_str());
    }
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
  // Reached by the two routes that deliver nothing. Without the skip, the next header would be
  // read from inside this reply's text.
  SkipReplyText(replyFile, header);
  return DeliveryResult::Done;
}

}  // namespace qwk

#include "reply/upload_replies.h"

#include <string>

#include "exchange/packaging.h"
#include "exchange/transfer.h"
#include "host/host.h"
#include "packet/packet_names.h"
#include "reply/reply_intake.h"
#include "reply/reply_packet.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

Status UploadReplies(Door& door) {
  Host& host = door.host;
  // The protocol program stores the packet in mail\ and PKUNZIP unpacks it
  // there: a board set up without the directory gets it now.
  door.dos().MakeDirectory(DosName("mail")).IgnoreError();
  if (!PacketNameUsable(door.control.bbsId)) {
    PrintFormatted(host, "The BBS ID '%s' cannot name a reply packet. Contact Sysop.\r",
                   ShownText(door.control.bbsId).c_str());
    return Status::OK();
  }
  // mail\ holds only what this upload receives.
  TidyMailDirectory(door);
  std::string path = "mail\\" + ReplyPacketName(door.control.bbsId);
  int16_t transfer = 1;
  QWK_RETURN_IF_ENDED(ReceiveReply(door, path.c_str(), &transfer));
  if (transfer == 1) return Status::OK();
  // A transfer that did not complete has said so; what it left is not
  // unpacked. Either way the caller's own kept replies are delivered.
  bool received = false;
  if (transfer == 0) {
    if (ReplyPacketPresent(door)) {
      PrintText(host, "Upload is completed\r");
      UnpackReply(door);
      received = true;
    } else {
      PrintText(host, "No reply packet was received.\r");
    }
  }
  if (!received) ClearMailDirectory(door);
  return DeliverUpload(door, received);
}

}  // namespace qwk

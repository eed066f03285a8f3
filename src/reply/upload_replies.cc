#include "reply/upload_replies.h"

#include <string>

#include "download/packaging.h"
#include "download/transfer.h"
#include "host/host.h"
#include "reply/reply_intake.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

void UploadReplies(Door& door) {
  Host& host = door.host;
  // The protocol program stores the packet in mail\ and PKUNZIP unpacks it
  // there: a board set up without the directory gets it now.
  door.dos().MakeDirectory("mail");
  if (!PacketNameUsable(door.control.bbsId)) {
    PrintFormatted(host, "The BBS ID '%s' cannot name a reply packet. Contact Sysop.\r",
                   ShownText(door.control.bbsId).c_str());
    return;
  }
  std::string path = StringPrintf("mail\\%s.rep", door.control.bbsId);
  if (ReceiveReply(door, path.c_str()) == 1) return;
  PrintText(host, "Upload is completed\r");
  UnpackReply(door);
  DeliverReplyFile(door);
}

}  // namespace qwk

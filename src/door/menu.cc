// The main menu loop and the quit sequence (see menu.h).
#include "door/menu.h"

#include "download/download_packet.h"
#include "platform/caller_record.h"
#include "pointers/high_pointers.h"
#include "reply/upload_replies.h"
#include "support/text.h"

namespace qwk {

Status ResetPointersChoice(Door& door) {
  Host& host = door.host;
  PrintText(host, "Warning: This will set all message pointers to current date!\r");
  PrintText(host, "To recover from a logoff during [D]ownload, press enter and select [D]!\r");
  PrintText(host, "Are you sure? (y/N)");
  char answer[11];
  QWK_RETURN_IF_ENDED(ReadLine(host, answer, 10));
  // Only the first character counts, so "yes" confirms as well as "Y"; an empty line or any other
  // answer returns to the menu with the pointers unchanged.
  if (answer[0] != 'y' && answer[0] != 'Y') return Status::OK();
  HighPointers& p = door.pointers;
  // Every kind and every network slot is flagged, where a download flags only what the caller
  // chose to collect.
  for (uint16_t& flag : p.networkFlags) flag = 1;
  p.emailFlag = p.publicFlag = p.bulletinFlag = p.filesFlag = 1;
  p.packetTime = static_cast<int32_t>(door.dos().Now());
  const CallerRecord caller(host.Caller());
  p.messageBaseDay = caller.date();
  p.messageBaseTime = caller.time();
  SetHighPointers(door, 0);
  return Status::OK();
}

Status Quit(Door& door) {
  Host& host = door.host;
  // In this mode the door ends at once: no notices are sent and the serial port is left as it is.
  if (door.pk1Mode) return Status::Ended();
  PrintText(host, "Resetting...\r");
  SendNotice(host, 24);
  Pause(host, 1);
  SendNotice(host, 14);
  SendNotice(host, 13);
  SendNotice(host, 8);
  Pause(host, 1);
  Serial& serial = *door.platform.serial;
  uint16_t port = static_cast<uint16_t>(host.session.lineNumber);
  serial.Initialise(port);
  serial.SetBuffers(port, 1024, 1024);
  uint8_t answer = serial.Query(port);
  // CTS/RTS is set only when the port's answer has the hardware flow bit; otherwise flow control
  // is off.
  serial.SetFlowControl(port, (answer & kSerialHardwareFlow) ? kFlowCtsRts : kFlowNone);
  return Status::Ended();
}

Status RunMenu(Door& door) {
  Host& host = door.host;
  for (;;) {
    SendNotice(host, kMsgMenuPrompt);
    PrintText(host, "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r: ");
    char answer[11];
    Status read = ReadLineTimed(host, answer, 10, host.MenuTimeoutSeconds(kMenuTimeoutSeconds));
    if (read.IsEnded()) return read;
    // A hang-up has already returned above, without Quit's notices. A read that fails otherwise
    // counts as a typed "Q", so it takes the same path through Quit.
    if (!read.ok()) CopyBounded(answer, "Q", 1);
    // The confirmation answer of S is read into its own buffer, so it never
    // acts as a menu choice.
    if (EqualNoCase(answer, "S")) {
      // Only Ended leaves the loop; after any other result, as after an unknown answer, the menu
      // is shown again.
      QWK_RETURN_IF_ENDED(ResetPointersChoice(door));
    } else if (EqualNoCase(answer, "D")) {
      QWK_RETURN_IF_ENDED(DownloadPacket(door));
    } else if (EqualNoCase(answer, "U")) {
      QWK_RETURN_IF_ENDED(UploadReplies(door));
    } else if (EqualNoCase(answer, "Q")) {
      return Quit(door);
    }
  }
}

}  // namespace qwk

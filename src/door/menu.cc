// The main menu loop and the quit sequence (see menu.h).
#include "door/menu.h"

#include "download/download_packet.h"
#include "platform/caller_record.h"
#include "pointers/high_pointers.h"
#include "reply/upload_replies.h"
#include "support/text.h"

namespace qwk {

void ResetPointersChoice(Door& door) {
  Host& host = door.host;
  PrintText(host, "Warning: This will set all message pointers to current date!\r");
  PrintText(host, "To recover from a logoff during [D]ownload, press enter and select [D]!\r");
  PrintText(host, "Are you sure? (y/N)");
  char answer[11];
  ReadLine(host, answer, 10);
  if (answer[0] != 'y' && answer[0] != 'Y') return;
  HighPointers& p = door.pointers;
  for (uint16_t& flag : p.networkFlags) flag = 1;
  p.emailFlag = p.publicFlag = p.bulletinFlag = p.filesFlag = 1;
  p.packetTime = static_cast<int32_t>(door.dos().Now());
  const CallerRecord caller(host.Caller());
  p.messageBaseDay = caller.date();
  p.messageBaseTime = caller.time();
  SetHighPointers(door, 0);
}

void Quit(Door& door) {
  Host& host = door.host;
  if (door.pk1Mode) EndDoor(host, 0);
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
  serial.SetFlowControl(port, (answer & kSerialHardwareFlow) ? kFlowCtsRts : kFlowNone);
  EndDoor(host, 0);
}

void RunMenu(Door& door) {
  Host& host = door.host;
  for (;;) {
    SendNotice(host, kMsgMenuPrompt);
    PrintText(host, "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r: ");
    char answer[11];
    if (ReadLineTimed(host, answer, 10, host.MenuTimeoutSeconds(kMenuTimeoutSeconds)) < 0) CopyBounded(answer, "Q", 1);
    // The confirmation answer of S is read into its own buffer, so it never
    // acts as a menu choice.
    if (EqualNoCase(answer, "S")) {
      ResetPointersChoice(door);
    } else if (EqualNoCase(answer, "D")) {
      DownloadPacket(door);
    } else if (EqualNoCase(answer, "U")) {
      UploadReplies(door);
    } else if (EqualNoCase(answer, "Q")) {
      Quit(door);
    }
  }
}

}  // namespace qwk

// Sending and receiving packets with the host's protocol programs (see
// transfer.h).
#include "exchange/transfer.h"

#include <string>

#include "exchange/relayed_program.h"
#include "host/request.h"
#include "packet/packet_names.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr int16_t kProtocolAnswerLength = 20;

// Asks until the caller picks x, y or z (into *letter); 0 when the caller
// quit or the question timed out.
Status AskProtocol(Door& door, const char* question, char* letter) {
  for (;;) {
    PrintText(door.host, question);
    char answer[kProtocolAnswerLength + 1] = {};
    Status read = ReadLineTimed(door.host, answer, kProtocolAnswerLength, kTransferAnswerTimeout);
    if (read.IsEnded()) return read;
    *letter = 0;
    if (!read.ok() || EqualNoCase(answer, "q")) return Status::OK();
    *letter = AsciiLower(answer[0]);
    if (*letter == 'x' || *letter == 'y' || *letter == 'z') return Status::OK();
  }
}

// Runs the protocol program on the caller's line, sends notice 7 and tells
// the caller when the program reported a failed transfer; *outcome 0 when
// it completed, 2 when not.
Status RunProtocol(Door& door, const std::string& command, int16_t* outcome) {
  uint16_t task = 0;
  QWK_RETURN_IF_ENDED(RunHostProgram(door.host, command.c_str(), 3, &task));
  SendNotice(door.host, kMsgTransferDone);
  *outcome = 0;
  if (TaskExitCode(door.host, task) == 0) return Status::OK();
  PrintText(door.host, "\rThe transfer did not complete.\r");
  *outcome = 2;
  return Status::OK();
}

}  // namespace

Status SendPacket(Door& door, int16_t* outcome) {
  *outcome = 1;
  const char* bbsId = door.control.bbsId;
  const std::string packet = QwkPacketName(bbsId);
  DosDirEntry entry;
  long size = door.dos().Stat(DosName(packet), &entry).ok() ? static_cast<long>(entry.size) : 0L;
  PrintFormatted(door.host, "\rFile %s (%ld) is ready for downloading.\r", ShownPacketName(packet).c_str(), size);
  char letter = 0;
  QWK_RETURN_IF_ENDED(AskProtocol(door, "Download with [X]modem, [Y]modem, [Z]modem or [Q]uit: ", &letter));
  if (letter == 0) return Status::OK();
  // An ID that is not one plain file name never reaches a command line.
  if (!PacketNameUsable(bbsId)) return Status::OK();
  std::string command = letter == 'x' ? StringPrintf("xmsend C %s", packet.c_str())
                                      : StringPrintf("%cmsend %s", letter, packet.c_str());
  return RunProtocol(door, command, outcome);
}

Status ReceiveReply(Door& door, const char* path, int16_t* outcome) {
  *outcome = 1;
  // The path goes into a command line split at blanks: one word or nothing.
  for (const char* c = path; *c; ++c) {
    if (static_cast<unsigned char>(*c) <= ' ') return Status::OK();
  }
  if (path[0] == '\0') return Status::OK();
  PrintFormatted(door.host, "\rFile %s is ready for uploading.\r",
                 ShownPacketName(ReplyPacketName(door.control.bbsId)).c_str());
  char letter = 0;
  QWK_RETURN_IF_ENDED(AskProtocol(door, "Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ", &letter));
  if (letter == 0) return Status::OK();
  std::string command = StringPrintf("%cmrecv %s", letter, path);
  return RunProtocol(door, command, outcome);
}

}  // namespace qwk

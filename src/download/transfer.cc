// Sending and receiving packets with the host's protocol programs (see
// transfer.h).
#include "download/transfer.h"

#include <string>

#include "download/packaging.h"
#include "download/relayed_program.h"
#include "host/request.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr int16_t kProtocolAnswerLength = 20;

// Asks until the caller picks x, y or z; 0 when the caller quit or the
// question timed out.
char AskProtocol(Door& door, const char* question) {
  for (;;) {
    PrintText(door.host, question);
    char answer[kProtocolAnswerLength + 1] = {};
    if (ReadLineTimed(door.host, answer, kProtocolAnswerLength, kTransferAnswerTimeout) < 0) return 0;
    if (EqualNoCase(answer, "q")) return 0;
    char letter = AsciiLower(answer[0]);
    if (letter == 'x' || letter == 'y' || letter == 'z') return letter;
  }
}

// Runs the protocol program on the caller's line, sends notice 7 and tells
// the caller when the program reported a failed transfer; false then.
bool RunProtocol(Door& door, const std::string& command) {
  uint16_t task = RunHostProgram(door.host, command.c_str(), 3);
  SendNotice(door.host, kMsgTransferDone);
  if (TaskExitCode(door.host, task) == 0) return true;
  PrintText(door.host, "\rThe transfer did not complete.\r");
  return false;
}

}  // namespace

int16_t SendPacket(Door& door) {
  const char* bbsId = door.control.bbsId;
  std::string packet = StringPrintf("%s.QWK", bbsId);
  DosDirEntry entry;
  long size = door.dos().Stat(packet.c_str(), &entry) ? static_cast<long>(entry.size) : 0L;
  PrintFormatted(door.host, "\rFile %s.QWK (%ld) is ready for downloading.\r", bbsId, size);
  char letter = AskProtocol(door, "Download with [X]modem, [Y]modem, [Z]modem or [Q]uit: ");
  if (letter == 0) return 1;
  // An ID that is not one plain file name never reaches a command line.
  if (!PacketNameUsable(bbsId)) return 1;
  std::string command = letter == 'x'   ? StringPrintf("xmsend C %s.qwk", bbsId)
                        : letter == 'y' ? StringPrintf("ymsend %s.qwk", bbsId)
                                        : StringPrintf("zmsend %s.qwk", bbsId);
  return RunProtocol(door, command) ? 0 : 2;
}

int16_t ReceiveReply(Door& door, const char* path) {
  // The path goes into a command line split at blanks: one word or nothing.
  for (const char* c = path; *c; ++c) {
    if (static_cast<unsigned char>(*c) <= ' ') return 1;
  }
  if (path[0] == '\0') return 1;
  PrintFormatted(door.host, "\rFile %s.REP is ready for uploading.\r", door.control.bbsId);
  char letter = AskProtocol(door, "Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ");
  if (letter == 0) return 1;
  std::string command = StringPrintf("%cmrecv %s", letter, path);
  return RunProtocol(door, command) ? 0 : 2;
}

}  // namespace qwk

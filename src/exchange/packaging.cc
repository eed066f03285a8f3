// Packing the download packet and unpacking the reply packet (see
// packaging.h).
#include "exchange/packaging.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/relayed_program.h"
#include "packet/packet_names.h"
#include "support/text.h"

namespace qwk {

int16_t PackPacket(Door& door) {
  Dos& dos = door.dos();
  const char* bbsId = door.control.bbsId;
  if (!PacketNameUsable(bbsId)) return -1;
  std::string packet = QwkPacketName(bbsId);
  dos.Remove(DosName(packet)).IgnoreError();
  std::string command = StringPrintf("pkzip %s @qwklist", packet.c_str());

  dos.Remove(DosName("qwklist")).IgnoreError();
  FILE* list = nullptr;
  if (dos.Open(DosName("qwklist"), "w", &list).ok()) {
    for (int i = 0; i < door.members.count; ++i) std::fprintf(list, "%s\n", door.members.names[i]);
    // A list cut short (a full disk) would pack a packet without some of
    // its members: no packet then.
    bool written = std::ferror(list) == 0;
    if (std::fclose(list) != 0 || !written) return -1;
  }
  // Every member listed is there (download_packet.cc lists the
  // installation files only when they are): a packer that ends with an
  // error left one out or made nothing whole, and a packet without its
  // messages.dat would move the pointers past all of them.
  uint16_t exitCode = 0;
  if (RunRelayedProgram(door.host, command.c_str(), 1, 1, &exitCode) != 0) return -1;
  return exitCode == 0 ? 0 : -1;
}

namespace {

const std::string kReplyPacketPattern = std::string("mail\\*.") + kReplyPacketExtension;

// The first "mail\*.rep" that can name a file on a command line (one word
// that names a file in mail), "" when there is none.
std::string FindReplyPacket(Dos& dos) {
  for (const DosDirEntry& entry : dos.Find(DosName(kReplyPacketPattern))) {
    if (!entry.directory && PlainFileName(entry.name)) return entry.name;
  }
  return {};
}

}  // namespace

bool ReplyPacketPresent(Door& door) { return !FindReplyPacket(door.dos()).empty(); }

int16_t UnpackReply(Door& door) {
  Dos& dos = door.dos();
  const char* pattern = kReplyPacketPattern.c_str();
  std::string found = FindReplyPacket(dos);
  if (found.empty()) {
    PrintFormatted(door.host, "Cannot find %s file\r", pattern);
    return 0;
  }
  std::string command = door.pk1Mode
                            ? StringPrintf("pkunzip -o mail\\%s mail", found.c_str())
                            : StringPrintf("pkunzip -# -o -) -+ -- -3 mail\\%s mail", found.c_str());
  PrintText(door.host, "Executing: PKUNZIP\r");
  Yield(door.host);
  if (RunRelayedProgram(door.host, command.c_str(), 2, 1) != 0) return -1;
  std::string reply = StringPrintf("mail\\%s", found.c_str());
  dos.Remove(DosName(reply)).IgnoreError();
  return 0;
}

}  // namespace qwk

// The names of a packet's files (see packet_names.h).
#include "packet/packet_names.h"

#include "support/text.h"

namespace qwk {

namespace {

constexpr char kQwkPacketExtension[] = "qwk";
constexpr char kIndexDirectory[] = "qwk\\";

std::string PacketName(const char* bbsId, const char* extension) { return StringPrintf("%s.%s", bbsId, extension); }

}  // namespace

std::string IndexMemberName(const std::string& file) { return kIndexDirectory + file; }

// The format pads to at least three digits and cuts nothing: 7 gives "007.ndx", 65535 gives
// "65535.ndx".
std::string ConferenceIndexName(uint16_t conference) {
  return IndexMemberName(StringPrintf("%03u.ndx", static_cast<unsigned>(conference)));
}

// Bulletins count from 1 and member names from 0, so bulletin 16 becomes "BLT-0.15".
std::string BulletinMemberName(int number) { return StringPrintf("BLT-0.%d", number - 1); }

bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The bytes are taken unsigned so that 80h and up pass; as negative chars they would fall under
  // the blank and be refused.
  for (unsigned char c : name) {
    if (c <= ' ' || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '"') return false;
  }
  return true;
}

bool PacketNameUsable(const char* bbsId) { return PlainFileName(bbsId); }

std::string QwkPacketName(const char* bbsId) { return PacketName(bbsId, kQwkPacketExtension); }

std::string ReplyPacketName(const char* bbsId) { return PacketName(bbsId, kReplyPacketExtension); }

std::string ShownPacketName(const std::string& name) {
  std::string shown = name;
  // The last dot counts: in "my.bbs.qwk" only ".qwk" is raised, and a name without a dot comes
  // back unchanged.
  size_t dot = shown.rfind('.');
  if (dot != std::string::npos) AsciiUpperInPlace(shown.data() + dot);
  return shown;
}

std::string ShownName(const char* name) {
  std::string shown = name;
  AsciiUpperInPlace(shown.data());
  return shown;
}

}  // namespace qwk

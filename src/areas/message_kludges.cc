// Kludge and tear lines (see message_kludges.h).
#include "areas/message_kludges.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "areas/stored_message.h"
#include "support/text.h"

namespace qwk {

namespace {

// The cast matters where char is signed: there the byte 8Dh reads as a negative number and would
// not equal the plain constant 0x8D.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == static_cast<char>(0x8D); }

bool WithoutColon(const char* name) {
  return std::strcmp(name, "INTL") == 0 || std::strcmp(name, "FMPT") == 0 || std::strcmp(name, "TOPT") == 0;
}

bool IsTearLine(const std::string& line) {
  return line == "---" || line.compare(0, 4, "--- ") == 0;
}

}  // namespace

bool FindKludge(const std::string& text, const char* name, std::string* value) {
  size_t length = std::strlen(name);
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    // A colon or blank must follow the name, so MSGID does not match a line named MSGID2. The
    // length test keeps that look ahead no further than the line's end.
    if (text[at] == '\x01' && end - at > length && text.compare(at + 1, length, name) == 0 &&
        (text[at + 1 + length] == ':' || text[at + 1 + length] == ' ')) {
      size_t v = at + 1 + length + 1;
      while (v < end && text[v] == ' ') ++v;
      size_t e = end;
      while (e > v && text[e - 1] == ' ') --e;
      *value = text.substr(v, e - v);
      return true;
    }
    at = end + 1;
  }
  return false;
}

std::string KludgeLine(const char* name, const std::string& value) {
  return std::string("\x01") + name + (WithoutColon(name) ? " " : ": ") + value + "\r";
}

size_t TearLineEnd(const std::string& text) {
  size_t end = text.size();
  // Past the empty lines at the end.
  while (end > 0 && (IsLineEnd(text[end - 1]) || text[end - 1] == ' ')) --end;
  if (end == 0) return std::string::npos;
  size_t begin = end;
  while (begin > 0 && !IsLineEnd(text[begin - 1])) --begin;
  // Blanks at the end are already off, so a line of "--- " arrives here as "---". In "Hi\r---
  // X\r\r" the line spans 3 to 8 and the result is 9, just past its own CR.
  if (!IsTearLine(text.substr(begin, end - begin))) return std::string::npos;
  // The line keeps its own CR when it has one right after it.
  return end < text.size() && text[end] == '\r' ? end + 1 : end;
}

std::string PostKludges(const FidoAddress& board, uint32_t serial, const std::string& replyMsgid) {
  // Built in one string: every post carries these lines.
  char id[16];
  std::snprintf(id, sizeof(id), " %08x\r", static_cast<unsigned>(serial));
  std::string lines = "\x01MSGID: ";
  lines.reserve(96 + replyMsgid.size());
  lines += FidoAddressText(board);
  lines += id;
  if (!replyMsgid.empty()) lines += KludgeLine("REPLY", replyMsgid);
  // The literal is split after 01h because the C of CHRS is a hex digit and would be taken into
  // the escape.
  lines += "\x01" "CHRS: CP437 2\r\x01" "PID: MirlowQWK 2.10\r";
  return lines;
}

bool NetmailSender(const StoredMessage& message, uint16_t defaultZone, FidoAddress* sender) {
  FidoAddress from;
  std::string intl, value;
  FidoAddress to;
  size_t n;
  // "INTL <destination> <origin>"
  if (FindKludge(message.text, "INTL", &intl) && (n = ReadFidoAddress(intl.c_str(), &to)) > 0 &&
      ParseFidoAddress(intl.substr(n), &from)) {
    from.point = 0;
  } else {
    from.zone = defaultZone;
    std::string msgid;
    FidoAddress idAddress;
    if (FindKludge(message.text, "MSGID", &msgid) && ReadFidoAddress(msgid.c_str(), &idAddress) > 0) {
      from.zone = idAddress.zone;
      // A tossed message may carry no origin in its header: the MSGID's
      // address is the sender's then.
      if (message.origNet == 0 && message.origNode == 0) {
        from = idAddress;
        from.point = 0;
      }
    }
    // A net and node in the header win over those of the MSGID, which then gives the zone alone:
    // MSGID 2:250/12 with header 250/40 yields 2:250/40.
    if (message.origNet != 0 || message.origNode != 0) {
      from.net = message.origNet;
      from.node = message.origNode;
    }
  }
  if (FindKludge(message.text, "FMPT", &value)) {
    char* end = nullptr;
    unsigned long point = std::strtoul(value.c_str(), &end, 10);
    // A value that does not begin with a number, or one above 65535, leaves the point as it was.
    if (end != value.c_str() && point <= 0xFFFF) from.point = static_cast<uint16_t>(point);
  }
  // Node 0 is accepted. On false *sender keeps what it held.
  if (from.zone == 0 || from.net == 0) return false;
  *sender = from;
  return true;
}

std::string NetmailKludges(const FidoAddress& from, const FidoAddress& to) {
  std::string lines;
  if (from.zone != to.zone || from.point != 0 || to.point != 0) {
    FidoAddress a = to, b = from;
    // INTL goes without points, which FMPT and TOPT carry, and names the destination first, the
    // order NetmailSender reads. From 2:250/12.5 to 2:250/40 the lines are "INTL 2:250/40
    // 2:250/12" and "FMPT 5".
    a.point = b.point = 0;
    lines += KludgeLine("INTL", FidoAddressText(a) + " " + FidoAddressText(b));
  }
  if (from.point != 0) lines += KludgeLine("FMPT", std::to_string(from.point));
  if (to.point != 0) lines += KludgeLine("TOPT", std::to_string(to.point));
  return lines;
}

}  // namespace qwk

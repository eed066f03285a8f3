// FidoNet addresses (see fido_address.h).
#include "areas/fido_address.h"

#include "support/text.h"

namespace qwk {

namespace {

// A decimal number of at most 5 digits up to `max`; the digits read, 0 when
// there is none.
size_t ReadPart(const char* text, uint32_t max, uint16_t* value) {
  uint32_t v = 0;
  size_t i = 0;
  while (text[i] >= '0' && text[i] <= '9') {
    if (i == 5) return 0;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  if (i == 0 || v > max) return 0;
  *value = static_cast<uint16_t>(v);
  return i;
}

}  // namespace

size_t ReadFidoAddress(const char* text, FidoAddress* address) {
  FidoAddress a;
  size_t at = 0, n;
  if ((n = ReadPart(text, 32767, &a.zone)) == 0 || a.zone == 0 || text[at + n] != ':') return 0;
  at += n + 1;
  if ((n = ReadPart(text + at, 65535, &a.net)) == 0 || a.net == 0 || text[at + n] != '/') return 0;
  at += n + 1;
  if ((n = ReadPart(text + at, 65535, &a.node)) == 0) return 0;
  at += n;
  if (text[at] == '.') {
    if ((n = ReadPart(text + at + 1, 65535, &a.point)) == 0) return 0;
    at += n + 1;
  }
  // A digit or separator right after it would make it another text.
  char next = text[at];
  if ((next >= '0' && next <= '9') || next == ':' || next == '/' || next == '.') return 0;
  *address = a;
  return at;
}

bool ParseFidoAddress(const std::string& text, FidoAddress* address) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  size_t n = ReadFidoAddress(text.c_str() + begin, address);
  return n > 0 && text.find_first_not_of(' ', begin + n) == std::string::npos;
}

std::string FidoAddressText(const FidoAddress& a) {
  if (a.point != 0) {
    return StringPrintf("%u:%u/%u.%u", unsigned{a.zone}, unsigned{a.net}, unsigned{a.node}, unsigned{a.point});
  }
  return StringPrintf("%u:%u/%u", unsigned{a.zone}, unsigned{a.net}, unsigned{a.node});
}

}  // namespace qwk

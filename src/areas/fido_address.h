// FidoNet addresses in their text form, zone:net/node with an optional
// .point ("2:250/12", "1:234/5.6"), as callers write them, kludge lines carry
// them (MSGID, REPLY, INTL) and the board's node configuration names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qwk {

struct FidoAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// Reads "Z:N/F" or "Z:N/F.P" at the start of `text` (each part decimal:
// zone 1..32767, net 1..65535, node and point 0..65535; zone 0 and net 0
// name no system anyone can route to). Returns the number of characters read, 0 when
// `text` does not start with an address. A "@domain" after it is not read.
size_t ReadFidoAddress(const char* text, FidoAddress* address);

// The whole of `text` is one address (blanks around it allowed).
bool ParseFidoAddress(const std::string& text, FidoAddress* address);

// "Z:N/F", with ".P" when the point is not 0.
std::string FidoAddressText(const FidoAddress& address);

}  // namespace qwk

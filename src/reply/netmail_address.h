// Where a caller's new netmail goes, as the caller writes it in a reply into
// the netmail area (the README tells callers these forms):
//   - the addressee "Name@Z:N/F[.P]" in the header's To field;
//   - where that does not fit in its 25 columns, a first text line
//     "To: Name@Z:N/F[.P]";
//   - a first text line "To: Z:N/F[.P]", the addressee then being the
//     header's To.
// A first line that is none of these is text and stays. The reader of the
// long-field lines a QWKE reader puts at the top of a text is another one:
// what it makes of a long addressee comes here as the header's To.
#pragma once

#include <string>

#include "areas/fido_address.h"

namespace qwk {

struct NetmailDestination {
  std::string name;     // the addressee
  FidoAddress address;  // the system
};

// Finds the destination in `to` (the header's addressee, trailing blanks
// gone) or in the first line of `text`; a "To:" line it was found in is
// removed from *text. False when neither names one.
bool FindNetmailDestination(const std::string& to, std::string* text, NetmailDestination* destination);

}  // namespace qwk

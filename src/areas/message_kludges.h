// The control lines of a FidoNet message text: kludge lines, which begin
// with 01h and carry a name and a value ("\x01MSGID: 2:250/12 5f3a1b2c",
// "\x01INTL 1:2/3 2:250/12"), and the tear line ("--- " and the program's
// name) that ends the text before the origin line. Lines end in CR; a
// tossed message may carry LF after it or soft CRs (8Dh), which count as
// line ends too.
#pragma once

#include <cstdint>
#include <string>

#include "areas/fido_address.h"

namespace qwk {

struct StoredMessage;

// The value of the first kludge line named `name` ("MSGID", "INTL"), with
// the ":" and blanks after the name and blanks at its end gone; false when
// the text has none.
bool FindKludge(const std::string& text, const char* name, std::string* value);

// One kludge line: 01h, the name, ": " (or " " for INTL, FMPT and TOPT,
// which FTS-0001 writes without a colon), the value and CR.
std::string KludgeLine(const char* name, const std::string& value);

// Where the text would end to keep its own tear line as the last line: the
// length of the text up to and including the CR after a tear line ("---"
// alone or "--- " and anything) when that is its last line that is not
// empty; std::string::npos when the text has no tear line there.
size_t TearLineEnd(const std::string& text);

// The kludge lines every post of the board carries at the top of its text:
// MSGID (the board's address and the post's serial), REPLY (the MSGID of the
// message answered, when given), CHRS (code page 437) and PID (the door).
std::string PostKludges(const FidoAddress& board, uint32_t serial, const std::string& replyMsgid);

// The address a stored netmail came from: the origin of its INTL line, or
// its header's origin net and node in the zone of its MSGID (else
// `defaultZone`), with the point of its FMPT line. False when neither names
// a node to send to.
bool NetmailSender(const StoredMessage& message, uint16_t defaultZone, FidoAddress* sender);

// The addressing lines of a netmail from `from` to `to`: INTL when the two
// lie in different zones or either is a point, FMPT and TOPT for points.
std::string NetmailKludges(const FidoAddress& from, const FidoAddress& to);

}  // namespace qwk

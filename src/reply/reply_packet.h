// What an upload finds in mail\ once the reply packet is unpacked there:
// the packet's reply file, and the rest, which is never kept. The reply
// file is the member named after the board's BBS ID ("MYBBS.MSG", as
// readers name it), else the packet's only *.MSG member; any other *.MSG
// member is not delivered, and the caller is told. Whatever stays in
// mail\ after the intake is removed, so that nothing of one packet is
// found by the next upload (another caller's, perhaps).
#pragma once

#include <string>

#include "support/status.h"

namespace qwk {

struct Door;

constexpr char kReplyFilePattern[] = "mail\\*.msg";

// The name (in mail\) of the packet's reply file into *chosen, "" when it
// has none that can be told; tells the caller about every other *.MSG
// member, which is not delivered. A packet without one is refused as
// damaged (Corruption), unless `mayHaveNone` (it held area choices, and a
// reader sends them alone: OK, *chosen ""); one with several and none
// named for the board is refused (InvalidArgument). A refusal carries what
// the caller is told and what the log says, for the caller to report.
Status ChooseReplyFile(Door& door, bool mayHaveNone, std::string* chosen);

// Removes every file in mail\.
void ClearMailDirectory(Door& door);

// Before an upload: whatever an earlier intake cut off left in mail\ is not
// this caller's. Reply files among it go to kept\unowned\ for the sysop
// (never delivered: nothing tells whose they are), the rest is removed.
void TidyMailDirectory(Door& door);

}  // namespace qwk

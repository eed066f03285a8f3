// What an upload finds in mail\ once the reply packet is unpacked there:
// the packet's reply file, and the rest, which is never kept. The reply
// file is the member named after the board's BBS ID ("MYBBS.MSG", as
// readers name it), else the packet's only *.MSG member; any other *.MSG
// member is not delivered, and the caller is told. Whatever stays in
// mail\ after the intake is removed, so that nothing of one packet is
// found by the next upload (another caller's, perhaps).
#pragma once

#include <string>

namespace qwk {

struct Door;

constexpr char kReplyFilePattern[] = "mail\\*.msg";

// The name (in mail\) of the packet's reply file, "" when it has none that
// can be told; tells the caller about every *.MSG member not delivered.
// A packet without one is refused as damaged, unless `mayHaveNone` (it
// held area choices, and a reader sends them alone).
std::string ChooseReplyFile(Door& door, bool mayHaveNone = false);

// Removes every file in mail\.
void ClearMailDirectory(Door& door);

// Before an upload: whatever an earlier intake cut off left in mail\ is not
// this caller's. Reply files among it go to kept\unowned\ for the sysop
// (never delivered: nothing tells whose they are), the rest is removed.
void TidyMailDirectory(Door& door);

}  // namespace qwk

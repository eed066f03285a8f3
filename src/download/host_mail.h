// The host's own mail in the packet, read through the record-file service:
// the caller's new private email (conference 0), the new messages of the
// host conferences the caller reads (conference n + 1), and the placeholder
// message that keeps a packet from being empty. What is new: for email the
// record's status word, for the message base the caller's message-base
// pointer in door.pointers, which the collection advances past everything
// it takes (it reaches the caller's record only when the caller confirms).
#pragma once

#include <cstdio>

#include "context/door.h"

namespace qwk {

void CollectEmail(Door& door, FILE* messages);
void CollectPublic(Door& door, FILE* messages);
void WritePlaceholder(Door& door, FILE* messages);

}  // namespace qwk

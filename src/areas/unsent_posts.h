// The posts of an area still waiting for the tosser: messages written here
// (Local) that its scan has not yet exported (Sent clear). A tosser exports
// only what lies above its mark in 1.MSG, so a mark written for it must stay
// below every such post.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace qwk {

// The lowest message number from 2 up to `upTo` whose file has Local set and
// Sent clear; 0 when there is none. Files that cannot be read, or are shorter
// than a header, are passed over.
uint16_t LowestUnsentPost(Dos& dos, const char* directory, uint16_t upTo);

// The highest processor's mark that leaves every unsent post of the area
// above it: `mark` itself, or one below the lowest unsent post at or under it.
uint16_t ProcessorMarkBelowUnsent(Dos& dos, const char* directory, uint16_t mark);

}  // namespace qwk

// Collecting the echo mail of a network into the packet: asking the caller
// whether to take the network, then, for every area the caller may read and
// takes, settling the area's top from its two high-water marks and copying
// the stored messages above the caller's last-read number into
// messages.dat as QWK messages with their index entries. The caller's
// last-read numbers advance in the loaded network's userAreas only; they are stored when the
// caller confirms the download.
//
// While an area is read the caller may type "q" to skip the rest of it; a
// "." shows progress every 50 message numbers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "areas/loaded_network.h"
#include "context/door.h"

namespace qwk {

// 1 when the caller wants the network's new messages; 0 without asking
// when the caller has no subscription record for it (or one never stamped).
int16_t AskNetwork(Door& door, NetworkEntry network);

// Collects every readable, subscribed area of the network's area table; area
// j becomes QWK conference localConferenceCount + base + j. Returns the
// number of areas of the table.
int16_t CollectNetwork(Door& door, LoadedNetwork& network, FILE* messages, uint16_t base);

// One area of the network, slot `slot` of the caller's record in it.
void CollectArea(Door& door, LoadedNetwork& network, int area, int slot, FILE* messages, uint16_t base);

// Settles the area's top message number from the door's mark (mirlow.MSG)
// and the processor's mark (1.MSG), raising or creating whichever is behind;
// a processor's mark made from the door's stays below the door's posts the
// tosser has still to export.
uint16_t AreaTopNumber(Door& door, const AreaEntry& area);

// Writes one stored message (the open file stands after its 190-byte
// header) as a QWK message: header block, prefix, text, padding.
void WriteNetworkMessage(Door& door, FILE* messages, FILE* stored, char status, uint16_t number,
                         const char* dateText, const char* timeText, const char* to, const char* from,
                         const char* subject, int16_t reference, uint16_t conference,
                         const char* prefix);

// Copies a stored text (to the end of `stored`) into QWK lines: CR ends a
// line (E3h), soft returns and line feeds are dropped, 01h shows as "^", a
// line reaching 80 characters is broken at its rightmost blank. Returns the
// bytes written.
long CopyStoredText(FILE* stored, FILE* messages);

}  // namespace qwk

// Collecting the echo mail of a network into the packet: asking the caller
// whether to take the network, then, for every area the caller may read and
// takes, settling the area's top from its two high-water marks and copying
// the stored messages above the caller's last-read number into
// messages.dat as QWK messages with their index entries. The caller's
// last-read numbers advance in the loaded network's userAreas only; they are stored when the
// caller confirms the download.
//
// While an area is read the caller may type "q" to skip the rest of it; a
// "." shows progress every 50 message numbers, and the caller's line is
// looked at then (and before the area's first message).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "areas/loaded_network.h"
#include "context/door.h"

namespace qwk {

// *wanted when the caller wants the network's new messages; not, without
// asking, when the caller has no subscription record for it (or one never
// stamped). Ended on a hang-up.
Status AskNetwork(Door& door, NetworkEntry network, bool* wanted);

// Collects every readable, subscribed area of the network's area table; area
// j becomes QWK conference localConferenceCount + base + j. Ended on a
// hang-up (the collection stops where it was).
Status CollectNetwork(Door& door, LoadedNetwork& network, FILE* messages, uint16_t base);

// One area of the network, slot `slot` of the caller's record in it.
Status CollectArea(Door& door, LoadedNetwork& network, int area, int slot, FILE* messages, uint16_t base);

// Settles the area's top message number from the door's mark (mirlow.MSG)
// and the processor's mark (1.MSG), raising or creating whichever is behind;
// a processor's mark made from the door's stays below the door's posts the
// tosser has still to export.
uint16_t AreaTopNumber(Door& door, const AreaEntry& area);

// The text of a stored message, in the pieces it is read in: the bytes read
// with its header, then (when `rest` is given) each further read of its
// file into `buffer`. `body`, when given, is the memory the message is
// made in before it is written (reused from message to message).
struct StoredText {
  const uint8_t* first;
  size_t firstLength;
  DosReader* rest;
  uint8_t* buffer;
  size_t capacity;
  std::vector<char>* body;
};

// Writes one stored message's text as a QWK message: header block, prefix,
// text, padding. False when a further read of the text failed (what was
// read went in).
bool WriteNetworkMessage(Door& door, FILE* messages, StoredText& text, char status, uint16_t number,
                         const char* dateText, const char* timeText, const char* to, const char* from,
                         const char* subject, int16_t reference, uint16_t conference,
                         const char* prefix);

// Copies a stored text into QWK lines: CR ends a line (E3h), soft returns
// and line feeds are dropped, 01h shows as "^", a line reaching 80
// characters is broken at its rightmost blank, a NUL ends its line's
// characters. Returns the bytes written.
long CopyStoredText(const uint8_t* text, size_t length, FILE* messages);

}  // namespace qwk

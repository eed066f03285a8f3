// The index files of a QWK packet, in the working directory's subdirectory
// qwk: one "qwk\NNN.ndx" per conference (NNN the conference number with at
// least three digits) and "qwk\personal.ndx" for the messages addressed to
// the caller. A collector appends a message's entries with the block number
// its header is about to get (the packet counters' nextBlock) before it writes the
// message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qwk {

class Dos;
struct Host;
struct PacketCounters;

// Appends one entry to the conference's index file. An index file that
// cannot be opened or written loses the entry and the download goes on; the
// caller is told ("Cannot append to ...") once per file and packet, not for
// every entry lost; packet.unwritableIndexes remembers the files told of.
void AppendConferenceIndex(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, uint32_t blockNumber);

// The same for qwk\personal.ndx; conferences above 255, whose number the
// entry's one conference byte cannot hold, get no personal entry.
void AppendPersonalIndex(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, uint32_t blockNumber);

// Appends several entries of one conference at once (in the order given),
// with one open of the file: what a collector that gathered the block
// numbers of a whole area writes. Nothing happens for an empty list.
void AppendConferenceIndexEntries(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, const std::vector<uint32_t>& blocks);
void AppendPersonalIndexEntries(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, const std::vector<uint32_t>& blocks);

}  // namespace qwk

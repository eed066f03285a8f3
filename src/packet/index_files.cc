#include "packet/index_files.h"

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "packet/ndx_record.h"
#include "packet/packet_scope.h"
#include "support/text.h"

namespace qwk {

namespace {

// The caller hears of an index file that cannot be written once per packet:
// an area of a thousand messages is one loss to report, not a thousand.
void ReportUnwritable(PacketScope& door, const std::string& name) {
  std::vector<std::string>& reported = door.packet.unwritableIndexes;
  if (std::find(reported.begin(), reported.end(), name) != reported.end()) return;
  reported.push_back(name);
  PrintFormatted(door.host, "Cannot append to %s\r", name.c_str());
}

void AppendEntries(PacketScope& door, const std::string& name, uint16_t conference,
                   const std::vector<uint32_t>& blocks) {
  if (blocks.empty()) return;
  std::vector<uint8_t> bytes(blocks.size() * kNdxRecordSize);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EncodeNdxRecord(NdxRecord{blocks[i], static_cast<uint8_t>(conference)}, &bytes[i * kNdxRecordSize]);
  }
  FILE* f = door.dos().Open(name.c_str(), "ab");
  if (!f) {
    ReportUnwritable(door, name);
    return;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A full disk loses the entries the same way: the caller is told.
  if (std::fclose(f) != 0 || !written) ReportUnwritable(door, name);
}

}  // namespace

std::string ConferenceIndexName(uint16_t conference) {
  return StringPrintf("qwk\\%03u.ndx", static_cast<unsigned>(conference));
}

void AppendConferenceIndex(PacketScope& door, uint16_t conference, uint32_t blockNumber) {
  AppendEntries(door, ConferenceIndexName(conference), conference, {blockNumber});
}

void AppendPersonalIndex(PacketScope& door, uint16_t conference, uint32_t blockNumber) {
  if (conference > 255) return;
  AppendEntries(door, "qwk\\personal.ndx", conference, {blockNumber});
}

void AppendConferenceIndexEntries(PacketScope& door, uint16_t conference, const std::vector<uint32_t>& blocks) {
  AppendEntries(door, ConferenceIndexName(conference), conference, blocks);
}

void AppendPersonalIndexEntries(PacketScope& door, uint16_t conference, const std::vector<uint32_t>& blocks) {
  if (conference > 255) return;
  AppendEntries(door, "qwk\\personal.ndx", conference, blocks);
}

}  // namespace qwk

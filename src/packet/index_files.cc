#include "packet/index_files.h"

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "packet/ndx_record.h"
#include "packet/packet_names.h"
#include "packet/packet_state.h"
#include "platform/dos.h"
#include "support/text.h"

namespace qwk {

namespace {

// The caller hears of an index file that cannot be written once per packet:
// an area of a thousand messages is one loss to report, not a thousand.
void ReportUnwritable(Host& host, PacketCounters& packet, const std::string& name) {
  std::vector<std::string>& reported = packet.unwritableIndexes;
  if (std::find(reported.begin(), reported.end(), name) != reported.end()) return;
  reported.push_back(name);
  PrintFormatted(host, "Cannot append to %s\r", name.c_str());
}

void AppendEntries(Dos& dos, Host& host, PacketCounters& packet, const std::string& name, uint16_t conference,
                   const std::vector<uint32_t>& blocks) {
  if (blocks.empty()) return;
  std::vector<uint8_t> bytes(blocks.size() * kNdxRecordSize);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EncodeNdxRecord(NdxRecord{blocks[i], static_cast<uint8_t>(conference)}, &bytes[i * kNdxRecordSize]);
  }
  FILE* f = nullptr;
  if (!dos.Open(DosName(name), "ab", &f).ok()) {
    ReportUnwritable(host, packet, name);
    return;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A full disk loses the entries the same way: the caller is told.
  if (std::fclose(f) != 0 || !written) ReportUnwritable(host, packet, name);
}

}  // namespace

void AppendConferenceIndex(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, uint32_t blockNumber) {
  AppendEntries(dos, host, packet, ConferenceIndexName(conference), conference, {blockNumber});
}

void AppendPersonalIndex(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, uint32_t blockNumber) {
  if (conference > 255) return;
  AppendEntries(dos, host, packet, kPersonalIndexName, conference, {blockNumber});
}

void AppendConferenceIndexEntries(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, const std::vector<uint32_t>& blocks) {
  AppendEntries(dos, host, packet, ConferenceIndexName(conference), conference, blocks);
}

void AppendPersonalIndexEntries(Dos& dos, Host& host, PacketCounters& packet, uint16_t conference, const std::vector<uint32_t>& blocks) {
  if (conference > 255) return;
  AppendEntries(dos, host, packet, kPersonalIndexName, conference, blocks);
}

}  // namespace qwk

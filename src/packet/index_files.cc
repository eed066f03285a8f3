#include "packet/index_files.h"

#include <cstdio>

#include "host/host.h"
#include "packet/ndx_record.h"
#include "support/text.h"

namespace qwk {

namespace {

void AppendEntry(Dos& dos, Host& host, const std::string& name, uint16_t conference, uint32_t blockNumber) {
  uint8_t bytes[kNdxRecordSize];
  EncodeNdxRecord(NdxRecord{blockNumber, static_cast<uint8_t>(conference)}, bytes);
  FILE* f = dos.Open(name.c_str(), "ab");
  if (!f) {
    PrintFormatted(host, "Cannot append to %s\r", name.c_str());
    return;
  }
  std::fwrite(bytes, 1, sizeof(bytes), f);
  std::fclose(f);
}

void AppendEntries(Dos& dos, Host& host, const std::string& name, uint16_t conference,
                   const std::vector<uint32_t>& blocks) {
  if (blocks.empty()) return;
  std::vector<uint8_t> bytes(blocks.size() * kNdxRecordSize);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EncodeNdxRecord(NdxRecord{blocks[i], static_cast<uint8_t>(conference)}, &bytes[i * kNdxRecordSize]);
  }
  FILE* f = dos.Open(name.c_str(), "ab");
  if (!f) {
    PrintFormatted(host, "Cannot append to %s\r", name.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

std::string ConferenceIndexName(uint16_t conference) {
  return StringPrintf("qwk\\%03u.ndx", static_cast<unsigned>(conference));
}

void AppendConferenceIndex(Dos& dos, Host& host, uint16_t conference, uint32_t blockNumber) {
  AppendEntry(dos, host, ConferenceIndexName(conference), conference, blockNumber);
}

void AppendPersonalIndex(Dos& dos, Host& host, uint16_t conference, uint32_t blockNumber) {
  if (conference > 255) return;
  AppendEntry(dos, host, "qwk\\personal.ndx", conference, blockNumber);
}

void AppendConferenceIndexEntries(Dos& dos, Host& host, uint16_t conference, const std::vector<uint32_t>& blocks) {
  AppendEntries(dos, host, ConferenceIndexName(conference), conference, blocks);
}

void AppendPersonalIndexEntries(Dos& dos, Host& host, uint16_t conference, const std::vector<uint32_t>& blocks) {
  if (conference > 255) return;
  AppendEntries(dos, host, "qwk\\personal.ndx", conference, blocks);
}

}  // namespace qwk

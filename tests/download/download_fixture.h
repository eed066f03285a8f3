// A door attached on the scripted kernel, ready for a download: a packet
// directory, an echo area, and a reader that takes messages.dat apart again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/stored_message.h"
#include "packet/ndx_record.h"
#include "packet/qwk_header.h"
#include "packet/packet_fixture.h"

namespace qwk::test {

struct ReadMessage {
  QwkHeader header;
  uint32_t block = 0;  // block number of its header
  std::string body;    // every body block, padding included
};

// The messages after the producer block.
inline std::vector<ReadMessage> ReadMessages(const std::string& bytes) {
  std::vector<ReadMessage> out;
  size_t at = kQwkBlockSize;
  while (at + kQwkBlockSize <= bytes.size()) {
    ReadMessage m;
    QwkUnpackHeader(reinterpret_cast<const uint8_t*>(bytes.data() + at), m.header);
    m.block = static_cast<uint32_t>(at / kQwkBlockSize + 1);
    long blocks = std::atol(m.header.blocks);
    if (blocks < 1) break;
    m.body = bytes.substr(at + kQwkBlockSize, static_cast<size_t>(blocks - 1) * kQwkBlockSize);
    out.push_back(m);
    at += static_cast<size_t>(blocks) * kQwkBlockSize;
  }
  return out;
}

// The block numbers an index file lists, and their conference bytes.
inline std::vector<std::pair<uint32_t, uint8_t>> ReadIndex(const std::string& bytes) {
  std::vector<std::pair<uint32_t, uint8_t>> out;
  for (size_t at = 0; at + kNdxRecordSize <= bytes.size(); at += kNdxRecordSize) {
    NdxRecord r;
    DecodeNdxRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
    out.push_back({r.blockNumber, r.conference});
  }
  return out;
}

// Text of a body with E3h shown as "|" and the padding cut.
inline std::string BodyText(const std::string& body) {
  std::string t = body;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (char& c : t) {
    if (static_cast<uint8_t>(c) == kQwkLineEnd) c = '|';
  }
  return t;
}

class DownloadFixture : public PacketFixture {
 protected:
  DownloadFixture() {
    std::filesystem::create_directories(dir / "echo/chat");
    net->areas.count = 1;
    std::strcpy(net->areas.entries[0].directory, "ECHO\\CHAT");
    std::strcpy(net->areas.entries[0].tag, "CHAT");
    door->localConferenceCount = 4;
  }

  // Stores n.msg in the area.
  void Stored(int n, const char* from, const char* to, const char* subject, const std::string& text,
              uint16_t attribute = 0, const char* date = "02 Apr 94  10:11:12") {
    StoredMessage s;
    std::strcpy(s.from, from);
    std::strcpy(s.to, to);
    std::strcpy(s.subject, subject);
    std::strcpy(s.date, date);
    s.attribute = attribute;
    s.text = text;
    WriteFile(dir / ("echo/chat/" + std::to_string(n) + ".msg"), EncodeStoredMessage(s));
  }
  void Mark(const char* file, uint16_t mark) {
    StoredMessage s;
    s.replyTo = mark;
    WriteFile(dir / (std::string("echo/chat/") + file), EncodeStoredMessage(s));
  }
  uint16_t MarkOf(const char* file) {
    std::string bytes = ReadFile(dir / (std::string("echo/chat/") + file));
    if (bytes.size() < kStoredHeaderSize) return 0xFFFF;
    return DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + kStoredReplyTo);
  }
};

}  // namespace qwk::test

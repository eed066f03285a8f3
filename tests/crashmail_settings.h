// CrashMail's configuration for the tests that run it on a board's areas:
// its working directories under `root` (made here), the board's address
// 2:250/12 with one link 2:250/1, the high-water mark kept in 1.msg, a BAD
// area, and the given echo areas (tag, directory), each exported to the link;
// and the packets of echo mail the link sends, for CrashMail to toss.
#pragma once

#include <cstdint>
#include <cstdio>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door_fixture.h"

namespace qwk::test {

inline void WriteCrashMailSettings(const std::string& root,
                                   const std::vector<std::pair<std::string, std::string>>& areas,
                                   const std::string& netmailDir = "") {
  for (const char* d : {"in", "out", "tmp", "pkt", "bad"}) std::filesystem::create_directories(root + "/" + d);
  std::string prefs = "SYSOP \"Sysop\"\n"
                      "LOGFILE \"" + root + "/crashmail.log\"\n"
                      "LOGLEVEL 6\n"
                      "DUPEFILE \"" + root + "/dupes\" 200\n"
                      "DUPEMODE IGNORE\n"
                      "INBOUND \"" + root + "/in\"\n"
                      "OUTBOUND \"" + root + "/out\"\n"
                      "TEMPDIR \"" + root + "/tmp\"\n"
                      "CREATEPKTDIR \"" + root + "/tmp\"\n"
                      "PACKETDIR \"" + root + "/pkt\"\n"
                      "STATSFILE \"" + root + "/stats\"\n"
                      "MSG_HIGHWATER\n"
                      "AKA 2:250/12\n"
                      "NODE 2:250/1 \"\" \"\"\n";
  if (!netmailDir.empty()) prefs += "NETMAIL \"NETMAIL\" 2:250/12 MSG \"" + netmailDir + "\"\n";
  prefs += "AREA \"BAD\" 2:250/12 MSG \"" + root + "/bad\"\n";
  for (const auto& [tag, directory] : areas) {
    prefs += "AREA \"" + tag + "\" 2:250/12 MSG \"" + directory + "\"\nEXPORT 2:250/1\n";
  }
  WriteFile(root + "/crashmail.prefs", prefs);
}

inline void PutPacketWord(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

struct TossedMessage {
  std::string to, from, subject, text;
};

// A type-2 (FTS-0001) packet from 2:250/1 to 2:250/12 of echo messages.
//   Packet header (58 bytes): OFFSET 0 origin node, 2 destination node,
//   4 year, 6 month (0-11), 8 day, 10 hour, 12 minute, 14 second, 16 baud,
//   18 type 2, 20 origin net, 22 destination net, 24 product, 25 serial,
//   26 password (8), 34 origin zone, 36 destination zone, 38 fill (20).
//   Each message: type 2, origin node, destination node, origin net,
//   destination net, attribute, cost (2 bytes each), the 20-byte date, then
//   to, from, subject and text, each NUL-terminated; two zero bytes end it.
inline std::string TossPacket(const std::vector<TossedMessage>& messages) {
  std::string p;
  for (uint16_t v : {1, 12, 1994, 3, 2, 13, 5, 9, 0, 2, 250, 250}) PutPacketWord(p, v);
  p.append(10, '\0');
  PutPacketWord(p, 2);
  PutPacketWord(p, 2);
  p.append(20, '\0');
  for (const TossedMessage& m : messages) {
    for (uint16_t v : {2, 1, 12, 250, 250, 0, 0}) PutPacketWord(p, v);
    p.append("02 Apr 94  13:05:09", 19);
    p.push_back('\0');
    for (const std::string* field : {&m.to, &m.from, &m.subject, &m.text}) {
      p += *field;
      p.push_back('\0');
    }
  }
  PutPacketWord(p, 0);
  return p;
}

inline TossedMessage TossedEcho(const std::string& tag, int n) {
  char id[16];
  std::snprintf(id, sizeof(id), "%08x", 0x1000 + n);
  return {"All", "Remote Writer", "Message " + std::to_string(n),
          "AREA:" + tag + "\r\x01MSGID: 2:250/1 " + id + "\rText of message " + std::to_string(n) +
              "\r--- test\r * Origin: Remote (2:250/1)\rSEEN-BY: 250/1 12\r\x01PATH: 250/1\r"};
}

}  // namespace qwk::test

// The packet check: what a reader relies on in a QWK packet's directory,
// looked at without the door's codecs: the headers of messages.dat as a
// reader walks them, and the index files pointing at them.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "support/text.h"

namespace qwk::test {

// The message headers of a messages.dat as a reader finds them walking the
// file: block number (the first message is block 2), conference (header
// offset 123), addressee (offset 21, 25 bytes, blank padded).
struct HeaderAt {
  uint32_t block;
  uint16_t conference;
  std::string to;
};

inline std::vector<HeaderAt> WalkMessages(const std::string& bytes) {
  std::vector<HeaderAt> found;
  for (size_t block = 1; (block + 1) * 128 <= bytes.size();) {
    const char* h = bytes.data() + block * 128;
    long blocks = std::strtol(std::string(h + 116, 6).c_str(), nullptr, 10);
    if (blocks < 1 || static_cast<unsigned char>(h[122]) != 0xE1) break;
    std::string to(h + 21, 25);
    to.erase(to.find_last_not_of(' ') + 1);
    found.push_back({static_cast<uint32_t>(block + 1),
                     static_cast<uint16_t>(static_cast<uint8_t>(h[123]) | static_cast<uint8_t>(h[124]) << 8), to});
    block += static_cast<size_t>(blocks);
  }
  return found;
}

// An MBF single as a whole number, decoded here without the door's codec;
// -1 when it is not one.
inline int64_t MbfWhole(const uint8_t* b) {
  if (b[3] == 0) return 0;
  if (b[2] & 0x80) return -1;  // negative
  uint64_t mantissa = 0x800000u | (static_cast<uint64_t>(b[2] & 0x7F) << 16) | (b[1] << 8) | b[0];
  int shift = b[3] - 152;
  if (shift >= 0) return shift > 16 ? -1 : static_cast<int64_t>(mantissa << shift);
  if (shift < -24 || (mantissa & ((1ull << -shift) - 1)) != 0) return -1;
  return static_cast<int64_t>(mantissa >> -shift);
}

// What is wrong with the index files of a packet's directory: every record
// of NNN.ndx must point at a header of conference NNN, every record of
// personal.ndx at a header addressed to `caller`, with its conference; and
// every message must be in its conference's index (and the caller's in
// personal.ndx). Empty when all holds.
inline std::vector<std::string> IndexProblems(const std::string& dir, const std::string& caller) {
  std::vector<std::string> problems;
  std::vector<HeaderAt> headers = WalkMessages(ReadFile(dir + "/messages.dat"));
  std::map<uint32_t, HeaderAt> byBlock;
  for (const HeaderAt& h : headers) byBlock[h.block] = h;
  std::set<uint32_t> indexed, personal;
  // The index files in qwk/ of a door's working directory, or beside
  // messages.dat in an unpacked packet.
  std::string indexes = std::filesystem::is_directory(dir + "/qwk") ? dir + "/qwk" : dir;
  for (const auto& e : std::filesystem::directory_iterator(indexes)) {
    std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool isPersonal = upper == "PERSONAL.NDX";
    if (!isPersonal && !(upper.size() == 7 && upper.substr(3) == ".NDX")) continue;
    std::string bytes = ReadFile(e.path().string());
    if (bytes.size() % 5 != 0) problems.push_back(name + ": not whole 5-byte records");
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5) {
      const auto* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
      int64_t block = MbfWhole(r);
      std::string where = name + " record " + std::to_string(at / 5) + " (block " + std::to_string(block) + ")";
      auto it = block > 0 ? byBlock.find(static_cast<uint32_t>(block)) : byBlock.end();
      if (it == byBlock.end()) {
        problems.push_back(where + ": no message header there");
        continue;
      }
      const HeaderAt& h = it->second;
      if (r[4] != (h.conference & 0xFF)) problems.push_back(where + ": conference byte differs from the header's");
      if (isPersonal) {
        if (!EqualNoCase(h.to.c_str(), caller.c_str())) problems.push_back(where + ": addressed to " + h.to);
        personal.insert(h.block);
      } else {
        if (h.conference != std::stoi(upper.substr(0, 3))) {
          problems.push_back(where + ": a message of conference " + std::to_string(h.conference));
        }
        indexed.insert(h.block);
      }
    }
  }
  for (const HeaderAt& h : headers) {
    if (!indexed.count(h.block)) problems.push_back("block " + std::to_string(h.block) + " is in no index");
    if (EqualNoCase(h.to.c_str(), caller.c_str()) && !personal.count(h.block)) {
      problems.push_back("block " + std::to_string(h.block) + " is not in personal.ndx");
    }
  }
  return problems;
}

}  // namespace qwk::test

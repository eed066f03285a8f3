// The host's email record, as the door and the board tool read and write it.
//
// Email record - record file 4, 8316 bytes, keyed by addressee:
//   OFFSET SIZE DESCRIPTION
//      0    32  addressee, NUL-terminated (the key)
//     32    32  sender, NUL-terminated
//     64    54  subject, NUL-terminated
//    118     2  date (day number)
//    120     2  time (hour * 128 + minute)
//    122     2  status: 0 read, 1 new, 2 new, delivery notice wanted
//    124  8192  text, NUL-terminated, lines ending in CR
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qwk {

constexpr uint16_t kEmailSize = 32 + 32 + 54 + 2 + 2 + 2 + 8192;  // 8316
constexpr uint32_t kEmailTo = 0, kEmailFrom = 32, kEmailSubject = 64, kEmailDate = 118, kEmailTime = 120,
                   kEmailStatus = 122, kEmailText = 124;
constexpr uint32_t kEmailNameWidth = 32, kEmailSubjectWidth = 54, kEmailTextWidth = 8192;

struct Email {
  std::string to, from, subject;
  uint16_t date = 0, time = 0, status = 1;
  std::string text;  // lines end in CR
};

std::vector<uint8_t> EncodeEmail(const Email& e);
Email DecodeEmail(const uint8_t* record /*kEmailSize bytes*/);

}  // namespace qwk

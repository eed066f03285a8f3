// The QWK message header: the 128-byte block that opens every message of
// messages.dat (and every reply of a reply packet), and its unpacked form in
// memory, in which each text field is a NUL-terminated string one byte
// longer than its width in the block. The message writers fill the memory
// form and pack it; the reply reader unpacks blocks into it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qwk {

constexpr size_t kQwkBlockSize = 128;

// The block's fields (text fields are ASCII, left-justified, blank-padded,
// no NUL; numbers in text fields are decimal):
//
//   OFFSET  SIZE  DESCRIPTION
//      0      1   status: '+' private email, ' ' public, ('*', '~', ... in replies)
//      1      7   message number, "%-7d"
//      8      8   date "MM-DD-YY"
//     16      5   time "HH:MM"
//     21     25   addressee (upper case as the door writes it)
//     46     25   sender (upper case as the door writes it)
//     71     25   subject
//     96     12   password, blanks
//    108      8   reference number, "%-8d"
//    116      6   blocks of the message including this header, "%-6d"
//    122      1   active flag, E1h
//    123      2   conference number, 16-bit little-endian
//    125      2   logical message number in the packet, 16-bit little-endian
//    127      1   network tag byte, ' '
constexpr size_t kQwkStatusOffset = 0;
constexpr size_t kQwkNumberOffset = 1, kQwkNumberWidth = 7;
constexpr size_t kQwkDateOffset = 8, kQwkDateWidth = 8;
constexpr size_t kQwkTimeOffset = 16, kQwkTimeWidth = 5;
constexpr size_t kQwkToOffset = 21, kQwkToWidth = 25;
constexpr size_t kQwkFromOffset = 46, kQwkFromWidth = 25;
constexpr size_t kQwkSubjectOffset = 71, kQwkSubjectWidth = 25;
constexpr size_t kQwkPasswordOffset = 96, kQwkPasswordWidth = 12;
constexpr size_t kQwkReferenceOffset = 108, kQwkReferenceWidth = 8;
constexpr size_t kQwkBlocksOffset = 116, kQwkBlocksWidth = 6;
constexpr size_t kQwkActiveOffset = 122;
constexpr size_t kQwkConferenceOffset = 123;
constexpr size_t kQwkLogicalOffset = 125;
constexpr size_t kQwkTagOffset = 127;
static_assert(kQwkTagOffset + 1 == kQwkBlockSize);

constexpr uint8_t kQwkLineEnd = 0xE3;  // the QWK line separator
constexpr uint8_t kQwkActive = 0xE1;

struct QwkHeader {
  char status = ' ';
  char number[kQwkNumberWidth + 1] = {};
  char date[kQwkDateWidth + 1] = {};
  char time[kQwkTimeWidth + 1] = {};
  char to[kQwkToWidth + 1] = {};
  char from[kQwkFromWidth + 1] = {};
  char subject[kQwkSubjectWidth + 1] = {};
  char password[kQwkPasswordWidth + 1] = {};
  char reference[kQwkReferenceWidth + 1] = {};
  char blocks[kQwkBlocksWidth + 1] = {};
  uint8_t active = 0;
  uint16_t conference = 0;
  uint16_t logicalNumber = 0;
  char tag = ' ';
};

// Memory form to block: the block is cleared, then each text field takes the
// first width bytes of its memory field (a field shorter than its width
// leaves NULs; the writers pad every field) and the two words are stored
// little-endian.
void QwkPackHeader(const QwkHeader& header, uint8_t block[kQwkBlockSize]);

// Block to memory form: each text field gets its width bytes and a NUL after
// them, trailing blanks kept.
void QwkUnpackHeader(const uint8_t block[kQwkBlockSize], QwkHeader& header);

}  // namespace qwk

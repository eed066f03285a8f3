/*
 * Converts a message header between its 128-byte block and the struct the rest of the program
 * works with. Both directions go through the same offsets, and two templates carry the text
 * fields, taking the number of bytes to copy from the size of the struct's array. The static
 * asserts at the end tie those sizes to the block's widths, so a field has to be changed in both
 * places.
 */
#include "packet/qwk_header.h"

#include <cstring>

#include "support/le.h"

namespace qwk {

namespace {

// A memory field holds its block field's width plus the NUL, so the width
// follows from the array's size.
template <size_t N>
void PackText(uint8_t* block, size_t offset, const char (&field)[N]) {
  // The last byte of the array stays out of the block. For the number, N is 8 and 7 bytes go to
  // offsets 1 to 7; an eighth would land on the date at 8.
  std::memcpy(block + offset, field, N - 1);
}

template <size_t N>
void UnpackText(const uint8_t* block, size_t offset, char (&field)[N]) {
  std::memcpy(field, block + offset, N - 1);
  // The block's fields run into each other without a NUL, so the string has to get its own end
  // here.
  field[N - 1] = '\0';
}

}  // namespace

void QwkPackHeader(const QwkHeader& h, uint8_t block[kQwkBlockSize]) {
  std::memset(block, 0, kQwkBlockSize);
  block[kQwkStatusOffset] = static_cast<uint8_t>(h.status);
  PackText(block, kQwkNumberOffset, h.number);
  PackText(block, kQwkDateOffset, h.date);
  PackText(block, kQwkTimeOffset, h.time);
  PackText(block, kQwkToOffset, h.to);
  PackText(block, kQwkFromOffset, h.from);
  PackText(block, kQwkSubjectOffset, h.subject);
  PackText(block, kQwkPasswordOffset, h.password);
  PackText(block, kQwkReferenceOffset, h.reference);
  PackText(block, kQwkBlocksOffset, h.blocks);
  block[kQwkActiveOffset] = h.active;
  // The low byte comes first: conference 1000 (03E8h) puts E8h at 123 and 03h at 124.
  EncodeFixed16(block + kQwkConferenceOffset, h.conference);
  EncodeFixed16(block + kQwkLogicalOffset, h.logicalNumber);
  block[kQwkTagOffset] = static_cast<uint8_t>(h.tag);
}

// Any 128 bytes unpack: the active flag and the digits of the number fields are copied as found,
// so a caller that depends on them must test them itself.
void QwkUnpackHeader(const uint8_t block[kQwkBlockSize], QwkHeader& h) {
  h = QwkHeader{};
  h.status = static_cast<char>(block[kQwkStatusOffset]);
  UnpackText(block, kQwkNumberOffset, h.number);
  UnpackText(block, kQwkDateOffset, h.date);
  UnpackText(block, kQwkTimeOffset, h.time);
  UnpackText(block, kQwkToOffset, h.to);
  UnpackText(block, kQwkFromOffset, h.from);
  UnpackText(block, kQwkSubjectOffset, h.subject);
  UnpackText(block, kQwkPasswordOffset, h.password);
  UnpackText(block, kQwkReferenceOffset, h.reference);
  UnpackText(block, kQwkBlocksOffset, h.blocks);
  h.active = block[kQwkActiveOffset];
  h.conference = DecodeFixed16(block + kQwkConferenceOffset);
  h.logicalNumber = DecodeFixed16(block + kQwkLogicalOffset);
  h.tag = static_cast<char>(block[kQwkTagOffset]);
}

}  // namespace qwk

namespace qwk {
// The memory fields are one byte wider than the block fields they carry.
static_assert(sizeof(QwkHeader::number) == kQwkNumberWidth + 1);
// The templates accept any N, so without this a date array of 10 bytes would compile and unpack 9
// bytes, taking in the first digit of the time.
static_assert(sizeof(QwkHeader::date) == kQwkDateWidth + 1);
static_assert(sizeof(QwkHeader::time) == kQwkTimeWidth + 1);
static_assert(sizeof(QwkHeader::to) == kQwkToWidth + 1);
static_assert(sizeof(QwkHeader::from) == kQwkFromWidth + 1);
static_assert(sizeof(QwkHeader::subject) == kQwkSubjectWidth + 1);
static_assert(sizeof(QwkHeader::password) == kQwkPasswordWidth + 1);
static_assert(sizeof(QwkHeader::reference) == kQwkReferenceWidth + 1);
static_assert(sizeof(QwkHeader::blocks) == kQwkBlocksWidth + 1);
}  // namespace qwk

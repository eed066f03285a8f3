// The caller record's fields (see caller_record.h).
#include "platform/caller_record.h"

#include <cstring>

#include "support/le.h"

namespace qwk {

// Writes through to the memory the view points at. With both masks zero MayRead is false for every
// conference, while zero options mean the defaults, so Qwke is true.
void CallerRecord::Clear() { std::memset(bytes_, 0, kUserRecordSize); }

std::string CallerRecord::name() const { return TextField(bytes_ + kUserName, kUserNameWidth); }
// The field is 32 bytes wide, so at most 31 characters of a name are kept.
void CallerRecord::SetName(const char* name) { PutTextField(bytes_ + kUserName, kUserNameWidth, name); }

std::string CallerRecord::secondName() const { return TextField(bytes_ + kUserSecondName, kUserSecondNameWidth); }
void CallerRecord::SetSecondName(const char* name) {
  PutTextField(bytes_ + kUserSecondName, kUserSecondNameWidth, name);
}

// The view caches nothing: each getter decodes the bytes anew and so sees what another view of the
// same record has stored.
uint16_t CallerRecord::date() const { return DecodeFixed16(bytes_ + kUserDate); }
void CallerRecord::SetDate(uint16_t dayNumber) { EncodeFixed16(bytes_ + kUserDate, dayNumber); }
uint16_t CallerRecord::time() const { return DecodeFixed16(bytes_ + kUserTime); }
// Expects the time already packed as hour*128 + minute: 13:45 is 13*128 + 45 = 1709.
void CallerRecord::SetTime(uint16_t packedTime) { EncodeFixed16(bytes_ + kUserTime, packedTime); }

uint16_t CallerRecord::messageBaseDate() const { return DecodeFixed16(bytes_ + kUserMessageBaseDate); }
// Date and time of the pointer are two separate stores. Moving it takes both calls, and in between
// the record holds the new date with the old time.
void CallerRecord::SetMessageBaseDate(uint16_t dayNumber) {
  EncodeFixed16(bytes_ + kUserMessageBaseDate, dayNumber);
}
uint16_t CallerRecord::messageBaseTime() const { return DecodeFixed16(bytes_ + kUserMessageBaseTime); }
void CallerRecord::SetMessageBaseTime(uint16_t packedTime) {
  EncodeFixed16(bytes_ + kUserMessageBaseTime, packedTime);
}

// Offset 470 is not a multiple of 8, so reading it through a uint64_t pointer could be misaligned;
// the helper is given the byte address instead.
uint64_t CallerRecord::excludeMask() const { return DecodeFixed64(bytes_ + kUserExcludeMask); }
void CallerRecord::SetExcludeMask(uint64_t mask) { EncodeFixed64(bytes_ + kUserExcludeMask, mask); }
uint64_t CallerRecord::accessMask() const { return DecodeFixed64(bytes_ + kUserAccessMask); }
void CallerRecord::SetAccessMask(uint64_t mask) { EncodeFixed64(bytes_ + kUserAccessMask, mask); }

bool CallerRecord::MayRead(unsigned conference) const {
  // The range test has to come first, since shifting a 64-bit value by 64 or more is undefined.
  // With mask 5 (bits 0 and 2), conference 2 gives 5 >> 2 = 1 and true, conference 1 gives 2 & 1 =
  // 0 and false.
  return conference < 64 && ((accessMask() >> conference) & 1) != 0;
}
// False does not mean the conference may be collected: number 70 is past the mask and is neither
// excluded here nor readable by MayRead.
bool CallerRecord::Excludes(unsigned conference) const {
  return conference < 64 && ((excludeMask() >> conference) & 1) != 0;
}

uint32_t CallerRecord::libraryMask() const { return DecodeFixed32(bytes_ + kUserLibraryMask); }
void CallerRecord::SetLibraryMask(uint32_t mask) { EncodeFixed32(bytes_ + kUserLibraryMask, mask); }

uint8_t CallerRecord::flags() const { return bytes_[kUserFlags]; }
// Replaces the whole byte; to change one flag, read flags(), alter the bit and store the result.
void CallerRecord::SetFlags(uint8_t flags) { bytes_[kUserFlags] = flags; }

// Only the length is tested, so any text in the field counts, not just "Y".
bool CallerRecord::hasBulletinFile() const { return FieldLength(bytes_ + kUserBulletinFile, kUserBulletinFileWidth) != 0; }
void CallerRecord::SetHasBulletinFile(bool has) {
  PutTextField(bytes_ + kUserBulletinFile, kUserBulletinFileWidth, has ? "Y" : "");
}

std::string CallerRecord::stem() const { return TextField(bytes_ + kUserStem, kUserStemWidth); }
void CallerRecord::SetStem(const char* stem) { PutTextField(bytes_ + kUserStem, kUserStemWidth, stem); }

int32_t CallerRecord::bulletinTime() const { return DecodeSigned32(bytes_ + kUserBulletinTime); }
void CallerRecord::SetBulletinTime(int32_t seconds) {
  // The cast keeps the bit pattern, so a negative time survives the round trip: -1 is stored as
  // FFFFFFFFh.
  EncodeFixed32(bytes_ + kUserBulletinTime, static_cast<uint32_t>(seconds));
}

uint16_t CallerRecord::filePointer() const { return DecodeFixed16(bytes_ + kUserFilePointer); }
void CallerRecord::SetFilePointer(uint16_t dayNumber) { EncodeFixed16(bytes_ + kUserFilePointer, dayNumber); }

uint8_t CallerRecord::offlineOptions() const { return bytes_[kUserOfflineOptions]; }
// Stores all options at once: adding 04h to a caller who has 01h means passing 05h, as 04h alone
// would bring toreader.ext back.
void CallerRecord::SetOfflineOptions(uint8_t options) { bytes_[kUserOfflineOptions] = options; }

uint16_t CallerRecord::areaLimit() const { return DecodeFixed16(bytes_ + kUserAreaLimit); }
// A wider count is narrowed before it gets here: 65536 would arrive as 0, which means no limit.
void CallerRecord::SetAreaLimit(uint16_t messages) { EncodeFixed16(bytes_ + kUserAreaLimit, messages); }
uint32_t CallerRecord::packetLimit() const { return DecodeFixed32(bytes_ + kUserPacketLimit); }
void CallerRecord::SetPacketLimit(uint32_t messages) { EncodeFixed32(bytes_ + kUserPacketLimit, messages); }

uint64_t CallerRecord::leftMask() const { return DecodeFixed64(bytes_ + kUserLeftMask); }
void CallerRecord::SetLeftMask(uint64_t mask) { EncodeFixed64(bytes_ + kUserLeftMask, mask); }
// Conferences from 64 up have no bit in the mask and so never count as left.
bool CallerRecord::Left(unsigned conference) const {
  return conference < 64 && ((leftMask() >> conference) & 1) != 0;
}

}  // namespace qwk

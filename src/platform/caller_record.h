// The caller on a line, as the kernel keeps them: the 620-byte UserRecord in
// the kernel's shared memory, one a line. The door reads and writes it in
// place; mirlow fills it at log-on and takes the door's changes back at
// log-off. CallerRecord is a view over those bytes: every field is read and
// written here, at the one offset below, with the little-endian helpers.
//
// UserRecord (620 bytes, little-endian; bytes not listed are unused, zero):
//   OFFSET SIZE DESCRIPTION
//      0    32  name, NUL-terminated
//     32    32  second name
//    176     2  date (day number)           178  2  time (hour*128 + minute)
//    206     2  message-base pointer date   208  2  message-base pointer time
//    470     8  conference exclusion mask (bit n: never collect conference n)
//    478     8  conference access mask (bit n: may read conference n)
//    494     4  file-library mask
//    502     1  flags; 20h: may receive private echo mail addressed to others
//    508     3  non-empty: the caller has a bulletin pointer file
//    511    41  file-name stem
//    552     4  bulletin time, seconds since 1970
//    560     2  file pointer (day number)
//    564     1  offline options (0: the defaults): 01h no toreader.ext (a plain
//               QWK packet), 02h conference names cut to 13 characters,
//               04h the caller's own echo messages left out of packets
//    566     2  most messages of one area in a packet (0: no limit)
//    568     4  most messages in a packet (0: no limit)
//    572     8  host conferences the caller left (bit n: conference n is not
//               collected); apart from the exclusion mask, which the sysop sets
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

constexpr uint32_t kUserRecordSize = 620;
constexpr uint32_t kUserName = 0;
constexpr uint32_t kUserNameWidth = 32;
constexpr uint32_t kUserSecondName = 32;
constexpr uint32_t kUserSecondNameWidth = 32;
constexpr uint32_t kUserDate = 176;
constexpr uint32_t kUserTime = 178;
constexpr uint32_t kUserMessageBaseDate = 206;
constexpr uint32_t kUserMessageBaseTime = 208;
constexpr uint32_t kUserExcludeMask = 470;
constexpr uint32_t kUserAccessMask = 478;
constexpr uint32_t kUserLibraryMask = 494;
constexpr uint32_t kUserFlags = 502;
constexpr uint8_t kUserFlagOthersPrivateEcho = 0x20;
constexpr uint32_t kUserBulletinFile = 508;
constexpr uint32_t kUserBulletinFileWidth = 3;
constexpr uint32_t kUserStem = 511;
constexpr uint32_t kUserStemWidth = 41;
constexpr uint32_t kUserBulletinTime = 552;
constexpr uint32_t kUserFilePointer = 560;
constexpr uint32_t kUserOfflineOptions = 564;
constexpr uint8_t kOptionNoToReader = 0x01;
constexpr uint8_t kOptionShortNames = 0x02;
constexpr uint8_t kOptionNoOwnEcho = 0x04;
constexpr uint32_t kUserAreaLimit = 566;
constexpr uint32_t kUserPacketLimit = 568;
constexpr uint32_t kUserLeftMask = 572;

// A view: it owns nothing, and the bytes (kUserRecordSize of them) must
// outlive it. Text fields read up to their NUL, or their whole width without
// one; a text written is cut to the field's width less one, the rest zero.
class CallerRecord {
 public:
  explicit CallerRecord(uint8_t* bytes) : bytes_(bytes) {}

  uint8_t* bytes() const { return bytes_; }
  // Every field zero: no caller.
  void Clear();

  std::string name() const;
  void SetName(const char* name);
  std::string secondName() const;
  void SetSecondName(const char* name);

  // When the caller logged on: a day number and a packed time.
  uint16_t date() const;
  void SetDate(uint16_t dayNumber);
  uint16_t time() const;
  void SetTime(uint16_t packedTime);

  // The message-base pointer: messages stored before it are not collected.
  uint16_t messageBaseDate() const;
  void SetMessageBaseDate(uint16_t dayNumber);
  uint16_t messageBaseTime() const;
  void SetMessageBaseTime(uint16_t packedTime);

  uint64_t excludeMask() const;
  void SetExcludeMask(uint64_t mask);
  uint64_t accessMask() const;
  void SetAccessMask(uint64_t mask);
  // Host conference n, by the two masks (false past the 64 they cover).
  bool MayRead(unsigned conference) const;
  bool Excludes(unsigned conference) const;

  uint32_t libraryMask() const;
  void SetLibraryMask(uint32_t mask);

  uint8_t flags() const;
  void SetFlags(uint8_t flags);
  bool MayReceiveOthersPrivateEcho() const { return (flags() & kUserFlagOthersPrivateEcho) != 0; }

  // The field holds "Y" when the caller has a bulletin pointer file, "" when not.
  bool hasBulletinFile() const;
  void SetHasBulletinFile(bool has);

  std::string stem() const;
  void SetStem(const char* stem);

  int32_t bulletinTime() const;
  void SetBulletinTime(int32_t seconds);

  uint16_t filePointer() const;
  void SetFilePointer(uint16_t dayNumber);

  // The caller's offline options (kOption* bits).
  uint8_t offlineOptions() const;
  void SetOfflineOptions(uint8_t options);
  // QWKE: the packet carries toreader.ext and the reader's choices come back
  // in todoor.ext.
  bool Qwke() const { return (offlineOptions() & kOptionNoToReader) == 0; }
  // Long conference names in control.dat (QWKE callers only).
  bool LongConferenceNames() const { return Qwke() && (offlineOptions() & kOptionShortNames) == 0; }
  bool IncludesOwnEcho() const { return (offlineOptions() & kOptionNoOwnEcho) == 0; }

  // Packet limits; 0 means none.
  uint16_t areaLimit() const;
  void SetAreaLimit(uint16_t messages);
  uint32_t packetLimit() const;
  void SetPacketLimit(uint32_t messages);

  // Host conferences the caller left offline (bit n: conference n).
  uint64_t leftMask() const;
  void SetLeftMask(uint64_t mask);
  bool Left(unsigned conference) const;

 private:
  uint8_t* bytes_;
};

}  // namespace qwk

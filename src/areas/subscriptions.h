// Which echo areas of a network a caller takes and how far the caller has
// read in each: the UserAreaRecord, kept per caller in the network's
// fidousr.idx/fidousr.dat pair of the record-file service and keyed by the
// caller's name; and the per-area access list mirlow.acc, the callers who may
// read and post in an area. Slots are found by tag, never by the order of the
// area list. Each operation is given the network's directory (a DOS name
// ending in a backslash), the record and the area table it works on.
//
// UserAreaRecord (8602 bytes, little-endian):
//   OFFSET  SIZE      DESCRIPTION
//      0    200 x 40  areaName: slot i's area tag, NUL-terminated; "" = free
//   8000    200 x 2   lastRead: slot i's highest message given (signed)
//   8400    200 x 1   subscribed: non-zero when the caller takes the area
//   8600      2       stamp: caller's date word at the last save
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/status.h"

namespace qwk {

class Dos;
struct Host;
struct AreaTable;
struct LoadedNetwork;

constexpr int kSubscriptionSlots = 200;
constexpr uint32_t kUserAreaRecordSize = 8602;
constexpr uint32_t kAreaNameWidth = 40;
constexpr uint32_t kLastReadOffset = 8000;
constexpr uint32_t kSubscribedOffset = 8400;
constexpr uint32_t kStampOffset = 8600;

constexpr uint32_t kAreaNameMax = kAreaNameWidth - 1;  // 39 characters

struct UserAreaRecord {
  uint8_t bytes[kUserAreaRecordSize] = {};

  // Slot i's fields (0 <= i < 200).
  void AreaName(int slot, char* out /*40 bytes*/) const;
  void SetAreaName(int slot, const char* tag);  // first 39 characters
  bool SlotFree(int slot) const { return bytes[slot * kAreaNameWidth] == 0; }
  // A message number, 0 to 65535 (read as unsigned: an area numbered past
  // 32767 keeps its order).
  uint16_t LastRead(int slot) const;
  void SetLastRead(int slot, uint16_t number);
  bool Subscribed(int slot) const { return bytes[kSubscribedOffset + slot] != 0; }
  void SetSubscribed(int slot, bool on) { bytes[kSubscribedOffset + slot] = on ? 1 : 0; }
  uint16_t Stamp() const;
  void SetStamp(uint16_t day);
};

// Loads the caller's record of the network in `networkDir` into *record.
// OK when found; NotFound when the caller has none, IOError when the
// network's record file cannot be opened (the record is then all zeros).
// Neither is told to anyone: a caller without a record starts with none.
Status LoadUserAreas(Host& host, const char* networkDir, UserAreaRecord* record);
// Stamps *record with the caller's date and stores it in the network in
// `networkDir` (update, or insert when the caller has none yet). False when
// the store could not write it.
bool SaveUserAreas(Host& host, const char* networkDir, UserAreaRecord* record);
// The slot holding `tag` (letter case ignored), or -1; *freeSlot (when given)
// gets the found slot, else the first free one, else -1.
int FindAreaSlot(const UserAreaRecord& record, const char* tag, int* freeSlot);
// A slot for `tag`: the found one, else the first free (slot 199 when the
// record is full), set up as the tag, lastRead 0, not subscribed.
int SlotForArea(UserAreaRecord& record, const char* tag);
// A slot freed because its area left the network's list.
struct DroppedArea {
  int slot;
  std::string tag;
};
// Frees the slots of network.userAreas whose area is no longer in
// network.areas, each one freed added to *dropped in slot order (for the
// caller to be told), and saves the record when any was freed: IOError
// when it could not be saved (the record in memory is freed all the same).
Status DropRemovedAreas(Host& host, LoadedNetwork& network, std::vector<DroppedArea>* dropped);
// 1 when the caller may use area `index` of `areas`: the area has no access
// list, or the list names the caller.
int16_t AreaAccessAllowed(Dos& dos, Host& host, const AreaTable& areas, int index);

}  // namespace qwk

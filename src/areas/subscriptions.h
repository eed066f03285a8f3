// Which echo areas of a network a caller takes and how far the caller has
// read in each: the UserAreaRecord, kept per caller in the network's
// fidousr.idx/fidousr.dat pair of the record-file service.
//
// UserAreaRecord (8602 bytes, little-endian):
//   OFFSET  SIZE      DESCRIPTION
//      0    200 x 40  areaName: slot i's area tag, NUL-terminated; "" = free
//   8000    200 x 2   lastRead: slot i's highest message given (signed)
//   8400    200 x 1   subscribed: non-zero when the caller takes the area
//   8600      2       stamp: caller's date word at the last save
#pragma once

#include <cstdint>

namespace qwk {

struct Door;

constexpr int kSubscriptionSlots = 200;
constexpr uint32_t kUserAreaRecordSize = 8602;
constexpr uint32_t kAreaNameWidth = 40;
constexpr uint32_t kLastReadOffset = 8000;
constexpr uint32_t kSubscribedOffset = 8400;
constexpr uint32_t kStampOffset = 8600;

struct UserAreaRecord {
  uint8_t bytes[kUserAreaRecordSize] = {};
};

}  // namespace qwk

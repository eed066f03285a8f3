// The host's bulletins: the files "bulletin.1" .. "bulletin.16" in the door's
// working directory. When the caller last took each is kept in the caller's
// bulletin pointer file "bull\<stem>.bul", one little-endian 32-bit time
// (seconds since 1970) a bulletin in order; a short file leaves the bulletins
// past its end at the caller record's bulletin time. The file's one codec is
// here; the download reads it, the pointers write it and mirlow shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qwk {

constexpr int kBulletinCount = 16;
// The DOS name of the host's bulletin `number` (1..kBulletinCount):
// "bulletin.1".
std::string BulletinFileName(int number);
constexpr size_t kBulletinTimesSize = 4 * kBulletinCount;
// The DOS name of the caller's bulletin pointer file, from the caller's
// file-name stem (relative to the door's working directory).
constexpr const char* kBulletinTimesName = "bull\\%s.bul";

// The times the bytes of a bulletin pointer file hold, into times[0..n): n
// the whole times among them (at most kBulletinCount); times past n are
// left as they were.
int DecodeBulletinTimes(const uint8_t* bytes, size_t size, int32_t times[kBulletinCount]);
// The bytes of a bulletin pointer file holding `times`.
std::string EncodeBulletinTimes(const int32_t times[kBulletinCount]);

}  // namespace qwk

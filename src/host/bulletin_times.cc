// The bulletin pointer file's codec (see bulletin_times.h).
#include "host/bulletin_times.h"

#include "support/le.h"
#include "support/text.h"

namespace qwk {

std::string BulletinFileName(int number) { return StringPrintf("bulletin.%d", number); }

int DecodeBulletinTimes(const uint8_t* bytes, size_t size, int32_t times[kBulletinCount]) {
  // Only whole 4-byte times count: 10 bytes give two, and the last two bytes are ignored. Anything
  // past the sixteenth time is ignored as well.
  size_t whole = size / 4;
  if (whole > static_cast<size_t>(kBulletinCount)) whole = kBulletinCount;
  for (size_t k = 0; k < whole; ++k) times[k] = DecodeSigned32(bytes + 4 * k);
  return static_cast<int>(whole);
}

std::string EncodeBulletinTimes(const int32_t times[kBulletinCount]) {
  uint8_t bytes[kBulletinTimesSize];
  // The cast keeps the bit pattern, so a negative time is stored as its two's complement bytes.
  for (int k = 0; k < kBulletinCount; ++k) EncodeFixed32(bytes + 4 * k, static_cast<uint32_t>(times[k]));
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

}  // namespace qwk

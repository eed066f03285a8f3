// MSGID serials (see message_serials.h).
#include "areas/message_serials.h"

#include <cstdio>
#include <string>

#include "areas/data_file.h"
#include "host/host.h"
#include "platform/dos.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// Takes `count` serials: *first is the first of them, the file then holds
// the last.
bool TakeSerials(Dos& dos, Host& host, const char* networkDir, uint32_t count, uint32_t* first) {
  std::string path = StringPrintf("%s%s", networkDir, kSerialFileName);
  FILE* f = nullptr;
  Status opened = OpenDataFile(dos, host, path.c_str(), "r+b", DosShare::DenyReadWrite, &f);
  if (opened.IsNotFound()) {
    // Made empty (never truncated: another poster may make and fill it in
    // this very moment), then held like any other time.
    FILE* made = nullptr;
    if (dos.Open(DosName(path), "ab", &made).ok()) std::fclose(made);
    opened = OpenDataFile(dos, host, path.c_str(), "r+b", DosShare::DenyReadWrite, &f);
  }
  if (!opened.ok()) {
    PrintFormatted(host, "\r\nCannot take a message serial from %s\r\n", path.c_str());
    return false;
  }
  uint8_t bytes[4] = {};
  size_t got = std::fread(bytes, 1, sizeof(bytes), f);
  if (got != 0 && got != sizeof(bytes)) {
    // Damaged: the time floor below still gives a serial above any given.
    got = 0;
  }
  uint32_t last = got == sizeof(bytes) ? DecodeFixed32(bytes) : 0;
  int64_t now = dos.Now();
  uint32_t floor = now > 0 && now < 0xFFFFFFFFLL ? static_cast<uint32_t>(now) : 0;
  uint32_t next = last + 1 > floor ? last + 1 : floor;
  // Past the end of the 32 bits: round again, never 0, and no block runs
  // over the end.
  if (next == 0 || next > 0xFFFFFFFFu - (count - 1)) next = 1;
  EncodeFixed32(bytes, next + (count - 1));
  std::rewind(f);
  bool written = std::fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes);
  written = std::fflush(f) == 0 && written;
  std::fclose(f);
  if (!written) {
    PrintFormatted(host, "\r\nCannot write %s\r\n", path.c_str());
    return false;
  }
  *first = next;
  return true;
}

}  // namespace

bool NextMessageSerial(Dos& dos, Host& host, const char* networkDir, uint32_t* serial) {
  return TakeSerials(dos, host, networkDir, 1, serial);
}

bool NextMessageSerial(Dos& dos, Host& host, const char* networkDir, SerialBlock* block, uint32_t* serial) {
  if (block->left == 0 || block->networkDir != networkDir) {
    uint32_t count = block->networkDir == networkDir && block->size != 0 ? block->size * 2 : 1;
    if (count > kMostSerialsAtOnce) count = kMostSerialsAtOnce;
    uint32_t first = 0;
    if (!TakeSerials(dos, host, networkDir, count, &first)) {
      *block = SerialBlock{};
      return false;
    }
    block->networkDir = networkDir;
    block->next = first;
    block->left = count;
    block->size = count;
  }
  *serial = block->next++;
  --block->left;
  return true;
}

}  // namespace qwk

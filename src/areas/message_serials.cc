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

bool NextMessageSerial(Dos& dos, Host& host, const char* networkDir, uint32_t* serial) {
  std::string path = StringPrintf("%s%s", networkDir, kSerialFileName);
  int error = kDosOk;
  FILE* f = OpenDataFile(dos, host, path.c_str(), "r+b", DosShare::DenyReadWrite, &error);
  if (!f && error == kDosNotFound) {
    // Made empty (never truncated: another poster may make and fill it in
    // this very moment), then held like any other time.
    FILE* made = dos.Open(DosName(path), "ab");
    if (made) std::fclose(made);
    f = OpenDataFile(dos, host, path.c_str(), "r+b", DosShare::DenyReadWrite, &error);
  }
  if (!f) {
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
  if (next == 0) next = 1;  // past the end of the 32 bits: round again, never 0
  EncodeFixed32(bytes, next);
  std::rewind(f);
  bool written = std::fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes);
  written = std::fflush(f) == 0 && written;
  std::fclose(f);
  if (!written) {
    PrintFormatted(host, "\r\nCannot write %s\r\n", path.c_str());
    return false;
  }
  *serial = next;
  return true;
}

}  // namespace qwk

// Posting into an area (see area_post.h).
#include "areas/area_post.h"

#include <cstdio>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "host/host.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr uint32_t kHighestNumber = 0xFFFF;  // message numbers are 16-bit

uint16_t Mark(Dos& dos, Host& host, const AreaEntry& area, int which) {
  uint16_t mark = 0;
  if (which == kProcessorMark) {
    // An area the processor has not worked in yet has no 1.MSG: no mark,
    // and nothing to report.
    std::string path = StringPrintf("%s\\1.MSG", area.directory);
    if (!dos.Stat(path.c_str(), nullptr)) return 0;
  }
  ReadHighWaterMark(dos, host, area, which, &mark);
  return mark;
}

bool WriteWhole(FILE* f, const std::string& bytes) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

uint16_t PostToArea(Dos& dos, Host& host, const AreaEntry& area, const std::string& message) {
  uint16_t doorMark = Mark(dos, host, area, kDoorMark);
  uint16_t processorMark = Mark(dos, host, area, kProcessorMark);
  uint32_t number = (doorMark > processorMark ? doorMark : processorMark) + 1u;
  if (number < 2) number = 2;  // 1.MSG is the processor's mark file

  std::string temporary;
  FILE* f = dos.CreateUnique(area.directory, "post", &temporary);
  if (!f) {
    std::string path = StringPrintf("%s\\%u.MSG", area.directory, static_cast<unsigned>(number));
    PrintFormatted(host, "\r\nCould not open %s\r\n", path.c_str());
    return 0;
  }
  if (!WriteWhole(f, message)) {
    dos.Remove(temporary.c_str());
    PrintFormatted(host, "\r\nCould not write %s\r\n", temporary.c_str());
    return 0;
  }

  bool scanning = false;
  int linked = kDosFileExists;
  for (; number <= kHighestNumber; ++number) {
    std::string path = StringPrintf("%s\\%u.MSG", area.directory, static_cast<unsigned>(number));
    linked = dos.LinkNew(temporary.c_str(), path.c_str());
    if (linked != kDosFileExists) {
      if (linked != kDosOk) PrintFormatted(host, "\r\nCould not open %s\r\n", path.c_str());
      break;
    }
    if (!scanning) PrintText(host, "\rSCANNING on message base. Hold.\r");
    scanning = true;
  }
  dos.Remove(temporary.c_str());
  if (linked != kDosOk) {
    if (number > kHighestNumber) PrintFormatted(host, "\r\nNo free message number in %s\r\n", area.directory);
    return 0;
  }

  // Raise the door's mark; another poster may have raised it further since
  // it was read, and a mark never goes down.
  uint16_t posted = static_cast<uint16_t>(number);
  RaiseHighWaterMark(dos, host, posted, area, kDoorMark);
  return posted;
}

}  // namespace qwk

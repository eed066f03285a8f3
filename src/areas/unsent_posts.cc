// The posts an area's tosser has still to export (see unsent_posts.h).
#include "areas/unsent_posts.h"

#include <string>

#include "areas/highest_message.h"
#include "areas/stored_message.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

uint16_t LowestUnsentPost(Dos& dos, const char* directory, uint16_t upTo) {
  std::string pattern = StringPrintf("%s\\*.MSG", directory);
  uint16_t lowest = 0;
  for (const DosDirEntry& file : dos.Find(DosName(pattern))) {
    if (file.directory || file.size < kStoredHeaderSize) continue;
    uint32_t n = MessageNumberOfName(file.name.c_str());
    // The order in which files are found does not matter: a file is opened only if its number is
    // below the lowest unsent one so far. Number 1 holds the tosser's mark and is no post. Since n
    // is at most upTo, the cast to 16 bits below loses nothing.
    if (n < 2 || n > upTo || (lowest != 0 && n >= lowest)) continue;
    std::string path = StringPrintf("%s\\%s", directory, file.name.c_str());
    FILE* f = nullptr;
    if (!dos.Open(DosName(path), "rb", &f).ok()) continue;
    uint8_t header[kStoredHeaderSize];
    bool whole = std::fread(header, 1, sizeof(header), f) == sizeof(header);
    std::fclose(f);
    if (!whole) continue;
    uint16_t attribute = DecodeFixed16(header + kStoredAttribute);
    if ((attribute & kAttrLocal) != 0 && (attribute & kAttrSent) == 0) lowest = static_cast<uint16_t>(n);
  }
  return lowest;
}

uint16_t ProcessorMarkBelowUnsent(Dos& dos, const char* directory, uint16_t mark) {
  uint16_t unsent = LowestUnsentPost(dos, directory, mark);
  // With a mark of 50 and unsent posts 47 and 49 the result is 46. An unsent number is at least 2,
  // so the subtraction cannot reach 0.
  return unsent != 0 ? static_cast<uint16_t>(unsent - 1) : mark;
}

}  // namespace qwk

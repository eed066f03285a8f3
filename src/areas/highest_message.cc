// The scan for the highest message (see highest_message.h).
#include "areas/highest_message.h"

#include <string>
#include <vector>

#include "areas/stored_message.h"
#include "support/text.h"

namespace qwk {

uint32_t MessageNumberOfName(const char* name) {
  uint32_t n = 0;
  for (const char* p = name; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<uint32_t>(*p - '0');
    if (n > 0xFFFF) return 0x10000;
  }
  return n;
}

uint16_t FindHighestMessage(Dos& dos, const char* directory, std::vector<RemovedNullMessage>* removed) {
  std::string pattern = StringPrintf("%s\\*.MSG", directory);
  std::vector<DosDirEntry> files = dos.Find(DosName(pattern));
  uint16_t highest = 0;
  for (const DosDirEntry& file : files) {
    if (file.directory || file.hidden) continue;
    uint32_t n = MessageNumberOfName(file.name.c_str());
    if (n == 0 || n > 0xFFFF) continue;
    uint64_t shortBelow = n > 1 ? kStoredHeaderSize + 2 : kStoredHeaderSize;
    if (file.size < shortBelow) {
      // A short file may be one being written right now (a tosser creates
      // with truncation and writes without a lock; a mark is rewritten in
      // place): it goes only when idle and unlocked. One that stays still
      // holds its number, so nothing is ever written over it.
      std::string path = StringPrintf("%s\\%s", directory, file.name.c_str());
      if (dos.RemoveIfShortAndIdle(DosName(path), shortBelow, kNullMessageIdleSeconds)) {
        removed->push_back({file.name, path, file.size});
        continue;
      }
    }
    if (n > highest) highest = static_cast<uint16_t>(n);
  }
  return highest;
}

void TellNullMessagesRemoved(Host& host, const std::vector<RemovedNullMessage>& removed) {
  for (const RemovedNullMessage& message : removed) {
    PrintFormatted(host, "Deleting NULL message %s\r\n", message.name.c_str());
    LogEvent(host, "null message removed: %s (%llu bytes)", message.path.c_str(),
             static_cast<unsigned long long>(message.size));
  }
}

uint16_t HighestMessageNumber(Dos& dos, const char* directory) {
  // The names alone, from one listing: a post looks here each time, in an
  // area of thousands of messages, and a look at every file (as Find takes)
  // cost more than the rest of the post. A directory under a message's name
  // counts too: the post is only numbered above it.
  std::vector<std::string> names;
  std::unique_ptr<DosDirectory> listed;
  if (!dos.OpenDirectory(DosName(directory), &names, &listed).ok()) return 0;
  uint16_t highest = 0;
  for (const std::string& name : names) {
    if (!DosWildcardMatch("*.MSG", name.c_str())) continue;
    uint32_t n = MessageNumberOfName(name.c_str());
    if (n <= 0xFFFF && n > highest) highest = static_cast<uint16_t>(n);
  }
  return highest;
}

}  // namespace qwk

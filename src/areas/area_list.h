// A network's echo areas, read from its AREAS.BBS into the door's one
// AreaTable: the areas in file order (an area is known by its index, which the
// QWK conference numbers build on), the origin text, and which of the caller's
// names signs posts in each area.
#pragma once

#include <cstdint>

namespace qwk {

class Dos;
struct Host;

constexpr int kMaxAreas = 200;
constexpr int kAreaFieldWidth = 80;   // 79 characters and a NUL
constexpr int kOriginTextWidth = 127; // 126 characters and a NUL

struct AreaEntry {
  char directory[kAreaFieldWidth] = {};  // upper-cased, no trailing backslash
  char tag[kAreaFieldWidth] = {};        // upper-cased
  int16_t useSecondName = 0;
  uint16_t topNumber = 0;  // message numbers run from 1 to 65535
};

struct AreaTable {
  AreaEntry entries[kMaxAreas];
  int16_t count = 0;
  char originText[kOriginTextWidth] = {};
};

// The tag of a network's netmail area.
constexpr char kNetmailTag[] = "NETMAIL";
bool IsNetmailArea(const AreaEntry& area);

// Loads the area list at `path` ("" means AREAS.BBS in the working
// directory) into *table: 0 when read, -1 when it cannot be opened or
// read to its end, or a directory it names cannot be looked at (the table
// then holds no areas).
int16_t loadAreaList(Dos& dos, Host& host, const char* path, AreaTable* table);

}  // namespace qwk

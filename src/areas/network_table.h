// The board's table of networks, read at start-up: each network's directory,
// name, area count and whether the caller selected it.
#pragma once

#include <cstdint>

namespace qwk {

constexpr int kMaxNetworks = 20;
constexpr int kNetworkDirWidth = 60;   // 59 characters and a NUL
// The longest directory name a network may have: the field less its
// backslash and NUL.
constexpr int kNetworkDirMax = kNetworkDirWidth - 2;
constexpr int kNetworkNameWidth = 80;

struct NetworkEntry {
  char directory[kNetworkDirWidth] = {};  // ends in a backslash when not empty
  char name[kNetworkNameWidth] = {};
  int16_t areaCount = 0;
  uint16_t selected = 0;
};

struct NetworkTable {
  int16_t networkCount = 0;
  NetworkEntry entries[kMaxNetworks];
};

}  // namespace qwk

// The board's node addresses in a network, read from the network's
// CONFIG.DOG (or the one in the directory named by MIRLECHO). Address 0 is
// the main address that signs every post into the network.
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

class Dos;

constexpr int kMaxAddresses = 20;
constexpr int kTosserLockRoom = 256;

struct NodeConfig {
  int16_t addressCount = 0;
  int16_t zone[kMaxAddresses] = {};
  int16_t net[kMaxAddresses] = {};
  int16_t node[kMaxAddresses] = {};
  // The tosser's lock (the TOSSERLOCK line): the Linux path of the flag file
  // the network's tosser holds while it runs, "" when none is named.
  char tosserLock[kTosserLockRoom] = {};
};

// Parses the bytes of a CONFIG.DOG into *config, reading its lines as the
// mailer does (at most 254 characters at a time): true when it held at least
// one setting line. Touches nothing but its arguments.
bool ParseNodeConfig(const std::string& bytes, NodeConfig* config);

// The DOS name of the node configuration the network in `networkDir` reads:
// the mailer's own when MIRLECHO names its directory, else the network's.
std::string NodeConfigPath(const char* networkDir);

// Reads the node configuration of the network in `networkDir` (a DOS name
// ending in a backslash) into *config: 0 when the file held at least one setting line, -1 otherwise.
int16_t loadNodeConfig(Dos& dos, const char* networkDir, NodeConfig* config);

}  // namespace qwk

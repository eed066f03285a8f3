// Reading CONFIG.DOG (see node_config.h).
//
// The file is a mailer's settings, one keyword and its value a line. The door
// wants only the board's addresses ("NODE" and "AKA" lists, "NET" for the net
// of bare node numbers), the tosser's lock ("TOSSERLOCK", a board setting of
// ours, not the mailer's) and whether the file holds any setting at all: a
// file without one makes the network unusable.
#include "areas/node_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "support/text.h"

namespace qwk {

namespace {

// Room for a line of 254 characters, as the mailer's own reader has; a
// longer line comes back in pieces.
constexpr int kLineRoom = 254;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at *p (digits only) and moves *p past it. Values
// too large for an address field keep wrapping as 16-bit numbers do, but the
// scan never overflows.
int16_t TakeNumber(const char** p) {
  uint32_t value = 0;
  while (IsDigit(**p)) {
    value = (value * 10 + static_cast<uint32_t>(**p - '0')) & 0xFFFFu;
    ++*p;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Appends the addresses of a NODE or AKA value. Forms, tried in this order
// at each digit: net/node (zone kept from before), zone:net/node, and a bare
// node number (net from address 0 as it stood, zone 1). The rest of each
// word (a point number, say) is skipped.
void AppendAddresses(NodeConfig& c, const char* p) {
  for (;;) {
    while (*p && !IsDigit(*p)) ++p;
    if (!*p) return;
    int16_t first = TakeNumber(&p);
    // More addresses than the record holds are ignored.
    bool room = c.addressCount < kMaxAddresses;
    int i = c.addressCount;
    if (*p == '/' && IsDigit(p[1])) {
      ++p;
      int16_t second = TakeNumber(&p);
      if (room) {
        c.net[i] = first;
        c.node[i] = second;
      }
    } else if (*p == ':' && IsDigit(p[1])) {
      const char* q = p + 1;
      int16_t net = TakeNumber(&q);
      if (*q == '/' && IsDigit(q[1])) {
        ++q;
        int16_t node = TakeNumber(&q);
        p = q;
        if (room) {
          c.zone[i] = first;
          c.net[i] = net;
          c.node[i] = node;
        }
      } else if (room) {
        c.node[i] = first;
        c.net[i] = c.net[0];
        c.zone[i] = 1;
      }
    } else if (room) {
      c.node[i] = first;
      c.net[i] = c.net[0];
      c.zone[i] = 1;
    }
    if (room) ++c.addressCount;
    while (*p && !IsBlank(*p)) ++p;
    while (*p && IsBlank(*p)) ++p;
  }
}

// The TOSSERLOCK value: the rest of the line, blanks around it and
// enclosing double quotes dropped, exactly as written otherwise (a Linux
// path, in its letter case). The line room keeps it within the setting.
void SetTosserLock(NodeConfig& c, const char* p) {
  while (*p && IsBlank(*p)) ++p;
  std::string path = p;
  while (!path.empty() && IsBlank(path.back())) path.pop_back();
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  CopyBounded(c.tosserLock, path.c_str(), sizeof(c.tosserLock) - 1);
}

}  // namespace

bool ParseNodeConfig(const std::string& bytes, NodeConfig* config) {
  NodeConfig& c = *config;
  c.addressCount = 0;
  c.tosserLock[0] = '\0';
  bool settingSeen = false;
  size_t pos = 0;
  char line[kLineRoom + 1];
  while (TakeLine(bytes, &pos, line, sizeof(line))) {
    if (line[0] == ';' || line[0] == '\n' || line[0] == '\r') continue;
    const char* p = line;
    while (*p && IsBlank(*p)) ++p;
    // The keyword: the first word, upper-cased (letters a-z only).
    char keyword[16];
    size_t n = 0;
    bool tooLong = false;
    while (*p && !IsBlank(*p)) {
      if (n + 1 < sizeof(keyword)) {
        keyword[n++] = AsciiUpper(*p);
      } else {
        tooLong = true;  // no keyword is this long
      }
      ++p;
    }
    keyword[n] = '\0';
    if (tooLong) continue;
    const char* value = p;
    if (std::strcmp(keyword, "NET") == 0) {
      while (*value && IsBlank(*value)) ++value;
      c.net[0] = TakeNumber(&value);
      settingSeen = true;
    } else if (std::strcmp(keyword, "NODE") == 0 || std::strcmp(keyword, "AKA") == 0) {
      AppendAddresses(c, value);
      settingSeen = true;
    } else if (std::strcmp(keyword, "TOSSERLOCK") == 0) {
      SetTosserLock(c, value);
    } else if (std::strcmp(keyword, "MAIL") == 0 || std::strcmp(keyword, "FILES") == 0 ||
               std::strcmp(keyword, "NODELIST") == 0) {
      settingSeen = true;
    }
    // BAUD, COM, MODEM and any other word: not a setting the door counts.
  }
  return settingSeen;
}

std::string NodeConfigPath(const char* networkDir) {
  if (const char* mirlecho = std::getenv("MIRLECHO")) {
    // The mailer's own directory: every network reads the same file.
    std::string dir = mirlecho;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir + "\\CONFIG.DOG";
  }
  return StringPrintf("%sCONFIG.DOG", networkDir);
}

int16_t loadNodeConfig(Dos& dos, const char* networkDir, NodeConfig* config) {
  const std::string path = NodeConfigPath(networkDir);
  FILE* f = nullptr;
  if (!dos.Open(DosName(path), "r", &f).ok()) return -1;
  std::string bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, got);
  std::fclose(f);
  return ParseNodeConfig(bytes, config) ? 0 : -1;
}

}  // namespace qwk

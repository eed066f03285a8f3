// A board's FidoNet networks as files, the way the door and the network's
// tosser read them: the list of networks in BOARD/door/qwk.cfg (a count line,
// then a name line and a directory line per network), and per network a
// directory BOARD/net/NAME/ with CONFIG.DOG (the board's node address),
// AREAS.BBS (the origin line, then one "DIRECTORY TAG" line per area) and one
// directory of *.MSG files per area. Directories are written as DOS names
// relative to the door's working directory (..\net\FidoNet,
// ..\net\FidoNet\chat), which the door resolves without regard to letter
// case: a board works at any path and after being moved, and the names stay
// within the door's fixed directory fields however deep the board lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_list.h"
#include "platform/dos_name.h"

namespace qwk::board {

class Board;

struct NetworkLine {
  std::string name;
  LinuxPath directory;  // without a trailing slash
  DosName doorName;     // as qwk.cfg holds it: relative to the door's directory
};

struct FidoAddress {
  int zone = 1, net = 1, node = 1;
};

// Parses "Z:N/F" (each 0..32767, zone at least 1).
bool ParseFidoAddress(const std::string& text, FidoAddress* out);

// The networks of qwk.cfg; a missing or empty file is no network.
bool ReadNetworkList(Board& board, std::vector<NetworkLine>* out, std::string* error);

// Makes the network NAME: its directory, CONFIG.DOG, AREAS.BBS with an
// origin line taken from the board's control.dat, and its lines in qwk.cfg.
bool AddNetwork(Board& board, const std::string& name, const FidoAddress& address, NetworkLine* made,
                std::string* error);

// Makes the area TAG of the network NAME (letter case ignored): its
// directory, the door's mark in it, and its line in AREAS.BBS. Returns the area's directory (the
// host path).
bool AddArea(Board& board, const std::string& network, const std::string& tag, LinuxPath* areaDir,
             std::string* error);

// Takes the area TAG out of the network's AREAS.BBS (letter case ignored);
// its directory is left as it is. *areaDir is the directory the line named.
// With `write` false, only finds the area.
bool RemoveAreaLine(Board& board, const NetworkLine& network, const std::string& tag, bool write,
                    LinuxPath* areaDir, std::string* error);

// The areas of the network's AREAS.BBS, in order: tag (as written) and host
// directory.
struct AreaLine {
  std::string tag;
  LinuxPath directory;
};
bool ReadAreaLines(Board& board, const NetworkLine& network, std::vector<AreaLine>* out, std::string* error);
// The network's area list as the door reads it (ParseAreaList), through the
// file layer from the door's directory, so that the table holds the areas a
// caller's door offers. Each problem the door would tell its caller of is
// written to standard error in the door's words. False with a reason when
// the door could not use the list.
bool ReadDoorAreaList(Board& board, const NetworkLine& network, AreaTable* table, std::string* error);
// The board's node address in the network's CONFIG.DOG (its NODE line);
// false when there is none.
bool ReadNodeAddress(const NetworkLine& network, FidoAddress* out);

// Takes the network out of qwk.cfg (its directory is left as it is).
bool RemoveNetworkLine(Board& board, const NetworkLine& network, std::string* error);

// The network NAME of the board (letter case ignored); false with a reason.
bool FindNetwork(Board& board, const std::string& name, NetworkLine* out, std::string* error);

// Writes the door's mark file (mirlow.msg) of an area: a ConfMail mark
// message holding `mark`, dated `when`, written whole.
bool WriteDoorMark(const LinuxPath& areaDir, uint16_t mark, int64_t when, std::string* error);

// The tag every netmail area carries: kNetmailTag (areas/area_list.h).
using qwk::kNetmailTag;

}  // namespace qwk::board

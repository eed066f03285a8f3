// The board's identity, as callers' readers see it: the first five lines of
// the door's control.dat template (BOARD/door/control.dat), which the door
// copies into every packet's control.dat:
//
//   LINE  WHAT                         LIMIT (what the door reads whole)
//     1   the board's name              77 characters
//     2   its place                     77 characters
//     3   its telephone number          17 characters
//     4   "SYSOP,ALIAS"                 31 and 19 characters, no comma in either
//     5   "NUMBER,BBSID"                the board number (5 digits) and the BBS ID
//
// The BBS ID names the packets (BBSID.qwk, BBSID.rep, the reply file
// BBSID.MSG) and is checked in every reply packet: 1 to 8 letters or
// digits, kept in capitals. Lines after the fifth are kept as they are.
//
// The menu time-out (how long the door's menu waits for a choice before it
// ends the call) is a board setting beside it, published to the kernel's
// system record for the doors (platform/kernel_layouts.h).
#pragma once

#include <string>
#include <vector>

namespace qwk::board {

class Board;
class Options;

struct BoardIdentity {
  std::string name = "Mirlow BBS";
  std::string place = "Somewhere, Earth";
  std::string phone = "000-000-0000";
  std::string sysop = "Sysop";
  std::string sysopAlias = "SYSOP";
  std::string number = "00000";
  std::string bbsId = "MIRLOW";
};

constexpr int kDefaultMenuTimeoutSeconds = 120;
constexpr int kMinMenuTimeoutSeconds = 10;
constexpr int kMaxMenuTimeoutSeconds = 65535;

// Reads the identity from the template; fields it lacks keep their
// defaults. False (with the reason) only when the file cannot be read.
bool ReadBoardIdentity(const Board& board, BoardIdentity* out, std::string* error);
// Writes the template's first five lines (whole, under a temporary name
// first), keeping whatever lines follow them.
bool WriteBoardIdentity(const Board& board, const BoardIdentity& identity, std::string* error);

// The identity options shared by 'init' and 'board set', each with the
// field it names.
struct IdentityOption {
  const char* option;  // "--name"
  std::string BoardIdentity::*field;
  size_t maxChars;
  const char* what;  // "the board's name"
};
const std::vector<IdentityOption>& IdentityOptions();
// "--menu-timeout", in seconds.
constexpr const char* kMenuTimeoutOption = "--menu-timeout";

// Checks one field against its limit and form; the reason when it fails.
bool ValidIdentityField(const IdentityOption& option, const std::string& value, std::string* error);

// The menu time-out of the board (the setting, else the default) and its
// change, which also reaches the kernel's system record at once.
int MenuTimeoutSeconds(Board& board);
bool SetMenuTimeout(Board& board, int seconds, std::string* error);
// Copies the setting into the kernel's system record.
bool PublishMenuTimeout(Board& board, std::string* error);

// The option names above, for a verb's Options.
std::vector<std::string> IdentityOptionNames();
// Sets the fields whose options `o` gives; false with a reason (a usage
// error) when one is not of its form. *changed tells whether any was given.
bool ApplyIdentityOptions(const Options& o, BoardIdentity* identity, bool* changed, std::string* error);

}  // namespace qwk::board

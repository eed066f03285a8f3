// Control messages: a reply addressed to the control name (door.id's
// CONTROLNAME, and QMAIL, letter case ignored) is a command to the door,
// never a message. Its subject is the command, for the conference the
// reply was sent to:
//
//   ADD            join the conference
//   ADD n, ADD -n  join it, the last n messages next time
//   DROP           leave it
//   RESET          from its first message next time
//   RESET n, -n    its last n messages next time
//   CONFIG         the text's lines are commands naming their conference:
//                  "ADD TECH", "ADD 7 -50", "DROP CHAT", "RESET 12 100"
//                  (a QWK number or a conference name / echo tag)
//
// A command not understood is answered by a line to the caller and not
// posted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packet/qwk_header.h"
#include "support/status.h"

namespace qwk {

struct Door;

constexpr char kDefaultControlName[] = "QMAIL";

// The control name door.id announces (its CONTROLNAME line), "" when it
// announces none.
std::string AnnouncedControlName(Door& door);

// What is wrong with the board's door.id for a reader that would offer
// offline configuration: readers need "=" on each of its first three lines
// (MultiMail fails without), the lines "CONTROLTYPE = ADD" and
// "CONTROLTYPE = DROP" exactly so, with blanks around "=", and a
// CONTROLNAME of at most 25 characters. One text per fault; none when
// door.id is fine or absent.
std::vector<std::string> DoorIdFaults(Door& door);
// The same for door.id's bytes.
std::vector<std::string> DoorIdFaultsOf(const std::string& bytes);

// Start-up: each fault of door.id into the board's log.
void LogDoorIdFaults(Door& door);

// True when `addressee` (trailing blanks ignored) is the control name.
bool IsControlAddressee(Door& door, const char* addressee);
// The same with door.id's announced name already read (AnnouncedControlName).
bool IsControlAddressee(const char* addressee, const std::string& announced);

// Carries out the control message `header` with its text (CR-separated);
// each command's refusal is shown and logged, and the next one goes on.
void RunControlMessage(Door& door, const QwkHeader& header, const std::string& text);

// One command: `command` the subject or a CONFIG line's words after the
// conference, e.g. "ADD -50". InvalidArgument when not understood, or the
// refusal of the choice (ChooseArea); its texts are for the caller to
// report.
Status RunControlCommand(Door& door, uint16_t conference, const std::string& command);

}  // namespace qwk

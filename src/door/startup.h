// Start-up of the door, step by step: command line, qwk.cfg, the greeting,
// the single-instance check in the working directory, the conference count, the
// control.dat template and the removal of an old packet.
#pragma once

#include "context/door.h"
#include "support/version.h"

namespace qwk {

constexpr const char* kDoorVersion = kReleaseVersion;
constexpr const char* kDoorDate = kReleaseDate;
constexpr const char* kActivityTag = "PKTDOOR";

// Arguments are taken from the last to the first: "/pk=1" sets pk1Mode, any
// other argument is the directory of qwk.cfg (the first one given wins).
void ParseCommandLine(Door& door, int argc, const char* const* argv);
// Reads qwk.cfg from qwkConfigDir into the NetworkTable; Ended on more
// than 20 networks.
Status LoadNetworkList(Door& door);
void ShowGreeting(Door& door);
// The file in the working directory that a door holds locked while it runs.
constexpr const char* kInUseFile = "qwkdoor.use";

// Ended when another door runs in the same working directory (it holds
// kInUseFile); else holds that file for the door's life and writes the
// activity tag into the door's own line.
Status ClaimSingleInstance(Door& door);
// localConferenceCount: the first QWK number after the readable host
// conferences (see the conference numbering).
void CountConferences(Door& door);
// Reads the board's identity; Ended without the template.
Status ReadControlTemplate(Door& door);
void DeleteOldPacket(Door& door);

}  // namespace qwk

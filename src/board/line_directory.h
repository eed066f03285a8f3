// The working directory of one line, BOARD/door.N/, beside BOARD/door/ (so
// that the networks' directories, named relative to it as ..\net\NAME,
// resolve the same from every line).
//
// A line's directory holds that line's own work files: the packet and what
// goes into it (messages.dat, qwk\*.ndx, control.dat as written for the
// packet, qwklist), and mail\, where an upload is unpacked. Two lines never
// share one, so doors on different lines run at the same time.
//
// What is the board's, not the line's, stays in BOARD/door/ and is reached
// from the line's directory through symbolic links (relative, "../door/X",
// so the board can be moved):
//   - the installation files the door reads: the control.dat template,
//     door.id, the greeting files, qwk.cfg, the bulletins;
//   - the per-caller folders: qhigh\ and bull\ (pointer files) and
//     kept\ (reply files not yet delivered), which a caller must find from
//     whichever line the caller uses next.
// Links, not names such as ..\door\qhigh in the door: the door works the
// same in BOARD/door/ and in a line's directory, nothing the door reads or
// writes changes name, and a file moved between mail\ and kept\ stays on one
// file system. The door replaces files by renaming a new one over them, so
// it never writes through a link: its packet's control.dat replaces the
// link in the line's directory, and the next log-on links the template
// again.
#pragma once

#include <string>

#include "platform/dos_name.h"

namespace qwk::board {

// BOARD/door.N.
LinuxPath LineDirectory(const LinuxPath& boardDir, int line);

// Makes the line's directory ready for a door: made when missing, each
// board folder and installation file linked afresh (a link for a file the
// sysop has since removed is removed). The board's folders are made in
// BOARD/door/ when missing. False, with the reason, when the directory
// cannot be made or a name in it is taken by something other than a link
// (a folder of its own where the board's must be).
bool PrepareLineDirectory(const LinuxPath& boardDir, int line, std::string* error);

}  // namespace qwk::board

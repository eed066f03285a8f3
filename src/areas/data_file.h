// The open of a data file in the area directories, which are shared with
// the echo-mail processor and with the door on other lines: every access
// goes through the DOS layer with a sharing mode, reads deny-write and writes
// deny-read-and-write, each only for the length of one read or write.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/dos.h"

namespace qwk {

// Opens a shared data file in binary mode ("rb" or "wb", with "n" after it
// for a message file, so that a link is not followed) with a DOS sharing
// mode. While the file is locked by another task (access denied) it shows
// "Waiting for data file to unlock." once and tries again after each Yield
// (a wait of a few milliseconds on the board's kernel), for 3 seconds in all
// on the door's clock (and at most 300 tries) before it gives up on a file
// another task keeps locked; any other failure gives up at once. The file
// goes to *file; on failure it is null and the result that of the last
// attempt, as Dos::Open gives it: a file still locked gives AccessDenied,
// one that is no regular file (or a link not followed) NotAFile.
Status OpenDataFile(Dos& dos, Host& host, const char* path, const char* access, DosShare share, FILE** file);

// The same open and wait for a file `name` of an opened directory (a
// message file of an area read through its listing), for reading; the
// result as DosDirectory::Open gives it.
Status OpenDataFileIn(DosDirectory& directory, Dos& dos, Host& host, const std::string& name, DosShare share,
                      std::unique_ptr<DosReader>* reader);

}  // namespace qwk

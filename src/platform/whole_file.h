// Rewriting a small file so that it is never seen, or left, half-written: the
// new bytes go to a temporary file beside it, which is then renamed over the
// old one. A writer stopped at any point (a full disk, a failed write, a
// kill) leaves the old file or the new one whole; at worst a stale temporary
// file stays behind, and the next rewrite replaces it. Used for the files the
// door rewrites in place: the caller's pointer and bulletin files and the
// areas' high-water marks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "support/status.h"

namespace qwk {

// How far a failed whole-file write came, for a caller that tells its
// failures apart.
struct WholeWriteReport {
  bool created = false;  // the temporary file was made
  size_t written = 0;    // bytes that reached it
};

// The temporary name of a rewrite of `dosPath`: the name with ".$$$" after
// it, in the same directory (so the rename never crosses file systems), and
// never matching a "*.MSG" pattern.
DosName TemporaryName(const DosName& dosPath);

// Writes `bytes` as the whole content of `dosPath` by way of its temporary
// name. IOError when the temporary file cannot be created (report->created
// false) or when a write, the close or the rename fails; either way the
// temporary file is removed and `dosPath` is as it was. *report (when
// given) says how far it came.
Status WriteWholeFile(Dos& dos, const DosName& dosPath, const std::string& bytes, WholeWriteReport* report = nullptr);

// Reads the whole of `dosPath` into *bytes: NotFound when nothing is under
// the name, IOError when it cannot be opened or a read fails (a file read
// only in part is not taken for the file).
Status ReadWholeFile(Dos& dos, const DosName& dosPath, std::string* bytes);

// A binary stream reading `bytes` (which must outlive it), so that what was
// read whole can be taken apart with the stream functions; nullptr when it
// cannot be made.
FILE* ReadingStream(const std::string& bytes);

}  // namespace qwk

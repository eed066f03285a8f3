// The stand-ins for the two DOS packers: pkzip writes its archives itself
// (tools/zip_writer.h: zlib, large members deflated in parallel blocks),
// pkunzip reads them with libzip. They take exactly the command lines the
// door builds:
//
//   pkzip MIRLOW.qwk @qwklist
//   pkunzip -# -o -) -+ -- -3 mail\MIRLOW.REP mail
//   pkunzip -o mail\MIRLOW.REP mail
//
// and print what they did, with DOS line ends, so that the door has output to
// relay to the caller.
//
// pkzip ARCHIVE [@LISTFILE | FILE]...: packs the files named in the list (one
// DOS name a line) or on the command line. Names are resolved without regard
// to case; members are stored without directories, their names in upper case
// as a DOS packer stores them; an archive name without an extension gets
// .ZIP. A missing member is reported and skipped; so is a name that is
// absolute or holds "..", and a second member of the same name. The archive
// is written whole or not at all (to a temporary file, renamed into place). Exit codes: 0 all packed, 18 some members skipped, 12 nothing to do,
// 2 the archive could not be written.
//
// pkunzip [options] ARCHIVE [DIR]: unpacks into DIR (default: the current
// directory). Options: -o overwrites existing files (without it they are
// kept); --max-bytes=N and --max-members=N set the caps (also the
// environment variables PKUNZIP_MAX_BYTES, PKUNZIP_MAX_MEMBERS); every other
// word starting with '-' is a DOS option and ignored. Safe unpacking:
//   - every member lands directly in DIR whatever directories its name
//     carries; a name that is absolute, holds "..", names a DOS device (CON,
//     NUL, COM1, ...) or holds control characters is refused, and so is a
//     symbolic link;
//   - a packet of more than the member cap (1,000) or whose members together
//     would exceed the size cap (64 MiB) is refused before anything is
//     written; a member that inflates beyond the size it declares is damaged;
//   - each member is written to a new temporary file in DIR and renamed into
//     place, so a symbolic link planted in DIR is replaced, never followed,
//     and a damaged member leaves nothing behind.
// New files get lower-case names (the DOS layer's convention); an existing
// file of the same name in any case is the one replaced. Exit codes: 0 all
// unpacked, 1 some members refused, skipped or damaged, 3 not a ZIP archive
// or damaged, 4 refused (over a cap), 9 archive or directory not found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_name.h"

namespace qwk::tools {

constexpr uint64_t kDefaultUnzipMaxBytes = 64ull * 1024 * 1024;
constexpr uint64_t kDefaultUnzipMaxMembers = 1000;

struct UnzipOptions {
  bool overwrite = false;
  uint64_t maxBytes = kDefaultUnzipMaxBytes;
  uint64_t maxMembers = kDefaultUnzipMaxMembers;
};

// Packs `members` (DOS names, resolved against `workDir`) into `archive`.
int Pack(const LinuxPath& archive, const std::vector<std::string>& members, const LinuxPath& workDir,
         FILE* out);
// Unpacks the archive at `archivePath` into the directory `dirPath` (both
// Linux paths).
int Unpack(const LinuxPath& archivePath, const LinuxPath& dirPath, const UnzipOptions& options, FILE* out);

int PkzipMain(int argc, char** argv);
int PkunzipMain(int argc, char** argv);

// Helpers shared by the tools.
// The DOS name resolved against the current directory ("." + "/" + ...).
LinuxPath ResolveArgument(const DosName& dosName);
// A count of at most 18 decimal digits; false (value untouched) otherwise.
bool ParseCount(const std::string& text, uint64_t* value);
// Member name checks of the unpacker.
bool IsDosDevice(const std::string& name);
// The last component of a member name (after '/' or '\'); empty when the
// name refers outside (absolute, "..") or is unusable, with the reason.
std::string SafeMemberName(const std::string& name, std::string* reason);
// Prints a line followed by CR LF.
void Say(FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qwk::tools

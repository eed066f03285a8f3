// A flag file: a lock that is nothing but a file's existence, the way a
// FidoNet tosser shows it is at work. CrashMail makes "<its configuration
// file>.busy" as it starts (after waiting, ten seconds a look, while the file
// exists), removes it when it ends, and its LOCK and UNLOCK commands make and
// remove the same file; its file is empty.
//
// A flag of ours holds a line naming its owner, so that ours is told from the
// tosser's, and one left by a poster that was killed from one still in use.
// Paths are Linux paths taken exactly as written: the tosser looks for its
// flag by that name, in that letter case.
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

enum class FlagClaim { Taken, Held, Failed };

// Makes the flag file `path` holding `owner`, only when no file of that name
// exists: Taken, Held when one exists, Failed when it cannot be made (its
// directory missing or not writable). The flag appears with its content in
// one step. *fileId receives the flag's file id.
FlagClaim ClaimFlagFile(const std::string& path, const std::string& owner, uint64_t* fileId);

// What the flag file holds: false when there is none. *fileId receives its
// file id.
bool ReadFlagFile(const std::string& path, std::string* owner, uint64_t* fileId);

// Removes the flag file only while it is still the file `fileId` and holds
// `owner`: a flag that another program has emptied or replaced (the tosser
// took it over) is left to that program. True when removed.
bool RemoveFlagFileIfUnchanged(const std::string& path, uint64_t fileId, const std::string& owner);

// This process's id, and whether the process `pid` still runs on this
// machine.
int CurrentProcessId();
bool ProcessRuns(int pid);

}  // namespace qwk

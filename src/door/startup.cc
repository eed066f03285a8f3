// Start-up of the door (see startup.h).
#include "door/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packet/control_dat.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "support/text.h"

namespace qwk {

namespace {

// Reads one line with room for `room` characters including its line end;
// a longer line is split, its rest coming back as the next line. The line
// end is removed. False at the end of the file.
bool ReadRoomLine(FILE* f, char* buffer, int room) {
  if (!std::fgets(buffer, room + 1, f)) return false;
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
  return true;
}

// Copies a directory into a field of `width` bytes with a trailing
// backslash. False (field untouched) when it does not fit.
bool PutDirectory(char* field, size_t width, const char* text) {
  size_t n = std::strlen(text);
  bool needSlash = n > 0 && text[n - 1] != '\\';
  if (n + (needSlash ? 1 : 0) > width - 1) return false;
  std::memcpy(field, text, n);
  if (needSlash) field[n++] = '\\';
  field[n] = '\0';
  return true;
}

}  // namespace

void ParseCommandLine(Door& door, int argc, const char* const* argv) {
  for (int i = argc - 1; i >= 1; --i) {
    const char* arg = argv[i];
    if (EqualNoCase(arg, "/pk=1")) {
      door.pk1Mode = true;
      continue;
    }
    char dir[59];
    CopyBounded(dir, arg, 58);
    PutDirectory(door.qwkConfigDir, sizeof(door.qwkConfigDir), dir);
  }
}

Status LoadNetworkList(Door& door) {
  if (door.qwkConfigDir[0] == '\0') return Status::OK();
  std::string path = StringPrintf("%sqwk.cfg", door.qwkConfigDir);
  FILE* f = nullptr;
  if (!door.dos().Open(DosName(path), "r", &f).ok()) {
    PrintFormatted(door.host, "Cannot open %s\r", path.c_str());
    return Status::OK();
  }
  char line[80];
  long count = 0;
  if (ReadRoomLine(f, line, 78)) count = std::strtol(line, nullptr, 10);
  if (count > kMaxNetworks) {
    std::fclose(f);
    return Status::Ended(StringPrintf("To many networks (%ld), max is %d.\r", count, kMaxNetworks));
  }
  NetworkTable& table = door.networks;
  table.networkCount = 0;
  for (long i = 0; i < count; ++i) {
    NetworkEntry& entry = table.entries[table.networkCount];
    char name[80], directory[80];
    if (!ReadRoomLine(f, name, 78)) break;
    if (!ReadRoomLine(f, directory, 78)) break;
    // A directory that does not fit its field with its backslash would be
    // cut to some other directory's name: refuse it instead.
    NetworkEntry candidate;
    if (!PutDirectory(candidate.directory, sizeof(candidate.directory), directory)) {
      PrintFormatted(door.host, "Network directory too long (max %d): %s\r",
                     kNetworkDirMax, directory);
      continue;
    }
    CopyBounded(candidate.name, name, sizeof(candidate.name) - 1);
    entry = candidate;
    ++table.networkCount;
  }
  std::fclose(f);
  return Status::OK();
}

void ShowGreeting(Door& door) {
  PrintFormatted(door.host, "Mirlow QWK Format Offline Mail Reader,  Version %s, %s\r", kDoorVersion,
                 kDoorDate);
  PrintText(door.host, "\r");
}

Status ClaimSingleInstance(Door& door) {
  Host& host = door.host;
  // Every line has a working directory of its own, so doors on different
  // lines never share work files: only a second door in this directory is
  // refused. It is told by the directory's in-use file, locked (as
  // DenyReadWrite locks it) for as long as this door lives and freed with
  // it however it ends; the activity texts of the lines say nothing about
  // which directory their doors use.
  static FILE* held = nullptr;
  FILE* inUse = nullptr;
  auto claim = [&](const char* mode) {
    return door.dos().Open(DosName(kInUseFile), mode, DosShare::DenyReadWrite, &inUse);
  };
  // Opened for reading where it is there: "access denied" then means only
  // that another door holds it, not that the directory cannot be written.
  Status claimed = claim("rb");
  if (!claimed.ok() && !claimed.IsAccessDenied()) {
    claimed = claim("ab");
    if (claimed.IsAccessDenied()) claimed = claim("rb");
  }
  if (claimed.IsAccessDenied()) {
    return Status::Ended("The Mirlow QWK door is currently in use.\rPlease try again in a few seconds.\r");
  }
  // A directory where the file cannot be made (read-only) has no second
  // door to fear from this one: nothing of it could be written either.
  if (inUse) {
    if (held) std::fclose(held);
    held = inUse;
  }
  EnterExclusive(host);
  PutTextField(host.NodeEntry(host.session.lineNumber) + kNodeActivity, kNodeActivityWidth,
               kActivityTag);
  LeaveExclusive(host);
  return Status::OK();
}

void CountConferences(Door& door) {
  // The first network number lies one above the QWK number of the highest
  // readable host conference (n + 1), so the two ranges never overlap even
  // when the readable conferences have gaps; without gaps this is 1 plus
  // their count.
  const CallerRecord caller(door.host.Caller());
  uint16_t first = 1;
  for (unsigned n = 0; n < kConferenceCount; ++n) {
    char name[kConferenceEntrySize];
    if (door.host.ConferenceName(n, name)[0] != '\0' && caller.MayRead(n)) {
      first = static_cast<uint16_t>(n + 2);
    }
  }
  door.localConferenceCount = first;
}

Status ReadControlTemplate(Door& door) {
  FILE* f = nullptr;
  if (!door.dos().Open(DosName(kControlName), "r", &f).ok()) {
    return Status::Ended(StringPrintf("ERROR : Cannot open %s\r", ShownName(kControlName).c_str()));
  }
  // The template as the text-mode stream gives it; what it lacks or holds
  // amiss leaves fields empty or at their defaults, as the parse says, and
  // start-up goes on with them. The sysop finds each such line in the log
  // (a line one character too long moves every later field down one, the
  // BBS ID and so the packet's name with them).
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, got);
  std::fclose(f);
  std::vector<ControlTemplateProblem> problems;
  ParseControlTemplate(text, &door.control, &problems);
  for (const ControlTemplateProblem& p : problems) {
    LogEvent(door.host, "%s template, line %d: %s", ShownName(kControlName).c_str(), p.line, p.what.c_str());
  }
  return Status::OK();
}

void DeleteOldPacket(Door& door) {
  // The BBS ID is outside text: only its own file in the working directory
  // may be removed, never a path it might spell.
  if (std::strpbrk(door.control.bbsId, "\\/:") != nullptr) return;
  std::string packet = QwkPacketName(door.control.bbsId);
  door.dos().Remove(DosName(packet)).IgnoreError();
}

}  // namespace qwk

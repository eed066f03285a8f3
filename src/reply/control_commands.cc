// Control messages (see control_commands.h).
#include "reply/control_commands.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "context/door.h"
#include "host/host.h"
#include "packet/packet_names.h"
#include "platform/whole_file.h"
#include "reply/area_choices.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr size_t kDoorIdMaxBytes = 16 * 1024;
constexpr size_t kControlNameWidth = 25;

// The front loses blanks and tabs only, the end also CR and LF, so a door.id line cut at its LF
// keeps no CR after its value.
std::string Trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// "n" or "-n": the count, -1 when the word is no count.
int32_t Count(const std::string& word) {
  // The sign carries no meaning: "50" and "-50" both give 50. At most five digits reach strtol, so
  // it cannot overflow; 65535 passes, while 65536 to 99999 give -1.
  std::string digits = word[0] == '-' ? word.substr(1) : word;
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  long n = std::strtol(digits.c_str(), nullptr, 10);
  return n > 0xFFFF ? -1 : static_cast<int32_t>(n);
}

}  // namespace

// The first CONTROLNAME line decides, even when its value is empty. A door.id that is absent, a
// directory, too large or unreadable gives "", which leaves kDefaultControlName as the one name
// that is matched.
std::string AnnouncedControlName(Door& door) {
  std::string bytes;
  DosDirEntry entry;
  if (!door.dos().Stat(DosName(kDoorIdName), &entry).ok() || entry.directory || entry.size > kDoorIdMaxBytes ||
      !ReadWholeFile(door.dos(), DosName(kDoorIdName), &bytes).ok()) {
    return "";
  }
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    size_t equals = line.find('=');
    if (equals == std::string::npos || !EqualNoCase(Trimmed(line.substr(0, equals)).c_str(), "CONTROLNAME")) continue;
    std::string name = Trimmed(line.substr(equals + 1));
    // Cut to the width readers use for the addressee, so that a longer announced name still equals
    // what comes back in a reply.
    if (name.size() > kControlNameWidth) name.resize(kControlNameWidth);
    return name;
  }
  return "";
}

// An absent door.id, or a directory of that name, is no fault; one that is there but too large or
// unreadable is reported as a single fault.
std::vector<std::string> DoorIdFaults(Door& door) {
  std::string bytes;
  DosDirEntry entry;
  if (!door.dos().Stat(DosName(kDoorIdName), &entry).ok() || entry.directory) return {};
  if (entry.size > kDoorIdMaxBytes || !ReadWholeFile(door.dos(), DosName(kDoorIdName), &bytes).ok()) {
    return {std::string(kDoorIdName) + " cannot be read"};
  }
  return DoorIdFaultsOf(bytes);
}

// Lines lose just their line end here, not their blanks, because the CONTROLTYPE check below
// compares whole lines exactly.
std::vector<std::string> DoorIdFaultsOf(const std::string& bytes) {
  std::vector<std::string> faults;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // A missing line counts as one without '=', so an empty door.id gives three faults here.
  for (size_t i = 0; i < 3; ++i) {
    if (i >= lines.size() || lines[i].find('=') == std::string::npos) {
      faults.push_back(StringPrintf("door.id line %u has no '=': readers fail on it", static_cast<unsigned>(i + 1)));
    }
  }
  bool add = false, drop = false;
  for (const std::string& line : lines) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = Trimmed(line.substr(0, equals));
    if (!EqualNoCase(key.c_str(), "CONTROLTYPE")) continue;
    std::string value = Trimmed(line.substr(equals + 1));
    // The line is rebuilt from its value and compared: "CONTROLTYPE=ADD" yields the value ADD but
    // differs from "CONTROLTYPE = ADD", so it is a fault. A lower-case key or a trailing blank
    // fails the same way. Values other than ADD and DROP are passed over.
    bool exact = line == "CONTROLTYPE = " + value;
    if (EqualNoCase(value.c_str(), "ADD") || EqualNoCase(value.c_str(), "DROP")) {
      if (!exact || (value != "ADD" && value != "DROP")) {
        faults.push_back("door.id line '" + line + "' is not read by readers: write it 'CONTROLTYPE = " +
                         AsciiUpperCopy(value) + "'");
        // A misspelt line does not count as announced. Beside a correct DROP line, a misspelt ADD
        // therefore gives two faults: its own and the missing pair below.
        continue;
      }
      (value == "ADD" ? add : drop) = true;
    }
  }
  // Both or neither is fine; a board that announces no area choices gets no fault for it.
  if (add != drop) {
    faults.push_back(std::string("door.id announces CONTROLTYPE = ") + (add ? "ADD" : "DROP") + " without " +
                     (add ? "DROP" : "ADD") + ": readers offer area choices only with both");
  }
  // The same first line that AnnouncedControlName takes, but uncut, since a name already cut to 25
  // could never show as too long.
  std::string name;
  for (const std::string& line : lines) {
    size_t equals = line.find('=');
    if (equals != std::string::npos && EqualNoCase(Trimmed(line.substr(0, equals)).c_str(), "CONTROLNAME")) {
      name = Trimmed(line.substr(equals + 1));
      break;
    }
  }
  if (name.size() > kControlNameWidth) {
    faults.push_back("door.id's CONTROLNAME is longer than 25 characters: readers address commands to its first 25");
  }
  return faults;
}

void LogDoorIdFaults(Door& door) {
  // Passed as an argument, not as the format: a fault may quote a door.id line, and a '%' in it
  // must stay plain text.
  for (const std::string& fault : DoorIdFaults(door)) LogEvent(door.host, "%s", fault.c_str());
}

// Reads door.id anew at each call; for many replies, read the name once and use the form below.
bool IsControlAddressee(Door& door, const char* addressee) {
  return IsControlAddressee(addressee, AnnouncedControlName(door));
}

bool IsControlAddressee(const char* addressee, const std::string& announced) {
  std::string to = Trimmed(addressee);
  if (to.empty()) return false;
  if (EqualNoCase(to.c_str(), kDefaultControlName)) return true;
  return !announced.empty() && EqualNoCase(to.c_str(), announced.c_str());
}

// A `last` of -1 means no count was given, so "ADD" and "ADD 0" reach ChooseArea as different
// requests. A second word that is no count refuses the whole command.
Status RunControlCommand(Door& door, uint16_t conference, const std::string& command) {
  std::vector<std::string> words = SplitWords(command);
  int32_t last = -1;
  bool understood = !words.empty() && words.size() <= 2;
  if (understood && words.size() == 2) {
    last = Count(words[1]);
    understood = last >= 0;
  }
  if (understood && EqualNoCase(words[0].c_str(), "ADD")) return ChooseArea(door, conference, AreaChoice::Join, last);
  if (understood && EqualNoCase(words[0].c_str(), "RESET")) return ChooseArea(door, conference, AreaChoice::Start, last);
  // DROP takes no count: "DROP 5" falls through to the refusal, and the area is not left.
  if (understood && words.size() == 1 && EqualNoCase(words[0].c_str(), "DROP")) {
    return ChooseArea(door, conference, AreaChoice::Leave, -1);
  }
  return Status::InvalidArgument(
      StringPrintf("control command not understood: %s", command.c_str()),
      StringPrintf("Control command not understood, nothing done: %s\r", ShownText(command.c_str()).c_str()));
}

// Unless the subject is CONFIG, it is itself the command for the conference in the header, and the
// text is not looked at. With CONFIG the header's conference is not used.
void RunControlMessage(Door& door, const QwkHeader& header, const std::string& text) {
  Host& host = door.host;
  std::string subject = Trimmed(header.subject);
  // Each command's refusal is told and logged here, and the next one goes on.
  if (!EqualNoCase(subject.c_str(), "CONFIG")) {
    ReportFailure(host, RunControlCommand(door, header.conference, subject));
    return;
  }
  // Each line names its conference, then the command: "ADD TECH -50" is
  // read as conference TECH, command "ADD -50".
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> words = SplitWords(line);
    // A tear line or the reader's tagline ends the commands.
    if (words[0] == "---" || words[0].rfind("...", 0) == 0) break;
    // The name is looked up only when there is a second word; -1 otherwise sends the line to the
    // refusal below.
    int32_t conference = words.size() >= 2 ? ConferenceNamed(door, words[1]) : -1;
    if (words.size() < 2 || words.size() > 3 || conference < 0) {
      ReportFailure(host, Status::InvalidArgument(
                              StringPrintf("CONFIG line not understood: %s", line.c_str()),
                              StringPrintf("Control line not understood, nothing done: %s\r", ShownText(line.c_str()).c_str())));
      continue;
    }
    // The conference word is taken out and the rest is judged by RunControlCommand: "DROP CHAT 5"
    // becomes "DROP 5" and is refused there.
    std::string command = words[0] + (words.size() == 3 ? " " + words[2] : "");
    ReportFailure(host, RunControlCommand(door, static_cast<uint16_t>(conference), command));
  }
}

}  // namespace qwk

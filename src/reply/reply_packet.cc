// The reply file among the unpacked members, and mail\ kept empty (see
// reply_packet.h).
#include "reply/reply_packet.h"

#include <vector>

#include "context/door.h"
#include "host/host.h"
#include "reply/caller_replies.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

namespace {

std::vector<std::string> ReplyFileNames(Door& door) {
  std::vector<std::string> names;
  for (const DosDirEntry& e : door.dos().Find(DosName(kReplyFilePattern))) {
    if (!e.directory && !e.hidden) names.push_back(e.name);
  }
  return names;
}

}  // namespace

Status ChooseReplyFile(Door& door, bool mayHaveNone, std::string* chosen) {
  chosen->clear();
  std::vector<std::string> names = ReplyFileNames(door);
  std::string own = StringPrintf("%s.MSG", door.control.bbsId);
  std::string found;
  for (const std::string& name : names) {
    // Letter case is ignored: with the BBS ID MYBBS, a member mybbs.msg is found.
    if (EqualNoCase(name.c_str(), own.c_str())) found = name;
  }
  // Tested before the refusal below, so that a packet of area choices alone passes with *chosen
  // still empty.
  if (names.empty() && mayHaveNone) return Status::OK();
  if (names.empty()) {
    return Status::Corruption("reply packet refused: no reply file in it",
                              StringPrintf("ZIP corrupt. No '%s' file\r", kReplyFilePattern));
  }
  // A lone member is taken whatever its name. With two or more, nothing tells which is meant, so
  // the packet is refused rather than one picked.
  if (found.empty() && names.size() == 1) found = names[0];
  if (found.empty() && names.size() > 1) {
    return Status::InvalidArgument(
        StringPrintf("reply packet refused: %u reply files, none named %s", static_cast<unsigned>(names.size()),
                     own.c_str()),
        StringPrintf("The packet holds %u reply files and none is named %s; none is delivered.\r",
                     static_cast<unsigned>(names.size()), ShownText(own.c_str()).c_str()));
  }
  // From here `found` names one of the members. Given MYBBS.MSG and OTHER.MSG on the board MYBBS,
  // only OTHER.MSG is reported.
  for (const std::string& name : names) {
    if (name == found) continue;
    PrintFormatted(door.host, "%s is not the packet's reply file; it is not delivered.\r", ShownText(name.c_str()).c_str());
    LogEvent(door.host, "reply packet member %s not delivered: the reply file is %s", name.c_str(), found.c_str());
  }
  *chosen = found;
  return Status::OK();
}

void ClearMailDirectory(Door& door) {
  for (const DosDirEntry& e : door.dos().Find(DosName("mail\\*.*"))) {
    if (e.directory) continue;
    std::string path = "mail\\" + e.name;
    door.dos().Remove(DosName(path)).IgnoreError();
  }
}

void TidyMailDirectory(Door& door) {
  std::vector<std::string> names = ReplyFileNames(door);
  // Reply files an earlier release put aside there for a wrong BBS ID.
  for (const DosDirEntry& e : door.dos().Find(DosName("mail\\*.bad"))) {
    if (!e.directory) names.push_back(e.name);
  }
  // These moves must come before ClearMailDirectory, which would remove the reply files with
  // everything else.
  for (const std::string& name : names) {
    std::string path = "mail\\" + name, moved;
    if (MoveToQueueEnd(door.dos(), path.c_str(), kUnownedDirectory, &moved)) {
      LogEvent(door.host, "reply file %s left by an intake cut off; whose it is is not known: kept as %s, not delivered",
               path.c_str(), moved.c_str());
    }
  }
  ClearMailDirectory(door);
}

}  // namespace qwk

#include "reply/reply_intake.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "context/door.h"
#include "host/host.h"
#include "reply/deliver_reply.h"
#include "reply/delivery_progress.h"
#include "reply/reply_session.h"
#include "reply/reply_file.h"
#include "reply/shown_text.h"
#include "reply/trim_reply_text.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr char kReplyPattern[] = "mail\\*.msg";

// The first ordinary file matching mail\*.msg, "" when there is none.
std::string FindReplyFile(Door& door) {
  for (const DosDirEntry& e : door.dos().Find(kReplyPattern)) {
    if (!e.directory && !e.hidden) return e.name;
  }
  return {};
}

}  // namespace

bool BbsIdMatches(char* block, const char* bbsId) {
  TrimReplyText(block);
  return EqualNoCase(block, bbsId);
}

void DeliverReplyFile(Door& door) {
  Host& host = door.host;
  std::string name = FindReplyFile(door);
  if (name.empty()) {
    PrintFormatted(host, "ZIP corrupt. No '%s' file\r", kReplyPattern);
    LogEvent(host, "reply packet refused: no reply file in it");
    return;
  }
  std::string path = StringPrintf("mail\\%s", name.c_str());
  FILE* f = door.dos().Open(path.c_str(), "rb");
  if (!f) {
    PrintFormatted(host, "Cannot open %s aborting.\r", ShownText(path.c_str()).c_str());
    LogEvent(host, "reply file %s cannot be opened; removed", path.c_str());
    door.dos().Remove(path.c_str());
    return;
  }
  PrintFormatted(host, "Updating '%s'\r", ShownText(path.c_str()).c_str());

  ReplyBlock block;
  if (ReadReplyBlock(f, block) && !BbsIdMatches(block.bytes, door.control.bbsId)) {
    PrintFormatted(host, "BBS ID is incorrect: '%s'\r", ShownText(block.bytes).c_str());
    std::fclose(f);
    // Nothing of a file made for another board is ever delivered. It is put
    // aside under a name no later upload looks for (left as it was, it would
    // be found first and end the door at every upload), so the sysop can
    // still see what came.
    std::string aside = path + ".bad";
    door.dos().Remove(aside.c_str());
    if (door.dos().Rename(path.c_str(), aside.c_str()) != 0) door.dos().Remove(path.c_str());
    LogEvent(host, "reply file refused: BBS ID '%s' is not this board's; kept as %s", block.bytes, aside.c_str());
    EndDoor(host, 0);
  }

  // The progress takes the file's fingerprint and puts it back at its
  // start; delivery begins after block 1, or where an earlier run stopped.
  DeliveryProgress progress(door.dos(), f);
  ReplySession session;
  session.progress = &progress;
  uint32_t replies = 0;
  long first = static_cast<long>(kQwkBlockSize);
  // How many replies so far say each thing (ReplyLikeness): a reply saying
  // what an earlier one said may meet that one's copy on the host.
  std::unordered_map<uint32_t, uint32_t> said;
  if (progress.resumeOffset() > 0) {
    replies = progress.repliesBefore();
    first = static_cast<long>(progress.resumeOffset());
    PrintFormatted(host, "Going on after the %u replies delivered before\r", static_cast<unsigned>(replies));
    std::fseek(f, static_cast<long>(kQwkBlockSize), SEEK_SET);
    while (std::ftell(f) < first && ReadReplyBlock(f, block)) {
      QwkHeader header;
      QwkUnpackHeader(block.data(), header);
      ++said[ReplyLikeness(f, header)];
      SkipReplyText(f, header);
    }
    session.cutOff = progress.intent();
  }
  std::fseek(f, first, SEEK_SET);
  for (;;) {
    long start = std::ftell(f);
    if (!ReadReplyBlock(f, block)) break;
    QwkHeader header;
    QwkUnpackHeader(block.data(), header);
    session.replyStart = static_cast<uint32_t>(start);
    session.repliesBefore = replies;
    session.sameAsEarlier = said[ReplyLikeness(f, header)]++ > 0;
    DeliveryResult result = DeliverReply(door, session, f, header);
    session.cutOff = DeliveryIntent();
    if (result == DeliveryResult::Failed) {
      PrintFormatted(host, "Reply %u (to %s, subject %s) could not be stored. It stays for the next upload.\r",
                     static_cast<unsigned>(replies + 1), ShownText(header.to).c_str(),
                     ShownText(header.subject).c_str());
      LogEvent(host, "reply %u of %s (to %s) could not be stored; kept for the next upload",
               static_cast<unsigned>(replies + 1), path.c_str(), header.to);
      progress.Record(static_cast<uint32_t>(start), replies);
      std::fclose(f);
      return;
    }
    if (result == DeliveryResult::AlreadyStored) {
      PrintFormatted(host, "Reply %u was stored before the line was lost; it is not stored again.\r",
                     static_cast<unsigned>(replies + 1));
      LogEvent(host, "reply %u of %s (to %s) found stored by a run cut off in it", static_cast<unsigned>(replies + 1),
               path.c_str(), header.to);
    }
    ++replies;
    progress.Record(static_cast<uint32_t>(std::ftell(f)), replies);
  }
  std::fclose(f);
  // The progress goes only with the file: a reply file that cannot be
  // removed keeps the record that all of it was delivered, so a later
  // upload that finds it delivers nothing of it again.
  if (door.dos().Remove(path.c_str()) == 0) progress.Clear();
}

}  // namespace qwk

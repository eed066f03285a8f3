#include "reply/reply_intake.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "context/door.h"
#include "host/host.h"
#include "host/request.h"
#include "platform/caller_record.h"
#include "platform/clock.h"
#include "platform/whole_file.h"
#include "reply/caller_replies.h"
#include "reply/deliver_reply.h"
#include "reply/delivered_replies.h"
#include "reply/delivery_progress.h"
#include "reply/host_delivery.h"
#include "reply/reply_file.h"
#include "reply/reply_packet.h"
#include "reply/reply_session.h"
#include "reply/shown_text.h"
#include "reply/todoor.h"
#include "reply/trim_reply_text.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// Puts a reply file made for another board aside in the caller's folder,
// where no delivery looks for it (the sysop can still see what came); the
// door ends, telling the caller why.
Status RefuseReplyFile(Door& door, CallerReplies& replies, FILE* f, const std::string& path,
                       const char* blockText) {
  Host& host = door.host;
  std::string shown = StringPrintf("BBS ID is incorrect: '%s'\r", ShownText(blockText).c_str());
  std::fclose(f);
  std::string aside = replies.folder() + "\\refused.msg";
  door.dos().Remove(DosName(CallerReplies::ProgressPath(path))).IgnoreError();
  if (!door.dos().Rename(DosName(path), DosName(aside)).ok()) door.dos().Remove(DosName(path)).IgnoreError();
  LogEvent(host, "reply file refused: BBS ID '%s' is not this board's; kept as %s", blockText, aside.c_str());
  return Status::Ended(shown);
}

// Delivers the replies of the queued reply file `path` still to be
// delivered, from `bytes`, the whole file as read (nullptr: it could not be
// read); `shown` is the name the caller is shown for a file of this upload,
// "" for one kept from an earlier upload. Ended when the file is refused.
// How long the caller's deliveries are remembered: the board's setting, in
// days, else 30.
int RememberDays(Door& door) {
  uint8_t key[kKeyBlockSize] = {};
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, kRememberDaysSetting);
  char value[32] = {};
  uint16_t length = sizeof(value) - 1;
  if (!ServiceRequest(door.host, OpReadKey, kBoardSettings, value, &length, key, 0).ok()) return kDefaultRememberDays;
  char* end = nullptr;
  long days = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || days < 0 || days > kMaxRememberDays) return kDefaultRememberDays;
  return static_cast<int>(days);
}

std::string DeliveryDate(int64_t when) {
  struct tm t = Clock::Local(when);
  return StringPrintf("%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

Status DeliverQueuedFile(Door& door, CallerReplies& replies, DeliveredReplies& delivered, const std::string& path,
                         const std::string* bytes, const std::string& shown) {
  Host& host = door.host;
  FILE* f = bytes ? ReadingStream(*bytes) : nullptr;
  if (!f) {
    // Kept, not removed: it may be read at the next upload.
    PrintFormatted(host, "Cannot open %s aborting. Its replies stay for your next upload.\r",
                   ShownText((shown.empty() ? path : shown).c_str()).c_str());
    LogEvent(host, "reply file %s cannot be read; kept for the next upload", path.c_str());
    return Status::OK();
  }
  if (shown.empty()) {
    PrintText(host, "Delivering the replies kept from an earlier upload\r");
  } else {
    PrintFormatted(host, "Updating '%s'\r", ShownText(shown.c_str()).c_str());
  }

  ReplyBlock block;
  if (ReadReplyBlock(f, block) && !BbsIdMatches(block.bytes, door.control.bbsId)) {
    return RefuseReplyFile(door, replies, f, path, block.bytes);
  }

  // The progress takes the file's fingerprint and puts it back at its start.
  HostProgressNotes notes(door);
  DeliveryProgress progress(door.dos(), CallerReplies::ProgressPath(path), f, &notes);
  if (progress.unknown()) {
    std::fclose(f);
    PrintText(host, "Your replies cannot be delivered now: the board's records cannot be read. "
                    "They stay for your next upload.\r");
    LogEvent(host, "reply file %s not delivered: its progress in the record store cannot be read", path.c_str());
    return Status::OK();
  }
  ReplySession session;
  session.progress = &progress;
  session.delivered = &delivered;
  const uint64_t packet = DeliveredReplies::PacketId(progress.size(), progress.checksum());
  // How many replies so far say each thing (ReplyLikeness): a reply saying
  // what an earlier one said may meet that one's copy on the host.
  std::unordered_map<uint32_t, uint32_t> said;
  said.reserve(progress.size() / (2 * kQwkBlockSize));  // a reply is two blocks at least
  uint32_t index = 0, storedBefore = 0;
  bool toldResume = false;
  std::fseek(f, static_cast<long>(kQwkBlockSize), SEEK_SET);
  for (;;) {
    uint32_t start = static_cast<uint32_t>(std::ftell(f));
    if (!ReadReplyBlock(f, block)) break;
    QwkHeader header;
    QwkUnpackHeader(block.data(), header);
    ++index;
    // Where the next reply's header is, whatever the delivery read.
    uint32_t end = start + kQwkBlockSize * std::max<uint32_t>(1, ReplyBlockCount(header));
    // Its text, read here once for both fingerprints; the delivery reads
    // it again from where the header left the stream.
    std::string text;
    ReadReplyText(f, header, kNoTextLimit, &text);
    std::fseek(f, static_cast<long>(start + kQwkBlockSize), SEEK_SET);
    bool sameAsEarlier = said[ReplyLikeness(header, text)]++ > 0;
    if (!progress.ToDo(start)) {
      ++storedBefore;
      std::fseek(f, static_cast<long>(end), SEEK_SET);
      continue;
    }
    if (storedBefore > 0 && !toldResume) {
      PrintFormatted(host, "Going on after the %u replies delivered before\r", static_cast<unsigned>(storedBefore));
    }
    toldResume = true;
    // A reply an earlier packet delivered (the same packet sent again) is
    // not stored twice.
    uint64_t digest = ReplyDigest(header, text);
    int64_t deliveredAt = 0;
    if (delivered.Delivered(digest, packet, &deliveredAt)) {
      PrintFormatted(host, "Reply %u was delivered on %s; it is not stored again.\r", static_cast<unsigned>(index),
                     DeliveryDate(deliveredAt).c_str());
      LogEvent(host, "reply %u of %s (to %s) was delivered before; not stored again", static_cast<unsigned>(index),
               path.c_str(), header.to);
      progress.Dealt(start, end, false);
      std::fseek(f, static_cast<long>(end), SEEK_SET);
      continue;
    }
    session.replyStart = start;
    session.sameAsEarlier = sameAsEarlier;
    session.cutOff = progress.IntentFor(start);
    session.stored = false;
    session.text = &text;
    DeliveryResult result = DeliverReply(door, session, f, header);
    session.text = nullptr;
    session.cutOff = DeliveryIntent();
    if ((result == DeliveryResult::Done && session.stored) || result == DeliveryResult::AlreadyStored) {
      delivered.Remember(digest, packet, door.dos().Now());
    }
    if (result == DeliveryResult::Failed) {
      PrintFormatted(host, "Reply %u (to %s, subject %s) could not be stored. It stays for the next upload.\r",
                     static_cast<unsigned>(index), ShownText(header.to).c_str(), ShownText(header.subject).c_str());
      LogEvent(host, "reply %u of %s (to %s) could not be stored; kept for the caller's next upload",
               static_cast<unsigned>(index), path.c_str(), header.to);
    }
    if (result == DeliveryResult::AlreadyStored) {
      PrintFormatted(host, "Reply %u was stored before the line was lost; it is not stored again.\r",
                     static_cast<unsigned>(index));
      LogEvent(host, "reply %u of %s (to %s) found stored by a run cut off in it", static_cast<unsigned>(index),
               path.c_str(), header.to);
    }
    progress.Dealt(start, end, result == DeliveryResult::Failed);
    if (!progress.inBatch()) delivered.Write();
    std::fseek(f, static_cast<long>(end), SEEK_SET);
  }
  FinishHeldReplies(door, session);
  // The last replies dealt with since the last record: a file kept for
  // its failed replies must say so.
  progress.Flush();
  std::fclose(f);
  if (progress.keptCount() > 0) return Status::OK();
  // Remembered before the file goes: the same packet sent again (its
  // sender never saw the end) stores nothing twice.
  replies.RememberDelivered(progress.size(), progress.checksum());
  // The progress goes only with the file: a reply file that cannot be
  // removed keeps the record that all of it was delivered, so a later
  // upload that finds it delivers nothing of it again.
  if (door.dos().Remove(DosName(path)).ok()) progress.Clear();
  return Status::OK();
}

}  // namespace

bool BbsIdMatches(char* block, const char* bbsId) {
  TrimReplyText(block);
  return EqualNoCase(block, bbsId);
}

Status DeliverUpload(Door& door, bool received) {
  Host& host = door.host;
  const std::string caller = CallerRecord(host.Caller()).name();
  CallerReplies replies(door.dos());
  switch (replies.Open(caller.c_str())) {
    case CallerReplies::OpenResult::Ok:
      break;
    case CallerReplies::OpenResult::Busy:
      PrintText(host, "Your replies could not be taken in: they are being delivered on another line. "
                      "Upload them again later.\r");
      if (received) ClearMailDirectory(door);
      return Status::OK();
    case CallerReplies::OpenResult::Failed:
      PrintText(host, "Your replies cannot be taken in now. Contact Sysop.\r");
      LogEvent(host, "the folder for %s's replies cannot be made", caller.c_str());
      if (received) ClearMailDirectory(door);
      return Status::OK();
  }

  std::string fresh, freshShown;
  if (received) {
    // The reader's area choices come before the replies: a reply into an
    // area just joined finds it taken.
    bool chose = false;
    ReportFailure(host, ApplyToDoorFile(door, &chose));
    std::string name;
    ReportFailure(host, ChooseReplyFile(door, chose, &name));
    if (!name.empty()) {
      std::string path = StringPrintf("mail\\%s", name.c_str());
      switch (replies.Enqueue(path.c_str(), &fresh)) {
        case CallerReplies::Intake::Queued:
          break;
        case CallerReplies::Intake::AlreadyQueued:
          PrintText(host, "This packet was sent before; its replies not yet delivered are delivered now.\r");
          break;
        case CallerReplies::Intake::DeliveredBefore:
          PrintText(host, "This packet was delivered before; nothing of it is stored again.\r");
          LogEvent(host, "reply packet of %s sent again after it was delivered; nothing stored twice", caller.c_str());
          fresh.clear();
          break;
        case CallerReplies::Intake::Failed:
          PrintFormatted(host, "Cannot open %s aborting.\r", ShownText(path.c_str()).c_str());
          LogEvent(host, "reply file %s cannot be moved to %s", path.c_str(), replies.folder().c_str());
          fresh.clear();
          break;
      }
      freshShown = path;
    }
    ClearMailDirectory(door);
  }

  DeliveredReplies delivered(door.dos(), replies.folder() + "\\digests", door.dos().Now(), RememberDays(door));
  std::vector<std::string> queue = replies.Queue();
  // The file just queued is delivered even when the listing missed it.
  if (!fresh.empty() && std::find(queue.begin(), queue.end(), fresh) == queue.end()) queue.push_back(fresh);
  std::vector<std::string> seen;
  for (const std::string& queued : queue) {
    // Read whole before a reply of it is delivered: a read that failed part
    // way through would end the file early, and the replies after it would
    // be taken for delivered.
    std::string bytes;
    bool read = ReadWholeFile(door.dos(), DosName(queued), &bytes).ok();
    // The same packet queued twice (a listing that missed the first when
    // the second came) is delivered once: the later copy goes.
    if (read && std::find(seen.begin(), seen.end(), bytes) != seen.end()) {
      door.dos().Remove(DosName(CallerReplies::ProgressPath(queued))).IgnoreError();
      door.dos().Remove(DosName(queued)).IgnoreError();
      continue;
    }
    QWK_RETURN_IF_ENDED(DeliverQueuedFile(door, replies, delivered, queued, read ? &bytes : nullptr,
                                          queued == fresh ? freshShown : std::string()));
    if (read) seen.push_back(std::move(bytes));
  }
  return Status::OK();
}

}  // namespace qwk

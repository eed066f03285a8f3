#include "reply/host_delivery.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "context/door.h"
#include "host/request.h"
#include "reply/reply_fields.h"
#include "reply/reply_file.h"
#include "reply/delivered_replies.h"
#include "reply/reply_session.h"
#include "reply/stored_before.h"
#include "reply/shown_text.h"
#include "reply/trim_reply_text.h"
#include "platform/caller_record.h"
#include "platform/dos_date.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// The email key: its first 4 bytes receive a text position, the word at 4
// is the email record length, the key text the addressee.
struct RequestKey {
  uint8_t bytes[kKeyBlockSize] = {};
  void SetText(const char* text) {
    PutTextField(bytes + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, text);
  }
};

// Stores `text` (with its NUL) in the message base's text store; false when
// the host refused it.
bool WriteText(Door& door, const std::string& text, uint32_t* position) {
  RequestKey key;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  uint16_t length = static_cast<uint16_t>(buffer.size());
  if (!ServiceRequest(door.host, OpWriteText, kMessageBase, buffer.data(), &length, key.bytes, 0).ok()) return false;
  *position = DecodeFixed32(key.bytes);
  return true;
}

// Stores the text, points `entry` of the conversation `record` at it and
// stores the conversation under `key` with `op` (OpUpdate for a response,
// OpInsert for a new conversation); what is about to be stored is written
// down first.
DeliveryResult StoreConversation(Door& door, ReplySession& session, const DeliveryIntent& intent, uint8_t* record,
                                 uint8_t* entry, const std::string& text, const std::string& key, uint16_t op) {
  if (!session.WillStore(intent)) return DeliveryResult::Failed;
  uint32_t position = 0;
  if (!WriteText(door, text, &position)) return DeliveryResult::Failed;
  EncodeFixed32(entry + kEntryText, position);
  RequestKey block;
  block.SetText(key.c_str());
  uint16_t length = static_cast<uint16_t>(kConversationSize);
  if (!ServiceRequest(door.host, op, kMessageBase, record, &length, block.bytes, 0).ok()) return DeliveryResult::Failed;
  session.stored = true;
  return DeliveryResult::Done;
}

bool MayWrite(Door& door, uint16_t n) {
  char name[30];
  return CallerRecord(door.host.Caller()).MayRead(n) && door.host.ConferenceName(n, name)[0] != '\0';
}

// A reply going as email: its text (the long-field lines the email's fields
// hold taken out), and the addressee and subject cut to the email's fields.
void ReadEmailReply(ReplySession& session, FILE* replyFile, const QwkHeader& header, const char* addressee,
                    std::string* text, char (&to)[kEmailNameWidth + 1], char (&subject)[kEmailSubjectWidth + 1]) {
  ReadReplyText(replyFile, header, kEmailTextLimit, text);
  DropLongFieldLines(session, text, kEmailNameWidth - 1, kEmailSubjectWidth - 1);
  CopyBounded(to, addressee, kEmailNameWidth);
  TrimReplyText(to);
  CopyBounded(subject, ReplySubject(session, header).c_str(), kEmailSubjectWidth);
  TrimReplyText(subject);
}

}  // namespace

int HostProgressNotes::Read(const std::string& name, std::string* note) {
  RequestKey key;
  key.SetText(name.c_str());
  std::vector<char> buffer(0xFFFF);
  uint16_t length = 0xFFFF;
  int16_t found = 0;
  if (ServiceRequest(door_.host, OpReadNote, kMessageBase, buffer.data(), &length, key.bytes, 0, &found).ok()) {
    note->assign(buffer.data(), length);
    return 1;
  }
  return found == 0 ? 0 : -1;
}

bool HostProgressNotes::Begin() {
  EnterExclusive(door_.host);
  uint16_t length = 0;
  if (ServiceRequest(door_.host, OpBeginBatch, kMessageBase, nullptr, &length, nullptr, 0).ok()) return true;
  LeaveExclusive(door_.host);
  return false;
}

bool HostProgressNotes::Commit(const std::string& name, const std::string& note) {
  RequestKey key;
  key.SetText(name.c_str());
  std::vector<char> buffer(note.begin(), note.end());
  uint16_t length = static_cast<uint16_t>(buffer.size());
  bool committed = ServiceRequest(door_.host, OpCommitBatch, kMessageBase, buffer.data(), &length, key.bytes, 0).ok();
  LeaveExclusive(door_.host);
  return committed;
}

void HostProgressNotes::Remove(const std::string& name) {
  RequestKey key;
  key.SetText(name.c_str());
  uint16_t length = 0;
  // One left behind is never taken for another reply file's (see Clear).
  if (!ServiceRequest(door_.host, OpRemoveNote, kMessageBase, nullptr, &length, key.bytes, 0).ok()) {
    LogEvent(door_.host, "the delivery progress of %s stays in the record store", name.c_str());
  }
}

void KeepHostBatch(Door& door, ReplySession& session) {
  DeliveryProgress* progress = session.progress;
  if (!progress) return;
  if (progress->BatchFull()) EndHostBatch(door, session);
  // No batch (the store cannot have one): each reply is written down on
  // its own, as before.
  if (!progress->inBatch()) progress->BeginBatch();
}

void EndHostBatch(Door& door, ReplySession& session) {
  DeliveryProgress* progress = session.progress;
  if (!progress || !progress->inBatch()) return;
  size_t lost = progress->EndBatch();
  if (lost == 0) {
    if (session.delivered) session.delivered->Write();
    return;
  }
  if (session.delivered) session.delivered->ForgetUnwritten();
  PrintFormatted(door.host, "%u replies just delivered could not be stored after all. They stay for the next upload.\r",
                 static_cast<unsigned>(lost));
  LogEvent(door.host, "a batch of %u host replies could not be committed; kept for the caller's next upload",
           static_cast<unsigned>(lost));
}

DeliveryResult DeliverEmail(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                           const char* addressee) {
  std::string text;
  char to[kEmailNameWidth + 1];
  char subject[kEmailSubjectWidth + 1];
  ReadEmailReply(session, replyFile, header, addressee, &text, to, subject);
  return StoreEmail(door, session, to, subject, text);
}

Status FindCaller(Door& door, const char* name, std::string* spelled) {
  RequestKey key;
  key.SetText(name);
  char found[kEmailNameWidth + 1] = {};
  uint16_t length = kEmailNameWidth;
  int16_t answer = 0;
  Status read = ServiceRequest(door.host, OpReadKey, kCallerList, found, &length, key.bytes, 0, &answer);
  if (read.ok()) {
    if (spelled) *spelled = found;
    return Status::OK();
  }
  // The store answers 0 for a name it does not have; any other failure
  // (less than 0: it keeps no list of callers) cannot tell.
  if (answer != 0) return Status::IOError("the record store keeps no list of callers");
  return Status::NotFound(std::string("no caller named ") + name);
}

DeliveryResult DeliverEmailToCaller(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                                    const char* addressee) {
  std::string text;
  char to[kEmailNameWidth + 1];
  char subject[kEmailSubjectWidth + 1];
  ReadEmailReply(session, replyFile, header, addressee, &text, to, subject);
  // The sysop is reached by name, second name or as "Sysop", caller or not; a store that
  // keeps no list of callers cannot tell, and the letter goes as written.
  bool sysop = EqualNoCase(to, door.control.sysopName) || EqualNoCase(to, "Sysop") ||
               (door.control.sysopSecondName[0] != '\0' && EqualNoCase(to, door.control.sysopSecondName));
  std::string spelled;
  Status known = sysop ? Status::OK() : FindCaller(door, to, &spelled);
  if (!sysop && known.ok()) CopyBounded(to, spelled.c_str(), kEmailNameWidth);
  if (known.IsNotFound()) {
    Host& host = door.host;
    PrintFormatted(host, "No caller named %s; your letter comes back to you.\r", ShownText(to).c_str());
    const std::string caller = CallerRecord(host.Caller()).name();
    std::string why = StringPrintf("Your letter to %s was not delivered: no caller of this board has that name.\r\r", to);
    return StoreEmail(door, session, caller.c_str(), subject, why + text);
  }
  return StoreEmail(door, session, to, subject, text);
}

DeliveryResult StoreEmail(Door& door, ReplySession& session, const char* to, const char* subject,
                          const std::string& text) {
  std::vector<uint8_t> record(kEmailSize, 0);
  const std::string caller = CallerRecord(door.host.Caller()).name();

  PutTextField(&record[kEmailTo], kEmailNameWidth, to);
  PutTextField(&record[kEmailFrom], kEmailNameWidth, caller.c_str());
  PutTextField(&record[kEmailSubject], kEmailSubjectWidth, subject);
  EncodeFixed16(&record[kEmailStatus], 1);
  std::memcpy(&record[kEmailText], text.data(), text.size() < kEmailTextLimit ? text.size() : kEmailTextLimit);

  auto stamp = [&record](uint16_t day, uint16_t time) {
    EncodeFixed16(&record[kEmailDate], day);
    EncodeFixed16(&record[kEmailTime], time);
  };
  const DeliveryIntent& cutOff = session.cutOff;
  if (cutOff.kind == DeliveryIntent::Kind::HostRecord) {
    stamp(cutOff.day, cutOff.time);
    if (CountEmailCopies(door, record.data()) > cutOff.copiesBefore) return DeliveryResult::AlreadyStored;
  }
  DoorDate now;
  DoorDateNow(door.dos(), now);
  stamp(now.dayNumber, now.packedTime);
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::HostRecord;
  intent.day = now.dayNumber;
  intent.time = now.packedTime;
  // Counted only for an intent written down: a batch's stores need none.
  intent.copiesBefore = session.sameAsEarlier && !session.InBatch() ? CountEmailCopies(door, record.data()) : 0;
  if (!session.WillStore(intent)) return DeliveryResult::Failed;

  RequestKey key;
  EncodeFixed16(key.bytes + 4, static_cast<uint16_t>(kEmailSize));
  key.SetText(to);
  uint16_t length = static_cast<uint16_t>(kEmailSize);
  if (!ServiceRequest(door.host, OpInsert, kEmail, record.data(), &length, key.bytes, 0).ok()) {
    return DeliveryResult::Failed;
  }
  session.stored = true;
  return DeliveryResult::Done;
}

int16_t FindConversation(Door& door, uint16_t n, const char* subject, uint16_t reference, uint16_t* highest,
                         uint16_t* found, uint8_t* record) {
  *highest = 0;
  Host& host = door.host;
  RequestKey key;
  uint16_t length = static_cast<uint16_t>(kConversationSize);
  auto isOfConference = [&]() { return DecodeFixed16(record + kConvConference) == n; };
  // The message the reply answers: all messages of a conversation carry its
  // number in the packet.
  if (reference != 0) {
    key.SetText(ConversationKey(n, reference).c_str());
    if (ServiceRequest(host, OpReadKey, kMessageBase, record, &length, key.bytes, 0).ok() && isOfConference() &&
        DecodeFixed16(record + kConvNumber) == reference) {
      *found = reference;
      return 1;
    }
  }
  // The first conversation of the conference whose subject begins with the
  // reply's, reply marks and letter case ignored (the store's subject index).
  std::memset(record, 0, kConversationSize);
  EncodeFixed16(record + kConvConference, n);
  key = RequestKey();
  key.SetText(subject);
  if (ServiceRequest(host, OpReadSubject, kMessageBase, record, &length, key.bytes, 0).ok() && isOfConference()) {
    *found = DecodeFixed16(record + kConvNumber);
    return 1;
  }
  // The conference's highest number: its last record in key order, the one
  // just below the first key of the next conference.
  key = RequestKey();
  key.SetText(StringPrintf("m%03u", static_cast<unsigned>(n) + 1).c_str());
  if (ServiceRequest(host, OpReadBefore, kMessageBase, record, &length, key.bytes, 0).ok() && isOfConference()) {
    *highest = DecodeFixed16(record + kConvNumber);
  }
  return 0;
}

namespace {

// The find-and-store of a conference message (see DeliverConferenceMessage).
DeliveryResult StoreInConference(Door& door, ReplySession& session, uint16_t n, uint16_t qwkNumber,
                                 const char* subject, uint16_t reference, const std::string& text);

}  // namespace

DeliveryResult DeliverConferenceMessage(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                                        uint16_t n) {
  Host& host = door.host;
  std::string text;
  ReadReplyText(replyFile, header, kConferenceTextLimit, &text);
  // A conversation keeps no addressee: a long one stays in the text.
  DropLongFieldLines(session, &text, kQwkToWidth, kConvSubjectWidth - 1);
  uint16_t qwkNumber = static_cast<uint16_t>(n + 1);
  PrintFormatted(host, "Regular Msg - %u\r", static_cast<unsigned>(qwkNumber));
  if (!MayWrite(door, n)) {
    PrintFormatted(host, "No access to conference %u. Message not stored.\r", static_cast<unsigned>(qwkNumber));
    return DeliveryResult::Done;
  }
  char subject[kConvSubjectWidth + 1];
  CopyBounded(subject, ReplySubject(session, header).c_str(), kConvSubjectWidth);
  TrimReplyText(subject);
  char reference[kQwkReferenceWidth + 1];
  std::memcpy(reference, header.reference, sizeof(reference));
  int referenced = std::atoi(reference);
  PrintFormatted(host, "Searching for Folder %u, msg %d\r", static_cast<unsigned>(n), referenced);

  // Finding the conversation and storing it back is one step under the
  // kernel's exclusive section: doors on other lines deliver at the same
  // time, and two read-modify-writes of one conversation (or two new ones
  // taking the same number) would lose a message.
  EnterExclusive(host);
  uint16_t answered = referenced > 0 && referenced <= 0xFFFF ? static_cast<uint16_t>(referenced) : 0;
  DeliveryResult result = StoreInConference(door, session, n, qwkNumber, subject, answered, text);
  LeaveExclusive(host);
  return result;
}

namespace {

DeliveryResult StoreInConference(Door& door, ReplySession& session, uint16_t n, uint16_t qwkNumber,
                                 const char* subject, uint16_t reference, const std::string& text) {
  Host& host = door.host;
  std::vector<uint8_t> record(kConversationSize, 0);
  uint16_t highest = 0, found = 0;
  int16_t exists = FindConversation(door, n, subject, reference, &highest, &found, record.data());
  const std::string caller = CallerRecord(door.host.Caller()).name();
  // A run cut off in this reply stored it in the conversation it found
  // (or started): the first one of the subject, found again here.
  const DeliveryIntent& cutOff = session.cutOff;
  if (cutOff.kind == DeliveryIntent::Kind::HostRecord && exists == 1 &&
      CountEntryCopies(door, record.data(), caller.c_str(), cutOff.day, cutOff.time, text, false) > cutOff.copiesBefore) {
    return DeliveryResult::AlreadyStored;
  }
  DoorDate now;
  DoorDateNow(door.dos(), now);
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::HostRecord;
  intent.day = now.dayNumber;
  intent.time = now.packedTime;
  if (session.sameAsEarlier && exists == 1 && !session.InBatch()) {
    intent.copiesBefore = CountEntryCopies(door, record.data(), caller.c_str(), now.dayNumber, now.packedTime, text, true);
  }

  if (exists == 1) {
    PrintText(host, "Msg Reply\r");
    uint16_t responses = DecodeFixed16(&record[kConvResponses]);
    if (responses > kMaxResponses) responses = kMaxResponses;  // a damaged count
    if (responses == kMaxResponses) {
      // The oldest response makes room: entries 2..99 move to 1..98.
      std::memmove(&record[kConvEntries + kEntrySize], &record[kConvEntries + 2 * kEntrySize],
                   (kMaxResponses - 1) * kEntrySize);
      responses = kMaxResponses - 1;
    }
    ++responses;
    EncodeFixed16(&record[kConvResponses], responses);
    uint8_t* entry = &record[kConvEntries + responses * kEntrySize];
    std::memset(entry, 0, kEntrySize);
    PutTextField(entry, kEntryAuthorWidth, caller.c_str());
    EncodeFixed16(entry + kEntryDate, now.dayNumber);
    EncodeFixed16(entry + kEntryTime, now.packedTime);
    EncodeFixed16(&record[kConvDate], now.dayNumber);
    EncodeFixed16(&record[kConvTime], now.packedTime);
    return StoreConversation(door, session, intent, record.data(), entry, text, ConversationKey(n, found), OpUpdate);
  }

  if (highest == 0xFFFF) {
    PrintFormatted(host, "Conference %u is full. Message not stored.\r", static_cast<unsigned>(qwkNumber));
    return DeliveryResult::Failed;
  }
  uint16_t number = static_cast<uint16_t>(highest + 1);
  PrintFormatted(host, "New msg %u\r", static_cast<unsigned>(highest));
  std::fill(record.begin(), record.end(), 0);
  EncodeFixed16(&record[kConvConference], n);
  EncodeFixed16(&record[kConvNumber], number);
  EncodeFixed16(&record[kConvDate], now.dayNumber);
  EncodeFixed16(&record[kConvTime], now.packedTime);
  PutTextField(&record[kConvSubject], kConvSubjectWidth, subject);
  uint8_t* entry = &record[kConvEntries];
  PutTextField(entry, kEntryAuthorWidth, caller.c_str());
  EncodeFixed16(entry + kEntryDate, now.dayNumber);
  EncodeFixed16(entry + kEntryTime, now.packedTime);
  return StoreConversation(door, session, intent, record.data(), entry, text, ConversationKey(n, number), OpInsert);
}

}  // namespace

}  // namespace qwk

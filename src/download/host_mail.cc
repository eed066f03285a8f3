// Collecting the host's email and conference messages (see host_mail.h).
#include "download/host_mail.h"

#include <cstring>
#include <vector>

#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "host/records/record_walk.h"
#include "host/request.h"
#include "packet/index_files.h"
#include "packet/long_fields.h"
#include "packet/messages_file.h"
#include "packet/qwk_header.h"
#include "platform/caller_record.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// Turns the host's email and conference records into packet messages. Each collector walks a
// record file with a callback that returns true to go on and false to stop. For each message taken
// it appends index entries at the packet's next free block and then writes the message there, so
// index and text must stay in that order. The conference walk also moves the message-base pointer
// held in the door, through a helper that only raises it. The placeholder writer does the same
// index and write steps for one fixed message, without a walk.
constexpr uint16_t kTextBufferSize = kMessageTextCapacity;

// (day, time) pairs compared as one key, day first, both unsigned.
struct Stamp {
  uint16_t day = 0;
  uint16_t time = 0;
  bool operator<(const Stamp& o) const { return day != o.day ? day < o.day : time < o.time; }
};

void Advance(Door& door, Stamp s) {
  // The pointer goes one time unit past the stamp, because collection takes stamps equal to the
  // pointer. After a message at day 100, time 600 the pointer is (100, 601), so the next download
  // finds 600 below it and leaves the message out.
  Stamp next{s.day, static_cast<uint16_t>(s.time + 1)};
  Stamp pointer{door.pointers.messageBaseDay, door.pointers.messageBaseTime};
  // Records need not come in date order, so an older stamp must not pull the pointer back.
  if (pointer < next) {
    door.pointers.messageBaseDay = next.day;
    door.pointers.messageBaseTime = next.time;
  }
}

// Reads a conference text into `text` (8192 bytes); an empty text when the
// host cannot supply it, never what an earlier read left there.
void ReadText(Door& door, uint32_t position, char* text) {
  uint8_t key[kKeyBlockSize] = {};
  EncodeFixed32(key, position);
  uint16_t length = kTextBufferSize;
  if (!ServiceRequest(door.host, OpReadText, kMessageBase, text, &length, key, 0).ok()) text[0] = '\0';
  // A text that fills the whole buffer gives up its last byte here, so callers can treat the
  // result as a string.
  text[kTextBufferSize - 1] = '\0';
}

void Author(const uint8_t* entry, char* out /*33 bytes*/) {
  // The high bit of the entry's first byte hides the author: the stored name is then not copied at
  // all.
  if ((entry[0] & 0x80) != 0) {
    CopyBounded(out, "ANONYMOUS", kEntryAuthorWidth);
    return;
  }
  GetTextField(entry, kEntryAuthorWidth, out, kEntryAuthorWidth + 1);
}

}  // namespace

void CollectEmail(Door& door, FILE* messages) {
  Host& host = door.host;
  PrintText(host, "Collecting New Email\r");
  int count = 0;
  const std::string name = CallerRecord(host.Caller()).name();
  std::vector<uint8_t> email(kEmailSize);
  uint8_t key[kKeyBlockSize] = {};
  // The keyed walk starts at the caller's name; the rest of the key stays zero.
  PutTextField(key + kKeyTextOffset, kKeyBlockSize - kKeyTextOffset, name.c_str());
  WalkRecords(HostRecordRequest(host), OpReadKey, kEmail, email.data(), kEmailSize, key, [&] {
    char to[kEmailNameWidth + 1], from[kEmailNameWidth + 1], subject[kEmailSubjectWidth + 1];
    GetTextField(&email[kEmailTo], kEmailNameWidth, to, sizeof(to));
    // The caller's records come one after the other from the first on.
    if (!EqualNoCase(to, name.c_str())) return false;
    // A zero status means not new. The walk still goes on, as later records of the same caller may
    // be new.
    if (DecodeFixed16(&email[kEmailStatus]) == 0) return true;
    door.packet.anythingNew = true;
    door.collectedEmail.Remember(email.data());
    ++count;
    GetTextField(&email[kEmailFrom], kEmailNameWidth, from, sizeof(from));
    GetTextField(&email[kEmailSubject], kEmailSubjectWidth, subject, sizeof(subject));
    std::vector<char> text(kEmailTextWidth + 1);
    GetTextField(&email[kEmailText], kEmailTextWidth, text.data(), text.size());
    const std::string prefix = LongFieldLines(from, to, subject, static_cast<char>(kQwkLineEnd)) +
                               StringPrintf("Private Email%c", static_cast<char>(kQwkLineEnd));
    // Email is listed twice, as personal mail and under conference 0. Both entries take the block
    // number before the write, while it still names this message's first block.
    AppendPersonalIndex(door.dos(), door.host, door.packet, 0, door.packet.nextBlock);
    AppendConferenceIndex(door.dos(), door.host, door.packet, 0, door.packet.nextBlock);
    QwkWriteMessage(door.dos(), door.packet, messages,
                    {.status = '+',
                     .dayNumber = DecodeFixed16(&email[kEmailDate]),
                     .packedTime = DecodeFixed16(&email[kEmailTime]),
                     .to = to,
                     .from = from,
                     .subject = subject,
                     .text = text.data(),
                     .prefix = prefix.c_str()});
    return true;
  });
  PrintFormatted(host, "%d New Email Records retrieved.\r", count);
}

void CollectPublic(Door& door, FILE* messages) {
  Host& host = door.host;
  PrintText(host, "Collecting New Messages\r");
  int count = 0;
  const CallerRecord caller(host.Caller());
  // A copy taken before the walk. Advance moves the door's pointer during it, and comparing with
  // that moving value would drop messages older than one already taken from an earlier record.
  const Stamp since{door.pointers.messageBaseDay, door.pointers.messageBaseTime};
  std::vector<uint8_t> record(kConversationSize);
  std::vector<char> text(kTextBufferSize);
  uint8_t key[kKeyBlockSize] = {};
  // The walk starts at the first record and the callback never stops it, so each record is tested
  // against the caller's conferences and the starting pointer.
  WalkRecords(HostRecordRequest(host), OpReadFirst, kMessageBase, record.data(), kConversationSize, key, [&] {
    uint16_t n = DecodeFixed16(&record[kConvConference]);
    char conferenceName[30];
    // The range test must come first, as it guards the name lookup; a conference with an empty
    // name is passed over.
    if (n >= kConferenceCount || host.ConferenceName(n, conferenceName)[0] == '\0') return true;
    if (!caller.MayRead(n) || caller.Excludes(n)) return true;
    Stamp latest{DecodeFixed16(&record[kConvDate]), DecodeFixed16(&record[kConvTime])};
    if (latest < since) return true;

    int16_t number = static_cast<int16_t>(DecodeFixed16(&record[kConvNumber]));
    char subject[kConvSubjectWidth + 1];
    GetTextField(&record[kConvSubject], kConvSubjectWidth, subject, sizeof(subject));
    // Shifted by one because conference 0 of the packet holds the email: host conference 0 becomes
    // 1.
    uint16_t conference = static_cast<uint16_t>(n + 1);
    uint16_t responses = DecodeFixed16(&record[kConvResponses]);
    // The record holds entries for 99 responses, whatever it claims.
    if (responses > kMaxResponses) responses = kMaxResponses;
    // Entry 0 is the original and 1 to responses are the replies, hence the inclusive bound: 3
    // responses mean 4 entries.
    for (uint16_t j = 0; j <= responses; ++j) {
      const uint8_t* entry = &record[kConvEntries + j * kEntrySize];
      Stamp stamp{DecodeFixed16(entry + kEntryDate), DecodeFixed16(entry + kEntryTime)};
      // The original goes in whenever its conversation has anything new.
      if (j > 0 && stamp < since) continue;
      if (j == 0) {
        // The original may be old, so the conversation's latest stamp is used instead of its own.
        // With an original of day 90 and a latest stamp of (100, 700), the pointer reaches (100,
        // 701) and the conversation is not taken again for that stamp.
        Advance(door, latest);
      } else {
        Advance(door, stamp);
      }
      // One buffer serves all entries, so each text has to be written before the next is read.
      ReadText(door, DecodeFixed32(entry + kEntryText), text.data());
      char author[kEntryAuthorWidth + 1];
      Author(entry, author);
      std::string prefix = LongFieldLines(author, "ALL", subject, static_cast<char>(kQwkLineEnd)) +
                           StringPrintf("Message %d Response %d%c", number, j, static_cast<char>(kQwkLineEnd));
      door.packet.anythingNew = true;
      AppendConferenceIndex(door.dos(), door.host, door.packet, conference, door.packet.nextBlock);
      QwkWriteMessage(door.dos(), door.packet, messages,
                      {.status = ' ',
                       .number = number,
                       .dayNumber = stamp.day,
                       .packedTime = stamp.time,
                       .to = "ALL",
                       .from = author,
                       .subject = subject,
                       .reference = static_cast<int16_t>(j),
                       .conference = conference,
                       .text = text.data(),
                       .prefix = prefix.c_str()});
      ++count;
    }
    return true;
  });
  PrintFormatted(host, "%d New Message Base Records retrieved.\r", count);
}

// Leaves anythingNew as it was, so the placeholder does not count as new mail. It bears the
// caller's own name as sender and the date and time from the caller's record.
void WritePlaceholder(Door& door, FILE* messages) {
  const CallerRecord caller(door.host.Caller());
  AppendConferenceIndex(door.dos(), door.host, door.packet, 0, door.packet.nextBlock);
  char text[64];
  std::snprintf(text, sizeof(text), "No new regular Mirlow messages.%c", static_cast<char>(kQwkLineEnd));
  const std::string name = caller.name();
  QwkWriteMessage(door.dos(), door.packet, messages,
                  {.status = '+',
                   .number = 1,
                   .dayNumber = caller.date(),
                   .packedTime = caller.time(),
                   .to = "ALL",
                   .from = name.c_str(),
                   .subject = "QWK Mail Reader",
                   .text = text});
}

}  // namespace qwk

// The demo board's host mail: email for "Demo Caller" (one asking for a
// delivery notice), conversations in conferences 0, 1 and 2 (one with a
// response, one posted anonymously) and a few file records, dated over the
// last days so that a first download finds all of it new.
#include "board/board.h"
#include "board/host_date.h"
#include "board/host_records.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

struct Stamp {
  uint16_t day, time;
};

// Gives the moment `days` days before `today` at a fixed hour and minute. Days are plain counts,
// so going back is a subtraction; the cast is needed because uint16_t arithmetic widens to int.
// With today 40000, days 2, hour 18 and minute 30 the result is day 39998 and the packed form of
// 18:30.
Stamp DaysAgo(uint16_t today, int days, int hour, int minute) {
  return {static_cast<uint16_t>(today - days), HostPackedTime(hour, minute)};
}

// Stores the text right away and keeps only its position in the entry. The entry comes back even
// when storing fails: the position is then 0, and Post is the one that looks for it.
MessageEntry Entry(HostRecords& records, const char* author, bool anonymous, Stamp when, const char* text) {
  MessageEntry m;
  m.author = author;
  m.anonymous = anonymous;
  m.date = when.day;
  m.time = when.time;
  m.textPosition = records.WriteText(HostText(text));
  return m;
}

// Makes one conversation of entries whose texts Entry has already stored. `entries` must not be
// empty, because the date is taken from the last one. The first entry is the original message and
// the others are its responses, oldest first.
bool Post(HostRecords& records, uint16_t conference, uint16_t number, const char* subject,
          std::vector<MessageEntry> entries, std::string* error) {
  Conversation c;
  c.conference = conference;
  c.number = number;
  c.subject = subject;
  c.entries = std::move(entries);
  // One text that was not stored refuses the whole conversation, so no record is inserted that
  // points at position 0.
  for (const MessageEntry& m : c.entries) {
    if (m.textPosition == 0) {
      *error = "could not store a message text";
      return false;
    }
  }
  // The conversation carries the date of its latest entry. The first one in conference 0 gets 2
  // days ago at 18:30 from its response, not 4 days ago at 10:00 from the original.
  c.date = c.entries.back().date;
  c.time = c.entries.back().time;
  if (!records.InsertConversation(c)) {
    *error = std::string("could not store the message \"") + subject + "\"";
    return false;
  }
  return true;
}

bool FillDemoMail(Board& board, std::string* error) {
  HostRecords records(board.dir());
  uint16_t today = 0, now = 0;
  // The day is read once, so all records count back from the same day even if midnight passes
  // meanwhile.
  HostNow(&today, &now);

  struct DemoEmail {
    const char* to;
    const char* from;
    const char* subject;
    uint16_t status;
    int daysAgo;
    const char* text;
  } emails[] = {
      {"Demo Caller", "Sysop", "Welcome to Mirlow BBS", 1, 3,
       "Hello and welcome!\n\nThis board carries the General, Programming and Swap Shop\n"
       "conferences and two FidoNet-style networks. Take your mail with the QWK door.\n\n-- Sysop\n"},
      {"Demo Caller", "Ann Reader", "Lunch on Friday?", 2, 1,
       "Are we still on for lunch on Friday? I asked the door to tell me when you have read\n"
       "this, so no excuses!\n\nAnn\n"},
      {"Sysop", "Demo Caller", "Thanks for the account", 0, 2, "Thanks for setting me up.\n"},
  };
  for (const DemoEmail& d : emails) {
    Email e;
    e.to = d.to;
    e.from = d.from;
    e.subject = d.subject;
    e.status = d.status;
    // The hour follows from the age, which spreads the three emails: 3 days ago at 12:15, 1 day
    // ago at 10:15 and 2 days ago at 11:15.
    Stamp when = DaysAgo(today, d.daysAgo, 9 + d.daysAgo, 15);
    e.date = when.day;
    e.time = when.time;
    e.text = HostText(d.text);
    if (!records.AddEmail(e)) {
      *error = "could not store the demo email";
      return false;
    }
  }

  // The Entry calls are arguments, so the texts of a conversation are stored before its Post runs,
  // in the order of the braces. The || chain ends at the first Post that fails: nothing after it
  // is stored, and `error` keeps the reason that Post gave.
  if (!Post(records, 0, 1, "Welcome to the General conference",
            {Entry(records, "Sysop", false, DaysAgo(today, 4, 10, 0),
                   "This is the place for anything that fits nowhere else.\nPlease be kind.\n"),
             Entry(records, "Ann Reader", false, DaysAgo(today, 2, 18, 30),
                   "Glad to be here! Is there a way to read the mail offline?\n")},
            error) ||
      !Post(records, 0, 2, "Suggestion box",
            {Entry(records, "Demo Caller", true, DaysAgo(today, 1, 21, 45),
                   "Could the board stay open an hour longer at night?\n")},
            error) ||
      !Post(records, 2, 1, "For sale: 14k4 modem",
            {Entry(records, "Carl Seller", false, DaysAgo(today, 2, 12, 0),
                   "A 14k4 external modem with its cable, offers welcome.\n")},
            error) ||
      !Post(records, 1, 1, "QWK packet format questions",
            {Entry(records, "Bob Coder", false, DaysAgo(today, 1, 8, 5),
                   "How many bytes is a QWK message block? I count 128, with the header\n"
                   "taking the first one.\n")},
            error)) {
    return false;
  }

  struct DemoFile {
    uint8_t library;
    const char* name;
    uint32_t size;
    int daysAgo;
    const char* description;
  } files[] = {
      {0, "QWKDOOR.ZIP", 48213, 5, "The QWK offline-mail door of this board\nwith its documentation"},
      {0, "MM052.ZIP", 315880, 2, "MultiMail 0.52, an offline mail reader for QWK packets"},
      {1, "CRASHML.ZIP", 201334, 1, "CrashMail, a FidoNet tosser (library 2: only for callers who see it)"},
  };
  for (const DemoFile& d : files) {
    FileRecord f;
    f.library = d.library;
    f.name = d.name;
    f.size = d.size;
    // A file record gets a day but no time, so DaysAgo is not used here.
    f.date = static_cast<uint16_t>(today - d.daysAgo);
    f.description = HostText(d.description);
    if (!records.AddFile(f)) {
      *error = "could not store the demo file records";
      return false;
    }
  }
  return true;
}

}  // namespace

// FillDemoMail is in the unnamed namespace, so other files can reach it only through this
// registration.
MIRLOW_DEMO(20, FillDemoMail);

}  // namespace qwk::board

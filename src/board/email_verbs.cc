// mirlow email send / email list: the host's private email (record file 4).
#include <cstdio>

#include "board/board.h"
#include "board/board_identity.h"
#include "board/host_date.h"
#include "board/host_records.h"
#include "board/mail_input.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Stores, lists and removes private email in the host's records, each verb opening the board and
// working through HostRecords. Sending checks the fields, the status and the date before it opens
// the board, then reads the text and settles the addressee before it adds the record. Listing and
// removing share a numbering that is not stored but counted afresh on each run, per addressee and
// with letter case ignored. The two counts must stay in step, because the number shown by the list
// is what the removal takes.
const char* StatusWord(uint16_t status) {
  switch (status) {
    case 0: return "read";
    case 1: return "new";
    case 2: return "new+notice";
    default: return "?";
  }
}

int RunEmailSend(const Args& args) {
  Options o(args, {}, {"--to", "--from", "--subject", "--status", "--text-file", "--date", "--time"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("email send needs BOARD (and --to, --from, --subject)");
  Email e;
  e.to = o.Get("--to");
  e.from = o.Get("--from");
  e.subject = o.Get("--subject");
  if (!ValidMailField(e.to, kEmailNameWidth - 1)) return Fail("--to takes a name of 1 to 31 printable characters");
  if (!ValidMailField(e.from, kEmailNameWidth - 1)) {
    return Fail("--from takes a name of 1 to 31 printable characters");
  }
  if (!ValidMailField(e.subject, kEmailSubjectWidth - 1, true)) {
    return Fail("--subject takes at most 53 printable characters");
  }
  std::string status = o.Get("--status", "1");
  if (status != "1" && status != "2") return Usage("--status is 1 (new) or 2 (new, delivery notice wanted)");
  // Only "1" and "2" get past the test above, so taking '0' from the single character gives the
  // status directly; 0, an email already read, cannot be sent.
  e.status = static_cast<uint16_t>(status[0] - '0');
  std::string error;
  if (!ParseWhen(o, &e.date, &e.time, &error)) return Usage(error);
  Board board;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  if (!ReadMailText(o, {}, kEmailTextWidth - 1, &e.text, &error)) return Fail(error);
  // Email to a name no caller has would never be read: refused. The sysop
  // is reached by name or as "Sysop".
  Caller addressee;
  // The lookup replaces the typed name with the caller's own spelling from the board, so the
  // record and the closing message carry that one.
  if (board.FindCaller(e.to, &addressee)) {
    e.to = addressee.name;
  } else {
    BoardIdentity identity;
    std::string ignored;
    // "Sysop" is tested first and works even when the board's identity cannot be read. A failed
    // read is no error here: it only means that the sysop's real name is not recognised, and the
    // email is then refused like one to an unknown name.
    bool sysop = EqualNoCase(e.to.c_str(), "Sysop") ||
                 (ReadBoardIdentity(board, &identity, &ignored) && EqualNoCase(e.to.c_str(), identity.sysop.c_str()));
    if (!sysop) return Fail("no caller named '" + e.to + "' on this board");
  }
  HostRecords records(board.dir());
  if (!records.AddEmail(e)) return Fail("could not store the email in " + board.Path("board.db").str());
  std::printf("Email from %s to %s stored (%s, %zu characters).\n", e.from.c_str(), e.to.c_str(),
              StatusWord(e.status), e.text.size());
  return 0;
}

int RunEmailList(const Args& args) {
  Options o(args, {"--json", "--text"}, {"--to"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("email list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  std::vector<Email> all;
  std::vector<int> numbers;  // each email's place among its addressee's, from 1 ('email remove')
  std::string last;
  int number = 0;
  for (Email& e : records.Emails()) {
    // The count restarts whenever the addressee changes, which works because the host's order
    // keeps one addressee's emails together: mail to Ann, ANN and Bob is numbered 1, 2, 1.
    // Counting comes before the --to filter, so an email has the same number in a full list and in
    // a filtered one.
    number = EqualNoCase(e.to.c_str(), last.c_str()) ? number + 1 : 1;
    // The name is copied before the email may be moved into `all` below; after the move, e.to
    // could no longer be relied on for the next comparison.
    last = e.to;
    if (!o.Has("--to") || EqualNoCase(e.to.c_str(), o.Get("--to").c_str())) {
      // `all` and `numbers` grow together, so one index serves both in the output loops.
      all.push_back(std::move(e));
      numbers.push_back(number);
    }
  }
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < all.size(); ++i) {
      const Email& e = all[i];
      std::printf("%s\n  {\"to\": %s, \"from\": %s, \"subject\": %s, \"date\": %s, \"time\": %s, "
                  "\"dayNumber\": %u, \"packedTime\": %u, \"status\": %u, \"text\": %s, \"number\": %d}",
                  i ? "," : "", JsonString(e.to).c_str(), JsonString(e.from).c_str(), JsonString(e.subject).c_str(),
                  JsonString(HostDateText(e.date)).c_str(), JsonString(HostTimeText(e.time)).c_str(), e.date,
                  e.time, e.status, JsonString(e.text).c_str(), numbers[i]);
    }
    // With no email the output is "[]" on one line; otherwise the bracket closes on a line of its
    // own, after the last object.
    std::printf("%s]\n", all.empty() ? "" : "\n");
    return 0;
  }
  if (all.empty()) {
    std::printf("No email.\n");
    return 0;
  }
  std::printf("%-24s %3s %-24s %-10s %-5s %-10s %s\n", "To", "#", "From", "Date", "Time", "Status", "Subject");
  for (size_t i = 0; i < all.size(); ++i) {
    const Email& e = all[i];
    std::printf("%s %3d %s %-10s %-5s %-10s %s\n", ShownColumn(e.to, 24).c_str(), numbers[i], ShownColumn(e.from, 24).c_str(),
                HostDateText(e.date).c_str(), HostTimeText(e.time).c_str(), StatusWord(e.status),
                ShownText(e.subject).c_str());
    // --text matters only in this table form, since the JSON output carries the text in any case.
    if (o.Has("--text")) std::printf("%s\n", ShownLines(IndentedText(e.text, "    ")).c_str());
  }
  return 0;
}

int RunEmailRemove(const Args& args) {
  Options o(args, {}, {"--to"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2 || !o.Has("--to")) return Usage("email remove needs BOARD, --to NAME and N");
  long long n = 0;
  if (!ParseWholeNumber(o.positional()[1], 1, 1000000, &n)) {
    return Usage("N is the email's number among the addressee's, from 1 (see 'mirlow email list --to NAME')");
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  const std::string to = o.Get("--to");
  long long seen = 0;
  Email gone;
  // The addressee is compared first, so `seen` counts only that person's emails, as the list does.
  // With n = 2, the first match raises `seen` to 1 and stays, the second makes it 2 and is copied
  // to `gone` and removed, and later ones count past n and stay.
  int removed = records.RemoveEmails([&](const Email& e) {
    if (!EqualNoCase(e.to.c_str(), to.c_str()) || ++seen != n) return false;
    gone = e;
    return true;
  });
  if (removed < 0) return Fail("could not remove the email from " + board.Path("board.db").str());
  // When nothing was removed, `seen` has counted the addressee's emails to the end, so the message
  // can give the real total; it is 0 for a name without mail.
  if (removed == 0) {
    return Fail(to + " has " + std::to_string(seen) + " email(s), no number " + std::to_string(n) +
                " (see 'mirlow email list --to NAME')");
  }
  // The report draws on the copy in `gone`, as the record itself has been removed by now.
  std::printf("Removed email %lld to %s from %s: \"%s\".\n", n, gone.to.c_str(), gone.from.c_str(),
              ShownText(gone.subject).c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("email remove", "BOARD --to NAME N",
            "Removes the email number N (from 1, in the order 'email list --to NAME' shows) of the\n"
            "addressee NAME. The emails after it move up one number.",
            RunEmailRemove);

MIRLOW_VERB("email send", "BOARD --to NAME --from NAME --subject TEXT [--status 1|2] [--text-file F]",
            "Stores a private email in the host's email file, as the door's reply delivery does.\n"
            "The text comes from --text-file F or standard input (lines may end in LF or CR LF;\n"
            "the host keeps CR). --status 1 is new mail (the default), 2 new mail whose sender\n"
            "wants a delivery notice. --date YYYY-MM-DD and --time HH:MM set when it was sent\n"
            "(default: now).",
            RunEmailSend);

MIRLOW_VERB("email list", "BOARD [--to NAME] [--text] [--json]",
            "Lists the host's email in the host's order (by addressee, letter case ignored, then\n"
            "as it arrived): addressee, the email's number among the addressee's ('email remove'),\n"
            "sender, date, time, status (read, new, new+notice) and subject; --text adds the\n"
            "texts. --to shows one addressee's mail. --json prints every field, the text as\n"
            "stored (lines ending in CR), dates also as day numbers.",
            RunEmailList);

}  // namespace qwk::board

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
  e.status = static_cast<uint16_t>(status[0] - '0');
  std::string error;
  if (!ParseWhen(o, &e.date, &e.time, &error)) return Usage(error);
  Board board;
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  if (!ReadMailText(o, {}, kEmailTextWidth - 1, &e.text, &error)) return Fail(error);
  // Email to a name no caller has would never be read: refused. The sysop
  // is reached by name or as "Sysop".
  Caller addressee;
  if (board.FindCaller(e.to, &addressee)) {
    e.to = addressee.name;
  } else {
    BoardIdentity identity;
    std::string ignored;
    bool sysop = EqualNoCase(e.to.c_str(), "Sysop") ||
                 (ReadBoardIdentity(board, &identity, &ignored) && EqualNoCase(e.to.c_str(), identity.sysop.c_str()));
    if (!sysop) return Fail("no caller named '" + e.to + "' on this board");
  }
  HostRecords records(board.dir());
  if (!records.AddEmail(e)) return Fail("could not store the email in " + board.Path("board.db"));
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
  if (!board.Open(o.positional()[0], &error)) return Fail(error);
  HostRecords records(board.dir());
  std::vector<Email> all;
  for (Email& e : records.Emails()) {
    if (!o.Has("--to") || EqualNoCase(e.to.c_str(), o.Get("--to").c_str())) all.push_back(std::move(e));
  }
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < all.size(); ++i) {
      const Email& e = all[i];
      std::printf("%s\n  {\"to\": %s, \"from\": %s, \"subject\": %s, \"date\": %s, \"time\": %s, "
                  "\"dayNumber\": %u, \"packedTime\": %u, \"status\": %u, \"text\": %s}",
                  i ? "," : "", JsonString(e.to).c_str(), JsonString(e.from).c_str(), JsonString(e.subject).c_str(),
                  JsonString(HostDateText(e.date)).c_str(), JsonString(HostTimeText(e.time)).c_str(), e.date,
                  e.time, e.status, JsonString(e.text).c_str());
    }
    std::printf("%s]\n", all.empty() ? "" : "\n");
    return 0;
  }
  if (all.empty()) {
    std::printf("No email.\n");
    return 0;
  }
  std::printf("%-24s %-24s %-10s %-5s %-10s %s\n", "To", "From", "Date", "Time", "Status", "Subject");
  for (const Email& e : all) {
    std::printf("%s %s %-10s %-5s %-10s %s\n", ShownColumn(e.to, 24).c_str(), ShownColumn(e.from, 24).c_str(),
                HostDateText(e.date).c_str(), HostTimeText(e.time).c_str(), StatusWord(e.status),
                ShownText(e.subject).c_str());
    if (o.Has("--text")) std::printf("%s\n", ShownLines(IndentedText(e.text, "    ")).c_str());
  }
  return 0;
}

}  // namespace

MIRLOW_VERB("email send", "BOARD --to NAME --from NAME --subject TEXT [--status 1|2] [--text-file F]",
            "Stores a private email in the host's email file, as the door's reply delivery does.\n"
            "The text comes from --text-file F or standard input (lines may end in LF or CR LF;\n"
            "the host keeps CR). --status 1 is new mail (the default), 2 new mail whose sender\n"
            "wants a delivery notice. --date YYYY-MM-DD and --time HH:MM set when it was sent\n"
            "(default: now).",
            RunEmailSend);

MIRLOW_VERB("email list", "BOARD [--to NAME] [--text] [--json]",
            "Lists the host's email in the host's order (by addressee, letter case ignored, then\n"
            "as it arrived): addressee, sender, date, time, status (read, new, new+notice) and\n"
            "subject; --text adds the texts. --to shows one addressee's mail. --json prints every\n"
            "field, the text as stored (lines ending in CR), dates also as day numbers.",
            RunEmailList);

}  // namespace qwk::board

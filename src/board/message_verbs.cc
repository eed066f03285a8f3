// mirlow message post / reply / list: the host's conference message base
// (record file 3), one record a conversation, the texts stored apart.
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "board/host_date.h"
#include "board/host_records.h"
#include "board/mail_input.h"
#include "board/terminal_text.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

// One less than the capacity; ReadEntry passes it on as the longest text allowed.
constexpr size_t kMaxText = kMessageTextCapacity - 1;

// Takes digits only, so no sign or blank gets through, and at most 6 of them, so strtol cannot
// overflow. `value` is written before the range test, so after a false return it may hold a number
// out of range.
bool ParseNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return *value >= low && *value <= high;
}

// The board and the conference named on the command line.
bool OpenConference(const Options& o, Board* board, long* conference, std::string* name, std::string* error) {
  if (!board->Open(LinuxPath(o.positional()[0]), error)) return false;
  if (!ParseNumber(o.positional()[1], 0, 63, conference)) {
    *error = "a conference number is 0 to 63";
    return false;
  }
  // The number must belong to a conference the board lists. The name found with it is used in the
  // message that confirms the post or response.
  for (const auto& [n, text] : board->Conferences()) {
    if (n == *conference) {
      *name = text;
      return true;
    }
  }
  *error = "the board has no conference " + std::to_string(*conference) + " (add it with 'mirlow conference add')";
  return false;
}

// Fills the author, the anonymous mark and the date of an entry, and hands the text back apart
// from it. The caller stores that text and sets textPosition itself.
bool ReadEntry(const Options& o, const std::vector<std::string>& words, MessageEntry* m, std::string* text,
               std::string* error) {
  m->author = o.Get("--from");
  if (!ValidMailField(m->author, kEntryAuthorWidth - 1)) {
    *error = "--from takes a name of 1 to 31 printable characters";
    return false;
  }
  // ValidMailField has refused an empty name by now, so author[0] exists. The cast is needed
  // because a plain char may be signed and would then never reach 0x80.
  if (static_cast<unsigned char>(m->author[0]) >= 0x80) {
    *error = "an author's name starts with a plain ASCII character";
    return false;
  }
  m->anonymous = o.Has("--anonymous");
  // The text comes last: a wrong --date or --time is reported before the user is made to type a
  // message on standard input.
  return ParseWhen(o, &m->date, &m->time, error) && ReadMailText(o, words, kMaxText, text, error);
}

// Starts a conversation in three stages: check the command line and read the text, choose the
// number, then store. Nothing is written until all input has been accepted.
int RunMessagePost(const Args& args) {
  Options o(args, {"--anonymous"}, {"--from", "--subject", "--text-file", "--date", "--time"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() < 2) return Usage("message post needs BOARD and CONF (and --from, --subject)");
  Conversation c;
  c.subject = o.Get("--subject");
  // The subject may be empty, unlike the author, so leaving out --subject is accepted.
  if (!ValidMailField(c.subject, kConvSubjectWidth - 1, true)) {
    return Fail("--subject takes at most 59 printable characters");
  }
  Board board;
  long conference = 0;
  std::string name, error, text;
  // OpenConference tests the number as well, but its failures end in Fail. Testing here first
  // makes a malformed number a usage error with exit code 2.
  if (!ParseNumber(o.positional()[1], 0, 63, &conference)) return Usage("a conference number is 0 to 63");
  if (!OpenConference(o, &board, &conference, &name, &error)) return Fail(error);
  MessageEntry m;
  // The words after BOARD and CONF are the text. The size test above guarantees that begin() + 2
  // exists; with exactly two words the list is empty and ReadMailText turns to the file or
  // standard input.
  std::vector<std::string> words(o.positional().begin() + 2, o.positional().end());
  if (!ReadEntry(o, words, &m, &text, &error)) return Fail(error);
  HostRecords records(board.dir());
  unsigned highest = 0;
  // Finds the highest number used in this conference, without asking for the texts. This comes
  // after the text has been read, so time spent typing does not lie between choosing the number
  // and storing it.
  for (const Conversation& other : records.Conversations(false)) {
    if (other.conference == conference && other.number > highest) highest = other.number;
  }
  // Numbers are 16 bits wide, and 65535 + 1 would wrap to 0.
  if (highest >= 65535) return Fail("conference " + std::to_string(conference) + " has no message number left");
  // The text goes first because the conversation record needs its position; 0 means it was not
  // stored.
  m.textPosition = records.WriteText(text);
  if (m.textPosition == 0) return Fail("could not store the text in " + board.Path("board.db").str());
  c.conference = static_cast<uint16_t>(conference);
  // Gaps are not filled: with messages 1, 2 and 5 the new one is 6. An empty conference starts at
  // 1, since `highest` is then 0.
  c.number = static_cast<uint16_t>(highest + 1);
  c.date = m.date;
  c.time = m.time;
  c.entries.push_back(m);
  if (!records.InsertConversation(c)) return Fail("could not store the message in " + board.Path("board.db").str());
  std::printf("Posted message %u in conference %ld (%s)%s.\n", c.number, conference, name.c_str(),
              m.anonymous ? ", anonymously" : "");
  return 0;
}

// Adds an entry to a conversation that exists: read it, store the new text, change the entries in
// memory and write the record back. Subject and number stay as they were read, and for that reason
// --subject is not among the options.
int RunMessageReply(const Args& args) {
  Options o(args, {"--anonymous"}, {"--from", "--text-file", "--date", "--time"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() < 3) return Usage("message reply needs BOARD, CONF and NUMBER (and --from)");
  Board board;
  long conference = 0, number = 0;
  std::string name, error, text;
  if (!ParseNumber(o.positional()[1], 0, 63, &conference)) return Usage("a conference number is 0 to 63");
  if (!ParseNumber(o.positional()[2], 1, 65535, &number)) return Usage("a message number is 1 to 65535");
  if (!OpenConference(o, &board, &conference, &name, &error)) return Fail(error);
  MessageEntry m;
  std::vector<std::string> words(o.positional().begin() + 3, o.positional().end());
  if (!ReadEntry(o, words, &m, &text, &error)) return Fail(error);
  HostRecords records(board.dir());
  Conversation c;
  // The conversation is read only after the text is in, so the copy changed below is not as old as
  // the typing took.
  if (!records.ReadConversation(static_cast<unsigned>(conference), static_cast<unsigned>(number), &c)) {
    return Fail("conference " + std::to_string(conference) + " has no message " + std::to_string(number) +
                " (see 'mirlow message list')");
  }
  m.textPosition = records.WriteText(text);
  if (m.textPosition == 0) return Fail("could not store the text in " + board.Path("board.db").str());
  bool dropped = false;
  // As the host does: a conversation keeps 99 responses, the oldest goes.
  if (c.entries.size() > kMaxResponses) {
    // Entry 0 is the original message and must stay, so the oldest response is at index 1. With
    // 100 entries, which is 99 responses, one goes and the push below brings the count back to
    // 100.
    c.entries.erase(c.entries.begin() + 1);
    dropped = true;
  }
  c.entries.push_back(m);
  // The new response sets the latest date even when --date gives an earlier day than the entries
  // before it.
  c.date = m.date;
  c.time = m.time;
  if (!records.UpdateConversation(c)) return Fail("could not store the response in " + board.Path("board.db").str());
  // The original is not counted, so the size less one is the number of the new response: 3 entries
  // after the push make it response 2.
  std::printf("Response %zu to message %ld in conference %ld (%s) stored%s%s.\n", c.entries.size() - 1, number,
              conference, name.c_str(), m.anonymous ? ", anonymously" : "",
              dropped ? "; the oldest response was dropped" : "");
  return 0;
}

int RunMessageList(const Args& args) {
  Options o(args, {"--json", "--text"}, {"--conference"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("message list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  // -1 stands for no filter; it cannot clash with a real choice, because 0 is a valid conference.
  long only = -1;
  if (o.Has("--conference") && !ParseNumber(o.Get("--conference"), 0, 63, &only)) {
    return Usage("--conference takes a conference number 0 to 63");
  }
  HostRecords records(board.dir());
  std::vector<Conversation> all;
  // Texts are asked for only when the output will show them. JSON includes them always, so --text
  // changes nothing there.
  for (Conversation& c : records.Conversations(o.Has("--json") || o.Has("--text"))) {
    if (only < 0 || c.conference == only) all.push_back(std::move(c));
  }
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < all.size(); ++i) {
      const Conversation& c = all[i];
      // The comma goes in front of every element but the first, so none trails after the last; the
      // entries inside follow the same pattern.
      std::printf("%s\n  {\"conference\": %u, \"number\": %u, \"subject\": %s, \"date\": %s, \"time\": %s, "
                  "\"dayNumber\": %u, \"packedTime\": %u, \"responses\": %zu, \"entries\": [",
                  i ? "," : "", c.conference, c.number, JsonString(c.subject).c_str(),
                  JsonString(HostDateText(c.date)).c_str(), JsonString(HostTimeText(c.time)).c_str(), c.date,
                  c.time, c.entries.size() - 1);
      for (size_t j = 0; j < c.entries.size(); ++j) {
        const MessageEntry& m = c.entries[j];
        std::printf("%s\n    {\"author\": %s, \"anonymous\": %s, \"date\": %s, \"time\": %s, \"dayNumber\": %u, "
                    "\"packedTime\": %u, \"textPosition\": %u, \"text\": %s}",
                    j ? "," : "", JsonString(m.author).c_str(), m.anonymous ? "true" : "false",
                    JsonString(HostDateText(m.date)).c_str(), JsonString(HostTimeText(m.time)).c_str(), m.date,
                    m.time, m.textPosition, JsonString(m.text).c_str());
      }
      std::printf("]}");
    }
    // An empty list prints as "[]" on one line.
    std::printf("%s]\n", all.empty() ? "" : "\n");
    return 0;
  }
  if (all.empty()) {
    std::printf("No messages.\n");
    return 0;
  }
  std::vector<std::pair<int, std::string>> names = board.Conferences();
  // No conference is -1, so the first conversation always prints a heading, and without a blank
  // line before it.
  long shown = -1;
  for (const Conversation& c : all) {
    // A heading is printed when the conference differs from that of the conversation before. This
    // relies on the records coming grouped by conference; otherwise headings would repeat.
    if (c.conference != shown) {
      // Conversations whose conference the board does not list are still shown, under this name.
      std::string name = "(no such conference)";
      for (const auto& [n, text] : names) {
        if (n == c.conference) name = text;
      }
      std::printf("%sConference %u: %s\n", shown < 0 ? "" : "\n", c.conference, ShownText(name).c_str());
      shown = c.conference;
    }
    // Two entries are an original and one response, the only case where the plural "s" is left
    // out.
    std::printf("  Message %u  \"%s\"  latest %s %s, %zu response%s\n", c.number, ShownText(c.subject).c_str(),
                HostDateText(c.date).c_str(), HostTimeText(c.time).c_str(), c.entries.size() - 1,
                c.entries.size() == 2 ? "" : "s");
    for (size_t j = 0; j < c.entries.size(); ++j) {
      const MessageEntry& m = c.entries[j];
      // The index printed is 0 for the original and K for the K-th response, the same K that
      // 'message remove --response' takes. An anonymous author's name is still shown here, with a
      // mark.
      std::printf("    %2zu  %s %s %s%s\n", j, ShownColumn(m.author, 24).c_str(), HostDateText(m.date).c_str(),
                  HostTimeText(m.time).c_str(), m.anonymous ? "  (anonymous)" : "");
      if (o.Has("--text")) std::printf("%s\n", ShownLines(IndentedText(m.text, "        ")).c_str());
    }
  }
  return 0;
}

// Removes one response by rewriting the conversation, or the whole conversation when --response is
// not given. It opens the board directly and not through OpenConference, so messages of a
// conference the board no longer lists can be removed too.
int RunMessageRemove(const Args& args) {
  Options o(args, {}, {"--response"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 3) return Usage("message remove needs BOARD, CONF and NUMBER");
  long conference = 0, number = 0;
  if (!ParseNumber(o.positional()[1], 0, 63, &conference)) return Usage("a conference number is 0 to 63");
  if (!ParseNumber(o.positional()[2], 1, 65535, &number)) return Usage("a message number is 1 to 65535");
  // 0 means the option was not given: Number accepts only 1 and up, and leaves the variable alone
  // when the option is absent.
  long long response = 0;
  if (!o.Number("--response", 1, kMaxResponses, &response)) return Usage(o.error());
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  Conversation c;
  // Read in both cases: it tells a missing message apart from a failed removal and supplies the
  // count of responses for the output.
  if (!records.ReadConversation(static_cast<unsigned>(conference), static_cast<unsigned>(number), &c)) {
    return Fail("conference " + std::to_string(conference) + " has no message " + std::to_string(number) +
                " (see 'mirlow message list')");
  }
  if (response > 0) {
    // The size includes the original. With 3 entries, responses 1 and 2 exist and 3 is refused.
    if (static_cast<size_t>(response) >= c.entries.size()) {
      return Fail("message " + std::to_string(number) + " has " + std::to_string(c.entries.size() - 1) +
                  " response(s), no response " + std::to_string(response));
    }
    // Entry 0 is the original, so the K-th response sits at index K. As K is at least 1, the
    // original cannot be erased this way, and one entry is always left for back() below.
    c.entries.erase(c.entries.begin() + response);
    // The conversation's latest date is its latest entry's.
    c.date = c.entries.back().date;
    c.time = c.entries.back().time;
    if (!records.UpdateConversation(c)) return Fail("could not store the conversation in " + board.Path("board.db").str());
    std::printf("Removed response %lld of message %ld in conference %ld; the responses after it move up one.\n",
                response, number, conference);
    return 0;
  }
  // Both parts of the key must match, because message numbers repeat from one conference to
  // another.
  int removed = records.RemoveConversations(
      [&](const Conversation& other) { return other.conference == conference && other.number == number; });
  // The conversation was found a moment ago, so a count of 0 is a failure just as a negative
  // result is.
  if (removed <= 0) return Fail("could not remove the message from " + board.Path("board.db").str());
  // `c` is the copy read before the removal, so its entries can still be counted.
  std::printf("Removed message %ld of conference %ld with its %zu response(s).\n", number, conference,
              c.entries.size() - 1);
  return 0;
}

}  // namespace

// The name has two words, and main compares it with the first two words of the command line.
// "mirlow message" alone matches no verb and lists those that begin with "message ".
MIRLOW_VERB("message remove", "BOARD CONF NUMBER [--response K]",
            "Removes conversation NUMBER of host conference CONF, with its responses; with\n"
            "--response K only its K-th response (the later ones move up one). The number is not\n"
            "given again: a new post takes the next number above the highest there is.",
            RunMessageRemove);

MIRLOW_VERB("message post", "BOARD CONF --from NAME --subject TEXT [--anonymous] [--text-file F] [TEXT...]",
            "Starts a new conversation in host conference CONF (0..63, which must exist), with the\n"
            "next free message number of that conference. The text is the words TEXT, else the\n"
            "file --text-file F, else standard input. --anonymous marks the author anonymous (the\n"
            "door shows ANONYMOUS). --date YYYY-MM-DD and --time HH:MM set when it was posted.",
            RunMessagePost);

MIRLOW_VERB("message reply", "BOARD CONF NUMBER --from NAME [--anonymous] [--text-file F] [TEXT...]",
            "Adds a response to conversation NUMBER of host conference CONF; the conversation's\n"
            "latest date becomes the response's. A conversation keeps 99 responses: beyond that\n"
            "the oldest response is dropped, as the host does. Text, --anonymous, --date and\n"
            "--time as for 'message post'.",
            RunMessageReply);

// --conference here is an option with a value, while the other message verbs take the conference
// as their second positional word.
MIRLOW_VERB("message list", "BOARD [--conference N] [--text] [--json]",
            "Lists the host's message base in key order (conference, then message number): each\n"
            "conversation's subject and latest date, and its original message and responses\n"
            "with author and date; --text adds the texts. --json prints every field and text.",
            RunMessageList);

}  // namespace qwk::board

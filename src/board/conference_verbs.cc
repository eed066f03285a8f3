// mirlow conference add / rename / remove / list: the host's conferences
// (the board's table, published to the kernel's conference table).
#include <cstdio>

#include "board/board.h"
#include "board/host_records.h"
#include "board/line_lock.h"
#include "board/terminal_text.h"
#include "board/verbs.h"

namespace qwk::board {

namespace {

// Lets the sysop add, rename, remove and list the conferences in the board's table. The verbs that
// take a number start in OpenWithNumber, which checks the words and the number before it opens the
// board, and hand its exit code straight back when it refuses. Rename and remove then ask
// HasConference whether the number is in use and keep the old name for their report. Removal goes
// further: it also needs an idle board and deals with the stored conversations before the
// conference itself.
bool HasConference(Board& board, int number, std::string* name = nullptr) {
  for (const auto& [n, text] : board.Conferences()) {
    if (n == number) {
      if (name) *name = text;
      return true;
    }
  }
  return false;
}

// The verbs' common start: BOARD, N (and `more` words); the exit code of a
// refusal, or 0.
int OpenWithNumber(const Options& o, size_t words, const char* verb, Board* board, long long* number) {
  if (!o.ok()) return Usage(o.error());
  // The word count includes BOARD and N, so 3 means that a NAME follows; the usage text is chosen
  // by the same number.
  if (o.positional().size() != words) return Usage(std::string(verb) + (words == 3 ? " needs BOARD, N and NAME" : " needs BOARD and N"));
  if (!ParseWholeNumber(o.positional()[1], 0, 63, number)) return Usage("a conference number is 0 to 63");
  std::string error;
  if (!board->Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  return 0;
}

int RunConferenceAdd(const Args& args) {
  Options o(args, {}, {});
  Board board;
  long long n = 0;
  // A code other than 0 means that the refusal has already been reported, so the verb only passes
  // it on. After a 0, `board` is open and `n` lies in 0..63, which makes the later casts to int
  // lossless.
  if (int code = OpenWithNumber(o, 3, "conference add", &board, &n)) return code;
  std::string error;
  if (!board.AddConference(static_cast<int>(n), o.positional()[2], &error)) return Fail(error);
  std::printf("Conference %lld is %s.\n", n, o.positional()[2].c_str());
  return 0;
}

int RunConferenceRename(const Args& args) {
  Options o(args, {}, {});
  Board board;
  long long n = 0;
  if (int code = OpenWithNumber(o, 3, "conference rename", &board, &n)) return code;
  std::string old, error;
  // AddConference both adds and renames, so this check is what keeps a rename from creating a
  // conference. It also has to run before that call, while the table still holds the old name for
  // the closing message.
  if (!HasConference(board, static_cast<int>(n), &old)) {
    return Fail("the board has no conference " + std::to_string(n) + " (see 'mirlow conference list')");
  }
  if (!board.AddConference(static_cast<int>(n), o.positional()[2], &error)) return Fail(error);
  std::printf("Conference %lld, %s, is now %s.\n", n, ShownText(old).c_str(), ShownText(o.positional()[2]).c_str());
  return 0;
}

int RunConferenceRemove(const Args& args) {
  Options o(args, {"--with-messages"}, {});
  Board board;
  long long n = 0;
  if (int code = OpenWithNumber(o, 2, "conference remove", &board, &n)) return code;
  std::string name, error;
  if (!HasConference(board, static_cast<int>(n), &name)) {
    return Fail("the board has no conference " + std::to_string(n) + " (see 'mirlow conference list')");
  }
  // A running door counted the conferences at log-on: a reply to this one
  // would be stored into a conference that is no more.
  const int line = FirstLineInUse(board.dir(), board.LineCount());
  if (line >= 0) {
    return Fail("line " + std::to_string(line) + " is in use; remove the conference when no caller is on the board");
  }
  HostRecords records(board.dir());
  size_t conversations = 0;
  // Counted before anything is changed, so that a refusal can tell the sysop how much the
  // conference holds and leave it all in place. With a count of 0 the option is not needed.
  for (const Conversation& c : records.Conversations(false)) conversations += c.conference == n ? 1 : 0;
  if (conversations > 0 && !o.Has("--with-messages")) {
    return Fail("conference " + std::to_string(n) + " holds " + std::to_string(conversations) +
                " conversation(s); remove them with it (--with-messages), or keep the conference");
  }
  // The messages first: a conference that is gone never holds any.
  int removed = records.RemoveConversations([&](const Conversation& c) { return c.conference == n; });
  // A negative result is a failure, while 0 just means that the conference was empty. Stopping
  // here keeps the conference in the table, so the command can be given again.
  if (removed < 0) return Fail("could not remove the conference's messages from " + board.Path("board.db").str());
  if (!board.RemoveConference(static_cast<int>(n), &error)) return Fail(error);
  std::printf("Conference %lld (%s) removed, with %d conversation(s); no caller reads or excludes it now.\n", n,
              ShownText(name).c_str(), removed);
  return 0;
}

int RunConferenceList(const Args& args) {
  Options o(args, {"--json"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("conference list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  const auto all = board.Conferences();
  // The JSON branch returns before the notice about an empty table, so a program reading an empty
  // board gets "[]" and no prose.
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < all.size(); ++i) {
      std::printf("%s{\"number\": %d, \"name\": %s}", i ? ", " : "", all[i].first, JsonString(all[i].second).c_str());
    }
    std::printf("]\n");
    return 0;
  }
  if (all.empty()) std::printf("No conferences (add one with 'mirlow conference add').\n");
  for (const auto& [n, name] : all) std::printf("%2d %s\n", n, ShownText(name).c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("conference add", "BOARD N NAME",
            "Adds (or renames) host conference N (0..63) with NAME (at most 29 characters).",
            RunConferenceAdd);
MIRLOW_VERB("conference rename", "BOARD N NAME",
            "Gives the existing host conference N a new NAME (at most 29 characters); its messages\n"
            "and the callers who read it stay.",
            RunConferenceRename);
MIRLOW_VERB("conference remove", "BOARD N [--with-messages]",
            "Removes host conference N. It is cleared from every caller's --read and --exclude\n"
            "lists. A conference that holds conversations is removed only with --with-messages,\n"
            "which removes them too (the door then never offers them again). Refused while a\n"
            "caller is on a line.",
            RunConferenceRemove);
MIRLOW_VERB("conference list", "BOARD [--json]", "Lists the board's conferences.", RunConferenceList);

}  // namespace qwk::board

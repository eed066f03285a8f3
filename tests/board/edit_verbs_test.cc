// The verbs that set, change and remove what a board holds, run as a sysop
// runs them: each option reaches the record or file it names, and the
// board reads back the same through --json; removing leaves nothing that
// names what was removed.
#include <unistd.h>

#include <filesystem>

#include <sqlite3.h>

#include "door_fixture.h"
#include "e2e/process.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "reply/caller_replies.h"
#include "platform/kernel_layouts.h"
#include "platform/shared_memory.h"
#include "support/le.h"

namespace qwk::test {

namespace {

// Runs the mirlow program as a child process on a board in a temporary directory and checks what
// each command leaves behind. A test first makes its board with 'init', since board is only a path
// until then, and changes it through Mirlow, which gives the exit code and output. The result is
// read back through Out with --json, from the board's files, from board.db by way of OfflineRows,
// or from shared.mem. Commands within a test share one board, so later expectations build on
// earlier changes. Code 1 stands for a command understood and refused, 2 for a malformed command
// line.
class EditVerbsTest : public ::testing::Test {
 protected:
  EditVerbsTest() : board(dir / "b") {}
  // Runs mirlow; its standard output and error in *out.
  int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
    // The program's path must be the first argument. The list is taken by value, so a table row
    // passed in keeps its own words for the failure message.
    args.insert(args.begin(), Bin("mirlow"));
    Process p(args, false, true);
    // Nothing is typed to the program: with its input closed, a read would meet the end of the
    // input instead of waiting.
    p.CloseInput();
    int code = p.Wait(30);
    // Taken after Wait has returned, because the program may still be writing before that.
    if (out) *out = p.output;
    return code;
  }
  // For commands that must succeed. A failure is recorded with EXPECT, since ASSERT cannot be used
  // in a function that returns a value, so the test goes on with whatever was printed. The text
  // holds standard error too: a comparison with exactly "[]\n" also shows that nothing was
  // complained of.
  std::string Out(std::vector<std::string> args) {
    std::string out;
    EXPECT_EQ(Mirlow(args, &out), 0) << args[0] << "\n" << out;
    return out;
  }
  // The rows of the callers' offline settings: "NAME=AREALIMIT;" each.
  std::string OfflineRows() {
    // Both handles start as null, and SQLite accepts null in finalize and close, so the clean-up
    // below needs no conditions.
    sqlite3* db = nullptr;
    std::string rows;
    // A failed open or query gives an empty string, just as an empty table does. The rename test
    // therefore reads a row through here first, and only then expects "".
    if (sqlite3_open((board + "/board.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT name, area_limit FROM caller_offline ORDER BY name", -1, &q, nullptr) ==
          SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW) {
          // The text belongs to SQLite and is valid only until the next step, so it is copied into
          // a string at once. A caller Dora Caller with a limit of 50 becomes "Dora Caller=50;".
          rows += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + "=" +
                  std::to_string(sqlite3_column_int(q, 1)) + ";";
        }
      }
      sqlite3_finalize(q);
    }
    // Outside the condition because sqlite3_open usually gives a handle even when it fails, and
    // that handle must be closed as well.
    sqlite3_close(db);
    return rows;
  }
  // Must stay declared before board: members are initialised in the order of declaration, and the
  // constructor builds board from dir.
  TempDir dir;
  std::string board;
};

// Used for failure messages only. Each word is followed by a space, the last one too, and no
// quotes are added, so "Bo Caller" reads as two words.
std::string Join(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += w + " ";
  return line;
}

// Each option of 'init', 'board set' and 'user set': the command, what the
// --json read-back shows, and (where the option names a file the door
// reads) the bytes that file then holds.
TEST_F(EditVerbsTest, EveryOptionReachesItsRecordAndReadsBack) {
  // Every identity option is given a value of its own, so a row below that changes one of them can
  // be told from the values it must leave alone.
  ASSERT_EQ(Mirlow({"init", board, "--name", "Harbour Light", "--place", "Bergen, Norway", "--phone", "+47-555-0101",
                    "--sysop", "Ann Sysop", "--sysop-alias", "ANN", "--bbs-id", "harbour", "--menu-timeout", "300"}),
            0);
  // The whole file is compared: sysop and alias share the fourth line, and the fifth holds the
  // number and the id. The id was given as "harbour" and is stored in capitals.
  EXPECT_EQ(ReadFile(board + "/door/control.dat"),
            "Harbour Light\r\nBergen, Norway\r\n+47-555-0101\r\nAnn Sysop,ANN\r\n00000,HARBOUR\r\n");
  EXPECT_NE(ReadFile(board + "/door/hello.txt").find("Harbour Light"), std::string::npos);
  // Conferences 0 and 3 must exist before the rows below use them, because a caller's --read list
  // may not name a conference the board lacks.
  ASSERT_EQ(Mirlow({"conference", "add", board, "0", "General"}), 0);
  ASSERT_EQ(Mirlow({"conference", "add", board, "3", "Boats"}), 0);
  ASSERT_EQ(Mirlow({"user", "add", board, "Bo Caller"}), 0);
  // The record that the 'file set' rows change. Its size of 1 differs from the 4096 set later, so
  // the change can be seen.
  ASSERT_EQ(Mirlow({"file", "add", board, "--library", "2", "--name", "A.ZIP", "--size", "1"}), 0);

  // The rows run in order on one board and depend on it. The phone row still expects "Ann Sysop"
  // after the number, the sysop row expects the old alias in "Kari,ANN", and the date row expects
  // the size of 4096 set just before. A moved or inserted row can break its neighbours.
  struct Row {
    std::vector<std::string> set;   // the command
    std::vector<std::string> show;  // its read-back
    std::string shows;              // in the read-back's JSON
    std::string file;               // a file it writes (under BOARD), or ""
    std::string holds;              // in that file
  } rows[] = {
      {{"board", "set", board, "--name", "Lighthouse"}, {"board", "show", board, "--json"}, "\"name\": \"Lighthouse\"",
       "door/control.dat", "Lighthouse\r\nBergen, Norway\r\n"},
      {{"board", "set", board, "--place", "Oslo"}, {"board", "show", board, "--json"}, "\"place\": \"Oslo\"",
       "door/control.dat", "\r\nOslo\r\n+47"},
      {{"board", "set", board, "--phone", "555-0199"}, {"board", "show", board, "--json"}, "\"phone\": \"555-0199\"",
       "door/control.dat", "\r\n555-0199\r\nAnn Sysop,"},
      {{"board", "set", board, "--sysop", "Kari"}, {"board", "show", board, "--json"}, "\"sysop\": \"Kari\"",
       "door/control.dat", "\r\nKari,ANN\r\n"},
      {{"board", "set", board, "--sysop-alias", "KK"}, {"board", "show", board, "--json"}, "\"sysopAlias\": \"KK\"",
       "door/control.dat", "\r\nKari,KK\r\n"},
      {{"board", "set", board, "--bbs-id", "Light1"}, {"board", "show", board, "--json"}, "\"bbsId\": \"LIGHT1\"",
       "door/control.dat", "\r\n00000,LIGHT1\r\n"},
      {{"board", "set", board, "--menu-timeout", "45"}, {"board", "show", board, "--json"}, "\"menuTimeout\": 45", "",
       ""},
      {{"user", "set", board, "Bo Caller", "--second", "Bo"}, {"user", "list", board, "--json"}, "\"second\":\"Bo\"", "",
       ""},
      {{"user", "set", board, "Bo Caller", "--read", "0,3"}, {"user", "list", board, "--json"}, "\"read\":\"0,3\"", "", ""},
      {{"user", "set", board, "Bo Caller", "--exclude", "3"}, {"user", "list", board, "--json"}, "\"exclude\":\"3\"", "",
       ""},
      {{"user", "set", board, "Bo Caller", "--libraries", "0,2"}, {"user", "list", board, "--json"},
       "\"libraries\":\"0,2\"", "", ""},
      {{"user", "set", board, "Bo Caller", "--flags", "private-echo"}, {"user", "list", board, "--json"},
       "\"flags\":32,\"flagNames\":\"private-echo\"", "", ""},
      {{"user", "set", board, "Bo Caller", "--flags", "none"}, {"user", "list", board, "--json"},
       "\"flags\":0,\"flagNames\":\"none\"", "", ""},
      {{"user", "set", board, "Bo Caller", "--bulletin-file"}, {"user", "list", board, "--json"}, "\"bulletinFile\":true",
       "", ""},
      {{"user", "set", board, "Bo Caller", "--no-bulletin-file"}, {"user", "list", board, "--json"},
       "\"bulletinFile\":false", "", ""},
      {{"user", "set", board, "Bo Caller", "--stem", "BOSTEM"}, {"user", "list", board, "--json"}, "\"stem\":\"BOSTEM\"",
       "", ""},
      {{"conference", "rename", board, "3", "Ships"}, {"conference", "list", board, "--json"},
       "{\"number\": 3, \"name\": \"Ships\"}", "", ""},
      {{"file", "set", board, "--library", "2", "--name", "a.zip", "--size", "4096"}, {"file", "list", board, "--json"},
       "\"name\": \"A.ZIP\", \"size\": 4096", "", ""},
      {{"file", "set", board, "--library", "2", "--name", "A.ZIP", "--date", "2024-03-01"},
       {"file", "list", board, "--json"}, "\"size\": 4096, \"date\": \"2024-03-01\"", "", ""},
      {{"file", "set", board, "--library", "2", "--name", "A.ZIP", "--description", "The new text"},
       {"file", "list", board, "--json"}, "\"description\": \"The new text\"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Join(row.set));
    std::string out;
    // Stops at the first command that fails, since the rows after it count on its change.
    ASSERT_EQ(Mirlow(row.set, &out), 0) << out;
    std::string json = Out(row.show);
    EXPECT_NE(json.find(row.shows), std::string::npos) << json;
    if (!row.file.empty()) {
      std::string bytes = ReadFile(board + "/" + row.file);
      // The expected bytes include line ends and often part of a neighbouring line.
      // "\r\nOslo\r\n+47" is found only if the place stands on a line of its own, directly before
      // the phone number that was not to change.
      EXPECT_NE(bytes.find(row.holds), std::string::npos) << bytes;
    }
  }
  // 'user add' takes the same options into the same fields.
  ASSERT_EQ(Mirlow({"user", "add", board, "Cy Caller", "--second", "Cy", "--stem", "CYS", "--read", "0,3", "--exclude",
                    "3", "--libraries", "1,4", "--flags", "private-echo", "--bulletin-file"}),
            0);
  // One unbroken match from the name to the last field, so no value can come from Bo Caller's
  // entry. The flag given by name reads back both as the number 32 and as the name.
  EXPECT_NE(Out({"user", "list", board, "--json"})
                .find("{\"name\":\"Cy Caller\",\"second\":\"Cy\",\"stem\":\"CYS\",\"read\":\"0,3\",\"exclude\":\"3\","
                      "\"libraries\":\"1,4\",\"flags\":32,\"flagNames\":\"private-echo\",\"bulletinFile\":true"),
            std::string::npos);
  // The other fields stay as they were.
  std::string json = Out({"user", "list", board, "--json"});
  // Flags are 0 here because the row with "none" came after the one with "private-echo". Starting
  // the match at the name matters, as Cy Caller has the same read and exclude lists.
  EXPECT_NE(json.find("\"name\":\"Bo Caller\",\"second\":\"Bo\",\"stem\":\"BOSTEM\",\"read\":\"0,3\",\"exclude\":\"3\","
                      "\"libraries\":\"0,2\",\"flags\":0"),
            std::string::npos)
      << json;
  // The menu time-out reaches the kernel's system record, where the door
  // reads it.
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(board + "/shared.mem", &error)) << error;
  // The 45 comes from the 'board set' row and has replaced the 300 given to 'init'.
  EXPECT_EQ(DecodeFixed16(shared.SystemRecord() + kMenuTimeoutOffset), 45);
  // A conference rename reaches the kernel's conference table.
  EXPECT_STREQ(reinterpret_cast<char*>(shared.SystemRecord() + kConferenceTableOffset + 3 * kConferenceEntrySize),
               "Ships");
}

TEST_F(EditVerbsTest, ABoardWithoutSettingsShowsTheDefaults) {
  ASSERT_EQ(Mirlow({"init", board}), 0);
  // The complete line is compared, so a new field, another order or a changed default in 'board
  // show' must be followed here.
  EXPECT_EQ(Out({"board", "show", board, "--json"}),
            "{\"name\": \"Mirlow BBS\", \"place\": \"Somewhere, Earth\", \"phone\": \"000-000-0000\", \"sysop\": "
            "\"Sysop\", \"sysopAlias\": \"SYSOP\", \"number\": \"00000\", \"bbsId\": \"MIRLOW\", \"menuTimeout\": 120, "
            "\"lines\": 4, \"signup\": \"off\"}\n");
  // Lines after the identity (a sysop's own template) are kept.
  WriteFile(board + "/door/control.dat", ReadFile(board + "/door/control.dat") + "extra line\r\n");
  ASSERT_EQ(Mirlow({"board", "set", board, "--name", "New"}), 0);
  EXPECT_EQ(ReadFile(board + "/door/control.dat"),
            "New\r\nSomewhere, Earth\r\n000-000-0000\r\nSysop,SYSOP\r\n00000,MIRLOW\r\nextra line\r\n");
  std::string out;
  // A 'board set' without any option is a usage error, not a successful command that does nothing.
  EXPECT_EQ(Mirlow({"board", "set", board}, &out), 2) << out;
  // This id breaks both rules at once: it has nine characters where eight are allowed, and a
  // hyphen where only letters and digits are.
  EXPECT_EQ(Mirlow({"board", "set", board, "--bbs-id", "TOO-LONG1"}, &out), 2) << out;
  // A find result of 0 means the file still begins with the name set earlier, so neither refused
  // command replaced it.
  EXPECT_EQ(ReadFile(board + "/door/control.dat").find("New\r\n"), 0u);
}

// A caller with email both ways, subscriptions, pointer files and a reply
// file not yet delivered: removed, nothing of the board names the caller,
// and what is others' (their mail, the public record) stays.
TEST_F(EditVerbsTest, RemovingACallerLeavesNothingThatNamesTheCaller) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  const std::string ann = "Demo Caller";
  ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", ann, "CHAT", "--last-read", "2"}), 0);
  // The Sysop's subscription and pointer file are there for comparison: they must survive, which
  // shows that the removal picks by caller and does not clear everything.
  ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", "Sysop", "CHAT", "--last-read", "1"}), 0);
  // Pointer files carry the caller's stem, not the name, so the removal has to look the stem up
  // before the caller's record is gone.
  WriteFile(board + "/door/qhigh/democall", std::string(58, '\x01'));
  WriteFile(board + "/door/bull/democall.bul", std::string(64, '\x01'));
  WriteFile(board + "/door/qhigh/sysop", std::string(58, '\x02'));
  // A reply file queued in the caller's folder, as the door's upload leaves it.
  std::string folder;
  {
    PosixDos dos(LinuxPath(board + "/door"));
    ASSERT_TRUE(dos.MakeDirectory(DosName("kept")).ok());
    CallerReplies replies(dos);
    ASSERT_EQ(replies.Open(ann.c_str()), CallerReplies::OpenResult::Ok);
    WriteFile(board + "/door/mail/DEMO.MSG", "a reply not yet delivered");
    std::string queued;
    // The door's file calls take DOS paths relative to the door directory, so this is the file
    // just written as door/mail/DEMO.MSG.
    ASSERT_EQ(replies.Enqueue("mail\\DEMO.MSG", &queued), CallerReplies::Intake::Queued);
    // Kept as a Linux path for the check after the removal, when the object that knows the folder
    // no longer exists.
    folder = ResolveDosPath(LinuxPath(board + "/door"), DosName(replies.folder())).str();
    ASSERT_TRUE(std::filesystem::exists(folder));
  }
  std::string before = Out({"email", "list", board, "--json"});
  // Mail in both directions must be present beforehand. Without it, the later check that none is
  // addressed to the caller would pass without proving anything.
  ASSERT_NE(before.find("\"to\": \"Demo Caller\""), std::string::npos);
  ASSERT_NE(before.find("\"from\": \"Demo Caller\""), std::string::npos);

  // Not while the caller is on a line.
  {
    SharedMemory shared;
    std::string error;
    ASSERT_TRUE(shared.Open(board + "/shared.mem", &error)) << error;
    CallerRecord(shared.UserRecord(1)).SetName(ann.c_str());
    std::string out;
    EXPECT_EQ(Mirlow({"user", "remove", board, ann}, &out), 1);
    EXPECT_NE(out.find("logged on to line 1"), std::string::npos) << out;
    CallerRecord(shared.UserRecord(1)).SetName("");
  }
  std::string out;
  ASSERT_EQ(Mirlow({"user", "remove", board, ann}, &out), 0) << out;
  EXPECT_NE(out.find("2 email(s) to the caller"), std::string::npos) << out;
  EXPECT_NE(out.find("1 undelivered reply file(s) moved"), std::string::npos) << out;

  EXPECT_EQ(Out({"user", "list", board, "--json"}).find(ann), std::string::npos);
  std::string email = Out({"email", "list", board, "--json"});
  EXPECT_EQ(email.find("\"to\": \"Demo Caller\""), std::string::npos) << email;
  EXPECT_NE(email.find("\"from\": \"Demo Caller\""), std::string::npos) << email;  // the sysop's mail
  EXPECT_NE(Out({"message", "list", board, "--json"}).find(ann), std::string::npos);  // the public record
  // The 'subscription list' verb succeeds even for a name without a record and says "found":
  // false, so Out can be used here.
  EXPECT_EQ(Out({"subscription", "list", board, "FidoNet", "--user", ann, "--json"}), "{\"found\": false, \"stamp\": 0, \"areas\": []}\n");
  EXPECT_NE(Out({"subscription", "list", board, "FidoNet", "--user", "Sysop", "--json"}).find("\"lastRead\": 1"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(board + "/door/qhigh/democall"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door/bull/democall.bul"));
  EXPECT_TRUE(std::filesystem::exists(board + "/door/qhigh/sysop"));
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The undelivered reply is not lost with the folder: its bytes move to a directory for unowned
  // replies, under a number instead of the name DEMO.MSG.
  EXPECT_EQ(ReadFile(board + "/door/kept/unowned/00000001.msg"), "a reply not yet delivered");
  // The same name may come back as a new caller, with nothing of the old.
  ASSERT_EQ(Mirlow({"user", "add", board, ann}), 0);
  // Email is addressed by name, so any message left behind would turn up in the new caller's list.
  EXPECT_EQ(Out({"email", "list", board, "--to", ann, "--json"}), "[]\n");
  EXPECT_EQ(Mirlow({"user", "remove", board, "Nobody"}, &out), 1) << out;
}

// A caller renamed keeps what is the caller's under the new name: the
// email addressed to the caller, subscriptions, password, offline settings
// and pointer files; what the caller signed keeps the old name.
TEST_F(EditVerbsTest, RenamingACallerTakesTheCallersRecordsAlong) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--last-read", "2"}), 0);
  ASSERT_EQ(Mirlow({"user", "set", board, "Demo Caller", "--area-limit", "50"}), 0);
  WriteFile(board + "/door/qhigh/democall", std::string(58, '\x01'));
  std::string out;
  // Names are compared without regard to case: "sysop" collides with the existing Sysop. The
  // successful rename below finds "demo caller" in the same way.
  EXPECT_EQ(Mirlow({"user", "rename", board, "Demo Caller", "sysop"}, &out), 1) << out;  // another caller's
  EXPECT_EQ(Mirlow({"user", "rename", board, "Demo Caller", std::string(32, 'x')}, &out), 1) << out;
  ASSERT_EQ(Mirlow({"user", "rename", board, "demo caller", "Dora Caller"}, &out), 0) << out;
  EXPECT_NE(out.find("2 email(s) readdressed"), std::string::npos) << out;

  std::string users = Out({"user", "list", board, "--json"});
  EXPECT_EQ(users.find("Demo Caller"), std::string::npos) << users;
  // The second name and the stem do not follow the new name. As the stem stays DEMOCALL, the
  // pointer file checked below keeps its place.
  EXPECT_NE(users.find("\"name\":\"Dora Caller\",\"second\":\"Demo\",\"stem\":\"DEMOCALL\""), std::string::npos) << users;
  std::string email = Out({"email", "list", board, "--to", "Dora Caller", "--json"});
  EXPECT_NE(email.find("Lunch on Friday?"), std::string::npos) << email;
  EXPECT_EQ(Out({"email", "list", board, "--to", "Demo Caller", "--json"}), "[]\n");
  EXPECT_NE(Out({"email", "list", board, "--json"}).find("\"from\": \"Demo Caller\""), std::string::npos);
  EXPECT_NE(Out({"subscription", "list", board, "FidoNet", "--user", "Dora Caller", "--json"}).find("\"lastRead\": 2"),
            std::string::npos);
  EXPECT_NE(Out({"subscription", "list", board, "FidoNet", "--user", "Demo Caller", "--json"}).find("\"found\": false"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(board + "/door/qhigh/democall"));
  // The offline settings went along, and with a removal they go.
  EXPECT_EQ(OfflineRows(), "Dora Caller=50;");
  // A log-on under the new name must work. The program run ends at once and frees the line, so the
  // removal that follows is not refused because of a caller on it.
  ASSERT_EQ(Mirlow({"run", board, "--line", "0", "--user", "Dora Caller", "--", "/bin/true"}, &out), 0) << out;
  ASSERT_EQ(Mirlow({"user", "remove", board, "Dora Caller"}, &out), 0) << out;
  EXPECT_EQ(OfflineRows(), "");
}

// A conference with conversations goes only with them; the callers who
// read or excluded it no longer name it.
TEST_F(EditVerbsTest, RemovingAConferenceTakesItsConversationsAndTheCallersLists) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  // Conference 1 is put into both lists so that one removal has to edit both: "0,1,2" must become
  // "0,2", and "1" must become empty.
  ASSERT_EQ(Mirlow({"user", "set", board, "Demo Caller", "--read", "0,1,2", "--exclude", "1"}), 0);
  std::string messages = Out({"message", "list", board, "--json"});
  // The comma after the number belongs to the match: without it, conference 10 would be taken for
  // conference 1.
  ASSERT_NE(messages.find("\"conference\": 1,"), std::string::npos) << messages;
  std::string out;
  EXPECT_EQ(Mirlow({"conference", "remove", board, "1"}, &out), 1) << out;
  EXPECT_NE(out.find("--with-messages"), std::string::npos) << out;
  // Not under a door that counted the conferences at log-on.
  {
    Process caller({Bin("mirlow"), "run", board, "--line", "3", "--user", "Sysop", "--", "/bin/sleep", "3"}, false, true);
    // The log-on takes a moment, so 'who' is asked up to 100 times with pauses of 50 ms, at least
    // five seconds in all. Removing the conference before the line shows as taken would succeed
    // and spoil the check.
    for (int i = 0; i < 100 && Out({"who", board}).find("line 3  Sysop") == std::string::npos; ++i) usleep(50000);
    EXPECT_EQ(Mirlow({"conference", "remove", board, "1", "--with-messages"}, &out), 1);
    EXPECT_NE(out.find("line 3 is in use"), std::string::npos) << out;
    // Waits for the caller to leave; otherwise the removal below, which must succeed, would meet
    // the same busy line.
    EXPECT_EQ(caller.Wait(20), 0) << caller.output;
  }
  // Both refused removals must have left the listing identical to the one taken at the start.
  EXPECT_EQ(Out({"message", "list", board, "--json"}), messages);
  ASSERT_EQ(Mirlow({"conference", "remove", board, "1", "--with-messages"}, &out), 0) << out;
  messages = Out({"message", "list", board, "--json"});
  EXPECT_EQ(messages.find("\"conference\": 1,"), std::string::npos) << messages;
  EXPECT_NE(messages.find("\"conference\": 0,"), std::string::npos) << messages;
  std::string users = Out({"user", "list", board, "--json"});
  EXPECT_NE(users.find("\"name\":\"Demo Caller\",\"second\":\"Demo\",\"stem\":\"DEMOCALL\",\"read\":\"0,2\",\"exclude\":\"\""),
            std::string::npos)
      << users;
  EXPECT_EQ(Out({"conference", "list", board, "--json"}).find("\"number\": 1,"), std::string::npos);
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(board + "/shared.mem", &error)) << error;
  // A table entry begins with the conference's name, so a zero first byte is an empty name.
  EXPECT_EQ(shared.SystemRecord()[kConferenceTableOffset + 1 * kConferenceEntrySize], 0);
  // Reading a conference that is not is refused.
  EXPECT_EQ(Mirlow({"user", "set", board, "Demo Caller", "--read", "1"}, &out), 1) << out;
  EXPECT_EQ(Mirlow({"conference", "remove", board, "1"}, &out), 1) << out;
}

// An area with messages goes only when the sysop says what becomes of
// them; no caller's subscription record keeps it, and the other areas stay.
TEST_F(EditVerbsTest, RemovingAnAreaSaysWhatBecomesOfItsMessages) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  const std::string chat = board + "/net/FidoNet/chat";
  // CHAT must hold a message, or the removal would have no reason to ask what becomes of them.
  ASSERT_TRUE(std::filesystem::exists(chat + "/2.msg"));
  // Both callers take both areas, with different last-read numbers, so that the loss of CHAT can
  // be told from damage to TECH.
  for (const char* who : {"Demo Caller", "Sysop"}) {
    ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", who, "CHAT", "--last-read", "2"}), 0);
    ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", who, "TECH", "--last-read", "1"}), 0);
  }
  const std::string areas = ReadFile(board + "/net/FidoNet/AREAS.BBS");
  std::string out;
  EXPECT_EQ(Mirlow({"area", "remove", board, "FidoNet", "CHAT"}, &out), 1);
  EXPECT_NE(out.find("--keep-messages"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(board + "/net/FidoNet/AREAS.BBS"), areas);
  // The two options contradict each other, so this is a malformed command line, while leaving both
  // out is a refusal with code 1.
  EXPECT_EQ(Mirlow({"area", "remove", board, "FidoNet", "CHAT", "--keep-messages", "--delete-messages"}, &out), 2);
  EXPECT_EQ(Mirlow({"area", "remove", board, "FidoNet", "NOSUCH", "--delete-messages"}, &out), 1);

  ASSERT_EQ(Mirlow({"area", "remove", board, "FidoNet", "chat", "--keep-messages"}, &out), 0) << out;
  EXPECT_NE(out.find("stay in"), std::string::npos) << out;
  EXPECT_NE(out.find("2 caller(s) no longer take it"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(chat + "/2.msg"));
  std::string list = ReadFile(board + "/net/FidoNet/AREAS.BBS");
  // The space before the tag and the line end after it tie the match to a whole tag in capitals;
  // the directory name "chat" cannot satisfy it.
  EXPECT_EQ(list.find(" CHAT\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("..\\net\\FidoNet\\tech TECH\r\n"), std::string::npos) << list;
  for (const char* who : {"Demo Caller", "Sysop"}) {
    std::string subs = Out({"subscription", "list", board, "FidoNet", "--user", who, "--json"});
    EXPECT_EQ(subs.find("CHAT"), std::string::npos) << who << subs;
    EXPECT_NE(subs.find("\"tag\": \"TECH\", \"lastRead\": 1"), std::string::npos) << who << subs;
  }
  // An area deleted with its messages leaves no directory.
  ASSERT_EQ(Mirlow({"area", "remove", board, "FidoNet", "TECH", "--delete-messages"}, &out), 0) << out;
  EXPECT_FALSE(std::filesystem::exists(board + "/net/FidoNet/tech"));
  // Not while a caller is on a line.
  ASSERT_EQ(Mirlow({"area", "add", board, "FidoNet", "EMPTY"}), 0);
  {
    Process caller({Bin("mirlow"), "run", board, "--line", "2", "--user", "Sysop", "--", "/bin/sleep", "3"}, false, true);
    for (int i = 0; i < 100 && Out({"who", board}).find("line 2  Sysop") == std::string::npos; ++i) usleep(50000);
    // EMPTY has no messages and neither option is given, so the busy line is the only reason left
    // for a refusal.
    EXPECT_EQ(Mirlow({"area", "remove", board, "FidoNet", "EMPTY"}, &out), 1);
    EXPECT_NE(out.find("line 2 is in use"), std::string::npos) << out;
    EXPECT_EQ(caller.Wait(20), 0) << caller.output;
  }
  // A whole network.
  EXPECT_EQ(Mirlow({"network", "remove", board, "FidoNet"}, &out), 1) << out;
  ASSERT_EQ(Mirlow({"network", "remove", board, "FidoNet", "--delete-messages"}, &out), 0) << out;
  // This also takes the chat directory, which the earlier removal with --keep-messages had left in
  // place.
  EXPECT_FALSE(std::filesystem::exists(board + "/net/FidoNet"));
  EXPECT_EQ(ReadFile(board + "/door/qwk.cfg").find("FidoNet"), std::string::npos);
}

// The area list is read as the door reads it: each line the door would skip
// is told on standard error, in the door's words and in file order, and the
// tag is checked against the areas the door would offer; a list the door
// could not use is an error, and the record is left as it was.
TEST_F(EditVerbsTest, SettingASubscriptionReadsTheAreaListAsTheDoorDoes) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  const std::string list = board + "/net/FidoNet/AREAS.BBS";
  const std::string longTag(90, 'T');
  // After the title line comes one good area, then three lines to be skipped: a directory that
  // does not exist, a tag of 90 characters where 79 are allowed, and another missing directory.
  const std::string bad = "Mirlow BBS ! Sysop\r\n..\\net\\FidoNet\\chat CHAT\r\nBOGUS\r\n..\\net\\FidoNet\\tech " + longTag +
                          "\r\n..\\net\\FidoNet\\nosuch NOSUCH\r\n";
  // One message for each skipped line, in file order. The last path appears in capitals although
  // the list has it in mixed case.
  const std::string told = "Not a directory BOGUS\nArea tag too long (max 79 characters): " + longTag +
                           "\nNot a directory ..\\NET\\FIDONET\\NOSUCH\n";
  struct Case {
    const char* row;
    const char* list;  // nullptr: no list at all
    const char* tag;
    int code;
    std::string output;  // standard error, then standard output
    bool stored;
  };
  const Case cases[] = {
      {"a skipped line is told", bad.c_str(), "CHAT", 0, told + "Demo Caller: CHAT taken in FidoNet, last read 0.\n",
       true},
      {"a skipped line names no area", bad.c_str(), "NOSUCH", 1,
       told + "mirlow: the network FidoNet has no area NOSUCH (see 'mirlow area add')\n", false},
      {"no list", nullptr, "CHAT", 1, "mirlow: cannot read the area list ..\\net\\FidoNet\\areas.bbs of FidoNet\n",
       false},
  };
  const std::string demo = ReadFile(list);
  // CHAT starts switched off, so a "subscribed": true seen later can only come from the case being
  // run.
  ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--off"}), 0);
  for (const Case& c : cases) {
    // The old list goes first, so a case with a null list really runs without a file.
    std::filesystem::remove(list);
    if (c.list) WriteFile(list, c.list);
    std::string out;
    EXPECT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", c.tag}, &out), c.code)
        << c.row << "\n" << out;
    EXPECT_EQ(out, c.output) << c.row;
    // The good list is put back before reading the result, because Out expects success and its
    // text should hold no complaints about skipped lines.
    WriteFile(list, demo);
    std::string subs = Out({"subscription", "list", board, "FidoNet", "--user", "Demo Caller", "--json"});
    std::string taken = std::string("\"tag\": \"") + c.tag + "\", \"lastRead\": 0, \"subscribed\": true";
    // Compares two truth values, so one line checks both kinds of case: the subscription must be
    // there when stored is true and must be missing when it is false.
    EXPECT_EQ(subs.find(taken) != std::string::npos, c.stored) << c.row << subs;
    ASSERT_EQ(Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--off"}), 0);
  }
}

// Email, a conversation or one response, a file record and a bulletin, each
// removed by what the listings show.
TEST_F(EditVerbsTest, MailFilesAndBulletinsAreRemovedByWhatTheListsShow) {
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  std::string email = Out({"email", "list", board, "--to", "Demo Caller", "--json"});
  ASSERT_NE(email.find("Lunch on Friday?"), std::string::npos) << email;
  // The closing brace ends the number, so 20 would not match. It shows that a second email exists,
  // which makes the 3 tried below one past the end.
  ASSERT_NE(email.find("\"number\": 2}"), std::string::npos) << email;
  std::string out;
  EXPECT_EQ(Mirlow({"email", "remove", board, "--to", "Demo Caller", "3"}, &out), 1) << out;
  ASSERT_EQ(Mirlow({"email", "remove", board, "--to", "demo caller", "2"}, &out), 0) << out;
  email = Out({"email", "list", board, "--json"});
  EXPECT_EQ(email.find("Lunch on Friday?"), std::string::npos) << email;
  EXPECT_NE(email.find("Welcome to Mirlow BBS"), std::string::npos) << email;

  ASSERT_EQ(Mirlow({"message", "post", board, "0", "--from", "Sysop", "--subject", "Gone soon", "text"}), 0);
  std::string messages = Out({"message", "list", board, "--json"});
  ASSERT_NE(messages.find("\"responses\": 1"), std::string::npos) << messages;
  size_t at = messages.find("\"responses\": 1");
  // Searching backwards from the response count finds the nearest keys before it, which belong to
  // the same conversation as long as the listing prints conference and number ahead of responses.
  size_t conf = messages.rfind("\"conference\": ", at), num = messages.rfind("\"number\": ", at);
  // The key with its quotes, colon and space is 14 characters long, so the value starts at conf +
  // 14 and ends before the comma. For "conference": 1, the result is "1". The number's key is 10
  // characters long and is cut in the same way.
  const std::string c = messages.substr(conf + 14, messages.find(',', conf) - conf - 14);
  const std::string n = messages.substr(num + 10, messages.find(',', num) - num - 10);
  ASSERT_EQ(Mirlow({"message", "remove", board, c, n, "--response", "1"}, &out), 0) << out;
  EXPECT_EQ(Mirlow({"message", "remove", board, c, n, "--response", "1"}, &out), 1) << out;
  messages = Out({"message", "list", board, "--json"});
  // This holds only while the demo board has a single conversation with one response; a second one
  // would still be found here.
  EXPECT_EQ(messages.find("\"responses\": 1"), std::string::npos) << messages;
  messages = Out({"message", "list", board, "--conference", "0", "--json"});
  ASSERT_NE(messages.find("Gone soon"), std::string::npos);
  size_t gone = messages.find("Gone soon");
  // The conversation's number was given out by the board when it was posted, so it is read from
  // the listing and not assumed.
  num = messages.rfind("\"number\": ", gone);
  ASSERT_EQ(Mirlow({"message", "remove", board, "0", messages.substr(num + 10, messages.find(',', num) - num - 10)}, &out), 0)
      << out;
  EXPECT_EQ(Out({"message", "list", board, "--json"}).find("Gone soon"), std::string::npos);

  std::string files = Out({"file", "list", board, "--json"});
  size_t name = files.find("\"name\": \"");
  ASSERT_NE(name, std::string::npos) << files;
  // The first record listed is used, whatever the demo board holds. The nine characters skipped
  // include the opening quote, and the name ends at the next quote.
  const std::string file = files.substr(name + 9, files.find('"', name + 9) - name - 9);
  size_t lib = files.rfind("\"library\": ", name);
  const std::string library = files.substr(lib + 11, files.find(',', lib) - lib - 11);
  ASSERT_EQ(Mirlow({"file", "remove", board, "--library", library, "--name", file}, &out), 0) << out;
  // The quotes keep a longer name that contains this one from matching. The search covers all
  // libraries, so the name must not occur in another of them.
  EXPECT_EQ(Out({"file", "list", board, "--json"}).find("\"" + file + "\""), std::string::npos);
  EXPECT_EQ(Mirlow({"file", "remove", board, "--library", library, "--name", file}, &out), 1) << out;

  ASSERT_TRUE(std::filesystem::exists(board + "/door/bulletin.1"));
  ASSERT_EQ(Mirlow({"bulletin", "remove", board, "1"}, &out), 0) << out;
  EXPECT_FALSE(std::filesystem::exists(board + "/door/bulletin.1"));
  EXPECT_EQ(Mirlow({"bulletin", "remove", board, "1"}, &out), 1) << out;
  // A bulletin that is merely missing is refused with 1, as above, but 17 is not accepted as a
  // bulletin number at all and gives a usage error.
  EXPECT_EQ(Mirlow({"bulletin", "remove", board, "17"}, &out), 2) << out;
}

}  // namespace

}  // namespace qwk::test

// The board tool's host mail verbs, run as the sysop runs them; the records
// they store are read back through the record-file service, byte by byte,
// in the layouts the door reads.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"
#include "platform/records.h"
#include "platform/tasks.h"
#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "platform/spawn.h"

namespace qwk::test {

namespace {

// Runs a program with standard input empty; its standard output and error
// both go to *out. Returns the exit code.
int Capture(const std::vector<std::string>& argv, std::string* out) {
  // Index 0 is the pipe's read end, kept by this process; index 1 is the write end, handed to the
  // program.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> args;
  // The array holds pointers into the caller's strings, so argv must stay unchanged until the
  // program has started. The null pointer added afterwards ends the list, as exec calls expect.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The callback sets up the new process: it closes the read end there, while the loop below still
  // reads from this process's own copy. Standard output and error share one pipe, so a test finds
  // error messages in the same string as normal output.
  SpawnResult run = SpawnProgram(args.data(), [&]() -> int {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    return 0;
  });
  // This process must drop its own write end before reading. While a write end stays open, read
  // never reports end of file and the loop below would hang.
  close(fds[1]);
  if (!run.Started()) {
    close(fds[0]);
    return -1;
  }
  pid_t pid = run.pid;
  out->clear();
  char buf[4096];
  // Reading ends at end of file (0) or on an error (-1). The pipe is drained before waitpid
  // because a program with more output than the pipe holds blocks until someone reads, and waiting
  // first would then deadlock.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) out->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by a signal yields 128 plus the signal number, as shells report it: signal 9
  // gives 137. A crash therefore can't pass for the 0, 1 or 2 that the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives each test its own new board in a temporary directory. The verbs run as separate processes
// against it, while Request opens the same store inside the test process, so a test can check what
// a verb stored without relying on the listing verbs.
class MailVerbsTest : public ::testing::Test {
 protected:
  // dir is declared before board, so it is already constructed when the path is built from it.
  MailVerbsTest() : board(dir / "board") {
    std::string out;
    // These are EXPECT checks because googletest's ASSERT macros return from the function, which a
    // constructor doesn't allow. If a step fails, the test body still runs and reports further
    // failures.
    EXPECT_EQ(Mirlow({"init", board}, &out), 0) << out;
    // Conferences 0 and 3 leave a gap in the numbering; the refusal test relies on conference 5
    // not existing.
    EXPECT_EQ(Mirlow({"conference", "add", board, "0", "General"}, &out), 0) << out;
    EXPECT_EQ(Mirlow({"conference", "add", board, "3", "Programming"}, &out), 0) << out;
    // Email goes only to callers of the board (or the sysop).
    for (const char* name : {"Demo Caller", "a"}) EXPECT_EQ(Mirlow({"user", "add", board, name}, &out), 0) << out;
  }

  // Takes the arguments by value, since the program's path is inserted in front of them. The
  // output replaces what *out held, and a null out discards it.
  int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), Bin("mirlow"));
    std::string o;
    int code = Capture(args, &o);
    if (out) *out = o;
    return code;
  }
  std::string MirlowOut(std::vector<std::string> args) {
    std::string out;
    // A failing verb marks the test as failed but doesn't stop it; the output is returned either
    // way.
    EXPECT_EQ(Mirlow(args, &out), 0) << out;
    return out;
  }

  // A request through the board's record store, as the door makes it.
  int16_t Request(uint16_t op, int16_t file, std::vector<uint8_t>* record, uint8_t* key) {
    // The store is opened at the first request and stays open until the test ends, so verbs run
    // later work on it while this process also has it open.
    if (!records) {
      dos = std::make_unique<PosixDos>(LinuxPath(board + "/door"));
      records = OpenRecordService(board + "/board.db", dos.get());
    }
    HostRequest r;
    r.op = op;
    r.file = file;
    r.record = record->data();
    // The request carries a pointer to this local length, so it is valid only until Request
    // returns. The buffer's size must fit in 16 bits; a larger one would be cut by the cast.
    uint16_t length = static_cast<uint16_t>(record->size());
    r.length = &length;
    r.key = key;
    records->Carry(&r);
    // The callers here treat a result of 1 as success.
    return r.result;
  }

  TempDir dir;
  std::string board;
  // Declared before records so that it is destroyed after it: the record service was given a raw
  // pointer to this object.
  std::unique_ptr<PosixDos> dos;
  std::unique_ptr<RecordService> records;
};

// Reads a fixed-width text field as a string. The result stops at the first zero byte, so
// leftovers behind a terminator don't show here and need a check on the raw bytes.
std::string Field(const std::vector<uint8_t>& r, size_t offset, size_t width) {
  char out[8200];
  GetTextField(&r[offset], width, out, sizeof(out));
  return out;
}

}  // namespace

TEST_F(MailVerbsTest, EmailSendStoresTheHostsEmailRecord) {
  // One line ends in LF and the other in CR LF; both must reach the record as a single CR.
  WriteFile(dir / "text.txt", "First line\nSecond line\r\n");
  std::string out = MirlowOut({"email", "send", board, "--to", "Demo Caller", "--from", "Sysop", "--subject",
                               "Hello there", "--status", "2", "--text-file", dir / "text.txt", "--date",
                               "1994-04-02", "--time", "13:05"});
  EXPECT_NE(out.find("Email from Sysop to Demo Caller stored"), std::string::npos) << out;

  // The buffer starts as EEh bytes, so a byte the read didn't fill can't pass for a stored zero in
  // the checks below.
  std::vector<uint8_t> r(kEmailSize, 0xEE);
  uint8_t key[kKeyBlockSize] = {};
  // The lookup key is the recipient's name in capitals, while the record itself keeps the board's
  // spelling.
  PutTextField(key + kKeyTextOffset, 80, "DEMO CALLER");
  ASSERT_EQ(Request(OpReadKey, kEmail, &r, key), 1);
  EXPECT_EQ(Field(r, 0, 32), "Demo Caller");
  EXPECT_EQ(Field(r, 32, 32), "Sysop");
  EXPECT_EQ(Field(r, 64, 54), "Hello there");
  // Day 1 is 1 January 1900, and 1900 counts as a leap year. The 94 years before 1994 give 94 *
  // 365 + 24 = 34334 days; 31 + 28 + 31 + 2 more make 34426.
  EXPECT_EQ(DecodeFixed16(&r[118]), 34426);            // 2 April 1994
  // A time is hours * 128 + minutes, so 13:05 is stored as 1669.
  EXPECT_EQ(DecodeFixed16(&r[120]), 13 * 128 + 5);     // 13:05
  EXPECT_EQ(DecodeFixed16(&r[122]), 2);
  EXPECT_EQ(Field(r, 124, 8192), "First line\rSecond line\r");
  // Every byte after the fields' texts is zero: a clean image.
  EXPECT_EQ(r[32 + 5], 0);
  // The last byte of the text field, which starts at 124 and is 8192 bytes wide: 124 + 8191 =
  // 8315.
  EXPECT_EQ(r[8315], 0);

  out = MirlowOut({"email", "list", board, "--json"});
  EXPECT_NE(out.find("\"to\": \"Demo Caller\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"dayNumber\": 34426"), std::string::npos) << out;
  EXPECT_NE(out.find("\"status\": 2"), std::string::npos) << out;
  // JSON output writes a CR as the two characters backslash and r, hence the doubled backslash
  // here.
  EXPECT_NE(out.find("\"text\": \"First line\\rSecond line\\r\""), std::string::npos) << out;
  out = MirlowOut({"email", "list", board});
  EXPECT_NE(out.find("new+notice"), std::string::npos) << out;
  EXPECT_NE(out.find("1994-04-02 13:05"), std::string::npos) << out;
}

TEST_F(MailVerbsTest, TheKernelsCalendarHasA29February1900) {
  struct {
    const char* date;
    // The expected days pin the extra leap day down: 31 January days plus 29 make 60, so 1 March
    // 1900 is 61 and not 60.
    int day;
  } cases[] = {{"1900-01-01", 1}, {"1900-02-29", 60}, {"1900-03-01", 61},
               {"1994-04-02", 34426}, {"2000-01-01", 36526}, {"2018-12-31", 43465}};
  WriteFile(dir / "t.txt", "x");
  for (const auto& c : cases) {
    std::string out;
    // Each date also serves as a caller's name, which lets the JSON check tie a record to its
    // case. The caller must exist first, or the email would be refused.
    ASSERT_EQ(Mirlow({"user", "add", board, c.date}, &out), 0) << out;
    ASSERT_EQ(Mirlow({"email", "send", board, "--to", c.date, "--from", "x", "--subject", "s", "--date", c.date,
                      "--text-file", dir / "t.txt"},
                     &out),
              0)
        << c.date << out;
  }
  std::string json = MirlowOut({"email", "list", board, "--json"});
  for (const auto& c : cases) {
    std::string want = std::string("\"to\": \"") + c.date + "\", \"from\": \"x\", \"subject\": \"s\", \"date\": \"" +
                       c.date + "\"";
    EXPECT_NE(json.find(want), std::string::npos) << c.date;
    // The comma makes the whole number match; without it, a search for day 1 would accept a longer
    // number that begins with 1.
    EXPECT_NE(json.find("\"dayNumber\": " + std::to_string(c.day) + ","), std::string::npos) << c.date;
  }
  std::string out;
  // 2019 is not a leap year, so this date doesn't exist. Caller a does, which leaves the date as
  // the reason for the refusal.
  EXPECT_EQ(Mirlow({"email", "send", board, "--to", "a", "--from", "b", "--subject", "s", "--date", "2019-02-29",
                    "--text-file", dir / "t.txt"},
                   &out),
            2);
  EXPECT_NE(out.find("--date takes a date"), std::string::npos) << out;
}

TEST_F(MailVerbsTest, MessagesArePostedAndAnsweredAsConversations) {
  // The words left after the options are joined with spaces to form the text, read back below as
  // "First message".
  MirlowOut({"message", "post", board, "3", "--from", "Ann Reader", "--subject", "Re: hello", "--date",
             "2024-03-01", "--time", "10:00", "First", "message"});
  MirlowOut({"message", "post", board, "3", "--from", "Bob", "--subject", "Second", "--anonymous", "--date",
             "2024-03-02", "Anonymous", "text"});
  std::string out = MirlowOut({"message", "reply", board, "3", "1", "--from", "Carl", "--date", "2024-03-05",
                               "--time", "08:30", "A", "response"});
  EXPECT_NE(out.find("Response 1 to message 1 in conference 3"), std::string::npos) << out;

  // A conversation record is a 70-byte head and 100 entries of 40 bytes: 70 + 100 * 40 = 4070.
  // Entry 0 is the opening message, and entries 1 to 99 are the responses.
  std::vector<uint8_t> r(4070, 0xEE);
  uint8_t key[kKeyBlockSize] = {};
  // The key is the letter m, the conference in three digits and the message number in five:
  // conference 3, message 1 gives m00300001.
  PutTextField(key + kKeyTextOffset, 80, "m00300001");
  ASSERT_EQ(Request(OpReadKey, kMessageBase, &r, key), 1);
  EXPECT_EQ(DecodeFixed16(&r[0]), 3);
  EXPECT_EQ(DecodeFixed16(&r[2]), 1);
  EXPECT_EQ(Field(r, 8, 60), "Re: hello");
  EXPECT_EQ(DecodeFixed16(&r[68]), 1);                     // one response
  EXPECT_EQ(Field(r, 70, 32), "Ann Reader");               // entry 0
  EXPECT_EQ(Field(r, 110, 32), "Carl");                    // entry 1
  // Within an entry the name takes 32 bytes, the date follows at 32 and the text's position at 36.
  // Entry 1 starts at 110, so its date is at 142 and its position at 146.
  EXPECT_EQ(DecodeFixed16(&r[4]), DecodeFixed16(&r[110 + 32]));  // latest date = the response's
  EXPECT_EQ(DecodeFixed16(&r[6]), 8 * 128 + 30);
  // The texts, by their positions.
  std::vector<uint8_t> text(8192);
  uint8_t tkey[kKeyBlockSize] = {};
  // A text is fetched by position, not by name: the first four bytes of the key block hold it,
  // copied from the entry just as stored.
  std::memcpy(tkey, &r[106], 4);
  ASSERT_EQ(Request(OpReadText, kMessageBase, &text, tkey), 1);
  EXPECT_EQ(Field(text, 0, 8192), "First message");
  std::memcpy(tkey, &r[146], 4);
  ASSERT_EQ(Request(OpReadText, kMessageBase, &text, tkey), 1);
  EXPECT_EQ(Field(text, 0, 8192), "A response");

  PutTextField(key + kKeyTextOffset, 80, "m00300002");
  ASSERT_EQ(Request(OpReadKey, kMessageBase, &r, key), 1);
  // The flag shares a byte with the author's first letter, so both have to be masked out. The
  // listing must remove the bit again to show "Bob".
  EXPECT_EQ(r[70] & 0x80, 0x80);  // anonymous: bit 7 of the author's first byte
  EXPECT_EQ(r[70] & 0x7F, 'B');

  out = MirlowOut({"message", "list", board, "--json"});
  EXPECT_NE(out.find("\"anonymous\": true"), std::string::npos) << out;
  EXPECT_NE(out.find("\"author\": \"Bob\""), std::string::npos) << out;
  out = MirlowOut({"message", "list", board, "--text"});
  EXPECT_NE(out.find("Conference 3: Programming"), std::string::npos) << out;
  EXPECT_NE(out.find("(anonymous)"), std::string::npos) << out;
  EXPECT_NE(out.find("A response"), std::string::npos) << out;
}

TEST_F(MailVerbsTest, AConversationKeeps99Responses) {
  MirlowOut({"message", "post", board, "0", "--from", "Ann", "--subject", "Long thread", "start"});
  // One response more than the record has room for, so the last one forces a response out.
  for (int i = 1; i <= 100; ++i) {
    MirlowOut({"message", "reply", board, "0", "1", "--from", "R" + std::to_string(i), "text"});
  }
  std::vector<uint8_t> r(4070);
  uint8_t key[kKeyBlockSize] = {};
  PutTextField(key + kKeyTextOffset, 80, "m00000001");
  ASSERT_EQ(Request(OpReadKey, kMessageBase, &r, key), 1);
  EXPECT_EQ(DecodeFixed16(&r[68]), 99);
  // The opening message stays in entry 0 when a response is dropped; the responses behind it move
  // up by one.
  EXPECT_EQ(Field(r, 70, 32), "Ann");
  EXPECT_EQ(Field(r, 70 + 40, 32), "R2");   // R1, the oldest response, was dropped
  // Entry 99 starts at 70 + 99 * 40 = 4030 and ends exactly at the end of the 4070-byte record.
  EXPECT_EQ(Field(r, 70 + 99 * 40, 32), "R100");
}

TEST_F(MailVerbsTest, NewConversationsTakeTheNextNumberOfTheirConference) {
  for (int i = 0; i < 3; ++i) MirlowOut({"message", "post", board, "3", "--from", "A", "--subject", "s", "x"});
  std::string out = MirlowOut({"message", "post", board, "0", "--from", "A", "--subject", "s", "x"});
  // Numbers are counted per conference: three messages in conference 3 don't affect conference 0,
  // which starts at 1, and the next one in conference 3 is 4.
  EXPECT_NE(out.find("Posted message 1 in conference 0"), std::string::npos) << out;
  out = MirlowOut({"message", "post", board, "3", "--from", "A", "--subject", "s", "x"});
  EXPECT_NE(out.find("Posted message 4 in conference 3"), std::string::npos) << out;
}

TEST_F(MailVerbsTest, FileRecordsAreStoredInTheLayoutTheNewFileListReads) {
  // The line feed inside the description must be stored as a CR, as in mail texts.
  MirlowOut({"file", "add", board, "--library", "2", "--name", "QWKDOOR.ZIP", "--size", "48213", "--date",
             "2024-01-15", "--description", "Two\nlines"});
  MirlowOut({"file", "add", board, "--library", "0", "--name", "AAA.ZIP", "--size", "1"});
  std::vector<uint8_t> r(kEmailSize, 0xEE);
  uint8_t key[kKeyBlockSize] = {};
  ASSERT_EQ(Request(OpReadFirst, kFileList, &r, key), 1);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(Field(r, 2, 14), "QWKDOOR.ZIP");
  EXPECT_EQ(DecodeFixed32(&r[16]), 48213u);
  uint16_t day = DecodeFixed16(&r[52]);
  // 34334 is 31 December 1993. Thirty years of 365 days, the 7 leap days from 1996 to 2020 and 15
  // days of January add up to 45306.
  EXPECT_EQ(day, 34334 + 365 * 30 + 7 + 15);  // 15 January 2024
  EXPECT_EQ(Field(r, 66, 8250), "Two\rlines");
  // Continues from the record that the first read found, using the same key block, so no other
  // request on this file should come between the two.
  ASSERT_EQ(Request(OpReadNext, kFileList, &r, key), 1);
  EXPECT_EQ(Field(r, 2, 14), "AAA.ZIP");  // the list's own order, not by name
  std::string out = MirlowOut({"file", "list", board, "--json"});
  EXPECT_NE(out.find("\"name\": \"QWKDOOR.ZIP\", \"size\": 48213, \"date\": \"2024-01-15\""), std::string::npos)
      << out;
}

// True when `text` is well-formed UTF-8.
bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow. The value 9 marks a byte that can't
    // start a character, such as a stray continuation byte (80h to BFh).
    size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    // C0h and C1h could only encode characters that fit in one byte, so they are refused. The last
    // test catches a character cut off by the end of the text: the index i + more must still lie
    // inside it.
    if (more == 9 || (more == 1 && c < 0xC2) || (more > 0 && i + more >= text.size())) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// Mail as a caller's reply may leave it: DOS characters (code page 437) and
// escape sequences that would retitle or clear the sysop's terminal.
TEST_F(MailVerbsTest, ListingsShowTheBoardsTextAsUtf8AndControlCharactersVisibly) {
  // The first sequence sets a terminal's title and ends with BEL (07h); the second clears the
  // screen.
  const std::string esc = "\x1b]0;owned\x07\x1b[2J";
  Email e;
  e.to = "Demo Caller";
  e.from = "Caf\x82 Owner";            // 82h: e acute
  e.subject = esc + "\xc9\xcd\xbb";    // a box corner, line, corner
  e.text = "Line\x1b[31m red\r\xe1 beta\r";
  // The record is encoded and inserted directly, so the raw bytes reach the store without passing
  // through the send verb.
  std::vector<uint8_t> r = EncodeEmail(e);
  uint8_t key[kKeyBlockSize] = {};
  // An insert takes the record's length from offset 4 of the key block, in addition to the key
  // text.
  EncodeFixed16(key + 4, kEmailSize);
  PutTextField(key + kKeyTextOffset, 80, e.to.c_str());
  ASSERT_EQ(Request(OpInsert, kEmail, &r, key), 1);

  std::vector<uint8_t> text = {'\x1b', '[', '2', 'J', 0xAB, '\r', 0};  // AB: one half
  uint8_t tkey[kKeyBlockSize] = {};
  // The text goes in first because this call returns its position in the first four bytes of tkey,
  // which the conversation's entry must contain before it is encoded.
  ASSERT_EQ(Request(OpWriteText, kMessageBase, &text, tkey), 1);
  Conversation c;
  c.conference = 3;
  c.number = 1;
  c.subject = "\x1b[2JHello \x9c";      // 9Ch: pound sign
  c.entries.push_back(MessageEntry{"J\x94rg", false, 0, 0, DecodeFixed32(tkey), ""});
  std::vector<uint8_t> conv = EncodeConversation(c);
  uint8_t ckey[kKeyBlockSize] = {};
  PutTextField(ckey + kKeyTextOffset, 80, ConversationKey(3, 1).c_str());
  ASSERT_EQ(Request(OpInsert, kMessageBase, &conv, ckey), 1);

  // Plain and --text listings show a control character as a caret and the character 40h higher:
  // 1Bh becomes ^[ and 07h becomes ^G. JSON uses its own escapes instead, and --text turns a CR
  // into a new indented line.
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> shows;
  } rows[] = {
      {{"email", "list", board}, {"Caf\u00e9 Owner", "^[]0;owned^G^[[2J\u2554\u2550\u2557"}},
      {{"email", "list", board, "--text"}, {"    Line^[[31m red\n    \u00df beta"}},
      {{"email", "list", board, "--json"},
       {"\"from\": \"Caf\u00e9 Owner\"", "\"subject\": \"\\u001b]0;owned\\u0007\\u001b[2J\u2554\u2550\u2557\"",
        "\"text\": \"Line\\u001b[31m red\\r\u00df beta\\r\""}},
      {{"message", "list", board}, {"\"^[[2JHello \u00a3\"", "J\u00f6rg"}},
      {{"message", "list", board, "--text"}, {"        ^[[2J\u00bd"}},
      {{"message", "list", board, "--json"},
       {"\"subject\": \"\\u001b[2JHello \u00a3\"", "\"author\": \"J\u00f6rg\"", "\"text\": \"\\u001b[2J\u00bd\\r\""}},
  };
  for (const Row& row : rows) {
    std::string line;
    for (size_t i = 1; i < row.args.size(); ++i) line += row.args[i] + " ";
    std::string out = MirlowOut(row.args);
    EXPECT_TRUE(ValidUtf8(out)) << line << "\n" << out;
    // No raw ESC, BEL or CR may remain in the output. The failure message prints the character as
    // a number, so the report itself doesn't send it to the terminal.
    for (char raw : {'\x1b', '\x07', '\r'}) EXPECT_EQ(out.find(raw), std::string::npos) << line << int{raw};
    for (const std::string& want : row.shows) EXPECT_NE(out.find(want), std::string::npos) << line << "\n" << out;
  }
}

TEST_F(MailVerbsTest, BadInputIsRefusedClearly) {
  // Each row is one command with a part of the message it must print. The exit code defaults to 1,
  // for a command that was understood but refused.
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int code = 1;  // 2: the command line is malformed
  } cases[] = {
      {{"email", "send", dir / "nowhere", "--to", "a", "--from", "b", "--subject", "c"}, "no board at"},
      {{"email", "send", board, "--from", "b", "--subject", "c"}, "--to takes a name"},
      {{"email", "send", board, "--to", std::string(40, 'x'), "--from", "b"}, "--to takes a name"},
      {{"email", "send", board, "--to", "a", "--from", "b", "--status", "0"}, "--status is 1", 2},
      {{"email", "send", board, "--to", "a", "--from", "b", "--text-file", dir / "missing.txt"},
       "cannot read the text file"},
      {{"email", "send", board, "--to", "Nobody Here", "--from", "b", "--subject", "c"},
       "no caller named 'Nobody Here' on this board"},
      {{"email", "list", dir / "nowhere"}, "no board at"},
      {{"message", "post", board, "5", "--from", "a", "--subject", "s", "x"}, "has no conference 5"},
      {{"message", "post", board, "64", "--from", "a", "--subject", "s", "x"}, "0 to 63", 2},
      {{"message", "post", board, "0", "--subject", "s", "x"}, "--from takes a name"},
      {{"message", "post", board, "0", "--from", "a", "--subject", std::string(60, 's'), "x"}, "--subject"},
      {{"message", "reply", board, "0", "7", "--from", "a", "x"}, "has no message 7"},
      {{"message", "reply", board, "0", "zero", "--from", "a", "x"}, "a message number", 2},
      {{"file", "add", board, "--library", "32", "--name", "A.ZIP", "--size", "1"}, "--library", 2},
      {{"file", "add", board, "--name", "A LONG NAME.ZIP", "--size", "1"}, "--name"},
      {{"file", "add", board, "--name", "A.ZIP", "--size", "-1"}, "--size", 2},
      {{"file", "add", board, "--name", "A.ZIP", "--size", "1", "--date", "yesterday"}, "--date", 2},
      {{"file", "list", board, "extra"}, "file list needs BOARD", 2},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Mirlow(c.args, &out), c.code) << c.args[0] << " " << c.args[1] << " " << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  for (const char* verb : {"email send", "email list", "message post", "message reply", "message list",
                           "file add", "file list"}) {
    // Split at the space, because the group and the verb are separate arguments. Help must exit
    // with 0 although no board is given.
    std::string v = verb;
    std::string out = MirlowOut({v.substr(0, v.find(' ')), v.substr(v.find(' ') + 1), "--help"});
    EXPECT_NE(out.find("usage: mirlow " + v), std::string::npos) << out;
  }
}

TEST_F(MailVerbsTest, AnUnreadableStoreIsReported) {
  // Replaces the store the constructor made. The verb must exit with 1 and name the file; a crash
  // would give 128 or more.
  WriteFile(board + "/board.db", std::string(8192, 'X'));
  std::string out;
  EXPECT_EQ(Mirlow({"email", "list", board}, &out), 1);
  EXPECT_NE(out.find("board.db"), std::string::npos) << out;
}

// Uses plain TEST, since the fixture would already have created an ordinary board; this one
// compares a demo board with an ordinary one.
TEST(DemoBoardTest, ADemoBoardHasMailForDemoCallerAndLocalTransfers) {
  TempDir dir;
  std::string board = dir / "demo";
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}, &out), 0) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "email", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"to\": \"Demo Caller\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"status\": 2"), std::string::npos) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "message", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"conference\": 0"), std::string::npos) << out;
  EXPECT_NE(out.find("\"conference\": 1"), std::string::npos) << out;
  EXPECT_NE(out.find("\"responses\": 1"), std::string::npos) << out;
  EXPECT_NE(out.find("\"anonymous\": true"), std::string::npos) << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "file", "list", board, "--json"}, &out), 0);
  EXPECT_NE(out.find("\"library\": 0"), std::string::npos) << out;

  std::vector<ProgramEntry> table = ParseProgramTable(ReadFile(board + "/programs.cfg"));
  std::map<std::string, std::string> commands;
  // Keeps the first word of each command, the program's path. An entry with an empty command makes
  // at() throw, which fails the test.
  for (const ProgramEntry& e : table) commands[e.name] = e.command.at(0);
  EXPECT_EQ(commands["pkzip"], Bin("pkzip"));
  EXPECT_EQ(commands["pkunzip"], Bin("pkunzip"));
  // On a demo board, the three send names share one local program and the three receive names
  // another; on the plain board below, each name has its own.
  for (const char* p : {"xmsend", "ymsend", "zmsend"}) EXPECT_EQ(commands[p], Bin("localsend")) << p;
  for (const char* p : {"xmrecv", "ymrecv", "zmrecv"}) EXPECT_EQ(commands[p], Bin("localrecv")) << p;

  std::string plain = dir / "plain";
  ASSERT_EQ(RunProgram({Bin("mirlow"), "init", plain}, &out), 0) << out;
  // Drops the demo board's entries, so the count below covers the plain board's table alone.
  commands.clear();
  for (const ProgramEntry& e : ParseProgramTable(ReadFile(plain + "/programs.cfg"))) {
    commands[e.name] = e.command.at(0);
  }
  // The count has to come before the lookups: operator[] adds an empty entry for a missing name
  // and would change the size.
  EXPECT_EQ(commands.size(), 8u);
  for (const char* p : {"xmsend", "ymsend", "zmsend", "xmrecv", "ymrecv", "zmrecv"}) {
    EXPECT_EQ(commands[p], Bin(p)) << p;
  }
}

}  // namespace qwk::test

namespace qwk::test {

TEST_F(MailVerbsTest, EmailGoesToACallerSpeltAsTheBoardSpellsTheNameOrToTheSysop) {
  // The name is matched without regard to case, and the reply shows the board's spelling, not the
  // one typed.
  std::string out = MirlowOut({"email", "send", board, "--to", "demo CALLER", "--from", "Sysop", "--subject", "Hi"});
  EXPECT_NE(out.find("Email from Sysop to Demo Caller stored"), std::string::npos) << out;
  // Sysop is accepted as a recipient although the fixture adds no caller of that name.
  out = MirlowOut({"email", "send", board, "--to", "Sysop", "--from", "Demo Caller", "--subject", "Hi"});
  EXPECT_NE(out.find("to Sysop stored"), std::string::npos) << out;
}

}  // namespace qwk::test

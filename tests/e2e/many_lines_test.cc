// Every line of a board at once: the real mirlow and qwkdoor programs, one
// pseudo-terminal a line, on a board made by mirlow.
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "door_fixture.h"
#include "e2e/caller_session.h"
#include "e2e/process.h"
#include "e2e/upload_session.h"
#include "reply/reply_fixture.h"

namespace qwk::test {

namespace fs = std::filesystem;

// Checks what happens when several callers share one board: who gets which line, what a line's
// directory shows of the board's shared files, and whether mail survives parallel sessions. A test
// first calls Init, which makes a board in the fixture's own temporary directory; the other
// helpers work on that board. Interactive sessions are Process objects started with Run's
// arguments and hold their line until they quit, while Mirlow runs a command to its end and
// returns its output. Who reads the line table between steps, so the order of log-ons and log-offs
// is part of what is tested.
class ManyLinesTest : public ::testing::Test {
 protected:
  static constexpr const char* kMenu =
      "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r\n: ";

  void Init(int lines) {
    board = dir / "board";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", "--lines", std::to_string(lines), board}, &out), 0) << out;
  }
  std::vector<std::string> Run(const std::string& line, const std::string& user,
                               std::vector<std::string> command = {}) {
    std::vector<std::string> argv = {Bin("mirlow"), "run", board, "--line", line, "--user", user};
    if (!command.empty()) argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }
  // mirlow's output (standard error too) and exit code.
  int Mirlow(std::vector<std::string> argv, std::string* out) {
    Process p(argv, false, true);
    // With its input closed, a program that tries to read gets end of file instead of using up the
    // 30 seconds.
    p.CloseInput();
    int code = p.Wait(30);
    *out = p.output;
    return code;
  }
  std::string Who() {
    std::string out;
    // EXPECT, because a fatal ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(Mirlow({Bin("mirlow"), "who", board}, &out), 0) << out;
    return out;
  }

  TempDir dir;
  std::string board;
};

TEST_F(ManyLinesTest, ACallerIsOnOneLineAtATime) {
  Init(4);
  Process first(Run("0", "Demo Caller"));
  ASSERT_TRUE(first.WaitFor(kMenu)) << first.output;
  // The second spelling shows that case makes no difference to the check; the message gives the
  // name as "Demo Caller" both times.
  for (const char* name : {"Demo Caller", "DEMO CALLER"}) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_EQ(Mirlow(Run("1", name), &out), 1);
    EXPECT_EQ(out, "mirlow: Demo Caller is already logged on to line 0; a caller can be on one line at a time. "
                   "Log off there first.\n");
  }
  // The refused log-on left line 1 free, and another caller gets on.
  Process other(Run("1", "Sysop"));
  EXPECT_TRUE(other.WaitFor(kMenu)) << other.output;
  other.Send("q\r");
  EXPECT_EQ(other.Wait(), 0);
  first.Send("q\r");
  EXPECT_EQ(first.Wait(), 0);
  // Once off line 0, the caller may use any line.
  Process again(Run("1", "Demo Caller"));
  EXPECT_TRUE(again.WaitFor(kMenu)) << again.output;
  again.Send("q\r");
  EXPECT_EQ(again.Wait(), 0);
}

TEST_F(ManyLinesTest, AnyLineTakesTheFirstFreeOneAndWhoListsTheLines) {
  Init(2);
  EXPECT_EQ(Who(), "line 0  free\nline 1  free\n");
  Process sysop(Run("any", "Sysop"));
  ASSERT_TRUE(sysop.WaitFor(kMenu)) << sysop.output;
  // rfind with position 0 can match only at the very start, so this is a prefix test: the line is
  // announced before anything else is shown.
  EXPECT_EQ(sysop.output.rfind("Line 0 is free: logging on to line 0.\r\n", 0), 0u) << sysop.output;
  Process demo(Run("any", "Demo Caller"));
  ASSERT_TRUE(demo.WaitFor(kMenu)) << demo.output;
  EXPECT_EQ(demo.output.rfind("Line 1 is free: logging on to line 1.\r\n", 0), 0u) << demo.output;

  std::string who = Who();
  // The log-on times vary, so only their shape is matched. In the shorter pattern "20" and eight
  // more characters make a ten-character date, and five characters make the time.
  EXPECT_TRUE(std::regex_match(who, std::regex("line 0  Sysop, since 20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]\n"
                                               "line 1  Demo Caller, since 20[0-9-]{8} [0-9:]{5}\n")))
      << who;
  std::string out;
  EXPECT_EQ(Mirlow(Run("any", "Sysop"), &out), 1);
  EXPECT_EQ(out, "All 2 lines are busy; try again later.\n");

  sysop.Send("q\r");
  EXPECT_EQ(sysop.Wait(), 0);
  EXPECT_EQ(Who().substr(0, 13), "line 0  free\n");
  demo.Send("q\r");
  EXPECT_EQ(demo.Wait(), 0);
  EXPECT_EQ(Who(), "line 0  free\nline 1  free\n");
}

TEST_F(ManyLinesTest, ALinesDirectoryReachesTheBoardsFilesAfresh) {
  Init(2);
  std::string out;
  // The door replaces control.dat with the packet's; a bulletin goes away.
  ASSERT_EQ(Mirlow(Run("1", "Sysop", {"/bin/sh", "-c", "echo packet > control.dat.new && mv control.dat.new control.dat"}),
                   &out), 0) << out;
  fs::remove(board + "/door/bulletin.2");
  WriteFile(board + "/door/bulletin.3", "new bulletin");
  // The failing ls doesn't fail the run, because the shell returns the status of its last command,
  // pwd. The ls message is still seen, as Mirlow captures standard error.
  ASSERT_EQ(Mirlow(Run("1", "Sysop", {"/bin/sh", "-c", "head -1 control.dat; cat bulletin.3; ls bulletin.2; pwd"}), &out),
            0) << out;
  // Position 0 means that control.dat again begins with the board's name, not with the "packet"
  // left by the previous run.
  EXPECT_EQ(out.find("Mirlow BBS\r\nnew bulletin"), 0u) << out;
  EXPECT_NE(out.find("'bulletin.2': No such file"), std::string::npos) << out;
  EXPECT_NE(out.find("/door.1\n"), std::string::npos) << out;
  for (const char* folder : {"qhigh", "bull", "kept"}) {
    EXPECT_TRUE(fs::is_symlink(board + "/door.1/" + folder)) << folder;
    EXPECT_TRUE(fs::is_directory(board + "/door/" + folder)) << folder;
  }
  EXPECT_FALSE(fs::is_symlink(board + "/door.1/mail"));
  // A folder of the line's own where the board's belongs is not thrown away.
  fs::remove(board + "/door.1/kept");
  // The remove above took away only the link, not the board's folder behind it, so this file lands
  // in a real folder of the line's own.
  WriteFile(board + "/door.1/kept/ABCD1234/owner", "Sysop");
  EXPECT_EQ(Mirlow(Run("1", "Sysop", {"/bin/true"}), &out), 1);
  EXPECT_NE(out.find("door.1/kept is a folder of its own"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(board + "/door.1/kept/ABCD1234/owner"), "Sysop");
  EXPECT_EQ(Who(), "line 0  free\nline 1  free\n");
}

// Eight callers on eight lines at once, each downloading its own email and
// uploading replies to email, a host conference and an echo area: the
// record store, the mark files, the pointer and subscription files and the
// area directories hold under that load.
TEST_F(ManyLinesTest, EightCallersDownloadAndUploadAtOnce) {
  constexpr int kCallers = 8;
  Init(kCallers);
  std::string out;
  auto name = [](int n) { return "Caller " + std::to_string(n); };
  for (int n = 0; n < kCallers; ++n) {
    ASSERT_EQ(Mirlow({Bin("mirlow"), "user", "add", board, name(n), "--stem", "CALLER" + std::to_string(n), "--read",
                      "0,1,2"},
                     &out),
              0)
        << out;
    WriteFile(dir / "text", "For your eyes only: SECRET-" + std::to_string(n) + "-END\n");
    ASSERT_EQ(Mirlow({Bin("mirlow"), "email", "send", board, "--to", name(n), "--from", "Sysop", "--subject",
                      "Private", "--text-file", dir / "text"},
                     &out),
              0)
        << out;
    // The closing "-END" marks where the number stops, so a search for one caller's marker can't
    // match a longer number.
    std::string tag = "-" + std::to_string(n) + "-END\r";
    std::string replies = ReplyBlocks('*', 0, "Sysop", "Thanks", "Got it REPLY-EMAIL" + tag) +
                          ReplyBlocks(' ', 2, "ALL", "Hello", "Hello all REPLY-CONF" + tag) +
                          ReplyBlocks(' ', 4, "ALL", "Echo", "Hello echo REPLY-ECHO" + tag);
    std::string packet = Zip(dir / ("made" + std::to_string(n) + ".rep"), {{"MIRLOW.MSG", BbsIdBlock("MIRLOW") + replies}});
    // Put in place before any session starts, so the upload step finds its reply packet waiting.
    WriteFile(board + "/uploads/CALLER" + std::to_string(n) + "/mirlow.rep", packet);
  }

  // Sized before the threads start: each thread writes only its own element, so no lock is needed.
  // A code of -1 keeps a session that never reported its exit from passing as 0.
  std::vector<std::string> outputs(kCallers);
  std::vector<int> codes(kCallers, -1);
  {
    std::vector<std::thread> callers;
    for (int n = 0; n < kCallers; ++n) {
      // n is copied because the loop goes on changing it; the rest is taken by reference and
      // outlives the threads, which are joined below.
      callers.emplace_back([&, n] {
        Process door(Run("any", name(n)));
        outputs[n] = DownloadAndUpload(door, &codes[n]);
      });
    }
    for (std::thread& t : callers) t.join();
  }

  std::set<std::string> lines;
  for (int n = 0; n < kCallers; ++n) {
    SCOPED_TRACE(name(n));
    const std::string& shown = outputs[n];
    EXPECT_EQ(codes[n], 0) << shown;
    EXPECT_EQ(shown.find("currently in use"), std::string::npos) << shown;
    std::smatch line;
    // A set drops duplicates, so two callers announced on the same line would leave fewer than
    // eight entries.
    if (std::regex_search(shown, line, std::regex("logging on to line ([0-9]+)"))) lines.insert(line[1]);
    // The caller's own packet, with the caller's own email and no one else's.
    std::string qwk = board + "/downloads/CALLER" + std::to_string(n) + "/mirlow.qwk";
    ASSERT_TRUE(fs::exists(qwk)) << shown;
    std::string messages;
    EXPECT_EQ(RunProgram({"/usr/bin/unzip", "-p", qwk, "MESSAGES.DAT"}, &messages), 0);
    for (int m = 0; m < kCallers; ++m) {
      // For caller 3, SECRET-3-END must occur once and the other seven markers not at all, which
      // catches both lost and misdelivered email.
      EXPECT_EQ(Count(messages, "SECRET-" + std::to_string(m) + "-END"), m == n ? 1 : 0) << "email of " << name(m);
    }
    EXPECT_TRUE(fs::exists(board + "/uploads/CALLER" + std::to_string(n) + "/taken/mirlow.rep"));
  }
  EXPECT_EQ(lines.size(), static_cast<size_t>(kCallers)) << "every caller on a line of its own";

  // Every reply on the board exactly once.
  std::string all, part;
  // The three kinds of reply are looked for in three places: the email list, the message list and
  // the .msg files under net. Joined into one text, a reply stored in two of them counts twice and
  // fails.
  RunProgram({Bin("mirlow"), "email", "list", board, "--text"}, &part);
  all += part;
  RunProgram({Bin("mirlow"), "message", "list", board, "--text"}, &part);
  all += part;
  for (const auto& e : fs::recursive_directory_iterator(board + "/net")) {
    if (e.is_regular_file() && e.path().extension() == ".msg") all += ReadFile(e.path().string());
  }
  for (int n = 0; n < kCallers; ++n) {
    for (const char* kind : {"REPLY-EMAIL-", "REPLY-CONF-", "REPLY-ECHO-"}) {
      EXPECT_EQ(Count(all, kind + std::to_string(n) + "-END"), 1) << kind << n;
    }
  }
  // No reply file left waiting in a caller's folder or on a line.
  for (const auto& e : fs::recursive_directory_iterator(board + "/door/kept")) {
    EXPECT_NE(e.path().extension(), ".msg") << e.path();
  }
  for (int n = 0; n < kCallers; ++n) EXPECT_TRUE(fs::is_empty(board + "/door." + std::to_string(n) + "/mail"));
  std::string who = Who();
  EXPECT_EQ(Count(who, "free\n"), kCallers) << who;
}

}  // namespace qwk::test

// Program launch on Linux: the program table, command lines split into words
// and DOS names resolved, relayed output, programs on the caller's line (a
// pseudo-terminal here), the task table.
#include "platform/tasks.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "door_fixture.h"
#include "task_relay.h"

namespace qwk::test {

namespace {

// The loop calls neither Poll nor Relay, so the program's end has to show through LineBusy and
// AddPollFds alone. The descriptor list is built anew each round because the set may change, and
// the 20 ms limit on poll brings the deadline check round even when nothing happens on them. False
// means the line was still busy after the given seconds.
bool WaitUntilLineFree(TaskRunner& runner, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (runner.LineBusy()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<struct pollfd> fds;
    runner.AddPollFds(&fds);
    poll(fds.data(), fds.size(), 20);
  }
  return true;
}

class TasksTest : public ::testing::Test {
 protected:
  TasksTest() : dos(LinuxPath(dir.path())) {
    WriteFile(dir / "programs.cfg",
              "# door program -> command\n"
              "echo      /bin/echo\n"
              "Greet     /bin/echo \"hello there\" from the table\n"
              "pwd       /bin/pwd\n"
              "env       /usr/bin/printenv QWK_TASKS_TEST\n"
              "numbers   /usr/bin/seq 1\n"
              "fail      /bin/false\n"
              "sleeper   /bin/sleep\n"
              "fds       /bin/ls /proc/self/fd\n"
              "liner     /usr/bin/head -n 1\n"
              "tty       /usr/bin/tty\n"
              "missing   /nonexistent/program\n"
              "   # an indented comment\n"
              "lonely\n");
    // Made only after the table file is written.
    runner = std::make_unique<TaskRunner>(dir / "programs.cfg", &dos);
  }
  // The order of these members matters: dos is built from the path of dir, and destruction runs
  // backwards, so the runner goes while dos and the directory still exist.
  TempDir dir;
  PosixDos dos;
  std::unique_ptr<TaskRunner> runner;
};

}  // namespace

TEST(ProgramTableTest, LinesBecomeEntries) {
  // One text holds the awkward cases: a comment, an empty line, a CR LF ending whose CR must not
  // stick to the path, a quoted path with a blank, and a name without a command, which makes no
  // entry.
  std::vector<ProgramEntry> entries =
      ParseProgramTable("# comment\n\npkzip /opt/q/pkzip\r\nzmsend \"/opt/my q/zmsend\" --lrzsz /usr/bin\nbad\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "pkzip");
  EXPECT_EQ(entries[0].command, (std::vector<std::string>{"/opt/q/pkzip"}));
  EXPECT_EQ(entries[1].command, (std::vector<std::string>{"/opt/my q/zmsend", "--lrzsz", "/usr/bin"}));
}

TEST_F(TasksTest, NothingIsStartedBeforeTheFirstLaunch) {
  // 0 can stand for "none started" because task numbers begin at 2.
  EXPECT_EQ(runner->StartedTask(), 0);
  for (uint16_t n = 0; n < kTaskTableEntries; ++n) EXPECT_EQ(State(*runner, n), 0xFFFF);
  EXPECT_FALSE(runner->LineBusy());
}

TEST_F(TasksTest, ARelayedProgramsOutputComesBackWhole) {
  ASSERT_TRUE(runner->StartRelayed("ECHO one two").ok());
  uint16_t task = runner->StartedTask();
  EXPECT_EQ(task, kFirstTaskNumber);
  // Read before any output is taken. A program as short as echo may already have exited, yet its
  // entry must still show 0, running.
  EXPECT_EQ(State(*runner, task), 0);
  EXPECT_EQ(Relay(*runner, task), "one two\n");
  EXPECT_EQ(ExitCode(*runner, task), 0);
  char name[17];
  // The entry carries the name as the command line had it, ECHO, not the table's lower-case
  // spelling. The buffer has one byte more than the 16-byte field, for the terminator.
  GetTextField(runner->Table() + task * kTaskEntrySize, 16, name, sizeof(name));
  EXPECT_STREQ(name, "ECHO");

  // More output than the pipe and the buffer hold: nothing is lost, and
  // the last lines arrive before the entry shows the end.
  ASSERT_TRUE(runner->StartRelayed("numbers 30000").ok());
  task = runner->StartedTask();
  std::string out = Relay(*runner, task);
  std::string want;
  // The numbers come to 18 + 270 + 3600 + 45000 + 120006 = 168894 bytes, well above the 64 KiB a
  // Linux pipe holds by default, so seq can't finish unless its output is taken while it runs.
  for (int i = 1; i <= 30000; ++i) want += std::to_string(i) + "\n";
  EXPECT_EQ(out.size(), want.size());
  // Compared as a bool, so a mismatch doesn't print both long strings.
  EXPECT_TRUE(out == want);
}

TEST_F(TasksTest, TheTablesWordsComeFirstAndQuotesKeepBlanks) {
  ASSERT_TRUE(runner->StartRelayed("greet caller").ok());
  // The quotes group words and are then dropped; left in, echo would print them.
  EXPECT_EQ(Relay(*runner, runner->StartedTask()), "hello there from the table caller\n");
}

TEST_F(TasksTest, DosNamesAmongTheArgumentsAreResolved) {
  WriteFile(dir / "mail/mirlow.rep", "x");
  WriteFile(dir / "qwklist", "x");
  ASSERT_FALSE(runner->StartRelayed("pkunzip_like").ok());  // not in the table
  // Words that begin with a dash, and the bare C, pass as typed. MIRLOW.REP finds the lower-case
  // file, @ stays in front of the resolved list name, and NEW.QWK, which doesn't exist yet,
  // becomes a lower-case path in the working directory.
  ASSERT_TRUE(runner->StartRelayed("echo -# -o -) -+ -- -3 mail\\MIRLOW.REP mail C @QWKLIST NEW.QWK").ok());
  std::string out = Relay(*runner, runner->StartedTask());
  EXPECT_EQ(out, "-# -o -) -+ -- -3 " + (dir / "mail/mirlow.rep") + " " + dir.path() + "/mail C @" +
                     (dir / "qwklist") + " " + (dir / "new.qwk") + "\n");
}

TEST_F(TasksTest, ACommandLineNeverReachesAShellOrLeavesTheWorkingDirectory) {
  ASSERT_TRUE(runner->StartRelayed("echo $(touch pwned);touch pwned2 | `id` > out").ok());
  std::string out = Relay(*runner, runner->StartedTask());
  EXPECT_EQ(out, "$(touch pwned);touch pwned2 | `id` > out\n");
  // Children run in this directory, so a shell acting on the substitution, the semicolon or the
  // redirection would have left its files here.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned2"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  // A DOS name built from outside text that would leave the directory.
  EXPECT_FALSE(runner->StartRelayed("echo mail\\..\\..\\etc\\passwd").ok());
  // A rooted path and a drive letter are refused like the climb through "..", and the next case
  // shows that forward slashes are no way round it.
  EXPECT_FALSE(runner->StartRelayed("echo \\etc\\passwd").ok());
  EXPECT_FALSE(runner->StartRelayed("echo C:\\AUTOEXEC.BAT").ok());
  Status outside = runner->StartRelayed("echo ../x.qwk");
  EXPECT_TRUE(outside.IsIOError());
  EXPECT_EQ(outside.message(), "cannot start 'echo ../x.qwk': argument '../x.qwk' names a place outside the working directory");
}

TEST_F(TasksTest, UnknownAndUnstartableProgramsFailToStartAndSayWhy) {
  const std::string table = dir / "programs.cfg";
  struct Row {
    const char* commandLine;
    bool onLine;
    std::string why;
  };
  const Row rows[] = {
      {"nosuchprogram a b", false, "program 'nosuchprogram' is not in the program table " + table},
      {"", false, "empty command line"},
      {"   ", false, "empty command line"},
      {"missing", false, "/nonexistent/program was not found"},  // in the table, but not there
      {"lonely", true, "program 'lonely' is not in the program table " + table},  // a line without a command
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.commandLine);
    // Both ways of launching must give the same wording. The message quotes the command line
    // untouched, so the row of three blanks shows three blanks.
    Status started = row.onLine ? runner->StartOnLine(row.commandLine) : runner->StartRelayed(row.commandLine);
    EXPECT_TRUE(started.IsIOError());
    EXPECT_EQ(started.message(), "cannot start '" + std::string(row.commandLine) + "': " + row.why);
  }
  // A failed launch leaves no task number behind.
  EXPECT_EQ(runner->StartedTask(), 0);
  // A missing table is no error at construction; the first launch reports it.
  TaskRunner noTable(dir / "nonexistent.cfg", &dos);
  EXPECT_EQ(noTable.StartRelayed("echo x").message(),
            "cannot start 'echo x': no program table at " + dir / "nonexistent.cfg");
}

TEST_F(TasksTest, DirectoryPartsAndExtensionsOfTheProgramNameAreIgnored) {
  // The drive and directory are cut from the program's name before the lookup, so unlike in an
  // argument they don't cause a refusal.
  ASSERT_TRUE(runner->StartRelayed("C:\\PKWARE\\ECHO.EXE hi").ok());
  EXPECT_EQ(Relay(*runner, runner->StartedTask()), "hi\n");
}

TEST_F(TasksTest, ChildrenWorkInTheDosDirectoryWithTheDoorsEnvironment) {
  // Set before the launch, since a child gets its environment when it starts.
  setenv("QWK_TASKS_TEST", "inherited", 1);
  ASSERT_TRUE(runner->StartRelayed("env").ok());
  EXPECT_EQ(Relay(*runner, runner->StartedTask()), "inherited\n");
  unsetenv("QWK_TASKS_TEST");
  ASSERT_TRUE(runner->StartRelayed("pwd").ok());
  std::string pwd = Relay(*runner, runner->StartedTask());
  // The last character cut off is pwd's newline. Both sides are made canonical because the
  // temporary directory may be reached through a symbolic link.
  EXPECT_EQ(std::filesystem::canonical(pwd.substr(0, pwd.size() - 1)), std::filesystem::canonical(dir.path()));
}

TEST_F(TasksTest, ChildrenInheritNoOtherDescriptor) {
  int leak = open((dir / "programs.cfg").c_str(), O_RDONLY);  // without close-on-exec
  ASSERT_GE(leak, 3);
  // /proc/self is ls itself here, so the listing shows what the child really holds.
  ASSERT_TRUE(runner->StartRelayed("fds").ok());
  std::string out = Relay(*runner, runner->StartedTask());
  close(leak);
  // ls shows 0, 1, 2 and the directory it reads: nothing of ours.
  int count = 0;
  for (char c : out) count += c == '\n';
  EXPECT_EQ(count, 4) << out;
}

TEST_F(TasksTest, TaskNumbersStartAtTwoAndAreUsedAgainWhenFree) {
  // Keeps entry 2 occupied for a second, which pushes the short programs to entry 3. They must be
  // over within that second for the "still running" check below to hold.
  ASSERT_TRUE(runner->StartRelayed("sleeper 1").ok());
  uint16_t first = runner->StartedTask();
  ASSERT_TRUE(runner->StartRelayed("echo b").ok());
  uint16_t second = runner->StartedTask();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);
  Relay(*runner, second);
  ASSERT_TRUE(runner->StartRelayed("fail").ok());
  uint16_t third = runner->StartedTask();
  EXPECT_EQ(third, 3);  // the entry of the ended task is free again
  Relay(*runner, third);
  // The exit code can still be read after the task has ended.
  EXPECT_EQ(ExitCode(*runner, third), 1);
  EXPECT_EQ(State(*runner, first), 0);  // still running
  Relay(*runner, first);
  EXPECT_EQ(State(*runner, first), 0xFFFF);
}

TEST_F(TasksTest, AProgramStartedOnTheLineWorksOnTheCallersTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios t;
  tcgetattr(slave, &t);
  // With the terminal's own echo on, the master would read back the typed text by itself, and the
  // check at the end would pass even if the program never saw it.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(slave, TCSANOW, &t);
  TaskRunner line(dir / "programs.cfg", &dos, slave, slave);

  // Its standard input and output are the caller's terminal.
  ASSERT_TRUE(line.StartOnLine("tty").ok());
  uint16_t task = line.StartedTask();
  EXPECT_EQ(line.OutputPending(task), 0);  // nothing is relayed
  ASSERT_TRUE(WaitUntilLineFree(line));
  std::string out;
  char buf[256];
  struct pollfd p {master, POLLIN, 0};
  while (poll(&p, 1, 500) > 0) {
    ssize_t n = read(master, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find('\n') != std::string::npos) break;
  }
  // The terminal may turn LF into CR LF, so the name is cut at whichever comes first.
  EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), ttyname(slave));

  // What the caller types reaches it; the line is busy until it ends.
  ASSERT_TRUE(line.StartOnLine("liner").ok());
  task = line.StartedTask();
  EXPECT_TRUE(line.LineBusy());
  EXPECT_EQ(State(line, task), 0);
  // The newline completes the single line head waits for; after it head prints the line and exits.
  ASSERT_EQ(write(master, "typed by the caller\n", 20), 20);
  ASSERT_TRUE(WaitUntilLineFree(line));
  // A free line and an ended table entry are separate facts, so the entry gets up to 100 polls,
  // about a second, to catch up.
  for (int i = 0; i < 100 && State(line, task) != 0xFFFF; ++i) {
    line.Poll();
    usleep(10000);
  }
  EXPECT_EQ(State(line, task), 0xFFFF);
  out.clear();
  while (poll(&p, 1, 500) > 0) {
    ssize_t n = read(master, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find("caller\r\n") != std::string::npos || out.find("caller\n") != std::string::npos) break;
  }
  EXPECT_NE(out.find("typed by the caller"), std::string::npos) << out;
  close(master);
  close(slave);
}

TEST_F(TasksTest, ChildrenStillRunningAtTheEndAreStopped) {
  // Declared outside the block so the process can be checked after the runner's destructor has
  // run.
  pid_t pid;
  {
    TaskRunner shortLived(dir / "programs.cfg", &dos);
    ASSERT_TRUE(shortLived.StartRelayed("sleeper 30").ok());
    pid = static_cast<pid_t>(DecodeFixed32(shortLived.Table() + shortLived.StartedTask() * kTaskEntrySize +
                                           kTaskEntryPid));
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(kill(pid, 0), 0);
  }
  // A killed child that nobody waited for would still answer signal 0, so failure here proves the
  // reaping too. The 30-second sleep can't have ended by itself.
  EXPECT_NE(kill(pid, 0), 0);  // killed and reaped
}

}  // namespace qwk::test

// Record requests and program launch through the kernel of a board line, as
// the door makes them: ServiceRequest against the board's record store,
// RunHostProgram with a real transfer program on a pseudo-terminal line, and
// a DOS program whose output the door relays.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "door_fixture.h"
#include "e2e/process.h"
#include "host/request.h"
#include "platform/board_log.h"
#include "platform/caller_record.h"
#include "platform/local_kernel.h"
#include "host/records/email_record.h"

namespace qwk::test {

namespace {

// A board in a temporary directory with the door in its door subdirectory, and a pseudo-terminal
// as the line. The kernel reads and writes the slave side; the test holds the master and plays the
// caller, so whatever the door or a program it starts sends can be read back through Shown.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(SharedMemory::Create(dir / "shared.mem", 2, &error)) << error;
    WriteFile(dir / "kernel.lock", "");
    // The last two entries are broken on purpose: xmsend names a path where nothing exists and
    // ymsend a plain text file, so a launch can fail for two reasons besides a name missing from
    // the table.
    WriteFile(dir / "programs.cfg", "pkzip " + Bin("pkzip") + "\nzmrecv " + Bin("zmrecv") + "\nzmsend " +
                                        Bin("zmsend") + "\nxmsend " + dir / "gone/xmsend" + "\nymsend " +
                                        dir / "ymsend.txt" + "\n");
    WriteFile(dir / "ymsend.txt", "not a program");
    std::filesystem::create_directories(dir / "door/mail");
    setenv("MIRLOW_BOARD", dir.path().c_str(), 1);
    setenv("MIRLOW_LINE", "1", 1);
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The environment must be set by now: the kernel looks at the board already while it is
    // constructed.
    kernel = std::make_unique<LocalKernel>(&dos, slave, slave);
    host.kernel = kernel.get();
    host.dos = &dos;
    ASSERT_TRUE(HostAttach(host).ok());
    ASSERT_EQ(host.session.lineNumber, 1);
  }
  void TearDown() override {
    kernel.reset();
    unsetenv("MIRLOW_BOARD");
    unsetenv("MIRLOW_LINE");
    // A test that has closed the master itself sets it to -1, so that a descriptor number since
    // reused is not closed here.
    if (master >= 0) close(master);
    close(slave);
  }
  // The slave stays open in this process, so no end of file marks the end of the output. Instead
  // the reading stops once nothing has arrived for 100 ms; output after a longer pause is left for
  // the next call.
  std::string Shown() {
    std::string out;
    struct pollfd p {master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      char buf[1024];
      ssize_t n = read(master, buf, sizeof(buf));
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  PosixDos dos{LinuxPath(dir / "door")};
  int master = -1, slave = -1;
  std::unique_ptr<LocalKernel> kernel;
  Host host;
};

}  // namespace

TEST_F(LaunchTest, RecordRequestsGoToTheBoardsStore) {
  uint8_t record[kEmailSize] = {};
  PutTextField(record, 32, "Ann Caller");
  PutTextField(record + 32, 32, "Sysop");
  EncodeFixed16(record + 122, 1);
  uint16_t length = sizeof(record);
  uint8_t key[kKeyBlockSize] = {};
  EncodeFixed16(key + 4, kEmailSize);
  PutTextField(key + kKeyTextOffset, 80, "Ann Caller");
  EXPECT_TRUE(ServiceRequest(host, OpInsert, kEmail, record, &length, key, 0).ok());
  uint8_t back[kEmailSize] = {};
  // Asked for in another letter case than the record was stored with: the key is compared without
  // regard to case, while the bytes read back below still hold the name as it was written.
  PutTextField(key + kKeyTextOffset, 80, "ANN CALLER");
  EXPECT_TRUE(ServiceRequest(host, OpReadKey, kEmail, back, &length, key, 0).ok());
  EXPECT_EQ(std::memcmp(back, record, sizeof(record)), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "board.db"));
}

TEST_F(LaunchTest, RunHostProgramRunsATransferOnTheCallersLine) {
  if (!HaveProgram("sz") || !HaveProgram("rz")) GTEST_SKIP() << "lrzsz is not installed";
  // The fixed seed gives the same packet on each run. Its 100,000 random bytes are practically
  // sure to include control characters, so a line that translated or swallowed them would spoil
  // the comparison at the end.
  std::mt19937 gen(7);
  std::string packet(100000, '\0');
  for (char& c : packet) c = static_cast<char>(gen());
  WriteFile(dir / "caller/reader.rep", packet);
  pid_t sz = fork();
  // The child is the caller's terminal program, with the master as its input and output. It leaves
  // through _exit, so it never runs the rest of the test or the teardown.
  if (sz == 0) {
    if (chdir((dir / "caller").c_str()) != 0) _exit(126);
    dup2(master, 0);
    dup2(master, 1);
    execlp("sz", "sz", "-q", "reader.rep", nullptr);
    _exit(127);
  }
  // The caller hangs up as soon as the sender is done, as a caller does.
  int status = 0;
  // RunHostProgram does not return before the transfer is over, so the sender has to be awaited on
  // another thread. The join below comes before status is read and master is reset.
  std::thread caller([&] {
    waitpid(sz, &status, 0);
    close(master);
  });
  // The door's own steps: hand on the start-up message, start, wait.
  uint16_t task = 0;
  EXPECT_TRUE(RunHostProgram(host, "zmrecv mail\\MIRLOW.REP", 3, &task).ok());
  caller.join();
  master = -1;
  EXPECT_GE(task, kFirstTaskNumber);
  EXPECT_FALSE(QueuePending(host, kStartupQueue));  // the started task took it
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The command names mail\MIRLOW.REP; the new file is made below the door's directory in lower
  // case.
  EXPECT_EQ(ReadFile(dir / "door/mail/mirlow.rep"), packet);
}

TEST_F(LaunchTest, ADosProgramsOutputIsRelayedToTheCaller) {
  WriteFile(dir / "door/messages.dat", "messages");
  // One name that exists and one that does not, so the output holds both an "Adding" line and a
  // warning to look for.
  WriteFile(dir / "door/qwklist", "messages.dat\r\nmissing.ndx\r\n");
  // The door's relay: start, find the task, show its output until it has ended.
  ASSERT_NE(kernel->StartDosProgram("pkzip MIRLOW.qwk @qwklist", 1, 1), 0);
  uint16_t task;
  while ((task = kernel->GetStartedTask()) == 0) Yield(host);
  // The limit ends the test even if the task never reports its end.
  for (int rounds = 0; rounds < 2000; ++rounds) {
    // Entries are indexed by task number: task 3 starts at taskTable + 3 * kTaskEntrySize. A state
    // of -1 means that the task has ended.
    uint8_t* entry = kernel->Resolve(host.session.taskTable + task * kTaskEntrySize, kTaskEntrySize);
    ASSERT_NE(entry, nullptr);
    if (DecodeSigned16(entry + kTaskEntryStateOffset) == -1) break;
    if (kernel->TaskOutputPending(task) > 0) {
      // Room for the 180 bytes asked for and the closing NUL that PrintText needs.
      char buf[181];
      uint16_t n = kernel->ReadTaskOutput(task, buf, 180);
      buf[n] = '\0';
      PrintText(host, buf);
    }
    Yield(host);
  }
  std::string shown = Shown();
  EXPECT_NE(shown.find("Warning! can't find missing.ndx\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Adding: MESSAGES.DAT"), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::exists(dir / "door/mirlow.qwk"));
}

TEST_F(LaunchTest, AFailedLaunchGoesToTheBoardsLogWithItsReason) {
  CallerRecord(host.Caller()).SetName("Ann Caller");
  struct Case {
    const char* command;
    const char* reason;
  } cases[] = {
      {"zzsend MIRLOW.qwk", "program 'zzsend' is not in the program table"},
      {"xmsend MIRLOW.qwk", "/gone/xmsend was not found"},
      {"ymsend MIRLOW.qwk", "/ymsend.txt is not executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The two calls report failure differently: StartTask gives 1 for success, StartDosProgram
    // gives 0 for failure.
    EXPECT_NE(kernel->StartTask(c.command, 3, 1), 1);
    // A count of 1 reads just the newest entry, the one this round added; 0, as used below, reads
    // them all.
    std::vector<std::string> log = ReadBoardLog(dir.path(), 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" line 1 Ann Caller: cannot start '" + std::string(c.command) + "': "), std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
  }
  EXPECT_EQ(kernel->StartDosProgram("zzzip MIRLOW.qwk", 1, 1), 0);
  // Three failed StartTask calls and one failed StartDosProgram make four entries.
  EXPECT_EQ(ReadBoardLog(dir.path(), 0).size(), 4u);
  EXPECT_EQ(Shown(), "");  // the reasons are the sysop's, not the caller's
}

}  // namespace qwk::test

// The kernel of a board line: its start-up message and memory, the terminal
// queues on a pipe, the service queue, and the exclusive section across
// processes.
#include "platform/local_kernel.h"

#include <sys/wait.h>
#include <unistd.h>

#include "door_fixture.h"
#include "host/request.h"
#include "platform/board_log.h"
#include "host/records/email_record.h"
#include "platform/caller_record.h"

namespace qwk::test {

class LocalKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(SharedMemory::Create(dir / "shared.mem", 4, &error)) << error;
    WriteFile(dir / "kernel.lock", "");
    setenv("MIRLOW_BOARD", dir.path().c_str(), 1);
    setenv("MIRLOW_LINE", "2", 1);
    ASSERT_EQ(pipe(toDoor), 0);
    ASSERT_EQ(pipe(fromDoor), 0);
  }
  void TearDown() override {
    unsetenv("MIRLOW_BOARD");
    unsetenv("MIRLOW_LINE");
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) close(fd);
  }
  TempDir dir;
  PosixDos dos{LinuxPath(dir.path())};
  int toDoor[2], fromDoor[2];
};

TEST_F(LocalKernelTest, TheResidentCheckNeedsABoardAndALine) {
  struct Case {
    const char* board;
    const char* line;
    bool resident;
  } cases[] = {{nullptr, "0", false}, {"/nonexistent", "0", false}, {"", "2", false},
               {"BOARD", "4", false}, {"BOARD", "x", false},        {"BOARD", "3", true}};
  for (const Case& c : cases) {
    if (c.board) {
      setenv("MIRLOW_BOARD", std::strcmp(c.board, "BOARD") == 0 ? dir.path().c_str() : c.board, 1);
    } else {
      unsetenv("MIRLOW_BOARD");
    }
    setenv("MIRLOW_LINE", c.line, 1);
    LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
    uint16_t ax = 0, bx = 0;
    kernel.ResidentCheck(&ax, &bx);
    // Both registers count: the expected value in ax with a zero bx is still not resident.
    EXPECT_EQ(ax == 0x1956 && bx != 0, c.resident) << (c.board ? c.board : "-") << " " << c.line;
  }
}

TEST_F(LocalKernelTest, AttachFindsTheLinesRecordsInSharedMemory) {
  LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
  Host host;
  host.kernel = &kernel;
  host.dos = &dos;
  ASSERT_TRUE(HostAttach(host).ok());
  EXPECT_EQ(host.session.lineNumber, 2);
  // A second, separate mapping of the same file. What is written through the host must show up
  // here, which a private copy in the kernel would not do.
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(dir / "shared.mem", &error));
  // The door's view of its caller record is the board's file.
  CallerRecord(host.Caller()).SetName("Ann Caller");
  EXPECT_STREQ(reinterpret_cast<char*>(shared.UserRecord(2)), "Ann Caller");
  PutTextField(host.NodeEntry(3) + kNodeActivity, kNodeActivityWidth, "BUSY");
  EXPECT_STREQ(reinterpret_cast<char*>(shared.NodeEntry(3) + kNodeActivity), "BUSY");
  EXPECT_NE(host.SystemRecord(), nullptr);
  // The first byte after the system record belongs to no record, so the address does not resolve.
  EXPECT_EQ(kernel.Resolve(host.session.systemRecord + kSystemRecordSize, 1), nullptr);
  uint8_t* task = kernel.Resolve(host.session.taskTable, kTaskEntrySize);
  EXPECT_NE(task, nullptr);
}

TEST_F(LocalKernelTest, TerminalQueuesWorkOnAPipe) {
  LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
  Host host;
  host.kernel = &kernel;
  host.dos = &dos;
  EXPECT_TRUE(HostAttach(host).ok());
  PrintText(host, "Hello\r");
  SendNotice(host, 23);
  char got[16] = {};
  // Six characters were printed and seven bytes arrive, because the CR goes out as CR LF. The
  // exact count also shows that the notice put nothing on the line.
  ASSERT_EQ(read(fromDoor[0], got, sizeof(got) - 1), 7);
  EXPECT_STREQ(got, "Hello\r\n");
  // The line end is not counted, so n is 1. The LF after the CR must not be taken for a second,
  // empty line either, or the last read would succeed instead of timing out.
  ASSERT_EQ(write(toDoor[1], "d\r\n", 3), 3);
  char line[11];
  int16_t n = -1;
  EXPECT_TRUE(ReadLineTimed(host, line, 10, 5, &n).ok());
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(line, "d");
  EXPECT_TRUE(ReadLineTimed(host, line, 10, 1).IsTimedOut());  // nothing typed: the time runs out
}

TEST_F(LocalKernelTest, ARecordStoreThatCannotBeReadIsSaidPlainly) {
  // Must be written before the kernel is constructed: the message is sent during construction,
  // without any HostAttach. The caller gets a plain sentence, and the file's name goes to the log
  // alone.
  WriteFile(dir / "board.db", std::string(3 * 4096, 'Z'));  // not a database
  LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
  char got[128] = {};
  ASSERT_GT(read(fromDoor[0], got, sizeof(got) - 1), 0);
  EXPECT_STREQ(got, "The board's records cannot be read now; no mail can be found.\r\n");
  std::vector<std::string> log = ReadBoardLog(dir.path(), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("board.db cannot be read"), std::string::npos) << log[0];
}

TEST_F(LocalKernelTest, ServiceRequestsCompleteAtTheNextYield) {
  LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
  Host host;
  host.kernel = &kernel;
  host.dos = &dos;
  EXPECT_TRUE(HostAttach(host).ok());
  uint8_t record[kEmailSize] = {};
  uint16_t length = sizeof(record);
  uint8_t key[kKeyBlockSize] = {};
  // The board has no record store: the request fails, but it is answered.
  EXPECT_TRUE(ServiceRequest(host, OpReadKey, kEmail, record, &length, key, 0).IsNotFound());
}

TEST_F(LocalKernelTest, TheExclusiveSectionExcludesOtherLinesProcesses) {
  // Each process adds 1 to a counter in shared memory 40 times, yielding
  // between reading and writing it; no update may be lost.
  const int kProcesses = 4, kRounds = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Every child takes a line of its own, 0 to 3, and constructs its kernel after the fork, so
    // the processes share the board's files but no kernel object.
    pid_t child = fork();
    if (child == 0) {
      setenv("MIRLOW_LINE", std::to_string(p).c_str(), 1);
      LocalKernel kernel(&dos, toDoor[0], fromDoor[1]);
      SharedMemory shared;
      std::string error;
      if (!shared.Open(dir / "shared.mem", &error)) _exit(2);
      // The first four bytes of the system record serve as the counter.
      uint8_t* counter = shared.SystemRecord();
      for (int i = 0; i < kRounds; ++i) {
        kernel.EnterExclusive();
        uint32_t v = DecodeFixed32(counter);
        // Holds the gap between read and write open. Without exclusion two processes could both
        // read 7 and both write 8, and one addition would be lost.
        usleep(200);
        EncodeFixed32(counter, v + 1);
        kernel.LeaveExclusive();
      }
      // Leaves at once, so that a child does not go on to fork more children or run the fixture's
      // teardown.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    waitpid(c, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  SharedMemory shared;
  std::string error;
  ASSERT_TRUE(shared.Open(dir / "shared.mem", &error));
  // 4 processes times 40 rounds make 160; any lost update leaves the counter lower.
  EXPECT_EQ(DecodeFixed32(shared.SystemRecord()), static_cast<uint32_t>(kProcesses * kRounds));
}

}  // namespace qwk::test

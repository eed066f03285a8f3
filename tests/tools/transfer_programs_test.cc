// The protocol adapters on a caller's line: real lrzsz transfers across a
// pseudo-terminal pair, the door's side started through the program table as
// RunHostProgram starts it, the caller's side plain lrzsz. And the local
// transfers of a demo board.
#include "tools/transfer_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"
#include "task_relay.h"
#include "platform/spawn.h"

namespace qwk::test {

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The caller's terminal program: lrzsz on the other side of the line.
pid_t StartCaller(int fd, std::vector<std::string> argv, const std::string& cwd) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult run = SpawnProgram(args.data(), [&]() -> int {
    if (chdir(cwd.c_str()) != 0) return errno;
    dup2(fd, 0);
    dup2(fd, 1);
    if (!getenv("QWK_TRANSFER_DEBUG")) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    return 0;
  });
  return run.pid;
}

// The caller's lrzsz behind a relay that owns the caller's side of the line
// (the test's own copy of `master` is closed: the relay is the caller). It
// writes what the line says to the caller into `transcript` (when given).
// With `dropClosingOO` it hangs up the moment the program ends, losing a
// closing "OO" still held, as a terminal program that quits and drops the
// line at once does.
// With `stayOnLine` the relay keeps the line after the program ends (and
// loses what it held all the same) until the door's side closes it.
pid_t StartRelayedCaller(int& master, std::vector<std::string> argv, const std::string& cwd, bool dropClosingOO,
                         const std::string& transcript = "", bool stayOnLine = false) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  pid_t program = StartCaller(sv[1], std::move(argv), cwd);
  pid_t relay = fork();
  if (relay == 0) {
    // Only the caller's side of the line and the program's socket: a copy
    // of the door's side kept here would keep the line from ever ending.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != master && fd != sv[0]) close(fd);
    }
    int record = transcript.empty() ? -1 : open(transcript.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Writes to the line never block: a line nobody reads any more must not
    // hold the relay forever.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string pending;
    bool programEnded = false;
    auto held = [&] {
      // With dropClosingOO, what may be the start of the closing "OO".
      if (!dropClosingOO) return size_t{0};
      if (pending.size() >= 2 && pending.compare(pending.size() - 2, 2, "OO") == 0) return size_t{2};
      return !pending.empty() && pending.back() == 'O' ? size_t{1} : size_t{0};
    };
    for (;;) {
      bool toLine = pending.size() > held();
      struct pollfd fds[2] = {
          {master, static_cast<short>(POLLIN | (toLine ? POLLOUT : 0)), 0},
          {programEnded || pending.size() > 65536 ? -1 : sv[0], POLLIN, 0}};
      int ready = poll(fds, 2, programEnded ? (stayOnLine ? 1000 : 300) : 1000);
      if (ready == 0 && programEnded && stayOnLine) continue;
      if (ready == 0 && programEnded) _exit(0);
      char buf[4096];
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(master, buf, sizeof(buf));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) _exit(0);  // the line is gone
        if (n > 0) {
          if (record >= 0 && write(record, buf, static_cast<size_t>(n)) < 0) _exit(1);
          if (!programEnded && write(sv[0], buf, static_cast<size_t>(n)) < 0) programEnded = true;
        }
      }
      if (fds[0].revents & POLLOUT) {
        ssize_t n = write(master, pending.data(), pending.size() - held());
        if (n > 0) pending.erase(0, static_cast<size_t>(n));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(sv[0], buf, sizeof(buf));
        if (n <= 0) {
          // The program ended: drop the line at once (and what is held), or
          // listen a little longer to what the line still says.
          if (dropClosingOO && !stayOnLine) _exit(0);
          programEnded = true;
          pending.clear();
          continue;
        }
        pending.append(buf, static_cast<size_t>(n));
      }
    }
  }
  close(sv[0]);
  close(sv[1]);
  close(master);
  master = -1;
  return program;
}

int WaitFor(pid_t pid, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    usleep(10000);
  }
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("sz") || !HaveProgram("rz")) GTEST_SKIP() << "lrzsz is not installed";
  }
  TransferTest() : work(outer / "door"), caller(outer / "caller"), dos(LinuxPath(work)) {
    std::filesystem::create_directories(work + "/mail");
    std::filesystem::create_directories(caller);
    std::string table;
    for (const char* p : {"xmsend", "ymsend", "zmsend", "xmrecv", "ymrecv", "zmrecv", "localsend", "localrecv"}) {
      table += std::string(p) + " " + Bin(p) + "\n";
    }
    WriteFile(outer / "programs.cfg", table);
    Connect();
  }
  ~TransferTest() override { Disconnect(); }

  // A fresh line: a pseudo-terminal pair in raw mode, the door's side slave.
  void Connect() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    line = std::make_unique<TaskRunner>(outer / "programs.cfg", &dos, slave, slave);
  }
  void Disconnect() {
    line.reset();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
  // The caller's side goes away: a hang-up of the line.
  void HangUp() {
    if (master >= 0) close(master);
    master = -1;
  }

  // RunHostProgram's part: start on the line, wait for the task's end.
  uint16_t StartOnLine(const std::string& commandLine) {
    Status started = line->StartOnLine(commandLine.c_str());
    EXPECT_TRUE(started.ok()) << started.message();
    return line->StartedTask();
  }
  bool WaitForTask(uint16_t task, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (State(*line, task) != 0xFFFF) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::vector<struct pollfd> fds;
      line->AddPollFds(&fds);
      poll(fds.data(), fds.size(), 20);
      line->Poll();
    }
    return true;
  }
  std::string ReadLine(int ms = 2000) {
    std::string out;
    struct pollfd p {master, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buf[512];
      ssize_t n = read(master, buf, sizeof(buf));
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      ms = 200;
    }
    return out;
  }

  TempDir outer;
  std::string work, caller;
  PosixDos dos;
  int master = -1, slave = -1;
  std::unique_ptr<TaskRunner> line;
};

}  // namespace

TEST_F(TransferTest, ZmodemUploadIsStoredUnderExactlyThePathTheDoorGave) {
  std::string packet = RandomBytes(200000, 1);
  WriteFile(caller + "/Reply-From-Reader.rep", packet);  // the sender's own name
  // The caller's program is done and the caller hangs up at once, before
  // the receiver has seen the sender's closing "OO": the file is whole.
  pid_t sz = StartRelayedCaller(master, {"sz", "-q", "Reply-From-Reader.rep"}, caller, true);
  uint16_t task = StartOnLine("zmrecv mail\\MIRLOW.REP");
  EXPECT_EQ(WaitFor(sz, 30), 0);
  ASSERT_TRUE(WaitForTask(task, 10));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_TRUE(ReadFile(work + "/mail/mirlow.rep") == packet);  // byte for byte
  // Nothing else is left in mail: no file under the sender's name, no temporary.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(work + "/mail")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(TransferTest, ZmodemDownloadSendsThePacketByteForByte) {
  std::string packet = RandomBytes(150000, 2);
  WriteFile(work + "/mirlow.qwk", packet);
  pid_t rz = StartCaller(master, {"rz", "-q", "-b"}, caller);
  uint16_t task = StartOnLine("zmsend MIRLOW.qwk");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_EQ(WaitFor(rz, 30), 0);
  EXPECT_EQ(ReadFile(caller + "/mirlow.qwk"), packet);
}

// Plain lrzsz flushes its terminal's queues as it goes; on the master side
// of a pseudo-terminal that throws away what the other side has just sent,
// and X/Ymodem (stop-and-wait, no resynchronisation) then stall. A real
// caller's terminal program is far away behind its modem or network, so
// here the caller's side runs lrzsz through the same adapters, which give
// it a plain byte stream.
TEST_F(TransferTest, YmodemBothWays) {
  std::string packet = RandomBytes(50000, 3);
  WriteFile(caller + "/upload.rep", packet);
  pid_t sb = StartCaller(master, {Bin("ymsend"), "upload.rep"}, caller);
  uint16_t task = StartOnLine("ymrecv mail\\MIRLOW.REP");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_EQ(WaitFor(sb, 30), 0);
  EXPECT_EQ(ReadFile(work + "/mail/mirlow.rep"), packet);

  WriteFile(work + "/mirlow.qwk", packet + "tail");
  pid_t rb = StartCaller(master, {Bin("ymrecv"), "mirlow.qwk"}, caller);
  task = StartOnLine("ymsend MIRLOW.qwk");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_EQ(WaitFor(rb, 30), 0);
  EXPECT_EQ(ReadFile(caller + "/mirlow.qwk"), packet + "tail");
}

TEST_F(TransferTest, XmodemUploadKeepsThePaddingOfItsLastBlock) {
  std::string packet = RandomBytes(10000, 4);
  WriteFile(caller + "/x.rep", packet);
  pid_t sx = StartCaller(master, {Bin("xmsend"), "C", "x.rep"}, caller);
  uint16_t task = StartOnLine("xmrecv mail\\MIRLOW.REP");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_EQ(WaitFor(sx, 30), 0);
  std::string got = ReadFile(work + "/mail/mirlow.rep");
  ASSERT_GE(got.size(), packet.size());
  EXPECT_EQ(got.substr(0, packet.size()), packet);
  EXPECT_LT(got.size() - packet.size(), 1024u);
  EXPECT_EQ(got.find_first_not_of('\x1a', packet.size()), std::string::npos);
}

TEST_F(TransferTest, AZmodemUploadWhoseClosingOOIsLostEndsWithoutWaitingForIt) {
  // The caller's program loses its closing "OO" (its flush at exit) and the
  // caller stays on the line: the receiver has the whole file and must not
  // keep the door waiting for bytes that will never come (rz alone waits
  // three times 10 s).
  std::string packet = RandomBytes(50000, 31);
  WriteFile(caller + "/lost.rep", packet);
  pid_t sz = StartRelayedCaller(master, {"sz", "-q", "lost.rep"}, caller, true, "", true);
  uint16_t task = StartOnLine("zmrecv mail\\MIRLOW.REP");
  EXPECT_EQ(WaitFor(sz, 30), 0);
  ASSERT_TRUE(WaitForTask(task, 10));
  EXPECT_EQ(ExitCode(*line, task), 0);
  EXPECT_TRUE(ReadFile(work + "/mail/mirlow.rep") == packet);
}

TEST_F(TransferTest, AnUploadIsKeptWhenTheCallerHangsUpRightAfterSending) {
  struct Case {
    const char* receive;
    std::vector<std::string> send;  // the caller's side, run on the line
    bool padded;                    // Xmodem fills its last block
  } cases[] = {
      {"ymrecv mail\\MIRLOW.REP", {Bin("ymsend"), "sent.rep"}, false},
      {"xmrecv mail\\MIRLOW.REP", {Bin("xmsend"), "C", "sent.rep"}, true},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receive);
    std::filesystem::remove(work + "/mail/mirlow.rep");
    std::string packet = RandomBytes(30000, seed++);
    WriteFile(caller + "/sent.rep", packet);
    pid_t sender = StartCaller(master, c.send, caller);
    uint16_t task = StartOnLine(c.receive);
    EXPECT_EQ(WaitFor(sender, 30), 0);
    HangUp();
    ASSERT_TRUE(WaitForTask(task, 15));
    EXPECT_EQ(ExitCode(*line, task), 0);
    std::string got = ReadFile(work + "/mail/mirlow.rep");
    if (c.padded) {
      ASSERT_GE(got.size(), packet.size());
      got.resize(packet.size());
    }
    EXPECT_TRUE(got == packet) << got.size() << " bytes stored";
    Disconnect();
    Connect();
  }
}

TEST_F(TransferTest, AnUploadPastTheCapIsCutOffAndNothingIsStored) {
  setenv("QWK_RECEIVE_MAX_BYTES", "100000", 1);
  struct Case {
    const char* receive;
    std::vector<std::string> send;
  } cases[] = {
      {"zmrecv mail\\MIRLOW.REP", {"sz", "-q", "big.rep"}},
      {"ymrecv mail\\MIRLOW.REP", {Bin("ymsend"), "big.rep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receive);
    WriteFile(caller + "/big.rep", RandomBytes(400000, 7));
    std::string transcript = outer / "transcript";
    std::filesystem::remove(transcript);
    // The caller stays on the line after the transfer, to read what it says.
    pid_t sender = StartRelayedCaller(master, c.send, caller, false, transcript, true);
    uint16_t task = StartOnLine(c.receive);
    ASSERT_TRUE(WaitForTask(task, 60));
    EXPECT_NE(ExitCode(*line, task), 0);
    // The caller's program was cancelled: it has given up, not sent on.
    EXPECT_GT(WaitFor(sender, 5), 0);
    std::filesystem::remove(caller + "/big.rep");
    EXPECT_FALSE(std::filesystem::exists(work + "/mail/mirlow.rep"));
    EXPECT_TRUE(std::filesystem::is_empty(work + "/mail"));  // the partial file is gone
    Disconnect();  // the relay ends with the line
    // The relay may still be copying what the line said last: its
    // transcript is read until the words are there, or for a while.
    std::string told;
    for (int i = 0; i < 100; ++i) {
      told = ReadFile(transcript);
      if (told.find("Upload cut off: more than 100000 bytes") != std::string::npos) break;
      usleep(100 * 1000);
    }
    EXPECT_NE(told.find("Upload cut off: more than 100000 bytes"), std::string::npos);
    Connect();
  }
  unsetenv("QWK_RECEIVE_MAX_BYTES");
}

TEST_F(TransferTest, AReceiveThatFailsStoresNothing) {
  // The receiver waits for a sender that never comes; the caller's program
  // cancels instead (ZMODEM abort: CAN CAN CAN ...), or the caller hangs up.
  struct Case {
    const char* action;
    bool hangUp;
  } cases[] = {{"cancel", false}, {"hang-up", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    uint16_t task = StartOnLine("zmrecv mail\\MIRLOW.REP");
    usleep(300000);
    if (c.hangUp) {
      HangUp();
    } else {
      std::string canceled(10, '\x18');
      ASSERT_GT(write(master, canceled.data(), canceled.size()), 0);
    }
    ASSERT_TRUE(WaitForTask(task, 30));
    EXPECT_NE(ExitCode(*line, task), 0);
    EXPECT_FALSE(std::filesystem::exists(work + "/mail/mirlow.rep"));
    EXPECT_TRUE(std::filesystem::is_empty(work + "/mail"));  // the private directory is gone too
    Disconnect();
    Connect();
  }
}

TEST_F(TransferTest, LocalTransfersUseTheBoardsDirectories) {
  setenv("MIRLOW_BOARD", outer.path().c_str(), 1);
  WriteFile(work + "/mirlow.qwk", "the packet");
  uint16_t task = StartOnLine("localsend C MIRLOW.qwk");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  std::string shown = ReadLine();
  EXPECT_NE(shown.find("Local download: MIRLOW.QWK (10 bytes)"), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(outer / "downloads/mirlow.qwk"), "the packet");

  // Upload: nothing there yet.
  task = StartOnLine("localrecv mail\\MIRLOW.rep");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 1);
  shown = ReadLine();
  EXPECT_NE(shown.find("no reply packet in"), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(work + "/mail/mirlow.rep"));
  // The newest *.rep is taken and moved aside.
  WriteFile(outer / "uploads/OLD.REP", "old");
  WriteFile(outer / "uploads/notes.txt", "not a packet");
  WriteFile(outer / "uploads/mirlow.rep", "newest");
  std::filesystem::last_write_time(outer / "uploads/OLD.REP",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  task = StartOnLine("localrecv mail\\MIRLOW.rep");
  ASSERT_TRUE(WaitForTask(task));
  EXPECT_EQ(ExitCode(*line, task), 0);
  shown = ReadLine();
  EXPECT_NE(shown.find("Local upload: took mirlow.rep (6 bytes)"), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(work + "/mail/mirlow.rep"), "newest");
  EXPECT_FALSE(std::filesystem::exists(outer / "uploads/mirlow.rep"));
  EXPECT_EQ(ReadFile(outer / "uploads/taken/mirlow.rep"), "newest");
  EXPECT_TRUE(std::filesystem::exists(outer / "uploads/OLD.REP"));
  unsetenv("MIRLOW_BOARD");
}

// Callers on two lines share the BBS ID and so the packets' names: each
// caller's packets go to and come from a folder of the caller's stem.
TEST_F(TransferTest, LocalTransfersKeepEachCallersPacketsApart) {
  setenv("MIRLOW_BOARD", outer.path().c_str(), 1);
  WriteFile(outer / "uploads/ANN/mirlow.rep", "ann's replies");
  WriteFile(outer / "uploads/mirlow.rep", "nobody's");
  struct Case {
    const char* stem;
    const char* packet;      // the packet downloaded
    int exit;                // of both transfers
    const char* downloaded;  // where it lands, "" for nowhere
    const char* uploaded;    // what the upload takes, "" for nothing
  } cases[] = {
      {"BOB", "bob's packet", 1, "downloads/BOB/mirlow.qwk", ""},
      {"ANN", "ann's packet", 0, "downloads/ANN/mirlow.qwk", "ann's replies"},
      {"../ANN", "sneaky", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    setenv("MIRLOW_CALLER_STEM", c.stem, 1);
    WriteFile(work + "/mirlow.qwk", c.packet);
    std::filesystem::remove(work + "/mail/mirlow.rep");
    uint16_t task = StartOnLine("localsend C MIRLOW.qwk");
    ASSERT_TRUE(WaitForTask(task));
    EXPECT_EQ(ExitCode(*line, task), c.downloaded[0] ? 0 : 1);
    ReadLine(300);
    if (c.downloaded[0]) {
      EXPECT_EQ(ReadFile(outer / c.downloaded), c.packet);
    }
    task = StartOnLine("localrecv mail\\MIRLOW.rep");
    ASSERT_TRUE(WaitForTask(task));
    EXPECT_EQ(ExitCode(*line, task), c.exit);
    ReadLine(300);
    EXPECT_EQ(ReadFile(work + "/mail/mirlow.rep"), c.uploaded);
  }
  unsetenv("MIRLOW_CALLER_STEM");
  // Nobody's packet stays where it was; no other folder was made.
  EXPECT_EQ(ReadFile(outer / "uploads/mirlow.rep"), "nobody's");
  EXPECT_FALSE(std::filesystem::exists(outer / "downloads/mirlow.qwk"));
  EXPECT_FALSE(std::filesystem::exists(outer / "ANN"));
  unsetenv("MIRLOW_BOARD");
}

TEST_F(TransferTest, ALocalUploadPastTheCapIsRefusedAndLeftInTheUploads) {
  setenv("MIRLOW_BOARD", outer.path().c_str(), 1);
  struct Case {
    const char* maxBytes;  // the option in the program table
    int exit;
    bool stored;  // in mail\ and moved to uploads/taken/
  } cases[] = {{"--max-bytes=5", 1, false}, {"--max-bytes=6", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxBytes);
    WriteFile(outer / "programs.cfg", "localrecv " + Bin("localrecv") + " " + c.maxBytes + "\n");
    WriteFile(outer / "uploads/mirlow.rep", "6bytes");
    uint16_t task = StartOnLine("localrecv mail\\MIRLOW.rep");
    ASSERT_TRUE(WaitForTask(task));
    EXPECT_EQ(ExitCode(*line, task), c.exit);
    std::string shown = ReadLine();
    EXPECT_EQ(shown.find("Upload cut off: more than 5 bytes") != std::string::npos, !c.stored) << shown;
    EXPECT_EQ(std::filesystem::exists(work + "/mail/mirlow.rep"), c.stored);
    EXPECT_EQ(std::filesystem::exists(outer / "uploads/mirlow.rep"), !c.stored);
    EXPECT_EQ(std::filesystem::exists(outer / "uploads/taken/mirlow.rep"), c.stored);
  }
  unsetenv("MIRLOW_BOARD");
}

TEST(LocalTransferTest, WithoutABoardNothingIsTransferred) {
  unsetenv("MIRLOW_BOARD");
  TempDir dir;
  WriteFile(dir / "a.qwk", "x");
  std::string out;
  EXPECT_EQ(RunProgram({Bin("localsend"), dir / "a.qwk"}, &out), 1);
  EXPECT_EQ(RunProgram({Bin("zmsend")}, &out), 2);
  EXPECT_EQ(RunProgram({Bin("zmsend"), dir / "missing.qwk"}, &out), 1);
}

}  // namespace qwk::test

// The terminal task on a pseudo-terminal and on a pipe.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/le.h"

namespace qwk::test {

namespace {

// Returns what has arrived once the descriptor stays quiet for 50 ms, or at end of input or an
// error.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) break;
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Skips the two 16-bit words at the front and relies on a zero byte ending the text.
std::string LineText(const std::vector<uint8_t>& m) {
  return std::string(reinterpret_cast<const char*>(m.data() + 4));
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void Put(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace

class PtyTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1, slave = -1;
};

TEST_F(PtyTerminalTest, EditsAndEchoesTypedLines) {
  TerminalLine line(slave, slave);
  line.Acquire();
  // The literal is split because a hex escape would swallow a following c or d as another digit.
  // Of "ab", DEL takes the b, then BS takes the c, which leaves "ad".
  Put(master, "ab\x7f" "c\x08" "d\r\nnext\r");
  usleep(20000);
  line.Pump();
  ASSERT_TRUE(line.HasMessage());
  std::vector<uint8_t> m = line.PopMessage();
  // The first word gives the kind of message: 1 for a typed line, 8 for a hang-up.
  EXPECT_EQ(DecodeFixed16(m.data()), 1);
  EXPECT_EQ(DecodeFixed16(m.data() + 2), 1);
  EXPECT_EQ(LineText(m), "ad");
  ASSERT_TRUE(line.HasMessage());
  EXPECT_EQ(LineText(line.PopMessage()), "next");  // the LF of CR LF made no empty line
  EXPECT_FALSE(line.HasMessage());
  // Each erased key is shown as backspace, blank, backspace.
  EXPECT_EQ(Drain(master), "ab\b \bc\b \bd\r\nnext\r\n");
}

TEST_F(PtyTerminalTest, ALoneCrIsShownAsCrLf) {
  TerminalLine line(slave, slave);
  line.Acquire();
  const char text[] = "one\rtwo\r\nthree\r";
  // The length leaves out the terminating zero. The last CR has nothing after it and must still
  // come out as CR LF.
  line.Write(text, sizeof(text) - 1);
  EXPECT_EQ(Drain(master), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(PtyTerminalTest, KeysBeyondTheLongestLineAreDropped) {
  TerminalLine line(slave, slave);
  line.Acquire();
  std::string typed(TerminalLine::kMaxLine + 50, 'k');
  Put(master, typed);
  Put(master, "\r");
  // Draining the echo each round keeps a full terminal buffer from holding up Pump.
  for (int i = 0; i < 50 && !line.HasMessage(); ++i) {
    usleep(10000);
    line.Pump();
    Drain(master);
  }
  ASSERT_TRUE(line.HasMessage());
  EXPECT_EQ(LineText(line.PopMessage()).size(), TerminalLine::kMaxLine);
}

TEST_F(PtyTerminalTest, ClosingTheTerminalIsAHangUp) {
  TerminalLine line(slave, slave);
  line.Acquire();
  Put(master, "half a li");
  close(master);
  // Gives TearDown a valid descriptor to close in place of the one just closed.
  master = open("/dev/null", O_RDONLY);
  usleep(20000);
  line.Pump();
  ASSERT_TRUE(line.HasMessage());
  // The unfinished line is not delivered; the hang-up is the first message.
  EXPECT_EQ(DecodeFixed16(line.PopMessage().data()), 8);
  EXPECT_TRUE(line.hungUp());
}

TEST(PipeTerminalTest, WorksWithoutEchoAndEndOfInputIsAHangUp) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  {
    TerminalLine line(in[0], out[1]);
    line.Acquire();
    Put(in[1], "d\nq\n");
    // The bytes already in the pipe stay readable, so both lines come before the end of input.
    close(in[1]);
    line.Pump();
    ASSERT_TRUE(line.HasMessage());
    EXPECT_EQ(LineText(line.PopMessage()), "d");
    EXPECT_EQ(LineText(line.PopMessage()), "q");
    line.Pump();
    ASSERT_TRUE(line.HasMessage());
    EXPECT_EQ(DecodeFixed16(line.PopMessage().data()), 8);
  }
  // With the last write end closed, Drain meets the end of the pipe instead of waiting out its
  // timeout.
  close(out[1]);
  EXPECT_EQ(Drain(out[0]), "");  // nothing echoed on a pipe
  close(in[0]);
  close(out[0]);
}

}  // namespace qwk::test

// mirlow's offline settings: user set's QWKE options and limits (kept for
// the next log-on, refused when malformed), board limits, board check.
#include <filesystem>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

// Runs the mirlow program as a child process on a board made afresh for each test, and judges it
// by its exit code and by text found in its output. SetUp makes the board and adds Ann Caller;
// commands within one test share that board, so later ones see what earlier ones stored.
class OfflineVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board = dir / "board";
    ASSERT_EQ(Mirlow({"init", board}), 0);
    ASSERT_EQ(Mirlow({"user", "add", board, "Ann Caller"}), 0);
  }
  // Input is closed before the wait, so a command that reads it meets its end instead of holding
  // the test up. `out` is replaced, not appended to, so one string can serve several calls.
  int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), Bin("mirlow"));
    Process p(args, false, true);
    p.CloseInput();
    int code = p.Wait(30);
    if (out) *out = p.output;
    return code;
  }
  TempDir dir;
  std::string board;
};

TEST_F(OfflineVerbsTest, UserSetTakesTheOptionsAndRefusesBadValues) {
  // The rows run in order on the same caller and build on each other: the second names no area
  // limit yet expects the 500 set by the first, and the third expects the second's packet limit of
  // 0 ("none") to remain, while "default" gives "none (the board's)".
  struct Case {
    std::vector<std::string> options;
    int code;
    const char* says;
  } cases[] = {
      {{"--qwke", "off", "--area-limit", "500"}, 0,
       "Ann Caller: QWKE off, long conference names on, own echo messages included; limits: 500 per area, none (the "
       "board's) per packet."},
      {{"--own-echo", "off", "--packet-limit", "0"}, 0,
       "Ann Caller: QWKE off, long conference names on, own echo messages left out; limits: 500 per area, none per "
       "packet."},
      {{"--area-limit", "default", "--qwke", "on", "--long-names", "off"}, 0,
       "Ann Caller: QWKE on, long conference names off, own echo messages left out; limits: none (the board's) per "
       "area, none per packet."},
      {{"--qwke", "maybe"}, 2, "--qwke takes on or off"},
      {{"--area-limit", "70000"}, 2, "--area-limit takes a count of messages 0..65535"},
      {{"--packet-limit", "-1"}, 2, "--packet-limit takes a count of messages"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"user", "set", board, "Ann Caller"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string out;
    // The failure text prints the first two options, so a row needs at least two.
    EXPECT_EQ(Mirlow(args, &out), c.code) << c.options[0] << " " << c.options[1] << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  std::string out;
  EXPECT_EQ(Mirlow({"board", "limits", board, "--area-limit", "200"}, &out), 0);
  EXPECT_NE(out.find("at most 200 per area and any number in all"), std::string::npos) << out;
}

TEST_F(OfflineVerbsTest, BoardCheckReadsDoorIdAsReadersDo) {
  std::string out;
  EXPECT_EQ(Mirlow({"board", "check", board}, &out), 0) << out;
  EXPECT_NE(out.find("door.id is as readers need it."), std::string::npos) << out;
  // What boards made before control messages announce.
  WriteFile(board + "/door/door.id",
            "DOOR = Mirlow QWK\r\nVERSION = 2.10\r\nSYSTEM = Mirlow BBS\r\nCONTROLNAME = QWK\r\nCONTROLTYPE = ADD\r\n");
  // The same board gave 0 above, so only the rewritten door.id accounts for the 1.
  EXPECT_EQ(Mirlow({"board", "check", board}, &out), 1) << out;
  EXPECT_NE(out.find("warning: door.id announces CONTROLTYPE = ADD without DROP"), std::string::npos) << out;
}

}  // namespace qwk::test

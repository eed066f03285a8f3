// A caller on a demo board, driven through choice D by the real mirlow and
// qwkdoor programs on a pseudo-terminal. The demo board's transfers are
// local: the packet lands in BOARD/downloads/.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

class DownloadSession : public ::testing::Test {
 protected:
  static constexpr const char* kMenu =
      "[S]et High pointers, [D]ownload QWK mail, [U]pload QWK Replies, [Q]uit\r\n: ";

  void SetUp() override {
    board = dir / "board";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}, &out), 0) << out;
  }
  std::vector<std::string> Run(const std::string& user = "Demo Caller") {
    return {Bin("mirlow"), "run", board, "--line", "0", "--user", user};
  }

  // Choice D answered yes throughout (every network too), Z, no retry, and
  // `pointers` at the pointer question. Returns the door's output.
  std::string Download(const std::string& pointers) {
    Process door(Run());
    EXPECT_TRUE(door.WaitFor(kMenu)) << door.output;
    door.Send("d\r");
    for (const char* q : {"Collect new email (y/N)?", "Collect new public messages (y/N)?",
                          "Collect new bulletins (y/N)?", "Collect new File listings (y/N)?"}) {
      EXPECT_TRUE(door.WaitFor(q)) << door.output;
      door.Send("y\r");
    }
    // Every network question, until the protocol question comes.
    size_t from = door.output.size();
    for (int i = 0; i < 120; ++i) {
      size_t at = 0;
      if (door.WaitForAny({"messages? (y/N)", "[Q]uit: "}, from, 60, &at) != 0) break;
      from = at + 1;
      door.Send("y\r");
    }
    EXPECT_NE(door.output.find("Download with [X]modem"), std::string::npos) << door.output;
    door.Send("z\r");
    EXPECT_TRUE(door.WaitFor("do you want to try again (y/N)?", 60)) << door.output;
    door.Send("n\r");
    EXPECT_TRUE(door.WaitFor("Set High Msg Pointers (Y/n)?")) << door.output;
    door.Send(pointers + "\r");
    EXPECT_TRUE(door.WaitFor(kMenu, 30)) << door.output;
    door.Send("q\r");
    EXPECT_EQ(door.Wait(), 0);
    return door.output;
  }

  TempDir dir;
  std::string board;
};

}  // namespace qwk::test

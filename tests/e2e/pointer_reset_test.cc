// Choice S as a new caller meets it on a demo board: every pointer moves to
// the present, as the host's records then show.
#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

namespace {

int Mirlow(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), Bin("mirlow"));
  return RunProgram(args, out);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PointerResetTest, ChoiceSMovesEveryPointerToThePresent) {
  TempDir dir;
  std::string board = dir / "board";
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  std::string before;
  ASSERT_EQ(Mirlow({"email", "list", board, "--json"}, &before), 0);
  ASSERT_GT(Count(before, "\"to\": \"Demo Caller\""), 0u);
  ASSERT_GT(Count(before, "\"status\": 2"), 0u);

  Process door({Bin("mirlow"), "run", board, "--line", "0", "--user", "Demo Caller"});
  ASSERT_TRUE(door.WaitFor("[Q]uit\r\n: ")) << door.output;
  door.Send("s\r");
  ASSERT_TRUE(door.WaitFor("Are you sure? (y/N)")) << door.output;
  door.Send("y\r");
  ASSERT_TRUE(door.WaitFor("High Message Pointers removed.\r\n")) << door.output;
  EXPECT_NE(door.output.find("Setting Bulletin High Msg Read\r\n"
                             "Setting Email High Msg Read\r\n"
                             "Setting FidoNet High Msg Read\r\n"
                             "Setting HobbyNet High Msg Read\r\n"
                             "High Message Pointers removed.\r\n"),
            std::string::npos)
      << door.output;
  door.Send("q\r");
  ASSERT_EQ(door.Wait(), 0);

  // The caller's email is read; the sender who asked for a notice got one.
  std::string mail;
  ASSERT_EQ(Mirlow({"email", "list", board, "--to", "Demo Caller", "--json"}, &mail), 0);
  EXPECT_GT(Count(mail, "\"status\": 0"), 0u) << mail;
  EXPECT_EQ(Count(mail, "\"status\": 1"), 0u) << mail;
  EXPECT_EQ(Count(mail, "\"status\": 2"), 0u) << mail;
  std::string all;
  ASSERT_EQ(Mirlow({"email", "list", board, "--json"}, &all), 0);
  EXPECT_NE(all.find("Your mail to Demo Caller has been delivered.\\r"), std::string::npos) << all;

  // Subscribed areas stand at their tops (chat holds 2..4, tech 2..3, the
  // netmail area 2); an area the caller does not take is left alone.
  std::string fido;
  ASSERT_EQ(Mirlow({"subscription", "list", board, "FidoNet", "--user", "Demo Caller", "--json"}, &fido), 0);
  for (const char* want : {"\"tag\": \"CHAT\", \"lastRead\": 4, \"subscribed\": true",
                           "\"tag\": \"TECH\", \"lastRead\": 3, \"subscribed\": true",
                           "\"tag\": \"SWAP\", \"lastRead\": 0, \"subscribed\": false",
                           "\"tag\": \"NETMAIL\", \"lastRead\": 2, \"subscribed\": true"}) {
    EXPECT_NE(fido.find(want), std::string::npos) << want << "\n" << fido;
  }

  // The message-base pointer and the bulletin time were written back at log-off.
  std::string callers;
  ASSERT_EQ(Mirlow({"user", "list", board, "--json"}, &callers), 0);
  std::string demo = callers.substr(callers.find("\"name\":\"Demo Caller\""));
  demo = demo.substr(0, demo.find('}'));
  EXPECT_EQ(demo.find("\"messageBaseDay\":0,"), std::string::npos) << demo;
  EXPECT_EQ(demo.find("\"bulletinTime\":0,"), std::string::npos) << demo;
  EXPECT_TRUE(std::filesystem::exists(board + "/door/bull/democall.bul") ||
              std::filesystem::exists(board + "/door/bull/DEMOCALL.BUL"));
}

}  // namespace qwk::test

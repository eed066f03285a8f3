// mirlow login on a pseudo-terminal, as sshd or telnetd runs it: names and
// passwords right and wrong, what the caller is told, what the sysop's log
// keeps, and that a password is nowhere on the board in the clear.
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

namespace {

constexpr const char* kMenu = "[U]pload QWK Replies, [Q]uit";
constexpr const char* kRefused = "Wrong name or password.";
constexpr const char* kPassword = "Tr0ub4dor&3";

// Every byte under `dir` (the store, its journal, the log, the door's files).
std::string AllBytes(const std::string& dir) {
  std::string all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) all += ReadFile(e.path());
  }
  return all;
}

}  // namespace

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board = dir / "board";
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}), 0);
    SetPassword("Demo Caller", kPassword);
  }
  void SetPassword(const std::string& name, const std::string& password) {
    Process p({Bin("mirlow"), "user", "passwd", board, name}, false, true);
    p.Send(password + "\n");
    p.CloseInput();
    ASSERT_EQ(p.Wait(30), 0) << p.output;
  }
  // The log-on as sshd runs it, the caller at 10.0.0.7.
  std::vector<std::string> Login() {
    return {"/usr/bin/env", "SSH_CLIENT=10.0.0.7 50000 22", Bin("mirlow"), "login", board};
  }
  // Waits until `text` shows after position `from` of the output.
  static bool WaitAfter(Process& login, const std::string& text, size_t from, int seconds = 10) {
    return login.WaitFrom(text, from, seconds) != std::string::npos;
  }
  // Types a name and a password at the next prompts.
  static void Try(Process& login, const std::string& name, const std::string& password) {
    size_t from = login.output.rfind("Password: ");
    from = from == std::string::npos ? 0 : from + 1;
    ASSERT_TRUE(WaitAfter(login, "Name: ", from)) << login.output;
    from = login.output.find("Name: ", from);
    login.Send(name + "\r");
    ASSERT_TRUE(WaitAfter(login, "Password: ", from)) << login.output;
    login.Send(password + "\r");
  }
  std::string Log() {
    std::string out;
    RunProgram({Bin("mirlow"), "log", board}, &out);
    return out;
  }
  TempDir dir;
  std::string board;
};

TEST_F(LoginTest, TheRightPasswordRunsTheDoorOnAFreeLine) {
  Process login(Login());
  ASSERT_TRUE(login.WaitFor("Welcome to Mirlow BBS.")) << login.output;
  // Letter case of the name does not matter; the password is never echoed.
  Try(login, "demo caller", kPassword);
  ASSERT_TRUE(login.WaitFor(kMenu)) << login.output;
  EXPECT_EQ(login.output.find(kPassword), std::string::npos);
  login.Send("q\r");
  EXPECT_EQ(login.Wait(20), 0) << login.output;
  std::string log = Log();
  EXPECT_NE(log.find("line 0 Demo Caller: logged on from 10.0.0.7"), std::string::npos) << log;
  EXPECT_NE(log.find("line 0 Demo Caller: logged off"), std::string::npos) << log;
}

TEST_F(LoginTest, EveryRefusalSaysTheSameAndIsLoggedWithTheAddress) {
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "add", board, "No Password"}), 0);
  struct Case {
    const char* row;
    const char* name;
    const char* password;
    const char* logged;  // the cause the sysop reads
  } cases[] = {
      {"wrong password", "Demo Caller", "guess-one", "Demo Caller: log-on refused from 10.0.0.7: wrong password"},
      {"unknown name", "Nobody Here", kPassword, "Nobody Here: log-on refused from 10.0.0.7: no caller has this name"},
      {"no password", "No Password", "", "No Password: log-on refused from 10.0.0.7: the caller has no password"},
      {"no password, one typed", "No Password", kPassword,
       "No Password: log-on refused from 10.0.0.7: the caller has no password"},
  };
  std::string firstAnswer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Process login(Login());
    Try(login, c.name, c.password);
    size_t asked = login.output.rfind("Password: ");
    ASSERT_TRUE(WaitAfter(login, std::string(kRefused) + "\r\r\nName: ", asked, 20)) << login.output;
    std::string answer = login.output.substr(asked);
    if (firstAnswer.empty()) firstAnswer = answer;
    EXPECT_EQ(answer, firstAnswer);
    EXPECT_EQ(login.output.find(kMenu), std::string::npos);
    login.HangUp();
    EXPECT_NE(login.Wait(10), 0);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
}

TEST_F(LoginTest, ThreeWrongPasswordsEndTheCallEachSlowerThanTheLast) {
  Process login(Login());
  std::vector<double> waits;
  for (const char* guess : {"guess-one", "guess-two", "guess-three"}) {
    Try(login, "Demo Caller", guess);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitAfter(login, kRefused, login.output.rfind("Password: "), 20)) << login.output;
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
  }
  ASSERT_TRUE(login.WaitFor("Too many tries; goodbye.")) << login.output;
  EXPECT_EQ(login.Wait(10), 1);
  EXPECT_EQ(login.output.find(kMenu), std::string::npos);
  // No wait after the first failure, then one more second for each.
  EXPECT_LT(waits[0], 0.9);
  EXPECT_GE(waits[1], 0.9);
  EXPECT_GE(waits[2], 1.9);
  EXPECT_NE(Log().find("wrong password (3 failures in a row)"), std::string::npos) << Log();

  // The next call under the name starts where the count is; a log-on clears it.
  Process next(Login());
  Try(next, "Demo Caller", kPassword);
  ASSERT_TRUE(next.WaitFor(kMenu, 20)) << next.output;
  next.Send("q\r");
  EXPECT_EQ(next.Wait(20), 0);
  Process after(Login());
  Try(after, "Demo Caller", "guess-four");
  ASSERT_TRUE(WaitAfter(after, kRefused, 0)) << after.output;
  std::string log = Log();
  EXPECT_NE(log.substr(log.rfind("log-on refused")).find("wrong password (1 failure in a row)"), std::string::npos)
      << log;
}

TEST_F(LoginTest, NoPasswordIsOnTheBoardInTheClear) {
  const std::string second = "s3cond-Secret";
  Process add({Bin("mirlow"), "user", "add", board, "Ann Other", "--password-stdin"}, false, true);
  add.Send(second + "\r\n");
  add.CloseInput();
  ASSERT_EQ(add.Wait(30), 0) << add.output;
  // A log-on with each, and failures that typed the other's password.
  for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
           {"Ann Other", second}, {"Demo Caller", kPassword}}) {
    Process login(Login());
    Try(login, name, name == "Ann Other" ? kPassword : second);
    ASSERT_TRUE(WaitAfter(login, kRefused, 0)) << login.output;
    Try(login, name, password);
    ASSERT_TRUE(login.WaitFor(kMenu, 20)) << login.output;
    login.Send("q\r");
    EXPECT_EQ(login.Wait(20), 0);
  }
  std::string all = AllBytes(board);
  EXPECT_EQ(all.find(kPassword), std::string::npos);
  EXPECT_EQ(all.find(second), std::string::npos);
  // What is kept: a salted yescrypt hash, a different one for each caller.
  std::string out;
  ASSERT_EQ(RunProgram({"/usr/bin/sqlite3", board + "/board.db", "SELECT hash FROM caller_passwords ORDER BY name"},
                       &out),
            0);
  ASSERT_EQ(out.rfind("$y$", 0), 0u) << out;
  EXPECT_NE(out.find("\n$y$"), std::string::npos) << out;
}

TEST_F(LoginTest, PasswdTakesOnlyAGoodPasswordForACaller) {
  struct Case {
    const char* row;
    const char* name;
    const char* input;
    const char* told;
  } cases[] = {
      {"too short", "Demo Caller", "abc\n", "at least 6 characters"},
      {"nothing", "Demo Caller", "", "no password on standard input"},
      {"no such caller", "Nobody Here", "long-enough\n", "no caller named 'Nobody Here'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Process p({Bin("mirlow"), "user", "passwd", board, c.name}, false, true);
    p.Send(c.input);
    p.CloseInput();
    EXPECT_EQ(p.Wait(30), 1);
    EXPECT_NE(p.output.find(c.told), std::string::npos) << p.output;
  }
  // The password from before still holds.
  Process login(Login());
  Try(login, "Demo Caller", kPassword);
  ASSERT_TRUE(login.WaitFor(kMenu, 20)) << login.output;
  login.Send("q\r");
  EXPECT_EQ(login.Wait(20), 0);
}

TEST_F(LoginTest, ABoardFromBeforePasswordsOpensAndTakesThem) {
  std::string out;
  ASSERT_EQ(RunProgram({"/usr/bin/sqlite3", board + "/board.db",
                        "DROP TABLE caller_passwords; DROP TABLE logon_failures; DROP TABLE board_settings;"},
                       &out),
            0)
      << out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board}, &out), 0) << out;
  EXPECT_NE(out.find("Demo Caller"), std::string::npos);
  // Its callers have no password until the sysop gives one.
  Process refused(Login());
  Try(refused, "Demo Caller", kPassword);
  ASSERT_TRUE(refused.WaitFor(kRefused, 5)) << refused.output;
  SetPassword("Demo Caller", kPassword);
  Process login(Login());
  Try(login, "Demo Caller", kPassword);
  ASSERT_TRUE(login.WaitFor(kMenu, 20)) << login.output;
  login.Send("q\r");
  EXPECT_EQ(login.Wait(20), 0);
}

TEST_F(LoginTest, WithSignUpOffAnUnknownNameIsRefusedAsAWrongPassword) {
  std::string out;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "signup", board}, &out), 0);
  EXPECT_NE(out.find("Sign-up of new callers is off."), std::string::npos) << out;
  // Set on, then off again: as never set.
  ASSERT_EQ(RunProgram({Bin("mirlow"), "signup", board, "on"}), 0);
  ASSERT_EQ(RunProgram({Bin("mirlow"), "signup", board, "off"}, &out), 0);
  EXPECT_NE(out.find("Sign-up of new callers is off."), std::string::npos) << out;
  EXPECT_NE(RunProgram({Bin("mirlow"), "signup", board, "maybe"}), 0);

  Process login(Login());
  Try(login, "Brand New", "a-Password-1");
  size_t asked = login.output.rfind("Password: ");
  ASSERT_TRUE(WaitAfter(login, std::string(kRefused) + "\r\r\nName: ", asked, 20)) << login.output;
  EXPECT_EQ(login.output.find("Sign up"), std::string::npos) << login.output;
  login.HangUp();
  EXPECT_NE(login.Wait(10), 0);
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board}, &out), 0);
  EXPECT_EQ(out.find("Brand New"), std::string::npos) << out;
}

TEST_F(LoginTest, WithSignUpOnANewNameChoosesAPasswordAndBecomesACaller) {
  const std::string chosen = "N3w-caller-pw";
  ASSERT_EQ(RunProgram({Bin("mirlow"), "signup", board, "on"}), 0);
  struct Case {
    const char* row;
    const char* answer;   // to "Sign up as a new caller?"
    const char* again;    // the password typed the second time
    const char* told;     // what the caller reads next
    bool joined;
  } cases[] = {
      {"declined", "n", "", "Name: ", false},
      {"passwords differ", "y", "something-else", "Not signed up: the two passwords differ.", false},
      {"signed up", "y", chosen.c_str(), kMenu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Process login(Login());
    ASSERT_TRUE(login.WaitFor("Name: ")) << login.output;
    login.Send("Brand New\r");
    ASSERT_TRUE(login.WaitFor("Sign up as a new caller? (Y/N) ")) << login.output;
    size_t from = login.output.size();
    login.Send(std::string(c.answer) + "\r");
    if (*c.answer == 'y') {
      ASSERT_TRUE(WaitAfter(login, "Choose a password: ", from)) << login.output;
      login.Send(chosen + "\r");
      ASSERT_TRUE(WaitAfter(login, "The same again: ", from)) << login.output;
      login.Send(std::string(c.again) + "\r");
    }
    ASSERT_TRUE(WaitAfter(login, c.told, from, 20)) << login.output;
    EXPECT_EQ(login.output.find(chosen), std::string::npos);  // never echoed
    if (c.joined) {
      login.Send("q\r");
      EXPECT_EQ(login.Wait(20), 0) << login.output;
    } else {
      login.HangUp();
      EXPECT_NE(login.Wait(10), 0);
    }
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board, "--json"}, &out), 0);
    EXPECT_EQ(out.find("Brand New") != std::string::npos, c.joined) << out;
  }
  // The new caller has what 'user add' gives by default, and logs on again
  // with the chosen password like any caller.
  std::string list;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "user", "list", board}, &list), 0);
  EXPECT_NE(list.find("Brand New"), std::string::npos) << list;
  EXPECT_NE(Log().find("Brand New: signed up from 10.0.0.7 as a new caller"), std::string::npos) << Log();
  Process again(Login());
  Try(again, "Brand New", chosen);
  ASSERT_TRUE(again.WaitFor(kMenu, 20)) << again.output;
  again.Send("q\r");
  EXPECT_EQ(again.Wait(20), 0);
  EXPECT_EQ(AllBytes(board).find(chosen), std::string::npos);
}

}  // namespace qwk::test

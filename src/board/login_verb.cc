// mirlow login: the board's log-on for a caller who connected from
// elsewhere, run by the real servers (sshd's ForceCommand, telnetd's login
// program) on the connection's terminal. Shows the board's name, asks for
// the caller's name and password, takes the first free line and runs the
// door there as mirlow run does (line_session.h).
//
// A name that is no caller's, a caller without a password and a wrong
// password are refused with the same words after the same work, so that
// the log-on tells no one which names exist. Each failure under a name
// makes the next one under it wait longer, and goes to the board's log with
// the caller's address.
//
// With sign-up on (`mirlow signup BOARD on`), a name that is no caller's is
// offered to sign up instead: the new caller chooses a password, asked
// twice, and gets what `user add` gives by default.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "board/board.h"
#include "board/caller_names.h"
#include "board/line_session.h"
#include "board/password.h"
#include "board/password_prompt.h"
#include "board/verbs.h"
#include "packet/packet_names.h"
#include "platform/board_log.h"

namespace qwk::board {

namespace {

constexpr int kTries = 3;
constexpr int kPromptSeconds = 120;
constexpr int kLongestDelay = 30;
constexpr const char* kRefused = "Wrong name or password.";

void Say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// The board's name: the first line of the door's control.dat template.
std::string BoardName(Board& board) {
  std::ifstream in(board.DoorDir().str() + "/" + kControlName);
  std::string name;
  std::getline(in, name);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  return name.empty() ? "the board" : name;
}

// Where the caller is: given by the server (telnetd's %h), else sshd's
// SSH_CLIENT, else REMOTEHOST (set by some telnet servers).
std::string RemoteAddress(const Options& o) {
  if (o.Has("--from") && !o.Get("--from").empty()) return o.Get("--from");
  if (const char* ssh = getenv("SSH_CLIENT")) {
    std::string client = ssh;
    return client.substr(0, client.find(' '));
  }
  if (const char* host = getenv("REMOTEHOST")) return host;
  return "this machine";
}

// After the n-th failure in a row under a name: 0, 1, 2, ... seconds, at
// most kLongestDelay.
int DelayAfter(int failures) { return std::min(std::max(failures - 1, 0), kLongestDelay); }

enum class SignUp { kDone, kDeclined, kFailed, kHungUp };

// Offers the unknown `name` a sign-up; kDone with the new caller in *out.
SignUp OfferSignUp(Board& board, const std::string& boardDir, const std::string& from, const std::string& name,
                   Caller* out) {
  std::string answer, password, again;
  Say("No caller has the name " + name + ".\r\n");
  Answer a = Ask("Sign up as a new caller? (Y/N) ", true, kPromptSeconds, &answer);
  if (a != Answer::kTyped) return SignUp::kHungUp;
  if (answer != "y" && answer != "Y") return SignUp::kDeclined;
  if (!ValidName(name)) {
    Say("A name has at most 31 letters, digits, blanks or signs.\r\n");
    return SignUp::kFailed;
  }
  a = Ask("Choose a password: ", false, kPromptSeconds, &password);
  if (a == Answer::kTyped) a = Ask("The same again: ", false, kPromptSeconds, &again);
  if (a != Answer::kTyped) return SignUp::kHungUp;
  std::string why, hash;
  bool ok = password == again && AcceptablePassword(password, &why);
  if (password != again) why = "the two passwords differ";
  if (ok) hash = HashPassword(password, &why);
  std::fill(password.begin(), password.end(), '\0');
  std::fill(again.begin(), again.end(), '\0');
  if (!ok || hash.empty()) {
    Say("Not signed up: " + why + ".\r\n");
    return SignUp::kFailed;
  }
  Caller c;  // conference 0 and file library 0, as 'user add' gives
  c.name = name;
  c.stem = FreeStemFromName(board, name);
  std::string error;
  if (!board.AddCaller(c, &error) || !board.SetPasswordHash(c.name, hash, &error)) {
    AppendBoardLog(boardDir, -1, name, "sign-up from " + from + " failed: " + error);
    Say("Not signed up: the board cannot take new callers now.\r\n");
    return SignUp::kFailed;
  }
  AppendBoardLog(boardDir, -1, name, "signed up from " + from + " as a new caller (stem " + c.stem + ")");
  Say("Welcome, " + name + ".\r\n");
  *out = c;
  return SignUp::kDone;
}

int RunLogin(const Args& args) {
  Options o(args, {}, {"--from"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("login needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  char real[PATH_MAX];
  if (!realpath(board.dir().c_str(), real)) return Fail("cannot resolve " + board.dir().str());
  const std::string boardDir = real;
  const std::string from = RemoteAddress(o);

  Say("\r\nWelcome to " + BoardName(board) + ".\r\n\r\n");
  const bool signUpOn = board.Setting("signup", "off") == "on";
  Caller caller;
  bool loggedOn = false;
  for (int tries = 0; tries < kTries && !loggedOn;) {
    std::string name, password;
    Answer a = Ask("Name: ", true, kPromptSeconds, &name);
    if (a == Answer::kTyped && name.empty()) continue;
    // Only with sign-up on is an unknown name told apart, before a password.
    if (a == Answer::kTyped && signUpOn && !board.FindCaller(name, &caller)) {
      ++tries;
      SignUp s = OfferSignUp(board, boardDir, from, name, &caller);
      if (s == SignUp::kHungUp) return 1;
      loggedOn = s == SignUp::kDone;
      continue;
    }
    if (a == Answer::kTyped) a = Ask("Password: ", false, kPromptSeconds, &password);
    if (a == Answer::kHungUp) return 1;
    if (a == Answer::kTimedOut) {
      Say("No answer; goodbye.\r\n");
      return 1;
    }
    ++tries;
    bool known = board.FindCaller(name, &caller);
    std::string hash = known ? board.PasswordHash(caller.name) : "";
    bool matches = PasswordMatches(password, hash);
    std::fill(password.begin(), password.end(), '\0');
    if (matches) {
      board.ClearLogonFailures(name);
      loggedOn = true;
      break;
    }
    int failures = board.AddLogonFailure(name);
    const char* why = !known ? "no caller has this name" : hash.empty() ? "the caller has no password" : "wrong password";
    AppendBoardLog(boardDir, -1, known ? caller.name : name,
                   "log-on refused from " + from + ": " + why + " (" + std::to_string(failures) +
                       " failure" + (failures == 1 ? "" : "s") + " in a row)");
    sleep(static_cast<unsigned>(DelayAfter(failures)));
    Say(std::string(kRefused) + "\r\n");
  }
  if (!loggedOn) {
    Say("Too many tries; goodbye.\r\n");
    return 1;
  }

  // The first free line, as `mirlow run --line any` takes it: the session
  // says which, or that every line is busy.
  LineSessionRequest session;
  session.board = LinuxPath(boardDir);
  session.line = "any";
  session.caller = caller.name;
  session.from = from;
  return RunLineSession(session);
}

}  // namespace

MIRLOW_VERB("login", "BOARD [--from ADDRESS]",
            "The board's log-on for callers who connect from elsewhere, run by sshd\n"
            "(ForceCommand) or by a telnet server in place of login, on the connection's\n"
            "terminal. Shows the board's name, asks for the caller's name and password (three\n"
            "tries), takes the first free line and runs the door there as 'run' does. Failed\n"
            "tries are slowed and logged with the caller's address: --from (a telnet server's\n"
            "remote host), else SSH_CLIENT, else REMOTEHOST. See README, 'Callers from elsewhere'.",
            RunLogin);

}  // namespace qwk::board

// A caller who reaches the board from elsewhere, through a real server and
// client (sshd and ssh, telnetd and telnet): the client runs on pipes, as
// the caller's terminal program would drive it, and lrzsz's rz and sz run on
// the caller's side of the connection, through the client.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/demo_replies.h"
#include "e2e/multimail_driver.h"
#include "e2e/process.h"
#include "platform/spawn.h"

namespace qwk::test {

// A port on 127.0.0.1 nobody listens on, or -1 when this machine forbids
// listening (then the test skips).
inline int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(a);
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(s, 1) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

// True once something accepts connections on the port.
inline bool Listening(int port, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(s);
    if (up) return true;
    usleep(50000);
  }
  return false;
}

// Waits until `text` shows after position `from` of what the client shows.
inline bool WaitAfter(Process& client, const std::string& text, size_t from, int seconds = 20) {
  return client.WaitFrom(text, from, seconds) != std::string::npos;
}

// The board's log-on (mirlow login) as a caller goes through it, up to the
// door's menu; false when a prompt or the menu did not come.
inline bool LogOnAs(Process& client, const std::string& name, const std::string& password, int seconds = 20) {
  if (!WaitAfter(client, "Name: ", 0, seconds)) return false;
  client.Send(name + "\r");
  if (!WaitAfter(client, "Password: ", 0, seconds)) return false;
  client.Send(password + "\r");
  return WaitAfter(client, "[U]pload QWK Replies, [Q]uit", 0, seconds);
}

// The caller's protocol program `argv`, run in `cwd` on a byte stream the
// test relays to and from the client. Returns its exit code, -1 after
// `seconds`. With `dropAfter`, the caller drops the connection once that
// many bytes went through: the client and the program are killed, and -2
// returned.
inline int RunThroughClient(Process& client, std::vector<std::string> argv, const std::string& cwd, int seconds,
                            size_t dropAfter = 0) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult program = SpawnProgram(args.data(), [&]() -> int {
    if (chdir(cwd.c_str()) != 0) return errno;
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    return 0;
  });
  close(pair[1]);
  if (!program.Started()) {
    close(pair[0]);
    return -1;
  }
  int status = 0;
  bool ended = false;
  size_t relayed = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (dropAfter > 0 && relayed >= dropAfter) {
      kill(client.pid(), SIGKILL);
      kill(program.pid, SIGKILL);
      waitpid(program.pid, nullptr, 0);
      close(pair[0]);
      return -2;
    }
    struct pollfd fds[2] = {{client.LineFd(), POLLIN, 0}, {pair[0], POLLIN, 0}};
    poll(fds, 2, 10);
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(client.LineFd(), buffer, sizeof(buffer));
      if (n > 0) (void)!send(pair[0], buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
      if (n > 0) relayed += static_cast<size_t>(n);
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(pair[0], buffer, sizeof(buffer));
      if (n > 0) client.Send(std::string(buffer, static_cast<size_t>(n)));
      if (n > 0) relayed += static_cast<size_t>(n);
    }
    ended = waitpid(program.pid, &status, WNOHANG) == program.pid;
  }
  close(pair[0]);
  if (!ended) {
    kill(program.pid, SIGKILL);
    waitpid(program.pid, nullptr, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A demo board whose transfers run lrzsz on the caller's line, and whose
// caller has a password; the caller's own directory beside it.
class RemoteCallerTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "far-away-9";
  static constexpr const char* kMenu = "[U]pload QWK Replies, [Q]uit";

  void SetUp() override {
    if (access("/usr/bin/rz", X_OK) != 0 || access("/usr/bin/sz", X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
    board = dir / "board";
    caller = dir / "caller";
    std::filesystem::create_directories(caller);
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}), 0);
    const std::string plain = dir / "plain";
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", plain}), 0);
    std::filesystem::copy_file(plain + "/programs.cfg", board + "/programs.cfg",
                               std::filesystem::copy_options::overwrite_existing);
    Process passwd({Bin("mirlow"), "user", "passwd", board, "Demo Caller"}, false, true);
    passwd.Send(std::string(kPassword) + "\n");
    passwd.CloseInput();
    ASSERT_EQ(passwd.Wait(30), 0) << passwd.output;
  }

  // The log-on, up to the door's menu.
  static void LogOn(Process& client) {
    ASSERT_TRUE(WaitAfter(client, "Welcome to Mirlow BBS.", 0)) << client.output;
    ASSERT_TRUE(LogOnAs(client, "Demo Caller", kPassword)) << client.output;
  }

  // Answers each question that shows after `from` until `until` shows;
  // false when it does not.
  static bool Answer(Process& client, size_t from, const std::vector<std::pair<std::string, std::string>>& answers,
                     const std::string& until, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::string> texts;
    for (const auto& a : answers) texts.push_back(a.first);
    texts.push_back(until);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
      size_t at = 0;
      int which = client.WaitForAny(texts, from, static_cast<int>(std::max<long long>(left.count(), 0)), &at);
      if (which < 0) return false;
      if (which == static_cast<int>(answers.size())) return true;
      client.Send(answers[static_cast<size_t>(which)].second);
      from = at + texts[static_cast<size_t>(which)].size();
    }
  }

  // Choice D, everything collected, by Zmodem into the caller's directory.
  void Download(Process& client) {
    size_t from = client.output.size();
    client.Send("d\r");
    ASSERT_TRUE(Answer(client, from, {{"(y/N)", "y\r"}}, "[Z]modem or [Q]uit: ")) << client.output.substr(from);
    from = client.output.find("[Z]modem or [Q]uit: ", from);
    client.Send("z\r");
    // The door's own programs take the line once the answer is echoed.
    ASSERT_TRUE(WaitAfter(client, "[Q]uit: z", from)) << client.output.substr(from);
    EXPECT_EQ(RunThroughClient(client, {"/usr/bin/rz", "-q", "-y"}, caller, 60), 0);
    from = client.output.size();
    // The retry question may have gone to rz with its last bytes: a no
    // then answers it unseen.
    client.Send("n\r");
    ASSERT_TRUE(Answer(client, from, {{"(y/N)", "n\r"}, {"(Y/n)", "y\r"}}, kMenu)) << client.output.substr(from);
  }

  // Choice U of the reply packet `packet`, sent by Zmodem, up to the menu.
  void SendReplies(Process& client, const std::string& packet) {
    WriteFile(caller + "/mirlow.rep", packet);
    size_t from = client.output.size();
    client.Send("u\r");
    ASSERT_TRUE(WaitAfter(client, "[Z]modem or [Q]uit: ", from)) << client.output.substr(from);
    from = client.output.find("[Z]modem or [Q]uit: ", from);
    client.Send("z\r");
    ASSERT_TRUE(WaitAfter(client, "[Q]uit: z", from)) << client.output.substr(from);
    EXPECT_EQ(RunThroughClient(client, {"/usr/bin/sz", "-q", "mirlow.rep"}, caller, 60), 0);
    ASSERT_TRUE(WaitAfter(client, kMenu, from, 60)) << client.output.substr(from);
  }

  // Choice U, the demo reply packet sent by Zmodem: every reply on the
  // board once.
  void Upload(Process& client) {
    SendReplies(client, ReplyPacket(dir / "replies"));
    if (HasFatalFailure()) return;
    std::map<std::string, int> delivered = Delivered(board);
    for (const char* marker : kMarkers) EXPECT_EQ(delivered[marker], 1) << marker;
  }

  // The round trip with a real reader through the connection: D, MultiMail
  // writes an email, a conference reply and an echo reply on the packet the
  // caller received, U sends its reply packet; each reply is on the board
  // once, from the caller.
  void UploadWrittenInMultiMail(Process& client) {
    std::string mm = FindInPath("mm"), tmux = FindInPath("tmux");
    if (mm.empty() || tmux.empty()) GTEST_SKIP() << "MultiMail or tmux is not installed";
    Download(client);
    if (HasFatalFailure()) return;
    // MultiMail's area list below REPLY: PERS, 0 email, 1 General, 2, 3, 4 CHAT, ...
    std::string rep = WriteRepliesInMultiMail(mm, tmux, dir / "mm", caller + "/mirlow.qwk", "Demo Caller",
                                              {{2, "Sysop", "Far comment", true, "Written far away.\nEND-FAR-EMAIL\n"},
                                               {3, nullptr, "Far conference", false, "Hello General.\nEND-FAR-CONF\n"},
                                               {6, nullptr, "Far echo", false, "Hello CHAT.\nEND-FAR-ECHO\n", true}});
    ASSERT_FALSE(rep.empty());
    SendReplies(client, rep);
    if (HasFatalFailure()) return;
    std::string email, messages, echo;
    RunProgram({Bin("mirlow"), "email", "list", board, "--to", "Sysop", "--text"}, &email);
    RunProgram({Bin("mirlow"), "message", "list", board, "--text"}, &messages);
    for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/chat")) echo += ReadFile(e.path());
    auto count = [](const std::string& all, const std::string& text) {
      int n = 0;
      for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(email, "END-FAR-EMAIL"), 1) << email;
    EXPECT_NE(email.find("Demo Caller"), std::string::npos) << email;
    EXPECT_EQ(count(messages, "END-FAR-CONF"), 1) << messages;
    EXPECT_EQ(count(echo, "Hello CHAT.\rEND-FAR-ECHO\r"), 1);
  }

  // Choice Q: the door ends and the log-on with it, the line is free.
  // `code`: the client's exit code, -1 when the client does not pass on the
  // door's.
  void Quit(Process& client, int code) {
    client.Send("q\r");
    int exited = client.Wait(30);
    EXPECT_NE(exited, -1) << client.output;
    if (code >= 0) {
      EXPECT_EQ(exited, code) << client.output;
    }
    std::string log;
    RunProgram({Bin("mirlow"), "log", board}, &log);
    EXPECT_NE(log.find("line 0 Demo Caller: logged off"), std::string::npos) << log;
    // The caller has the packet the door made on its line, byte for byte.
    std::string packet = ReadFile(board + "/door.0/mirlow.qwk");
    EXPECT_GT(packet.size(), 1000u);
    EXPECT_TRUE(ReadFile(caller + "/mirlow.qwk") == packet) << "the packet differs";
  }

  TempDir dir;
  std::string board, caller;
};

}  // namespace qwk::test

// A caller over telnet: socat listens on a free port of 127.0.0.1 and starts
// a real telnetd (inetutils) per connection, with mirlow login in place of
// login; the real telnet client, in binary mode both ways (8-bit, no escape
// character), logs on, downloads and uploads by Zmodem, and quits; the same
// with the replies written in MultiMail on the packet received.
#include "e2e/remote_caller.h"

namespace qwk::test {

class TelnetLoginTest : public RemoteCallerTest {
 protected:
  void SetUp() override {
    RemoteCallerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* program : {"/usr/sbin/telnetd", "/usr/bin/telnet", "/usr/bin/socat"}) {
      if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    }
    port = FreePort();
    if (port < 0) GTEST_SKIP() << "this machine does not allow listening on a port";
    // telnetd's -E line, with its own %h (the caller's address): in a script,
    // for socat splits its command at blanks whatever the quotes.
    const std::string server = dir / "telnetd.sh";
    WriteFile(server, "#!/bin/sh\nexec /usr/sbin/telnetd -h -E \"" + Bin("mirlow") + " login " + board +
                          " --from %h\"\n");
    std::filesystem::permissions(server, std::filesystem::perms::owner_all);
    listener = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                                 "EXEC:" + server + ",nofork"},
        false, true);
    if (!Listening(port, 10)) {
      listener->Wait(1);
      FAIL() << "socat did not listen: " << listener->output;
    }
  }

  // The telnet client's command.
  std::vector<std::string> Client() const {
    return {"/usr/bin/telnet", "-8", "-E", "-L", "127.0.0.1", std::to_string(port)};
  }

  int port = -1;
  std::unique_ptr<Process> listener;
};

TEST_F(TelnetLoginTest, ACallerOverTelnetDownloadsAndUploadsByZmodem) {
  Process client(Client(), false, true);
  // The server sends a NUL now and then (the network terminal's padding,
  // seen between a prompt and the echo of its answer around a transfer);
  // the caller's terminal shows nothing for it.
  client.dropNul = true;
  LogOn(client);
  if (HasFatalFailure()) return;
  Download(client);
  if (HasFatalFailure()) return;
  Upload(client);
  if (HasFatalFailure()) return;
  // The telnet client's exit code is its own, not the door's.
  Quit(client, -1);
  std::string log;
  RunProgram({Bin("mirlow"), "log", board}, &log);
  EXPECT_NE(log.find("Demo Caller: logged on from localhost"), std::string::npos) << log;
}

TEST_F(TelnetLoginTest, AReplyPacketWrittenInMultiMailGoesUpOverTelnet) {
  Process client(Client(), false, true);
  client.dropNul = true;
  LogOn(client);
  if (HasFatalFailure()) return;
  UploadWrittenInMultiMail(client);
  if (HasFatalFailure() || IsSkipped()) return;
  Quit(client, -1);
}

}  // namespace qwk::test

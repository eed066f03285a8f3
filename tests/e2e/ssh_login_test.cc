// A caller over SSH: a real sshd on a free port of 127.0.0.1, with its own
// host key and configuration in the test's directory, whose connections run
// mirlow login (ForceCommand); the real ssh client, authenticated by its key
// as the board's door account, and the caller's board password asked by the
// log-on. A Zmodem download and upload through the session, then Q; the
// same with the replies written in MultiMail on the packet received.
#include <pwd.h>
#include <sys/stat.h>

#include "e2e/remote_caller.h"

namespace qwk::test {

class SshLoginTest : public RemoteCallerTest {
 protected:
  void SetUp() override {
    RemoteCallerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0) {
      GTEST_SKIP() << "openssh-server or openssh-client is not installed";
    }
    port = FreePort();
    if (port < 0) GTEST_SKIP() << "this machine does not allow listening on a port";
    // sshd run as root wants its privilege-separation directory.
    if (geteuid() == 0 && access("/run/sshd", F_OK) != 0) mkdir("/run/sshd", 0755);
    const std::string keys = dir / "ssh";
    std::filesystem::create_directories(keys);
    for (const char* key : {"host_key", "caller_key"}) {
      ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/" + key}), 0);
    }
    std::filesystem::copy_file(keys + "/caller_key.pub", keys + "/authorized_keys");
    struct passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    account = me->pw_name;
    // The README's recipe, with the test's own port, keys and account.
    WriteFile(keys + "/sshd_config",
              "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + keys + "/host_key\n" +
                  "PidFile " + keys + "/sshd.pid\nUsePAM no\nStrictModes no\n"
                  "AuthorizedKeysFile " + keys + "/authorized_keys\n"
                  "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                  "AllowUsers " + account + "\n"
                  "Match User " + account + "\n"
                  "  ForceCommand " + Bin("mirlow") + " login " + board + "\n"
                  "  PermitTTY yes\n  AllowTcpForwarding no\n  AllowStreamLocalForwarding no\n"
                  "  AllowAgentForwarding no\n  X11Forwarding no\n  PermitTunnel no\n  GatewayPorts no\n");
    sshd = std::make_unique<Process>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", keys + "/sshd_config"}, false, true);
    if (!Listening(port, 10)) {
      sshd->Wait(1);
      FAIL() << "sshd did not start: " << sshd->output;
    }
    clientArgs = {"/usr/bin/ssh", "-F", "/dev/null", "-tt", "-e", "none", "-p", std::to_string(port),
                  "-i", keys + "/caller_key", "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                  "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=" + keys + "/known_hosts",
                  "-o", "LogLevel=ERROR", account + "@127.0.0.1"};
  }

  int port = -1;
  std::string account;
  std::unique_ptr<Process> sshd;
  std::vector<std::string> clientArgs;
};

TEST_F(SshLoginTest, ACallerOverSshDownloadsAndUploadsByZmodem) {
  Process client(clientArgs, false, true);
  LogOn(client);
  if (HasFatalFailure()) return;
  Download(client);
  if (HasFatalFailure()) return;
  Upload(client);
  if (HasFatalFailure()) return;
  Quit(client, 0);
  std::string log;
  RunProgram({Bin("mirlow"), "log", board}, &log);
  EXPECT_NE(log.find("Demo Caller: logged on from 127.0.0.1"), std::string::npos) << log;
}

TEST_F(SshLoginTest, AReplyPacketWrittenInMultiMailGoesUpOverSsh) {
  Process client(clientArgs, false, true);
  LogOn(client);
  if (HasFatalFailure()) return;
  UploadWrittenInMultiMail(client);
  if (HasFatalFailure() || IsSkipped()) return;
  Quit(client, 0);
}

TEST_F(SshLoginTest, WhatTheCallerAsksSshToRunIsNotRun) {
  // A command given to ssh goes nowhere: the log-on runs all the same.
  std::vector<std::string> args = clientArgs;
  args.push_back("touch " + std::string(dir / "ran"));
  Process client(args, false, true);
  ASSERT_TRUE(WaitAfter(client, "Name: ", 0)) << client.output;
  client.Send("\x04");  // Ctrl-D at the name: the caller leaves
  EXPECT_EQ(client.Wait(10), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

}  // namespace qwk::test

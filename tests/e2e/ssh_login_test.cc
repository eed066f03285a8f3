// A caller over SSH: a real sshd on a free port of 127.0.0.1, with its own
// host key and configuration in the test's directory, whose connections run
// mirlow login (ForceCommand); the real ssh client, authenticated by its key
// as the board's door account, and the caller's board password asked by the
// log-on. A Zmodem download and upload through the session, then Q; the
// same with the replies written in MultiMail on the packet received; and a
// caller who drops the connection in the middle of each transfer.
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>

#include "areas/message_dates.h"
#include "areas/stored_message.h"
#include "e2e/remote_caller.h"
#include "e2e/upload_session.h"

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

namespace {

// Random letters: text that packs badly, so a packet of it is large.
std::string Noise(size_t size, unsigned seed) {
  std::string text(size, ' ');
  for (char& c : text) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>('a' + (seed >> 16) % 26);
  }
  return text;
}

}  // namespace

// The connection lost in the middle of a Zmodem transfer, each way: the
// door ends, the log-off is done and the line is free; a download cut off
// moves no pointer (the next call brings the same messages), an upload cut
// off delivers nothing (the next one delivers every reply once).
TEST_F(SshLoginTest, ACallerWhoDropsTheConnectionMidTransferLosesNothingAndFreesTheLine) {
  // Enough echo mail for a packet of several hundred kilobytes.
  const std::string chat = board + "/net/FidoNet/chat";
  int next = 0;
  for (const auto& e : std::filesystem::directory_iterator(chat)) next = std::max(next, std::atoi(e.path().filename().c_str()));
  for (int i = 1; i <= 300; ++i) {
    StoredMessage m;
    CopyBounded(m.from, "Far Writer", sizeof(m.from) - 1);
    CopyBounded(m.to, "All", sizeof(m.to) - 1);
    CopyBounded(m.subject, ("Long one " + std::to_string(i)).c_str(), sizeof(m.subject) - 1);
    struct tm now = {};
    time_t t = time(nullptr);
    localtime_r(&t, &now);
    FormatMessageDate(now, m.date);
    m.text = Noise(4000, static_cast<unsigned>(i)) + "\r";
    WriteFile(chat + "/" + std::to_string(next + i) + ".msg", EncodeStoredMessage(m));
  }
  // A sysop's post raises the door's mark above them: they are new.
  ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sysop", "--to", "All",
                        "--subject", "Above them"}),
            0);
  ASSERT_EQ(RunProgram({Bin("mirlow"), "subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT",
                        "--last-read", std::to_string(next)}),
            0);
  auto lineFree = [&] {
    std::string who;
    for (int i = 0; i < 150; ++i) {
      RunProgram({Bin("mirlow"), "who", board}, &who);
      if (who.find("line 0  free") != std::string::npos) return true;
      usleep(200000);
    }
    return false;
  };
  auto loggedOff = [&] {
    std::string log;
    RunProgram({Bin("mirlow"), "log", board}, &log);
    size_t n = 0;
    const std::string off = "Demo Caller: logged off";
    for (size_t at = log.find(off); at != std::string::npos; at = log.find(off, at + 1)) ++n;
    return n;
  };
  auto Log = [&] {
    std::string log;
    RunProgram({Bin("mirlow"), "log", board}, &log);
    return log;
  };
  const std::string cutPacket = dir / "cut.messages";

  {
    Process client(clientArgs, false, true);
    LogOn(client);
    if (HasFatalFailure()) return;
    size_t from = client.output.size();
    client.Send("d\r");
    ASSERT_TRUE(Answer(client, from, {{"(y/N)", "y\r"}}, "[Z]modem or [Q]uit: ")) << client.output.substr(from);
    from = client.output.find("[Z]modem or [Q]uit: ", from);
    client.Send("z\r");
    ASSERT_TRUE(WaitAfter(client, "[Q]uit: z", from)) << client.output.substr(from);
    std::string made;
    ASSERT_EQ(RunProgram({"/usr/bin/unzip", "-p", board + "/door.0/mirlow.qwk", "MESSAGES.DAT"}, &made), 0);
    ASSERT_GT(made.size(), 300000u) << client.output;
    WriteFile(cutPacket, made);
    EXPECT_EQ(RunThroughClient(client, {"/usr/bin/rz", "-q", "-y"}, caller, 60, 60000), -2) << "not cut off";
  }
  EXPECT_TRUE(lineFree()) << "the line stays taken after the caller dropped the download";
  EXPECT_EQ(loggedOff(), 1u) << Log();
  std::filesystem::remove(caller + "/mirlow.qwk");

  {
    // Nothing was taken as sent: the next download brings the same messages.
    Process client(clientArgs, false, true);
    LogOn(client);
    if (HasFatalFailure()) return;
    Download(client);
    if (HasFatalFailure()) return;
    std::string again;
    ASSERT_EQ(RunProgram({"/usr/bin/unzip", "-p", caller + "/mirlow.qwk", "MESSAGES.DAT"}, &again), 0);
    EXPECT_TRUE(again == ReadFile(cutPacket)) << "the second download differs from the one cut off";

    // Now an upload, cut off: a reply packet made large by a member the
    // door does not read.
    ReplyPacket(dir / "replies");
    std::string large = Zip(dir / "large.rep", {{"MIRLOW.MSG", ReadFile(dir / "replies/rep/MIRLOW.MSG")},
                                                {"NOISE.DAT", Noise(400000, 7)}});
    ASSERT_GT(large.size(), 200000u);
    WriteFile(caller + "/mirlow.rep", large);
    size_t from = client.output.size();
    client.Send("u\r");
    ASSERT_TRUE(WaitAfter(client, "[Z]modem or [Q]uit: ", from)) << client.output.substr(from);
    from = client.output.find("[Z]modem or [Q]uit: ", from);
    client.Send("z\r");
    ASSERT_TRUE(WaitAfter(client, "[Q]uit: z", from)) << client.output.substr(from);
    EXPECT_EQ(RunThroughClient(client, {"/usr/bin/sz", "-q", "mirlow.rep"}, caller, 60, 60000), -2) << "not cut off";
  }
  EXPECT_TRUE(lineFree()) << "the line stays taken after the caller dropped the upload";
  EXPECT_EQ(loggedOff(), 2u) << Log();
  EXPECT_TRUE(Delivered(board).empty()) << "a reply of the packet cut off was delivered";

  // The whole packet sent again delivers every reply once.
  Process client(clientArgs, false, true);
  LogOn(client);
  if (HasFatalFailure()) return;
  Upload(client);
  if (HasFatalFailure()) return;
  client.Send("q\r");
  EXPECT_NE(client.Wait(30), -1);
  EXPECT_TRUE(lineFree());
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

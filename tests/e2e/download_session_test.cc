// Choice D as a caller meets it: the real mirlow and qwkdoor programs on a
// pseudo-terminal, on a demo board whose transfers are local, so that the
// packet lands in the board's downloads directory; and the board tool's
// control over what a download sees.
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/download_session.h"
#include "packet/qwk_header.h"

namespace qwk::test {

class DownloadSessionTest : public DownloadSession {
 protected:
  std::string Mirlow(std::vector<std::string> args) {
    args.insert(args.begin(), Bin("mirlow"));
    std::string out;
    EXPECT_EQ(RunProgram(args, &out), 0) << out;
    return out;
  }
  // The packet's members, unpacked into a fresh directory, names in lower case.
  std::string Unpack() {
    static int round = 0;
    std::string to = dir / ("unpacked" + std::to_string(++round));
    std::filesystem::create_directories(to);
    EXPECT_EQ(RunProgram({"/usr/bin/unzip", "-joq", board + "/downloads/DEMOCALL/mirlow.qwk", "-d", to}), 0);
    for (const auto& entry : std::filesystem::directory_iterator(to)) {
      std::string name = entry.path().filename();
      for (char& c : name) c = AsciiLower(c);
      std::filesystem::rename(entry.path(), to + "/" + name);
    }
    return to;
  }
  // Subjects of messages.dat, in order.
  std::vector<std::string> Subjects(const std::string& unpacked) {
    std::string bytes = ReadFile(unpacked + "/messages.dat");
    std::vector<std::string> out;
    for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= bytes.size();) {
      QwkHeader h;
      QwkUnpackHeader(reinterpret_cast<const uint8_t*>(bytes.data() + at), h);
      std::string s = h.subject;
      out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
      long blocks = std::atol(h.blocks);
      if (blocks < 1) break;
      at += static_cast<size_t>(blocks) * kQwkBlockSize;
    }
    return out;
  }
};

TEST_F(DownloadSessionTest, PointersMoveOnlyWhenConfirmedAndASecondDownloadHoldsThePlaceholder) {
  if (!std::filesystem::exists("/usr/bin/unzip")) GTEST_SKIP() << "unzip is not installed";
  const std::string before = Mirlow({"pointers", "show", board, "--user", "Demo Caller", "--json"});
  EXPECT_NE(before.find("{\"tag\": \"CHAT\", \"lastRead\": 0, \"subscribed\": true}"), std::string::npos) << before;

  // Declined: the packet is there, the pointers stay.
  std::string out = Download("n");
  EXPECT_NE(out.find("Local download: MIRLOW.QWK"), std::string::npos) << out;
  EXPECT_EQ(Subjects(Unpack()).size(), 15u);
  EXPECT_EQ(Mirlow({"pointers", "show", board, "--user", "Demo Caller", "--json"}), before);

  // Confirmed: they move past what was sent.
  out = Download("y");
  EXPECT_NE(out.find("High Message Pointers removed."), std::string::npos) << out;
  const std::string after = Mirlow({"pointers", "show", board, "--user", "Demo Caller", "--json"});
  // Each network's record, kept from its own collection, in its own files.
  EXPECT_NE(after.find("{\"tag\": \"CHAT\", \"lastRead\": 4, \"subscribed\": true}"), std::string::npos) << after;
  EXPECT_NE(after.find("{\"tag\": \"TECH\", \"lastRead\": 3, \"subscribed\": true}"), std::string::npos) << after;
  EXPECT_NE(after.find("{\"tag\": \"GAMES\", \"lastRead\": 3, \"subscribed\": true}"), std::string::npos) << after;
  // An area the caller does not take is not moved.
  EXPECT_NE(after.find("{\"tag\": \"SWAP\", \"lastRead\": 0, \"subscribed\": false}"), std::string::npos) << after;
  EXPECT_NE(after, before);

  // Right after, only the placeholder (the list of new files comes again:
  // the file pointer is the host's to move).
  out = Download("y");
  EXPECT_NE(out.find("0 New Email Records retrieved.\r\nCollecting New Messages\r\n0 New Message Base"),
            std::string::npos) << out;
  EXPECT_EQ(Subjects(Unpack()), std::vector<std::string>{"QWK Mail Reader"});
}

TEST_F(DownloadSessionTest, TheBoardToolDecidesWhatADownloadSees) {
  if (!std::filesystem::exists("/usr/bin/unzip")) GTEST_SKIP() << "unzip is not installed";
  // Everything of the demo taken once.
  Download("y");
  // Then: CHAT dropped by the sysop, TECH read again from 2, one email and
  // one conference message on a fixed date, a new bulletin and a new file.
  Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--off"});
  Mirlow({"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "TECH", "--last-read", "2"});
  WriteFile(dir / "mail.txt", "Fixed date mail.\n");
  Mirlow({"email", "send", board, "--to", "Demo Caller", "--from", "Sysop", "--subject", "Dated", "--date",
          "2026-01-02", "--time", "03:04", "--text-file", dir / "mail.txt"});
  Mirlow({"message", "post", board, "0", "--from", "Sysop", "--subject", "Tomorrow", "--date", "2079-01-01",
          "--time", "10:00", "A", "future", "post"});
  // A bulletin is new when its stamp is later than the second the caller
  // last took the bulletins.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Mirlow({"bulletin", "add", board, "3", "--text-file", dir / "mail.txt"});
  Mirlow({"file", "add", board, "--library", "0", "--name", "NEW.ZIP", "--size", "10", "--date", "2079-01-01"});
  std::string shown = Mirlow({"pointers", "show", board, "--user", "Demo Caller"});
  EXPECT_NE(shown.find("CHAT"), std::string::npos) << shown;

  std::string out = Download("n");
  std::string unpacked = Unpack();
  EXPECT_EQ(Subjects(unpacked), (std::vector<std::string>{"Dated", "Tomorrow", "Re: Modem settings"}));
  std::string bytes = ReadFile(unpacked + "/messages.dat");
  EXPECT_NE(bytes.find("01-02-2603:04"), std::string::npos);
  EXPECT_EQ(out.find("Area: CHAT"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(unpacked + "/blt-0.2"), "Fixed date mail.\r\n");
  EXPECT_NE(ReadFile(unpacked + "/newfiles.dat").find("NEW.ZIP"), std::string::npos);
}

TEST_F(DownloadSessionTest, BoardToolRefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* fault;
  } cases[] = {
      {{"subscription", "set", board, "NoSuchNet", "--user", "Demo Caller", "CHAT"}, "no network named"},
      {{"subscription", "set", board, "FidoNet", "--user", "Nobody", "CHAT"}, "no caller named"},
      {{"subscription", "set", board, "FidoNet", "--user", "Demo Caller", "CHAT", "--last-read", "x"}, "--last-read"},
      {{"bulletin", "add", board, "17", "--text-file", "/dev/null"}, "1 to 16"},
      {{"bulletin", "add", board, "1", "--text-file", "/no/such/file"}, "cannot read"},
      {{"pointers", "show", board, "--user", "Nobody"}, "no caller named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), Bin("mirlow"));
    EXPECT_NE(RunProgram(args), 0);
  }
}

}  // namespace qwk::test

// The offline settings through the real programs: limits set with mirlow
// reach the door at log-on (the rest of an area comes in the next packet),
// and a host conference left by a reply packet holding only todoor.ext
// stays left after log-off.
#include <filesystem>

#include "e2e/multimail_driver.h"
#include "e2e/upload_session.h"

namespace qwk::test {

class OfflineSettingsTest : public UploadSession {
 protected:
  std::string LastRead(const std::string& tag) {
    std::string list = Mirlow({"subscription", "list", board, "FidoNet", "--user", "Demo Caller"});
    std::string line = LineWith(list, " " + tag + " ");
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
      size_t end = line.find(' ', at);
      words.push_back(line.substr(at, end - at));
      at = end;
    }
    return words.size() >= 3 ? words[2] : "";
  }
};

TEST_F(OfflineSettingsTest, AreaLimitFromTheBoardAndThenTheCaller) {
  // The board's default, then the caller's own: 2 of CHAT's 3 messages, then the rest.
  Mirlow({"board", "limits", board, "--area-limit", "1"});
  Mirlow({"user", "set", board, "Demo Caller", "--area-limit", "2"});
  std::string first = Download("y");
  EXPECT_NE(first.find("CHAT: 2 of 3 new messages; the rest comes next time."), std::string::npos) << first;
  EXPECT_EQ(LastRead("CHAT"), "3");
  std::string second = Download("y");
  EXPECT_EQ(second.find("CHAT: "), std::string::npos) << second;
  EXPECT_EQ(LastRead("CHAT"), "4");
  // Back to the board's default of 1.
  Mirlow({"user", "set", board, "Demo Caller", "--area-limit", "default"});
  Mirlow({"area", "post", board, "FidoNet", "CHAT", "--from", "Ann Reader", "--to", "All", "--subject", "One"});
  Mirlow({"area", "post", board, "FidoNet", "CHAT", "--from", "Ann Reader", "--to", "All", "--subject", "Two"});
  std::string third = Download("y");
  EXPECT_NE(third.find("CHAT: 1 of 2 new messages; the rest comes next time."), std::string::npos) << third;
}

TEST_F(OfflineSettingsTest, AConferenceLeftByTodoorStaysLeftAfterLogOff) {
  std::string rep = Zip(dir / "choices.rep", {{"MIRLOW.MSG", BbsIdBlock("MIRLOW")}, {"TODOOR.EXT", "AREA 2 D\r\n"}});
  int code = -1;
  std::string out = Upload(rep, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Left Programming"), std::string::npos) << out;
  std::string packetOnly = Zip(dir / "only.rep", {{"TODOOR.EXT", "AREA 2 a\r\nAREA 2 D\r\n"}});
  out = Upload(packetOnly, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("ZIP corrupt"), std::string::npos) << out;
  Download("n");
  std::string unpacked = dir / "unpacked";
  std::filesystem::create_directories(unpacked);
  RunProgram({FindInPath("unzip"), "-o", "-q", "-LL", board + "/downloads/DEMOCALL/mirlow.qwk", "-d", unpacked});
  std::string toReader = ReadFile(unpacked + "/toreader.ext");
  EXPECT_NE(toReader.find("AREA 1 aOL\r\n"), std::string::npos) << toReader;
  EXPECT_NE(toReader.find("AREA 2 OL\r\n"), std::string::npos) << toReader;
}

}  // namespace qwk::test

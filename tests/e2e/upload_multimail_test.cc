// The round trip with a real reader: choice D makes a packet on a demo board,
// MultiMail opens it and writes an email, a comment to the sysop, a
// conference reply, an echo reply and a netmail, and choice U delivers its
// reply packet: every reply lands where it should, its text intact.
#include <filesystem>

#include "e2e/multimail_upload_session.h"

namespace qwk::test {

class UploadMultiMailTest : public MultiMailUploadSession {
 protected:

  std::string WriteReplies(const std::vector<ReplyLetter>& letters) {
    return WriteRepliesInMultiMail(mm_, tmux_, dir / "mm", board + "/downloads/DEMOCALL/mirlow.qwk", "Demo Caller",
                                   letters);
  }

};

TEST_F(UploadMultiMailTest, RepliesWrittenInMultiMailLandWhereTheyShould) {
  Download("n");
  ASSERT_TRUE(std::filesystem::exists(board + "/downloads/DEMOCALL/mirlow.qwk"));
  // MultiMail's area list below REPLY: PERS, 0 email, 1 General, 2, 3, 4 CHAT,
  // 5, 6, 7 NETMAIL, 8, 9.
  std::vector<ReplyLetter> letters = {
      {2, "Ann Reader", "Lunch reply", true, "Friday works.\nEND-MM-EMAIL\n"},
      {2, "Sysop", "A comment", true, "Thanks for the board, 100% %s.\nEND-MM-COMMENT\n"},
      {3, nullptr, "MM conference reply", false, "Hello General.\nEND-MM-CONFERENCE\n"},
      {6, nullptr, "MM echo reply", false, "Hello CHAT echo.\nEND-MM-ECHO\n", true},
      {9, "Grace Gale@2:250/20", "MM netmail", true, "Thanks for the welcome.\nEND-MM-NETMAIL\n"},
  };
  std::string rep = WriteReplies(letters);
  ASSERT_FALSE(rep.empty());

  int code = -1;
  std::string out = Upload(rep, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Updating 'mail\\mirlow.msg'"), std::string::npos) << out;

  std::string email = Mirlow({"email", "list", board, "--to", "Ann Reader", "--text"});
  EXPECT_NE(email.find("Friday works.\n"), std::string::npos) << email;
  EXPECT_NE(email.find("END-MM-EMAIL"), std::string::npos) << email;
  EXPECT_NE(email.find("Lunch reply"), std::string::npos) << email;
  std::string sysop = Mirlow({"email", "list", board, "--to", "Sysop", "--text"});
  EXPECT_NE(sysop.find("Thanks for the board, 100% %s."), std::string::npos) << sysop;
  std::string messages = Mirlow({"message", "list", board, "--text"});
  EXPECT_NE(messages.find("\"MM conference reply\""), std::string::npos) << messages;
  EXPECT_NE(messages.find("Hello General."), std::string::npos) << messages;

  auto find = [&](const std::string& area, const std::string& marker) {
    for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/" + area)) {
      std::string bytes = ReadFile(e.path());
      if (bytes.find(marker) != std::string::npos) return bytes;
    }
    return std::string();
  };
  std::string echo = find("chat", "END-MM-ECHO");
  ASSERT_FALSE(echo.empty());
  EXPECT_NE(echo.find("Hello CHAT echo.\rEND-MM-ECHO\r"), std::string::npos);
  // One tear line, MultiMail's own, then the origin line.
  EXPECT_NE(echo.find("\r--- MultiMail"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("--- MirlowQWK"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r * Origin: "), std::string::npos) << echo;
  EXPECT_STREQ(StoredHeader(echo).from, "Demo Caller");
  EXPECT_EQ(StoredHeader(echo).attribute, 0x0100);
  std::string netmail = find("netmail", "END-MM-NETMAIL");
  ASSERT_FALSE(netmail.empty());
  EXPECT_EQ(std::string(StoredHeader(netmail).to).substr(0, 10), "Grace Gale");
  EXPECT_EQ(StoredHeader(netmail).attribute, 0x0101);
}

}  // namespace qwk::test

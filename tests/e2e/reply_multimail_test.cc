// Replies as MultiMail writes them when the caller answers messages of the
// packet (its 'R'): a reply to a conference message and one to a response
// join their conversation, an echo reply is one clean FidoNet message that
// answers its original, and a netmail reply goes back to its sender's
// system.
#include <filesystem>

#include "areas/message_kludges.h"
#include "e2e/multimail_upload_session.h"

namespace qwk::test {

namespace {

struct Answer {
  int row;       // the area's row below REPLY in MultiMail's area list
  int letter;    // the letter's place in the area's letter list, from 0
  bool asked;    // MultiMail asks whether it is private (echo areas)
  const char* text;
};

}  // namespace

class ReplyMultiMailTest : public MultiMailUploadSession {
 protected:

  // MultiMail answers each letter with 'R' into its own area; returns the
  // reply packet.
  std::string AnswerInMultiMail(const std::vector<Answer>& answers) {
    std::string run = dir / "mm";
    std::string command = PrepareMultiMail(mm_, run, board + "/downloads/DEMOCALL/mirlow.qwk", "Demo Caller");
    MultiMailScreen screen(tmux_);
    EXPECT_TRUE(screen.Start(command));
    screen.WaitFor({"Welcome"});
    screen.Keys({"Enter"});
    screen.WaitFor({"View bulletins"});
    screen.Keys({"n"});
    screen.WaitFor({"E: Enter letter in area"});
    int written = 0;
    for (const Answer& a : answers) {
      SCOPED_TRACE(a.text);
      WriteFile(run + "/next.txt", a.text);
      std::vector<std::string> keys(16, "Up");
      for (int i = 0; i < a.row; ++i) keys.push_back("Down");
      screen.Keys(keys);
      screen.Keys({"Enter"});
      screen.WaitFor({"Enter: read letter"});
      keys.assign(16, "Up");
      for (int i = 0; i < a.letter; ++i) keys.push_back("Down");
      screen.Keys(keys);
      screen.Keys({"Enter"});
      screen.WaitFor({"F1 or ? - Help"});
      screen.Keys({"r"});
      std::string where = screen.WaitFor({"Reply goes to area:"});
      EXPECT_TRUE(Shows(where, "Reply goes to area:")) << where;
      screen.Keys({"Enter"});
      std::string form = screen.WaitFor({"Subj: Re: "});
      EXPECT_TRUE(Shows(form, "Subj: Re: ")) << form;
      screen.Keys({"Enter"});
      if (a.asked) {
        std::string ask = screen.WaitFor({"Make letter private?"});
        EXPECT_TRUE(Shows(ask, "Make letter private?")) << ask;
        screen.Keys({"n"});
      }
      usleep(500000);
      // Back to the area list, where REPLY counts the letters.
      screen.Keys({"q"});
      screen.WaitFor({"Enter: read letter"});
      screen.Keys({"q"});
      WaitForLettersWritten(screen, ++written);
    }
    return SaveRepliesAndQuit(screen, run);
  }

  // The stored message of an area that holds `marker`.
  std::string Holding(const std::string& area, const std::string& marker) {
    for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/" + area)) {
      std::string bytes = ReadFile(e.path());
      if (bytes.find(marker) != std::string::npos) return bytes;
    }
    return std::string();
  }

};

TEST_F(ReplyMultiMailTest, AnswersLandWhereTheConversationIs) {
  Download("n");
  ASSERT_TRUE(std::filesystem::exists(board + "/downloads/DEMOCALL/mirlow.qwk"));
  // General (row 3): the conversation "Welcome to the General conference",
  // its first message and Ann Reader's response; CHAT (6): Alice Archer's
  // "Anyone out there?"; NETMAIL (9): Grace Gale's welcome from 2:250/1.
  std::string rep = AnswerInMultiMail({
      {3, 0, false, "To the first message.\nEND-MM-FIRST\n"},
      {3, 1, false, "To the response.\nEND-MM-RESPONSE\n"},
      {6, 0, true, "Hello Alice.\nEND-MM-ECHO\n"},
      {9, 0, false, "Thanks, Grace.\nEND-MM-NETMAIL\n"},
  });
  ASSERT_FALSE(rep.empty());
  int code = -1;
  std::string out = Upload(rep, &code);
  EXPECT_EQ(code, 0) << out;

  // Both answers are responses of conversation 1 of General; no new
  // conversation started.
  std::string json = Mirlow({"message", "list", board, "--json", "--text"});
  size_t first = json.find("END-MM-FIRST"), response = json.find("END-MM-RESPONSE");
  ASSERT_NE(first, std::string::npos) << json;
  ASSERT_NE(response, std::string::npos) << json;
  size_t conversation = json.rfind("\"subject\": \"Welcome to the General conference\"", first);
  EXPECT_NE(conversation, std::string::npos) << json;
  EXPECT_EQ(json.rfind("\"subject\"", response), conversation) << json;
  EXPECT_EQ(json.find("Re: Welcome"), std::string::npos) << json;

  std::string original = ReadFile(board + "/net/FidoNet/chat/2.msg");
  std::string originalId;
  ASSERT_TRUE(FindKludge(original.substr(kStoredHeaderSize), "MSGID", &originalId));
  std::string echo = Holding("chat", "END-MM-ECHO");
  ASSERT_FALSE(echo.empty());
  StoredMessage m = StoredHeader(echo);
  EXPECT_STREQ(m.to, "Alice Archer");
  EXPECT_STREQ(m.subject, "Re: Anyone out there?");
  std::string text = echo.substr(kStoredHeaderSize), v;
  EXPECT_TRUE(FindKludge(text, "REPLY", &v) && v == originalId) << v;
  EXPECT_TRUE(FindKludge(text, "MSGID", &v) && v.rfind("2:250/12 ", 0) == 0) << v;
  EXPECT_TRUE(FindKludge(text, "CHRS", &v) && v == "CP437 2") << v;
  size_t tears = 0;
  for (size_t at = 0; (at = text.find("\r---", at)) != std::string::npos; ++at) ++tears;
  EXPECT_EQ(tears, 1u) << text;

  std::string netmail = Holding("netmail", "END-MM-NETMAIL");
  ASSERT_FALSE(netmail.empty()) << out;
  StoredMessage n = StoredHeader(netmail);
  EXPECT_STREQ(n.to, "Grace Gale");
  EXPECT_EQ(n.destNet, 250);
  EXPECT_EQ(n.destNode, 1);
  EXPECT_EQ(n.origNet, 250);
  EXPECT_EQ(n.origNode, 12);
}

}  // namespace qwk::test

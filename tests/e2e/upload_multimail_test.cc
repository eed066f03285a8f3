// The round trip with a real reader: choice D makes a packet on a demo board,
// MultiMail opens it and writes an email, a comment to the sysop, a
// conference reply, an echo reply and a netmail, and choice U delivers its
// reply packet: every reply lands where it should, its text intact.
#include <filesystem>

#include "e2e/multimail_driver.h"
#include "e2e/upload_session.h"

namespace qwk::test {

namespace {

struct Letter {
  int row;              // the area's row below REPLY in MultiMail's area list
  const char* to;       // nullptr: the area's default (All)
  const char* subject;
  bool isPrivate;
  const char* text;     // what the editor writes; lines end in "\n"
  // MultiMail asks only where the area takes both private and public
  // letters (toreader.ext says which: email and netmail are private only,
  // host conferences public only).
  bool asked = false;
};

}  // namespace

class UploadMultiMailTest : public UploadSession {
 protected:
  void SetUp() override {
    mm_ = FindInPath("mm");
    tmux_ = FindInPath("tmux");
    if (mm_.empty() || tmux_.empty() || FindInPath("unzip").empty() || FindInPath("zip").empty()) {
      GTEST_SKIP() << "MultiMail, tmux, zip or unzip is not installed";
    }
    UploadSession::SetUp();
  }

  // MultiMail on the downloaded packet writes the letters; returns its
  // reply packet.
  std::string WriteReplies(const std::vector<Letter>& letters) {
    std::string run = dir / "mm";
    for (const char* sub : {"home", "mm/save", "up", "down", "terminfo"}) std::filesystem::create_directories(run + "/" + sub);
    std::string rc = MmailRc(run, false, "Demo Caller");
    std::string editor = run + "/edit.sh";
    rc.replace(rc.find("editor: true"), 12, "editor: " + editor);
    WriteFile(run + "/home/.mmailrc", rc);
    // The editor: writes the next letter's text and moves the file's time
    // forward (MultiMail offers to cancel a letter whose file did not change).
    WriteFile(editor, "#!/bin/sh\ncat '" + run + "/next.txt' > \"$1\"\ntouch -d '+2 minutes' \"$1\"\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    WriteFile(run + "/qwkplain.src", kPlainTerminfo);
    std::string term = "vt100";
    std::string tic = FindInPath("tic");
    if (!tic.empty() && RunProgram({tic, "-o", run + "/terminfo", run + "/qwkplain.src"}) == 0) term = "qwkplain";
    std::filesystem::copy_file(board + "/downloads/DEMOCALL/mirlow.qwk", run + "/down/mirlow.qwk");

    MultiMailScreen screen(tmux_);
    EXPECT_TRUE(screen.Start("env -u TMUX HOME='" + run + "/home' TERMINFO='" + run + "/terminfo' TERM=" + term +
                             " '" + mm_ + "' '" + run + "/down/mirlow.qwk'"));
    // The greeting, then the bulletins question.
    screen.WaitFor({"Welcome"});
    screen.Keys({"Enter"});
    std::string areas = screen.WaitFor({"View bulletins"});
    EXPECT_TRUE(Shows(areas, "All Areas")) << areas;
    screen.Keys({"n"});
    screen.WaitFor({"E: Enter letter in area"});
    int written = 0;
    for (const Letter& l : letters) {
      SCOPED_TRACE(l.subject);
      WriteFile(run + "/next.txt", l.text);
      std::vector<std::string> keys(16, "Up");
      for (int i = 0; i < l.row; ++i) keys.push_back("Down");
      screen.Keys(keys);
      screen.Keys({"e"});
      std::string form = screen.WaitFor({"Subj: #"});
      EXPECT_TRUE(Shows(form, "Subj: #")) << form;
      if (l.to) {
        screen.Keys({"Up"});
        screen.WaitFor({"To: All#"});
        screen.Keys({"BSpace", "BSpace", "BSpace"});
        screen.Keys({l.to, "Enter"});
        screen.WaitFor({"Subj: #"});
      }
      screen.Keys({l.subject, "Enter"});
      if (l.asked) {
        std::string ask = screen.WaitFor({"Make letter private?"});
        EXPECT_TRUE(Shows(ask, "Make letter private?")) << ask;
        screen.Keys({l.isPrivate ? "y" : "n"});
      }
      ++written;
      // The letter is saved once REPLY counts it.
      std::string count = " " + std::to_string(written) + " ";
      std::string after;
      for (int i = 0; i < 100; ++i) {
        after = screen.Capture();
        if (Shows(LineWith(after, "Letters written by you"), count)) break;
        usleep(100000);
      }
      EXPECT_TRUE(Shows(LineWith(after, "Letters written by you"), count)) << after;
    }
    // Leaving the packet saves the replies (AutoSaveReplies); then MultiMail ends.
    screen.Keys({"q"});
    screen.WaitFor({"Thanks for calling"});
    screen.Keys({"q"});
    for (int i = 0; i < 50 && !std::filesystem::exists(run + "/up/mirlow.rep"); ++i) usleep(100000);
    usleep(300000);
    return ReadFile(run + "/up/mirlow.rep");
  }

  std::string mm_, tmux_;
};

TEST_F(UploadMultiMailTest, RepliesWrittenInMultiMailLandWhereTheyShould) {
  Download("n");
  ASSERT_TRUE(std::filesystem::exists(board + "/downloads/DEMOCALL/mirlow.qwk"));
  // MultiMail's area list below REPLY: PERS, 0 email, 1 General, 2, 3, 4 CHAT,
  // 5, 6, 7 NETMAIL, 8, 9.
  std::vector<Letter> letters = {
      {2, "Ann Reader", "Lunch reply", true, "Friday works.\nEND-MM-EMAIL\n"},
      {2, "Sysop", "A comment", true, "Thanks for the board, 100% %s.\nEND-MM-COMMENT\n"},
      {3, nullptr, "MM conference reply", false, "Hello General.\nEND-MM-CONFERENCE\n"},
      {6, nullptr, "MM echo reply", false, "Hello CHAT echo.\nEND-MM-ECHO\n", true},
      {9, "Grace Gale", "MM netmail", true, "Thanks for the welcome.\nEND-MM-NETMAIL\n"},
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
  EXPECT_NE(echo.find("--- MirlowQWK V2.10\r\n * Origin: "), std::string::npos);
  EXPECT_STREQ(StoredHeader(echo).from, "Demo Caller");
  EXPECT_EQ(StoredHeader(echo).attribute, 0x0100);
  std::string netmail = find("netmail", "END-MM-NETMAIL");
  ASSERT_FALSE(netmail.empty());
  EXPECT_EQ(std::string(StoredHeader(netmail).to).substr(0, 10), "Grace Gale");
  EXPECT_EQ(StoredHeader(netmail).attribute, 0x0101);
}

}  // namespace qwk::test

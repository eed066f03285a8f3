// Areas chosen in a real reader, and fields longer than a QWK header: on a
// demo board MultiMail drops one echo area and takes another, writes a reply
// with a 60-character subject to a 40-character addressee, and the door's
// next packet and MultiMail's area list show the change; the same with
// toreader.ext off, through control messages; a packet left unchanged sends
// nothing back. Long subjects of a host message and an echo message show in
// MultiMail in full.
#include <filesystem>

#include "e2e/multimail_upload_session.h"

namespace qwk::test {

namespace {

const std::string kHostSubject = "Sixty characters of subject: more than a QWK header holds!!";
const std::string kEchoSubject = "Seventy characters of echo subject, far more than a QWK header holds!!";
const std::string kReplyTo = "Somebody With A Name Of Forty Characters";
const std::string kReplySubject = "A reply subject of sixty characters, more than QWK holds!!!";

// The rows of a MultiMail list (areas or letters): the lines below the one
// holding `header`, up to the first empty row.
std::vector<std::string> ListRows(const std::string& screen, const std::string& header) {
  std::vector<std::string> rows;
  size_t at = screen.find(header);
  if (at == std::string::npos) return rows;
  at = screen.find('\n', at);
  while (at != std::string::npos && at + 1 < screen.size()) {
    size_t end = screen.find('\n', at + 1);
    std::string line = screen.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (line.find_first_not_of(" |#x") == std::string::npos || line.find("---") != std::string::npos ||
        line.find("qqq") != std::string::npos) {
      break;
    }
    rows.push_back(line);
    at = end;
  }
  return rows;
}

// The area list's row of an area, by its number and name ("5  TECH").
int AreaRow(const std::string& screen, const std::string& label) {
  std::vector<std::string> rows = ListRows(screen, "Area#");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(label) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

// The mark MultiMail shows before an area ('*' taken, ' ' not, '-'/'+'
// about to be left/joined).
char AreaMark(const std::string& screen, const std::string& label) {
  std::vector<std::string> rows = ListRows(screen, "Area#");
  int row = AreaRow(screen, label);
  if (row < 0) return '?';
  size_t mark = rows[row].find_first_of("*-+ ", rows[row].find_first_not_of("|#x"));
  return mark == std::string::npos ? '?' : rows[row][mark];
}

}  // namespace

class QwkeMultiMailTest : public MultiMailUploadSession {
 protected:

  std::string Packet() { return board + "/downloads/DEMOCALL/mirlow.qwk"; }

  // A member of the last packet, "" when it has none of that name.
  std::string PacketMember(const std::string& name) {
    std::string out = dir / "unpacked";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    RunProgram({FindInPath("unzip"), "-o", "-q", "-LL", Packet(), "-d", out});
    return std::filesystem::exists(out + "/" + name) ? ReadFile(out + "/" + name) : "";
  }

  // MultiMail started on the last packet, at its area list.
  std::string Start(MultiMailScreen& screen, const std::string& run) {
    std::string command = PrepareMultiMail(mm_, run, Packet(), "Demo Caller");
    WriteFile(run + "/next.txt", "Long reply.\nEND-LONG-REPLY\n");
    EXPECT_TRUE(screen.Start(command));
    screen.WaitFor({"Welcome"});
    screen.Keys({"Enter"});
    screen.WaitFor({"View bulletins"});
    screen.Keys({"n"});
    return screen.WaitFor({"E: Enter letter in area"});
  }

  // Moves to the area list's row of `label`.
  void ToArea(MultiMailScreen& screen, const std::string& label) {
    std::string now = screen.Capture();
    int row = AreaRow(now, label);
    ASSERT_GE(row, 0) << label << "\n" << now;
    std::vector<std::string> keys(20, "Up");
    for (int i = 0; i < row; ++i) keys.push_back("Down");
    screen.Keys(keys);
  }

  // Opens the letter of area `label` whose subject (as listed) starts with
  // `listed`, and returns the letter's screen; back at the area list after.
  std::string ReadLetter(MultiMailScreen& screen, const std::string& label, const std::string& listed) {
    ToArea(screen, label);
    screen.Keys({"Enter"});
    std::string letters = screen.WaitFor({"Msg#", listed});
    std::vector<std::string> rows = ListRows(letters, "Msg#");
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].find(listed) != std::string::npos) row = static_cast<int>(i);
    }
    EXPECT_GE(row, 0) << letters;
    std::vector<std::string> keys(20, "Up");
    for (int i = 0; i < row; ++i) keys.push_back("Down");
    screen.Keys(keys);
    screen.Keys({"Enter"});
    std::string letter = screen.WaitFor({"Subj: "});
    screen.Keys({"q"});
    screen.WaitFor({"Msg#"});
    screen.Keys({"q"});
    screen.WaitFor({"E: Enter letter in area"});
    return letter;
  }

  // Uploads a reply packet that leaves TECH and joins SWAP: the caller is told
  // both and the subscriptions show them. Returns the subscription list.
  std::string UploadLeavingTechForSwap(const std::string& rep) {
    int code = -1;
    std::string out = Upload(rep, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Left TECH"), std::string::npos) << out;
    EXPECT_NE(out.find("Joined SWAP"), std::string::npos) << out;
    std::string list = Subscriptions();
    EXPECT_EQ(Taken(list, "TECH"), "no") << list;
    EXPECT_EQ(Taken(list, "SWAP"), "yes") << list;
    return list;
  }

  // Leaves TECH and joins SWAP in the area list (S and U move to the next row).
  void DropTechTakeSwap(MultiMailScreen& screen) {
    ToArea(screen, "5  TECH");
    screen.Keys({"U"});
    ToArea(screen, "6  SWAP");
    screen.Keys({"S"});
    std::string after = screen.WaitFor({"-     5  TECH", "+     6  SWAP"}, 5);
    EXPECT_EQ(AreaMark(after, "5  TECH"), '-') << after;
    EXPECT_EQ(AreaMark(after, "6  SWAP"), '+') << after;
  }


  std::string Subscriptions() { return Mirlow({"subscription", "list", board, "FidoNet", "--user", "Demo Caller"}); }

  // "yes"/"no" of a tag in the subscription list.
  std::string Taken(const std::string& list, const std::string& tag) {
    std::string line = LineWith(list, " " + tag + " ");
    return line.substr(line.find_last_not_of(" \n") - 2, 3) == "yes" ? "yes" : "no";
  }

};

TEST_F(QwkeMultiMailTest, AreasChosenInTheReaderAndLongFields) {
  Mirlow({"message", "post", board, "0", "--from", "Sysop", "--subject", kHostSubject, "END-LONG-HOST"});
  WriteFile(dir / "echo.txt", "Long echo.\rEND-LONG-ECHO\r");
  Mirlow({"area", "post", board, "FidoNet", "CHAT", "--from", "Ann Reader", "--to", "All", "--subject", kEchoSubject,
          "--text-file", dir / "echo.txt"});
  Download("y");
  std::string toReader = PacketMember("toreader.ext");
  EXPECT_NE(toReader.find("AREA 5 aXE\r\n"), std::string::npos) << toReader;
  EXPECT_NE(toReader.find("AREA 6 XE\r\n"), std::string::npos) << toReader;
  ASSERT_EQ(Taken(Subscriptions(), "TECH"), "yes");
  ASSERT_EQ(Taken(Subscriptions(), "SWAP"), "no");

  std::string run = dir / "mm";
  std::string rep;
  {
    MultiMailScreen screen(tmux_);
    std::string areas = Start(screen, run);
    EXPECT_TRUE(Shows(areas, "QWKE")) << areas;
    EXPECT_NE(ReadLetter(screen, "1  General", kHostSubject.substr(0, 20)).find("Subj: " + kHostSubject),
              std::string::npos);
    EXPECT_NE(ReadLetter(screen, "4  CHAT", kEchoSubject.substr(0, 20)).find("Subj: " + kEchoSubject),
              std::string::npos);
    // A reply in CHAT with the long addressee and subject.
    ToArea(screen, "4  CHAT");
    screen.Keys({"e"});
    screen.WaitFor({"Subj: #"});
    screen.Keys({"Up"});
    screen.WaitFor({"To: All#"});
    screen.Keys({"BSpace", "BSpace", "BSpace"});
    screen.Keys({kReplyTo, "Enter"});
    screen.WaitFor({"Subj: #"});
    screen.Keys({kReplySubject, "Enter"});
    screen.WaitFor({"Make letter private?"});
    screen.Keys({"n"});
    screen.WaitFor({"E: Enter letter in area"});
    WaitForLettersWritten(screen, 1);
    DropTechTakeSwap(screen);
    rep = SaveRepliesAndQuit(screen, run);
  }
  ASSERT_FALSE(rep.empty());

  std::string list = UploadLeavingTechForSwap(rep);
  EXPECT_EQ(Taken(list, "CHAT"), "yes") << list;

  // The reply carries the whole subject in its header and the whole
  // addressee: the header's field holds 35 characters, the rest stays in a
  // line at the top of the text.
  std::string posted;
  for (const std::string& file : AreaFiles("FidoNet/chat")) {
    if (file.find("END-LONG-REPLY") != std::string::npos) posted = file;
  }
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(std::string(StoredHeader(posted).subject), kReplySubject);
  EXPECT_EQ(std::string(StoredHeader(posted).to), kReplyTo.substr(0, 35));
  EXPECT_EQ(WithoutKludges(StoredText(posted)).substr(0, 4 + kReplyTo.size() + 2), "To: " + kReplyTo + "\r\r");
  EXPECT_EQ(StoredText(posted).find("Subject:"), std::string::npos);

  // The next packet and MultiMail's list show the change.
  Download("y");
  toReader = PacketMember("toreader.ext");
  EXPECT_NE(toReader.find("AREA 5 XE\r\n"), std::string::npos) << toReader;
  EXPECT_NE(toReader.find("AREA 6 aXE\r\n"), std::string::npos) << toReader;
  MultiMailScreen again(tmux_);
  std::string areas = Start(again, dir / "mm2");
  EXPECT_EQ(AreaMark(areas, "5  TECH"), ' ') << areas;
  EXPECT_EQ(AreaMark(areas, "6  SWAP"), '*') << areas;
  EXPECT_EQ(AreaMark(areas, "4  CHAT"), '*') << areas;
}

// Without toreader.ext MultiMail sends its area choices as control messages
// (door.id announces ADD and DROP): they change the subscriptions and are
// never posted.
TEST_F(QwkeMultiMailTest, ControlMessagesWithoutToReader) {
  Mirlow({"user", "set", board, "Demo Caller", "--qwke", "off"});
  Download("y");
  EXPECT_EQ(PacketMember("toreader.ext"), "");
  std::string run = dir / "mm";
  std::string rep;
  {
    MultiMailScreen screen(tmux_);
    std::string areas = Start(screen, run);
    EXPECT_FALSE(Shows(areas, "QWKE")) << areas;
    DropTechTakeSwap(screen);
    rep = SaveRepliesAndQuit(screen, run);
  }
  ASSERT_FALSE(rep.empty());
  UploadLeavingTechForSwap(rep);
  // Nothing posted: no message from the caller in any area.
  for (const char* area : {"FidoNet/tech", "FidoNet/swap", "FidoNet/chat"}) {
    for (const std::string& file : AreaFiles(area)) {
      EXPECT_STRNE(StoredHeader(file).from, "Demo Caller") << area;
    }
  }
}

// A packet read and left as it was sends nothing back.
TEST_F(QwkeMultiMailTest, AnUnchangedPacketSendsNoAreaChoices) {
  Download("n");
  std::string before = Subscriptions();
  std::string run = dir / "mm";
  MultiMailScreen screen(tmux_);
  Start(screen, run);
  std::string rep = SaveRepliesAndQuit(screen, run);
  if (!rep.empty()) {
    std::string out = dir / "rep";
    std::filesystem::create_directories(out);
    WriteFile(dir / "got.rep", rep);
    RunProgram({FindInPath("unzip"), "-o", "-q", "-LL", dir / "got.rep", "-d", out});
    EXPECT_FALSE(std::filesystem::exists(out + "/todoor.ext"));
  }
  EXPECT_EQ(Subscriptions(), before);
}

}  // namespace qwk::test

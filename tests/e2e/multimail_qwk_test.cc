// A packet made by the door's writers, read by a real offline reader:
// MultiMail, driven in a detached tmux session. The packet holds private
// email, host-conference messages in conferences with gaps among their
// numbers, echo-area messages of a network, a body of exactly one block and
// one of several, dates from 1994 to 2079; the test reads the area list and every message off the screen,
// once through the index files and once with MultiMail told to ignore them
// (then the conference comes from each header), the personal area and the
// private flag of email. MultiMail passes over a wrong index silently, so the
// test also decodes every index record itself and checks where it points.
//
// The members are packed with Info-ZIP's `zip -j`; the door's own packer is
// checked by its own tests.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "door/startup.h"
#include "e2e/multimail_driver.h"
#include "e2e/packet_check.h"
#include "e2e/process.h"
#include "packet/conference_numbers.h"
#include "download/control_files.h"
#include "packet/index_files.h"
#include "packet/mbf.h"
#include "packet/packet_fixture.h"

namespace qwk::test {

namespace {

// A message as written into the packet and as the reader must show it.
struct Letter {
  char status;
  int16_t number;
  uint16_t day, time;
  const char* to;
  const char* from;
  const char* subject;
  int16_t reference;
  uint16_t conference;
  std::string text;  // lines end in "\r"
  std::string prefix;
  // What the letter window shows.
  const char* shownFrom;
  const char* shownTo;
  const char* shownDate;
  std::vector<std::string> shownLines;
};

class MultiMailQwkTest : public PacketFixture {
 protected:
  void SetUp() override {
    mm_ = FindInPath("mm");
    tmux_ = FindInPath("tmux");
    zip_ = FindInPath("zip");
    if (mm_.empty() || tmux_.empty() || zip_.empty() || FindInPath("unzip").empty()) {
      GTEST_SKIP() << "MultiMail, tmux, zip or unzip is not installed";
    }
  }

  // Host conferences 0, 1 and 5 readable (QWK 1, 2 and 6), conference 3
  // named but closed to the caller; one network of two echo areas, which
  // take QWK numbers 7 and 8.
  void MakeBoard() {
    unsetenv("MIRLECHO");
    WriteFile(dir / "net/fido/config.dog", "NODE 2:250/12\r\n");
    WriteFile(dir / "net/fido/areas.bbs",
              "Mirlow Test Board ! Sysop\r\nNET\\FIDO\\GENERAL fido.general.chat 250/1\r\n"
              "NET\\FIDO\\LOCAL LOCAL_ECHO\r\n");
    std::filesystem::create_directories(dir / "net/fido/general");
    std::filesystem::create_directories(dir / "net/fido/local");
    NetworkEntry& fido = door->networks.entries[door->networks.networkCount++];
    std::strcpy(fido.directory, "NET\\FIDO\\");
    std::strcpy(fido.name, "FidoNet");
    fido.areaCount = 2;  // as start-up found it
    kernel.SetConference(0, "General");
    kernel.SetConference(1, "Games");
    kernel.SetConference(3, "Not for you");
    kernel.SetConference(5, "Programming Languages");
    SetAccessMask(0x23);
    CountConferences(*door);
    ASSERT_EQ(door->localConferenceCount, 7);
    std::strcpy(door->control.bbsName, "Mirlow Test Board");
    std::strcpy(door->control.bbsPlace, "Springfield");
    std::strcpy(door->control.bbsPhone, "555-0100");
    std::strcpy(door->control.bbsId, "MTEST");
  }

  std::vector<Letter> Letters() {
    std::string longText;
    for (int i = 1; i <= 12; ++i) longText += "Line " + std::to_string(i) + " of a letter that spans several blocks.\r";
    longText += "END-OF-LUNCH\r";
    std::vector<std::string> longLines;
    for (int i = 1; i <= 12; ++i) longLines.push_back("Line " + std::to_string(i) + " of a letter that spans several blocks.");
    longLines.push_back("END-OF-LUNCH");
    // Exactly 128 bytes of body: no padding at all.
    std::string prefix7 = "Message 7 Response 0\xE3";
    std::string exact = "Exactly one block of body text, prefix included.\r";
    const std::string tail = "\rEND-OF-EXACT";
    const std::string rule(128 - prefix7.size() - exact.size() - tail.size(), '=');
    exact += rule + tail;
    return {
        {'+', 0, 46378, 9 * 128 + 30, "John Doe", "Sysop", "Welcome aboard", 0, 0,
         "Hello John,\rYour first packet from us.\rEND-OF-EMAIL\r", "Private Email\xE3", "SYSOP",
         "JOHN DOE", "12-22-26 09:30", {"Private Email", "Hello John,", "Your first packet from us.", "END-OF-EMAIL"}},
        {' ', 42, 34426, 13 * 128 + 5, "All", "Jane Roe", "Lunch plans", 0, 1, longText,
         "Message 42 Response 0\xE3", "JANE ROE", "ALL", "04-02-94 13:05", longLines},
        {' ', 7, 65535, 23 * 128 + 59, "All", "Ann Coder", "Last day of the calendar", 0, 6, exact, prefix7,
         "ANN CODER", "ALL", "06-04-79 23:59",
         {"Message 7 Response 0", "Exactly one block of body text, prefix included.", rule, "END-OF-EXACT"}},
        {' ', 3, 46378, 10 * 128, "all", "Zed Zebra", "General echo", 0,
         static_cast<uint16_t>(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, 0, 0)), "On the echo.\rEND-OF-GENERAL\r", "\xE3",
         "ZED ZEBRA", "ALL", "12-22-26 10:00", {"On the echo.", "END-OF-GENERAL"}},
        {' ', 12, 46378, 11 * 128 + 1, "John Doe", "Fido Friend", "Echo greetings", 0,
         static_cast<uint16_t>(QwkNumberOfNetworkArea(door->networks, door->localConferenceCount, 0, 1)), "Hello from the echo.\rEND-OF-ECHO\r", "\xE3",
         "FIDO FRIEND", "JOHN DOE", "12-22-26 11:01", {"Hello from the echo.", "END-OF-ECHO"}},
    };
  }

  // Writes the packet's members as a download does and packs them into
  // down/MTEST.qwk.
  void MakePacket(const std::vector<Letter>& letters) {
    OpenMessages();
    WriteProducerBlock(messages);
    for (const Letter& l : letters) {
      AppendConferenceIndex(door->dos(), door->host, door->packet, l.conference, door->packet.nextBlock);
      if (l.status == '+' || std::strcmp(l.to, "John Doe") == 0) {
        AppendPersonalIndex(door->dos(), door->host, door->packet, l.conference, door->packet.nextBlock);
      }
      Write(l.status, l.number, l.day, l.time, l.to, l.from, l.subject, l.reference, l.conference,
            l.text, l.prefix.c_str());
    }
    std::fclose(messages);
    messages = nullptr;
    EXPECT_TRUE(WriteControlFiles(*door).ok());
    WriteFile(dir / "door.id", "DOOR = Mirlow QWK\r\nVERSION = 2.10\r\nSYSTEM = Mirlow BBS\r\n"
                               "CONTROLNAME = MIRLOW\r\nCONTROLTYPE = ADD\r\n");
    std::filesystem::create_directories(dir / "down");
    std::vector<std::string> zip = {zip_, "-jq", dir / "down/MTEST.qwk", dir / "messages.dat",
                                    dir / "control.dat", dir / "door.id"};
    for (const auto& e : std::filesystem::directory_iterator(dir / "qwk")) zip.push_back(e.path());
    ASSERT_EQ(RunProgram(zip), 0);
  }

  // Runs MultiMail on the packet and checks the area list and every letter.
  void ReadWithMultiMail(const std::vector<Letter>& letters, bool ignoreIndexes) {
    std::string run = dir / (ignoreIndexes ? "run-noindex" : "run-index");
    for (const char* sub : {"home", "mm/save", "up", "terminfo"}) std::filesystem::create_directories(run + "/" + sub);
    WriteFile(run + "/home/.mmailrc", MmailRc(run, ignoreIndexes));
    WriteFile(run + "/qwkplain.src", kPlainTerminfo);
    std::string tic = FindInPath("tic");
    std::string term = "vt100";
    if (!tic.empty() && RunProgram({tic, "-o", run + "/terminfo", run + "/qwkplain.src"}) == 0) term = "qwkplain";
    std::filesystem::create_directories(run + "/down");
    std::filesystem::copy_file(dir / "down/MTEST.qwk", run + "/down/MTEST.qwk");

    MultiMailScreen screen(tmux_);
    ASSERT_TRUE(screen.Start("env -u TMUX HOME='" + run + "/home' TERMINFO='" + run +
                             "/terminfo' TERM=" + term + " '" + mm_ + "' '" + run + "/down/MTEST.qwk'"));

    // The area list: email, the readable host conferences by their QWK
    // numbers and names (cut to 13 characters), the personal letters.
    // Waited for down to the last line drawn: the board's name below it.
    std::string areas = screen.WaitFor({"All Areas", "LOCAL_ECHO", "Name: Mirlow Test Board"});
    ASSERT_TRUE(Shows(areas, "All Areas")) << areas;
    EXPECT_TRUE(Shows(areas, "Name: Mirlow Test Board")) << areas;
    struct AreaRow {
      const char* number;
      const char* name;
      const char* total;
    };
    const AreaRow rows[] = {{"PERS", "Letters addressed to you", "2"},
                            {"0", "Private Email", "1"},
                            {"1", "General", "1"},
                            {"2", "Games", "."},
                            {"6", "Programming L", "1"},
                            {"7", "FIDO.GENERAL.", "1"},
                            {"8", "LOCAL_ECHO", "1"}};
    for (const AreaRow& r : rows) {
      std::string line = LineWith(areas, std::string(" ") + r.number + "  " + r.name);
      EXPECT_FALSE(line.empty()) << r.number << " " << r.name << "\n" << areas;
      EXPECT_TRUE(Shows(line, std::string("  ") + r.total + " ")) << line;
    }
    EXPECT_FALSE(Shows(areas, "Not for you")) << areas;

    // Each letter, from its area's row (REPLY, PERS, 0, 1, 2, 6, 7, 8 in
    // order).
    auto rowOf = [](uint16_t conference) {
      const uint16_t order[] = {0, 1, 2, 6, 7, 8};
      int row = 2;
      for (uint16_t c : order) {
        if (c == conference) break;
        ++row;
      }
      return row;
    };
    for (const Letter& l : letters) {
      SCOPED_TRACE(l.subject);
      std::vector<std::string> keys(8, "Up");
      for (int i = 0; i < rowOf(l.conference); ++i) keys.push_back("Down");
      keys.push_back("Enter");
      screen.Keys(keys);
      std::string list = screen.WaitFor({"Msg#", l.subject});
      ASSERT_TRUE(Shows(list, l.subject)) << list;
      screen.Keys({"Enter"});
      std::vector<std::string> wanted = {std::string("From: ") + l.shownFrom, std::string("To: ") + l.shownTo,
                                         std::string("Subj: ") + l.subject,
                                         std::string("Date: ") + l.shownDate};
      wanted.insert(wanted.end(), l.shownLines.begin(), l.shownLines.end());
      std::string letter = screen.WaitFor(wanted);
      // The private flag (shown in reverse video) on email, and only there.
      std::string stat = LineWith(screen.CaptureWithAttributes(), "Stat:");
      EXPECT_EQ(Shows(stat, "\x1b[7mPvt"), l.status == '+' || l.status == '*') << stat;
      for (const std::string& w : wanted) EXPECT_TRUE(Shows(letter, w)) << w << "\n" << letter;
      // Each text line stands on a line of its own: E3h became a line break.
      for (const std::string& w : l.shownLines) {
        std::string line = LineWith(letter, w);
        EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), w) << letter;
      }
      screen.Keys({"q"});
      screen.WaitFor({"Msg#"});
      screen.Keys({"q"});
      ASSERT_TRUE(Shows(screen.WaitFor({"All Areas"}), "All Areas"));
    }

    // The personal area holds exactly the letters addressed to the caller
    // (with indexes: the ones personal.ndx points at).
    std::vector<std::string> keys(8, "Up");
    keys.push_back("Down");
    keys.push_back("Enter");
    screen.Keys(keys);
    std::string personal = screen.WaitFor({"Msg#", "Letters addressed to you"});
    ASSERT_TRUE(Shows(personal, "Letters addressed to you")) << personal;
    for (const Letter& l : letters) {
      bool mine = l.status == '+' || std::strcmp(l.to, "John Doe") == 0;
      EXPECT_EQ(Shows(personal, l.subject), mine) << l.subject << "\n" << personal;
    }
    screen.Keys({"q"});
    screen.WaitFor({"All Areas"});
  }

  std::string mm_, tmux_, zip_;
};

}  // namespace

TEST_F(MultiMailQwkTest, PacketOpensWithConferencesAndLettersAsWritten) {
  MakeBoard();
  std::vector<Letter> letters = Letters();
  ASSERT_EQ(letters[2].prefix.size() + letters[2].text.size(), 128u);
  MakePacket(letters);
  ASSERT_EQ(door->packet.messageCount, 5);
  // MultiMail passes over a wrong index without a word (it scans
  // messages.dat instead), so the indexes are read here.
  std::vector<std::string> problems = IndexProblems(dir.path(), "John Doe");
  EXPECT_TRUE(problems.empty()) << problems.front();
  // The check does catch an index shifted by a block.
  TempDir shifted;
  std::filesystem::copy(dir / "qwk", shifted / "qwk");
  std::filesystem::copy(dir / "messages.dat", shifted / "messages.dat");
  std::string general = ReadFile(shifted / "qwk/001.ndx");
  ASSERT_EQ(general.size(), 5u);
  auto* record = reinterpret_cast<uint8_t*>(general.data());
  MbfFromInteger(static_cast<uint32_t>(MbfWhole(record) + 1), record);
  WriteFile(shifted / "qwk/001.ndx", general);
  EXPECT_FALSE(IndexProblems(shifted.path(), "John Doe").empty());
  ReadWithMultiMail(letters, /*ignoreIndexes=*/false);
  ReadWithMultiMail(letters, /*ignoreIndexes=*/true);
}

}  // namespace qwk::test

// A packet made by choice D on a demo board (local transfer), opened in
// MultiMail: every conference listed by name, each letter's sender,
// addressee, subject, date and text as the host and the areas hold them,
// the personal letters found, email flagged private. MultiMail falls back
// silently to scanning messages.dat when an index is wrong, so the test
// also decodes every index file itself.
#include <filesystem>
#include <map>

#include "e2e/download_session.h"
#include "e2e/multimail_driver.h"
#include "areas/stored_date_parse.h"
#include "areas/stored_message.h"
#include "packet/ndx_record.h"
#include "packet/qwk_header.h"

namespace qwk::test {

namespace {

struct Expected {
  uint16_t conference;
  const char* from;
  const char* to;
  const char* subject;
  const char* line;  // one line of its text
  bool isPrivate;
};

// The demo board's mail as the host and the areas hold it (names as the
// packet carries them: upper case, subjects cut to 25 characters).
const Expected kDemoLetters[] = {
    {0, "SYSOP", "DEMO CALLER", "Welcome to Mirlow BBS", "Hello and welcome!", true},
    {0, "ANN READER", "DEMO CALLER", "Lunch on Friday?", "this, so no excuses!", true},
    {1, "SYSOP", "ALL", "Welcome to the General conference", "This is the place for anything that fits nowhere else.", false},
    {1, "ANN READER", "ALL", "Welcome to the General conference", "Glad to be here! Is there a way to read the mail offline?", false},
    {1, "ANONYMOUS", "ALL", "Suggestion box", "Could the board stay open an hour longer at night?", false},
    {2, "BOB CODER", "ALL", "QWK packet format questions", "How many bytes is a QWK message block? I count 128, with the header", false},
    {3, "CARL SELLER", "ALL", "For sale: 14k4 modem", "A 14k4 external modem with its cable, offers welcome.", false},
    {4, "ALICE ARCHER", "ALL", "Anyone out there?", "Is this echo still alive?", false},
    {4, "BOB BAKER", "ALICE ARCHER", "Re: Anyone out there?", "Alive and well, Alice.", false},
    {4, "CAROL COOK", "ALL", "Weekend meet", "Coffee at the harbour on Saturday?", false},
    {5, "DAN DYER", "ALL", "Modem settings", "What init string works for a 14k4?", false},
    {5, "EVE EVANS", "DAN DYER", "Re: Modem settings", "ATZ then AT&F1 works for me.", false},
    {7, "GRACE GALE", "DEMO CALLER", "Welcome", "Welcome to FidoNet, Demo Caller!", false},
    {8, "HANK HILL", "ALL", "Chess ladder", "Round three starts Monday.", false},
    {8, "IVY ILES", "HANK HILL", "Re: Chess ladder", "Count me in.", false},
};

std::string Trimmed(const char* field) {
  std::string s = field;
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

class DownloadMultiMailTest : public DownloadSession {
 protected:
  void SetUp() override {
    mm_ = FindInPath("mm");
    tmux_ = FindInPath("tmux");
    unzip_ = FindInPath("unzip");
    if (mm_.empty() || tmux_.empty() || unzip_.empty()) GTEST_SKIP() << "MultiMail, tmux or unzip is not installed";
    DownloadSession::SetUp();
  }
  std::string mm_, tmux_, unzip_;
};

TEST_F(DownloadMultiMailTest, DemoPacketOpensWithEveryConferenceAndLetter) {
  Download("n");
  const std::string packet = board + "/downloads/DEMOCALL/mirlow.qwk";
  ASSERT_TRUE(std::filesystem::exists(packet));

  // The packet taken apart as MultiMail does (flat, lower-case names).
  const std::string unpacked = dir / "unpacked";
  std::filesystem::create_directories(unpacked);
  ASSERT_EQ(RunProgram({unzip_, "-joLq", packet, "-d", unpacked}), 0);
  // Member names come in any case (readers match them without regard to it).
  for (const auto& entry : std::filesystem::directory_iterator(unpacked)) {
    std::string name = entry.path().filename();
    for (char& c : name) c = AsciiLower(c);
    std::filesystem::rename(entry.path(), unpacked + "/" + name);
  }
  const std::string messages = ReadFile(unpacked + "/messages.dat");
  ASSERT_EQ(messages.size() % kQwkBlockSize, 0u);
  std::map<uint32_t, QwkHeader> headers;  // by block number
  for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= messages.size();) {
    QwkHeader h;
    QwkUnpackHeader(reinterpret_cast<const uint8_t*>(messages.data() + at), h);
    long blocks = std::atol(h.blocks);
    ASSERT_GE(blocks, 1) << "block " << at / kQwkBlockSize + 1;
    headers[static_cast<uint32_t>(at / kQwkBlockSize + 1)] = h;
    at += static_cast<size_t>(blocks) * kQwkBlockSize;
  }
  ASSERT_EQ(headers.size(), std::size(kDemoLetters));

  // Every index record points at a header of its own conference; every
  // message is indexed once; the personal index holds exactly the letters
  // to the caller.
  std::map<uint32_t, int> indexed;
  std::map<uint16_t, int> perConference;
  int personal = 0;
  for (const auto& entry : std::filesystem::directory_iterator(unpacked)) {
    std::string name = entry.path().filename();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ndx") continue;
    std::string bytes = ReadFile(entry.path());
    ASSERT_EQ(bytes.size() % kNdxRecordSize, 0u) << name;
    bool isPersonal = name == "personal.ndx";
    for (size_t at = 0; at < bytes.size(); at += kNdxRecordSize) {
      NdxRecord r;
      ASSERT_TRUE(DecodeNdxRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), r)) << name;
      ASSERT_TRUE(headers.count(r.blockNumber)) << name << " points at block " << r.blockNumber;
      const QwkHeader& h = headers[r.blockNumber];
      EXPECT_EQ(h.active, kQwkActive) << name;
      if (isPersonal) {
        ++personal;
        EXPECT_EQ(Trimmed(h.to), "DEMO CALLER") << name;
        EXPECT_EQ(r.conference, h.conference & 0xFF) << name;
      } else {
        EXPECT_EQ(h.conference, std::atoi(name.c_str())) << name << " block " << r.blockNumber;
        ++indexed[r.blockNumber];
        ++perConference[h.conference];
      }
    }
  }
  EXPECT_EQ(personal, 3);
  EXPECT_EQ(indexed.size(), headers.size());
  for (const auto& [block, count] : indexed) EXPECT_EQ(count, 1) << "block " << block;

  // The packet's dates are the host's and the areas' own: each stored echo
  // message's date, and each email's date and time.
  int echoDates = 0;
  for (const auto& net : std::filesystem::recursive_directory_iterator(board + "/net")) {
    std::string file = net.path().filename();
    if (file == "1.msg" || file == "mirlow.msg" || net.path().extension() != ".msg") continue;
    std::string bytes = ReadFile(net.path());
    ASSERT_GE(bytes.size(), kStoredHeaderSize);
    StoredMessage m;
    DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
    StoredDate d;
    ASSERT_TRUE(ParseStoredDate(m.date, &d)) << m.date;
    char want[16];
    std::snprintf(want, sizeof(want), "%02d-%02d-%02d %02d:%02d", d.month, d.day, d.year % 100, d.hour, d.minute);
    for (const auto& [block, h] : headers) {
      if (Trimmed(h.subject) == std::string(m.subject).substr(0, 25) && h.conference >= 4) {
        std::string from = m.from;
        for (char& c : from) c = AsciiUpper(c);
        if (Trimmed(h.from) != from) continue;
        EXPECT_EQ(std::string(h.date) + " " + h.time, want) << m.subject;
        ++echoDates;
      }
    }
  }
  EXPECT_EQ(echoDates, 8);
  std::string emails;
  ASSERT_EQ(RunProgram({Bin("mirlow"), "email", "list", board, "--to", "Demo Caller", "--json"}, &emails), 0);
  for (const auto& [block, h] : headers) {
    if (h.conference != 0) continue;
    // "MM-DD-YY" against the list's "YYYY-MM-DD".
    std::string date = std::string("20") + std::string(h.date).substr(6, 2) + "-" + std::string(h.date).substr(0, 2) +
                       "-" + std::string(h.date).substr(3, 2);
    EXPECT_TRUE(Shows(emails, "\"date\": \"" + date + "\", \"time\": \"" + h.time + "\"")) << h.subject << "\n" << emails;
  }

  // MultiMail.
  std::string run = dir / "mm-run";
  for (const char* sub : {"home", "mm/save", "up", "terminfo", "down"}) std::filesystem::create_directories(run + "/" + sub);
  WriteFile(run + "/home/.mmailrc", MmailRc(run, false, "Demo Caller"));
  WriteFile(run + "/qwkplain.src", kPlainTerminfo);
  std::string tic = FindInPath("tic");
  std::string term = "vt100";
  if (!tic.empty() && RunProgram({tic, "-o", run + "/terminfo", run + "/qwkplain.src"}) == 0) term = "qwkplain";
  std::filesystem::copy_file(packet, run + "/down/MIRLOW.qwk");
  MultiMailScreen screen(tmux_);
  ASSERT_TRUE(screen.Start("env -u TMUX HOME='" + run + "/home' TERMINFO='" + run + "/terminfo' TERM=" + term +
                           " '" + mm_ + "' '" + run + "/down/MIRLOW.qwk'"));
  // The greeting, then the question about bulletins and new files.
  ASSERT_TRUE(Shows(screen.WaitFor({"Welcome to the Mirlow BBS QWK mail door."}), "QWK mail door")) << screen.Capture();
  screen.Keys({"q"});
  ASSERT_TRUE(Shows(screen.WaitFor({"View bulletins"}), "View bulletins")) << screen.Capture();
  screen.Keys({"n"});
  std::string areas = screen.WaitFor({"All Areas", "RADIO"});
  struct Row {
    const char* number;
    const char* name;
    const char* total;
  } rows[] = {{"PERS", "Letters addressed to you", "3"}, {"0", "Private Email", "2"}, {"1", "General", "3"},
              {"2", "Programming", "1"},  {"3", "Swap Shop", "1"}, {"4", "CHAT", "3"},
              {"5", "TECH", "2"},         {"6", "SWAP", "."},      {"7", "NETMAIL", "1"},
              {"8", "GAMES", "2"},        {"9", "RADIO", "."}};
  for (const Row& r : rows) {
    std::string line = LineWith(areas, std::string(" ") + r.number + "  " + r.name);
    ASSERT_FALSE(line.empty()) << r.number << " " << r.name << "\n" << areas;
    EXPECT_TRUE(Shows(line, std::string("  ") + r.total + " ")) << line;
    if (r.total[0] != '.' && r.number[0] != 'P') {
      EXPECT_EQ(perConference[static_cast<uint16_t>(std::atoi(r.number))], std::atoi(r.total)) << r.name;
    }
  }

  // Every letter of every area (rows below REPLY: PERS, 0, 1, ...), read
  // one after the other with the right arrow.
  struct Shown {
    std::string from, to, subject, date, screen;
    bool isPrivate;
  };
  std::vector<Shown> shown;
  int personalShown = 0;
  const struct {
    int row;
    int count;
  } lists[] = {{1, 3}, {2, 2}, {3, 3}, {4, 1}, {5, 1}, {6, 3}, {7, 2}, {9, 1}, {10, 2}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.row);
    std::vector<std::string> keys(12, "Up");
    for (int i = 0; i < list.row; ++i) keys.push_back("Down");
    keys.push_back("Enter");
    screen.Keys(keys);
    ASSERT_TRUE(Shows(screen.WaitFor({"Msg#"}), "Msg#"));
    screen.Keys({"Enter"});
    for (int i = 1; i <= list.count; ++i) {
      std::string counter = "(" + std::to_string(i) + " of " + std::to_string(list.count) + ")";
      std::string s = screen.WaitFor({counter, "Subj: "});
      ASSERT_TRUE(Shows(s, counter)) << s;
      auto field = [&](const char* label) {
        std::string line = LineWith(s, label);
        size_t at = line.find(label) + std::strlen(label);
        std::string v = line.substr(at);
        size_t gap = v.find("   ");
        if (gap != std::string::npos) v = v.substr(0, gap);
        return v.substr(0, v.find_last_not_of(' ') + 1);
      };
      std::string escaped = screen.CaptureWithAttributes();
      Shown one{field("From: "), field("To: "), field("Subj: "), field("Date: "), s,
                Shows(escaped, "\x1b[7mPvt ")};
      if (list.row == 1) {
        ++personalShown;
        EXPECT_EQ(one.to, "DEMO CALLER") << s;
      } else {
        shown.push_back(one);
      }
      if (i < list.count) screen.Keys({"Right"});
    }
    screen.Keys({"q"});
    screen.WaitFor({"Msg#"});
    screen.Keys({"q"});
    ASSERT_TRUE(Shows(screen.WaitFor({"All Areas"}), "All Areas"));
  }
  EXPECT_EQ(personalShown, 3);

  ASSERT_EQ(shown.size(), std::size(kDemoLetters));
  for (const Expected& e : kDemoLetters) {
    SCOPED_TRACE(std::string(e.from) + ": " + e.subject);
    const Shown* match = nullptr;
    for (const Shown& s : shown) {
      if (s.from == e.from && s.subject == e.subject && Shows(s.screen, e.line)) match = &s;
    }
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->to, e.to);
    EXPECT_EQ(match->isPrivate, e.isPrivate);
    // The date shown is the one the packet carries for it.
    const QwkHeader* header = nullptr;
    for (const auto& [block, h] : headers) {
      // The header holds the first 25 characters; the reader shows the
      // whole subject from the line at the top of the text.
      if (Trimmed(h.from) == e.from && Trimmed(h.subject) == Trimmed(std::string(e.subject).substr(0, 25).c_str()) &&
          h.conference == e.conference) {
        header = &h;
      }
    }
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(match->date, std::string(header->date) + " " + header->time);
  }
}

}  // namespace qwk::test

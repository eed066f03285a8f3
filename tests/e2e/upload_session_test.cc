// Choice U as a caller meets it: the real mirlow and qwkdoor programs on a
// pseudo-terminal, on a demo board whose transfers are local (the reply
// packet is taken from the board's uploads directory), with the real pkunzip
// stand-in unpacking what the caller sent.
#include <zip.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "crashmail_settings.h"
#include "door_fixture.h"
#include "e2e/process.h"
#include "e2e/upload_session.h"
#include "reply/reply_fixture.h"

namespace qwk::test {

namespace {

// Every file of the board outside the line's mail directory and the
// uploads, with its size, but for the files a session always changes. Of
// the callers' folders only the reply files queued there count: a packet
// that delivers nothing must leave none of them.
std::set<std::string> BoardFiles(const std::string& board) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(board)) {
    std::string rel = std::filesystem::relative(e.path(), board).string();
    // The board's log is where refused packets are written down.
    if (rel.rfind("door.0/mail", 0) == 0 || rel.rfind("uploads", 0) == 0 || rel.rfind("log", 0) == 0) continue;
    // The line's directory as the log-on makes it (its links are not followed).
    if (rel == "door.0" || rel == "door.0/qwk" || rel == "door.0/qwkdoor.use") continue;
    if (rel.rfind("board.db", 0) == 0 || rel == "shared.mem" || rel.find(".lock") != std::string::npos) continue;
    if (rel.find("fidousr") != std::string::npos) continue;
    std::string name = e.path().filename().string();
    bool queued = name.size() == 12 && name.substr(8) == ".msg" && std::isdigit(static_cast<unsigned char>(name[0]));
    if (rel.rfind("door/kept", 0) == 0 && !queued) continue;
    files.insert(rel + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : "/"));
  }
  return files;
}

}  // namespace

class UploadSessionTest : public UploadSession {};

TEST_F(UploadSessionTest, EveryKindOfReplyLandsWhereItShould) {
  // Demo board: host conferences 0..2 are QWK 1..3; FidoNet CHAT, TECH,
  // SWAP, NETMAIL are 4..7; HobbyNet GAMES and RADIO 8 and 9.
  std::string replies = ReplyBlocks('*', 0, "Ann Reader", "Lunch it is", "See you Friday.\rEND-EMAIL\r") +
                        ReplyBlocks('~', 1, "SYSOP", "A comment", "Nice board!\rEND-COMMENT\r") +
                        ReplyBlocks(' ', 1, "ALL", "Suggestion box", "More coffee.\rEND-RESPONSE\r") +
                        ReplyBlocks(' ', 2, "ALL", "A new thread", "Hello programmers\rEND-NEW\r") +
                        ReplyBlocks(' ', 4, "ALL", "Echo reply", "Hello echo 100% %s\rEND-ECHO\r") +
                        ReplyBlocks('*', 7, "Some Sysop@2:250/99", "Netmail", "Private words\rEND-NETMAIL\r") +
                        ReplyBlocks(' ', 9, "ALL", "Radio", "73\rEND-RADIO\r");
  int code = -1;
  std::string out = Upload(Rep(replies), &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Upload is completed"), std::string::npos) << out;
  EXPECT_NE(out.find("Updating 'mail\\mirlow.msg'"), std::string::npos) << out;

  std::string email = Mirlow({"email", "list", board, "--text"});
  EXPECT_NE(email.find("See you Friday."), std::string::npos) << email;
  EXPECT_NE(email.find("END-COMMENT"), std::string::npos) << email;
  std::string toSysop = Mirlow({"email", "list", board, "--to", "Sysop", "--text"});
  EXPECT_NE(toSysop.find("Nice board!"), std::string::npos) << toSysop;
  std::string messages = Mirlow({"message", "list", board, "--text"});
  EXPECT_NE(messages.find("More coffee."), std::string::npos) << messages;
  EXPECT_NE(messages.find("\"A new thread\""), std::string::npos) << messages;
  EXPECT_NE(messages.find("Hello programmers"), std::string::npos) << messages;

  std::vector<std::string> chat = AreaFiles("FidoNet/chat");
  bool echo = false;
  for (const std::string& m : chat) echo = echo || m.find("Hello echo 100% %s\rEND-ECHO\r") != std::string::npos;
  EXPECT_TRUE(echo) << out;
  std::vector<std::string> netmail = AreaFiles("FidoNet/netmail");
  ASSERT_FALSE(netmail.empty());
  bool privateMail = false;
  for (const std::string& m : netmail) {
    if (m.find("END-NETMAIL") != std::string::npos) privateMail = StoredHeader(m).attribute == 0x0101;
  }
  EXPECT_TRUE(privateMail);
  bool radio = false;
  for (const std::string& m : AreaFiles("HobbyNet/radio")) radio = radio || m.find("73\rEND-RADIO\r") != std::string::npos;
  EXPECT_TRUE(radio);
  EXPECT_FALSE(std::filesystem::exists(board + "/door.0/mail/MIRLOW.MSG"));
  EXPECT_FALSE(std::filesystem::exists(board + "/door.0/mail/mirlow.rep"));
}

TEST_F(UploadSessionTest, HostileReplyPacketsChangeNothingOutsideMail) {
  // The unpacker's cap, 4 MiB here, is what a zip bomb meets.
  setenv("PKUNZIP_MAX_BYTES", "4194304", 1);
  std::string good = BbsIdBlock("MIRLOW") + ReplyBlocks('+', 0, "Ann Reader", "Only this", "kept\rEND-KEPT\r");
  std::string bomb(5 << 20, '\0');
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  struct Case {
    const char* name;
    std::string packet;
    const char* shown;
    bool delivered;  // END-KEPT reaches the email
    bool ends;       // the door ends (exit code 0)
  } cases[] = {
      {"members outside mail", Zip(dir / "a.rep", {{"../x.msg", good}, {"/tmp/qwk-abs.msg", good}, {"MIRLOW.MSG", good}}),
       "Updating 'mail\\mirlow.msg'", true, false},
      {"a zip bomb", Zip(dir / "b.rep", {{"MIRLOW.MSG", bomb}}), "ZIP corrupt. No 'mail\\*.msg' file", false, false},
      {"a corrupt archive", garbage, "ZIP corrupt. No 'mail\\*.msg' file", false, false},
      {"no reply file", Zip(dir / "c.rep", {{"README.TXT", "hello"}}), "ZIP corrupt. No 'mail\\*.msg' file", false, false},
      {"another board's packet", Zip(dir / "d.rep", {{"OTHER.MSG", BbsIdBlock("OTHER") + ReplyBlocks('+', 0, "Ann Reader", "x", "END-KEPT\r")}}),
       "BBS ID is incorrect: 'OTHER'", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> before = BoardFiles(board);
    std::string emailBefore = Mirlow({"email", "list", board, "--text"});
    int code = -1;
    std::string out = Upload(c.packet, &code, c.ends);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    std::string email = Mirlow({"email", "list", board, "--text"});
    size_t kept = 0;
    for (size_t p = email.find("END-KEPT"); p != std::string::npos; p = email.find("END-KEPT", p + 1)) ++kept;
    size_t keptBefore = 0;
    for (size_t p = emailBefore.find("END-KEPT"); p != std::string::npos; p = emailBefore.find("END-KEPT", p + 1)) ++keptBefore;
    EXPECT_EQ(kept, keptBefore + (c.delivered ? 1 : 0)) << email;
    EXPECT_EQ(BoardFiles(board), before);
    EXPECT_FALSE(std::filesystem::exists(board + "/door.0/x.msg"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/qwk-abs.msg"));
    // Nothing stays behind to be delivered by the next upload.
    for (const auto& e : std::filesystem::directory_iterator(board + "/door.0/mail")) {
      std::string name = e.path().filename();
      EXPECT_TRUE(name.size() < 4 || !EqualNoCase(name.c_str() + name.size() - 4, ".msg")) << name;
    }
  }
  unsetenv("PKUNZIP_MAX_BYTES");
  std::string log = Mirlow({"log", board});
  EXPECT_NE(log.find("reply packet refused: no reply file in it"), std::string::npos) << log;
  EXPECT_NE(log.find("reply file refused: BBS ID 'OTHER'"), std::string::npos) << log;
}

TEST_F(UploadSessionTest, AnAreaSharedWithOtherPostersLosesNothing) {
  constexpr int kReplies = 2000, kPosters = 4, kEach = 250;
  Mirlow({"area", "add", board, "FidoNet", "busy"});
  std::string area = board + "/net/FidoNet/busy";
  // QWK 8 is BUSY now (FidoNet CHAT, TECH, SWAP, NETMAIL, BUSY from 4).
  std::string replies;
  for (int i = 0; i < kReplies; ++i) {
    replies += ReplyBlocks(' ', 8, "ALL", "Door " + std::to_string(i), "MARK-DOOR-" + std::to_string(i) + "-END\r");
  }
  std::string packet = Rep(replies);

  // The sysop's posters run while the door delivers.
  std::vector<std::thread> posters;
  std::vector<int> failures(kPosters, 0);
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      std::string text = dir / ("post" + std::to_string(p) + ".txt");
      for (int i = 0; i < kEach; ++i) {
        WriteFile(text, "MARK-POST-" + std::to_string(p) + "-" + std::to_string(i) + "-END\n");
        std::string out;
        if (RunProgram({Bin("mirlow"), "area", "post", board, "FidoNet", "BUSY", "--from", "Sysop", "--to", "All",
                        "--subject", "Post " + std::to_string(i), "--text-file", text},
                       &out) != 0) {
          ++failures[p];
        }
      }
    });
  }
  int code = -1;
  std::string out = Upload(packet, &code, false, 300);
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  for (int p = 0; p < kPosters; ++p) EXPECT_EQ(failures[p], 0) << "poster " << p;

  // 3,000 messages under 3,000 numbers, each whole and each once.
  std::map<std::string, int> marks;
  std::set<int> numbers;
  for (const auto& e : std::filesystem::directory_iterator(area)) {
    std::string name = e.path().filename();
    ASSERT_EQ(name.find(".tmp"), std::string::npos) << name;
    if (!std::isdigit(name[0])) continue;
    ASSERT_EQ(name, AsciiLowerCopy(name));
    int number = std::stoi(name);
    EXPECT_GT(number, 1);
    numbers.insert(number);
    std::string bytes = ReadFile(e.path());
    size_t at = bytes.find("MARK-");
    ASSERT_NE(at, std::string::npos) << name;
    std::string mark = bytes.substr(at, bytes.find("-END", at) - at);
    ++marks[mark];
    EXPECT_NE(bytes.find(" * Origin: "), std::string::npos) << name;
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kReplies + kPosters * kEach));
  EXPECT_EQ(marks.size(), static_cast<size_t>(kReplies + kPosters * kEach));
  for (const auto& [mark, count] : marks) EXPECT_EQ(count, 1) << mark;

  // CrashMail's SCAN exports every one of them.
  if (access("/usr/bin/crashmail", X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
  WriteCrashMailSettings(dir.path(), {{"BUSY", area}});
  std::string scan;
  ASSERT_EQ(RunProgram({"/usr/bin/crashmail", "SETTINGS", dir / "crashmail.prefs", "SCAN"}, &scan, 300), 0) << scan;
  std::string log = ReadFile(dir / "crashmail.log");
  size_t exported = 0;
  for (size_t p = log.find("Exporting message #"); p != std::string::npos; p = log.find("Exporting message #", p + 1)) {
    ++exported;
  }
  EXPECT_EQ(exported, static_cast<size_t>(kReplies + kPosters * kEach)) << log.substr(0, 2000);
}

}  // namespace qwk::test

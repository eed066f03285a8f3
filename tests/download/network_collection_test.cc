// Collecting echo areas into the packet: the text copy, the top of an area
// from its two marks, and what of an area reaches the packet.
#include "download/network_collection.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "areas/stored_message_fixture.h"
#include "download/download_fixture.h"
#include "platform/caller_record.h"

namespace qwk::test {

class NetworkCollectionTest : public DownloadFixture {
 protected:
  // Copies a stored text (after a dummy header) and returns what was
  // written, E3h shown as "|", with the count it reported.
  std::string Copy(const std::string& text, long* count) {
    FILE* out = nullptr;
    EXPECT_TRUE(door->dos().Open(DosName("out.dat"), "wb", &out).ok());
    *count = CopyStoredText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    std::fclose(out);
    std::string bytes = ReadFile(dir / "out.dat");
    for (char& c : bytes) {
      if (static_cast<uint8_t>(c) == kQwkLineEnd) c = '|';
    }
    return bytes;
  }
  // One slot for CHAT, subscribed, with the given last-read number.
  int Subscribe(uint16_t lastRead) {
    net->userAreas.SetAreaName(0, "CHAT");
    net->userAreas.SetSubscribed(0, true);
    net->userAreas.SetLastRead(0, lastRead);
    return 0;
  }
  std::vector<ReadMessage> Collect(uint16_t lastRead) {
    int slot = Subscribe(lastRead);
    kernel.Silence(100000);  // the caller waits (an empty script is a hang-up)
    OpenMessages();
    WriteProducerBlock(messages);
    EXPECT_TRUE(CollectArea(*door, *net, 0, slot, messages, 0).ok());
    return ReadMessages(MessagesBytes());
  }
};

TEST_F(NetworkCollectionTest, CopyStoredTextLines) {
  const std::string a100 = std::string(100, 'a');
  std::string blank60 = std::string(59, 'b') + " " + std::string(40, 'c');
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"one line", "0123456789\r", "0123456789|"},
      {"soft returns and line feeds dropped", "ab\x8D\ncd\r\n", "abcd|"},
      {"kludge shown as ^", "\x01MSGID: 1:2/3 4\rtext\r", "^MSGID: 1:2/3 4|text|"},
      {"break at the blank", blank60 + "\r", std::string(59, 'b') + "|" + std::string(40, 'c') + "|"},
      {"no blank: no break", a100 + "\r", a100 + "|"},
      {"rest without line end", "abc", "abc"},
      {"NUL ends the text", std::string("end\r\0junk\r", 10), "end|"},
      {"NUL in the middle of a line", std::string("ab\0cd\r", 6), "ab"},
      {"empty", "", ""},
      // A 01h byte is no ordinary byte: no break is looked for on it, only
      // on the next ordinary byte (a line of 81 characters or more then).
      {"01h at column 80, then the line end", std::string(70, 'a') + " " + std::string(8, 'b') + "\x01\r",
       std::string(70, 'a') + " " + std::string(8, 'b') + "^|"},
      {"blank after a 01h at column 80", std::string(70, 'a') + " " + std::string(8, 'b') + "\x01 c\r",
       std::string(70, 'a') + " " + std::string(8, 'b') + "^|c|"},
      {"run of 01h past column 80", std::string(70, 'a') + " " + std::string(8, 'b') + std::string(5, '\x01') + "\r",
       std::string(70, 'a') + " " + std::string(8, 'b') + "^^^^^|"},
      {"ordinary byte after 01h past column 80",
       std::string(70, 'a') + " " + std::string(8, 'b') + std::string(3, '\x01') + "cd\r",
       std::string(70, 'a') + "|" + std::string(8, 'b') + "^^^cd|"},
      {"a line of 01h bytes only", std::string(300, '\x01') + "\r", std::string(300, '^') + "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long count = -1;
    EXPECT_EQ(Copy(c.in, &count), c.out);
    EXPECT_EQ(count, static_cast<long>(c.out.size()));
  }
}

// Each byte the copy looks at, in every column of lines of every length
// up to past the width, the lines shifted by a first line of a few lengths
// (so that each falls at every place of the pieces the copy reads in).
TEST_F(NetworkCollectionTest, EachSpecialByteInEveryColumnOfLinesOfEveryLength) {
  auto a = [](size_t n) { return std::string(n, 'a'); };
  struct Case {
    const char* name;
    char byte;
    size_t longest;  // the longest line tried
    // What the line of `length` letters with the byte at `at` becomes.
    std::function<std::string(size_t length, size_t at)> out;
  } cases[] = {
      {"kludge mark shown as ^", '\x01', 100, [&](size_t l, size_t at) { return a(at) + "^" + a(l - at - 1) + "|"; }},
      {"line feed dropped", '\n', 100, [&](size_t l, size_t) { return a(l - 1) + "|"; }},
      {"soft return dropped", '\x8D', 100, [&](size_t l, size_t) { return a(l - 1) + "|"; }},
      {"NUL ends the line's characters", '\0', 79, [&](size_t, size_t at) { return a(at); }},
      // Reaching the width, a line breaks at its blank (not one in the
      // first column); a shorter one keeps it, and so does a line of 80
      // letters without one, cut there as it stands.
      {"blank", ' ', 100,
       [&](size_t l, size_t at) {
         if (l < 80 || at == 0 || at >= 80) return a(at) + " " + a(l - at - 1) + "|";
         return a(at) + "|" + a(l - at - 1) + "|";
       }},
      {"letter", 'a', 100, [&](size_t l, size_t) { return a(l) + "|"; }},
  };
  std::string behind, behindOut;
  for (int i = 0; i < 20; ++i) behind += "z\r", behindOut += "z|";
  for (const Case& c : cases) {
    for (size_t shift : {0, 1, 7, 15}) {
      for (size_t length = 1; length <= c.longest; ++length) {
        for (size_t at = 0; at < length; ++at) {
          SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift) + ", length " +
                       std::to_string(length) + ", at " + std::to_string(at));
          std::string line = a(length);
          line[at] = c.byte;
          // Short lines behind, so that the line is no piece's last.
          std::string in = std::string(shift, 'x') + "\r" + line + "\r" + behind;
          std::string want = std::string(shift, 'x') + "|" + c.out(length, at) + behindOut;
          char* bytes = nullptr;
          size_t size = 0;
          FILE* out = open_memstream(&bytes, &size);
          ASSERT_NE(out, nullptr);
          long count = CopyStoredText(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
          std::fclose(out);
          std::string got(bytes, size);
          std::free(bytes);
          for (char& ch : got) {
            if (static_cast<uint8_t>(ch) == kQwkLineEnd) ch = '|';
          }
          ASSERT_EQ(got, want);
          ASSERT_EQ(count, static_cast<long>(want.size()));
        }
      }
    }
  }
}

TEST_F(NetworkCollectionTest, AHugeLineIsCutIntoPiecesWithoutMemoryGrowth) {
  long count = 0;
  std::string out = Copy(std::string(1000000, 'x') + "\r", &count);
  EXPECT_EQ(out, std::string(1000000, 'x') + "|");
}

TEST_F(NetworkCollectionTest, TopFromTheTwoMarks) {
  struct Case {
    const char* name;
    int door, processor;  // -1: no file
    int top, doorAfter, processorAfter;  // -1: no file
    std::vector<std::pair<int, uint16_t>> messages = {};  // number, attribute
  } cases[] = {
      {"processor ahead", 5, 9, 9, 9, 9},
      {"both zero", 0, 0, 1, 1, 1},
      {"no marks, no messages", -1, -1, 1, 1, 1},
      {"processor missing", 7, -1, 7, 7, 7},
      {"door ahead", 9, 5, 9, 9, 5},
      {"door zero", 0, 6, 6, 6, 6},
      // A mark made for the tosser stays below the posts it has to export.
      {"processor missing, posts 6 and 7 not yet sent", 7, -1, 7, 7, 5,
       {{4, 0}, {5, kAttrLocal | kAttrSent}, {6, kAttrLocal}, {7, kAttrLocal}}},
      {"processor zero, a new area's three posts", 4, 0, 4, 4, 1,
       {{2, kAttrLocal}, {3, kAttrLocal | kAttrPrivate}, {4, kAttrLocal}}},
      {"processor missing, every post sent", 4, -1, 4, 4, 4, {{2, kAttrLocal | kAttrSent}, {4, 0}}},
      {"processor missing, a post above the door's mark", 4, -1, 4, 4, 4, {{3, 0}, {9, kAttrLocal}}},
      // Message numbers run to 65535: a mark past 32767 is no negative one.
      {"door past 32767, processor below", 40000, 30000, 40000, 40000, 30000},
      {"processor past 32767, door below", 30000, 40000, 40000, 40000, 40000},
      {"both at the last number", 65535, 65535, 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "echo/chat");
    std::filesystem::create_directories(dir / "echo/chat");
    if (c.door >= 0) Mark("mirlow.msg", static_cast<uint16_t>(c.door));
    if (c.processor >= 0) Mark("1.msg", static_cast<uint16_t>(c.processor));
    for (const auto& [n, attribute] : c.messages) Stored(n, "A", "B", "s", "x\r", attribute);
    EXPECT_EQ(AreaTopNumber(*door, net->areas.entries[0]), c.top);
    EXPECT_EQ(MarkOf("mirlow.msg"), c.doorAfter);
    EXPECT_EQ(MarkOf("1.msg"), c.processorAfter);
  }
}

TEST_F(NetworkCollectionTest, NoDoorMarkScansTheDirectory) {
  Stored(2, "A", "B", "s", "x\r");
  Stored(7, "A", "B", "s", "x\r");
  EXPECT_EQ(AreaTopNumber(*door, net->areas.entries[0]), 7);
  EXPECT_EQ(MarkOf("mirlow.msg"), 7);
  EXPECT_EQ(MarkOf("1.msg"), 7);
}

TEST_F(NetworkCollectionTest, AreaMessagesReachThePacketAsStored) {
  Mark("1.msg", 12);
  Stored(11, "Alice Archer", "All", "Hello there", "First line\rSecond\r");
  Stored(12, "Bob", "john doe", "Re: Hello there, and a long subject", "Hi\r", 0, "Sat  2 Apr 94 09:08");
  std::vector<ReadMessage> m = Collect(10);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_STREQ(m[0].header.number, "11     ");
  EXPECT_STREQ(m[0].header.from, "ALICE ARCHER             ");
  EXPECT_STREQ(m[0].header.to, "ALL                      ");
  EXPECT_STREQ(m[0].header.subject, "Hello there              ");
  EXPECT_STREQ(m[0].header.date, "04-02-94");
  EXPECT_STREQ(m[0].header.time, "10:11");
  EXPECT_EQ(m[0].header.status, ' ');
  EXPECT_EQ(m[0].header.conference, 4);
  EXPECT_EQ(m[0].header.logicalNumber, 1);
  EXPECT_EQ(BodyText(m[0].body), "|First line|Second||");
  EXPECT_STREQ(m[1].header.subject, "Re: Hello there, and a lo");
  EXPECT_STREQ(m[1].header.time, "09:08");
  EXPECT_EQ(net->userAreas.LastRead(0), 12);
  EXPECT_EQ(net->areas.entries[0].topNumber, 12);
  EXPECT_TRUE(door->packet.anythingNew);
  // Both indexed in the conference; the one to the caller also personally.
  auto index = ReadIndex(ReadFile(dir / "qwk/004.ndx"));
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].first, m[0].block);
  EXPECT_EQ(index[1].first, m[1].block);
  auto personal = ReadIndex(ReadFile(dir / "qwk/personal.ndx"));
  ASSERT_EQ(personal.size(), 1u);
  EXPECT_EQ(personal[0].first, m[1].block);
  EXPECT_EQ(personal[0].second, 4);
}

TEST_F(NetworkCollectionTest, ALongMessageBetweenShortOnesKeepsEveryBlockInPlace) {
  Mark("1.msg", 4);
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "Line " + std::to_string(i) + " of a long stored message.\r";
  Stored(2, "A", "B", "short before", "one\r");
  Stored(3, "A", "B", "long", big + "END-OF-LONG\r");
  Stored(4, "A", "B", "short after", "two\r");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_STREQ(m[1].header.subject, "long                     ");
  std::string body = BodyText(m[1].body);
  EXPECT_EQ(body.size() > 90000, true);
  EXPECT_NE(body.find("|Line 2999 of a long stored message.|END-OF-LONG|"), std::string::npos);
  EXPECT_STREQ(m[2].header.subject, "short after              ");
  EXPECT_EQ(BodyText(m[2].body), "|two||");
  auto index = ReadIndex(ReadFile(dir / "qwk/004.ndx"));
  ASSERT_EQ(index.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(index[i].first, m[i].block);
}

TEST_F(NetworkCollectionTest, DatesThatDoNotReadAsFidoNetDatesGetTheDownloadTime) {
  Mark("1.msg", 4);
  Stored(2, "A", "B", "s", "x\r", 0, "yesterday");
  Stored(3, "A", "B", "s", "x\r", 0, "31 Feb 94  10:00:00");
  Stored(4, "A", "B", "s", "x\r", 0, "15 Jan 03  23:59:00");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 3u);
  // The fixture's clock: 2 April 1994 13:18.
  EXPECT_STREQ(m[0].header.date, "04-02-94");
  EXPECT_STREQ(m[0].header.time, "13:18");
  EXPECT_STREQ(m[1].header.time, "13:18");
  EXPECT_STREQ(m[2].header.date, "01-15-03");
  EXPECT_STREQ(m[2].header.time, "23:59");
}

TEST_F(NetworkCollectionTest, MarkFileShortFileAndGapsAreNoMessages) {
  Mark("1.msg", 6);
  WriteFile(dir / "echo/chat/3.msg", std::string(100, 'x'));  // shorter than a header
  Stored(5, "A", "B", "five", "5\r");
  Stored(6, "A", "B", "six", "6\r");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_STREQ(m[0].header.subject, "five                     ");
  EXPECT_STREQ(m[1].header.subject, "six                      ");
  EXPECT_EQ(net->userAreas.LastRead(0), 6);
  // The damaged one is written down for the sysop; the gaps are not.
  ASSERT_EQ(kernel.logged.size(), 1u);
  EXPECT_NE(kernel.logged[0].find("3.MSG skipped: shorter than its header"), std::string::npos) << kernel.logged[0];
}

TEST_F(NetworkCollectionTest, PrivateMessagesOfOthers) {
  Mark("1.msg", 5);
  Stored(2, "Ann", "Bob", "between others", "x\r", kAttrPrivate);
  Stored(3, "Ann", "JD", "to second name", "x\r", kAttrPrivate);
  Stored(4, "John Doe", "Bob", "from the caller", "x\r", kAttrPrivate);
  Stored(5, "Ann", "Bob", "public", "x\r");
  CallerRecord(kernel.UserRecord(0)).SetSecondName("JD");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_STREQ(m[0].header.subject, "to second name           ");
  EXPECT_EQ(ReadIndex(ReadFile(dir / "qwk/personal.ndx")).size(), 1u);

  // A caller allowed to read others' private mail gets it all.
  CallerRecord caller(kernel.UserRecord(0));
  caller.SetFlags(caller.flags() | kUserFlagOthersPrivateEcho);
  std::filesystem::remove_all(dir / "qwk");
  std::filesystem::create_directories(dir / "qwk");
  door->packet = PacketCounters{};
  EXPECT_EQ(Collect(0).size(), 4u);
}

TEST_F(NetworkCollectionTest, AnEmptyAddresseeIsNoSecondNameOfTheCaller) {
  // `mirlow user add` leaves the second name empty; a private message with
  // an empty addressee is then nobody's, not the caller's.
  Mark("1.msg", 3);
  Stored(2, "Ann", "", "private, to nobody", "x\r", kAttrPrivate);
  Stored(3, "Ann", "", "public, to nobody", "x\r");
  CallerRecord(kernel.UserRecord(0)).SetSecondName("");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_STREQ(m[0].header.subject, "public, to nobody        ");
  EXPECT_FALSE(std::filesystem::exists(dir / "qwk/personal.ndx"));
}

TEST_F(NetworkCollectionTest, LastReadAboveTheTopIsSetBack) {
  Mark("1.msg", 3);
  Mark("mirlow.msg", 3);
  Stored(3, "A", "B", "s", "x\r");
  EXPECT_TRUE(Collect(40).empty());
  EXPECT_EQ(net->userAreas.LastRead(0), 3);
}

TEST_F(NetworkCollectionTest, QStopsTheAreaAndCountsTheRestAsRead) {
  Mark("1.msg", 101);
  for (int n = 2; n <= 101; ++n) Stored(n, "A", "B", "s", "x\r");
  // The caller's lines wait in the input queue: the line is looked at
  // before the first message and with each progress dot. The first look
  // drops "x", the second (at number 50) takes "Q" after 2 to 49 were
  // copied.
  kernel.Type("x");
  kernel.Type("Q");
  EXPECT_EQ(Collect(0).size(), 48u);
  EXPECT_EQ(net->userAreas.LastRead(0), 101);
}

TEST_F(NetworkCollectionTest, ProgressDotEveryFiftyNumbers) {
  Mark("1.msg", 160);
  Stored(160, "A", "B", "s", "x\r");
  Collect(0);
  EXPECT_EQ(kernel.shown, "...");
}

TEST_F(NetworkCollectionTest, AnAreaOfThirtyThousandNumbersWithGaps) {
  Mark("1.msg", 30000);
  for (int n = 2; n <= 30000; n += 997) Stored(n, "A", "B", "s", "x\r");
  std::vector<ReadMessage> m = Collect(0);
  EXPECT_EQ(m.size(), 31u);
  EXPECT_EQ(net->userAreas.LastRead(0), 30000);
}

TEST_F(NetworkCollectionTest, AHangUpDuringTheScanEndsTheDoorWithoutStoringTheRecord) {
  Mark("1.msg", 5);
  Stored(2, "A", "B", "s", "x\r");
  Subscribe(0);
  kernel.HangUp();
  OpenMessages();
  net->userAreas.SetLastRead(0, 0);
  EXPECT_TRUE(CollectArea(*door, *net, 0, 0, messages, 0).IsEnded());
  // The caller's place in the area stays where it was.
  EXPECT_EQ(net->userAreas.LastRead(0), 0);
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(NetworkCollectionTest, DamagedAndLockedMessageFiles) {
  Mark("1.msg", 7);
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  Stored(2, "A", "B", "binary", binary);
  Stored(3, "A", "B", "no final CR", "last line without its end");
  Stored(4, "A", "B", "huge line", std::string(200000, 'w'));
  Stored(5, "A", "B", "locked", "x\r");
  Stored(6, "A", "B", "NUL inside", std::string("before\r\0after\r", 15));
  WriteFile(dir / "echo/chat/7.msg", "");  // empty
  // Another task holds 5.msg locked through all the door's attempts: the
  // area is collected up to it, and the pointer stops before it, so that
  // it comes with the next download instead of being passed unseen.
  {
    area_fixture::LockHolder lock(dir / "echo/chat/5.msg", LOCK_EX);
    ASSERT_TRUE(lock.locked());
    std::vector<ReadMessage> m = Collect(0);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_STREQ(m[0].header.subject, "binary                   ");
    EXPECT_EQ(BodyText(m[1].body), "|last line without its end|");
    EXPECT_EQ(m[2].body.size() % kQwkBlockSize, 0u);
    EXPECT_NE(kernel.shown.find("Waiting for data file to unlock.\r"), std::string::npos);
    EXPECT_NE(kernel.shown.find("\rMessage 5 of CHAT could not be read; the rest of the area comes next time.\r"),
              std::string::npos);
    EXPECT_EQ(net->userAreas.LastRead(0), 4);
    // Every message's blocks are where its header says.
    auto index = ReadIndex(ReadFile(dir / "qwk/004.ndx"));
    ASSERT_EQ(index.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(index[i].first, m[i].block);
  }
  // The lock gone, the next download goes on from 5; the empty 7.msg
  // holds no message and the pointer reaches the top.
  std::filesystem::remove(dir / "qwk/004.ndx");
  std::vector<ReadMessage> rest = Collect(4);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_STREQ(rest[0].header.subject, "locked                   ");
  EXPECT_EQ(BodyText(rest[1].body), "|before||");
  EXPECT_EQ(net->userAreas.LastRead(0), 7);
}

TEST_F(NetworkCollectionTest, VanishedAreaDirectory) {
  std::filesystem::remove_all(dir / "echo/chat");
  std::vector<ReadMessage> m = Collect(0);
  EXPECT_TRUE(m.empty());
}

TEST_F(NetworkCollectionTest, OnlyReadableSubscribedAreasAreCollected) {
  net->areas.count = 2;
  std::filesystem::create_directories(dir / "echo/tech");
  std::strcpy(net->areas.entries[1].directory, "ECHO\\TECH");
  std::strcpy(net->areas.entries[1].tag, "TECH");
  Mark("1.msg", 2);
  Stored(2, "A", "B", "chat", "x\r");
  net->userAreas.SetAreaName(0, "TECH");
  net->userAreas.SetSubscribed(0, false);
  kernel.Silence(100000);
  OpenMessages();
  WriteProducerBlock(messages);
  EXPECT_TRUE(CollectNetwork(*door, *net, messages, 3).ok());
  std::vector<ReadMessage> m = ReadMessages(MessagesBytes());
  // CHAT got a slot (not subscribed), TECH stays unsubscribed: nothing.
  EXPECT_TRUE(m.empty());
  char name[kAreaNameWidth];
  net->userAreas.AreaName(1, name);
  EXPECT_STREQ(name, "CHAT");
  EXPECT_EQ(kernel.shown, "");

  net->userAreas.SetSubscribed(1, true);
  OpenMessages();
  WriteProducerBlock(messages);
  EXPECT_TRUE(CollectNetwork(*door, *net, messages, 3).ok());
  m = ReadMessages(MessagesBytes());
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].header.conference, 4 + 3 + 0);
  EXPECT_EQ(kernel.shown.find("Area: CHAT "), 0u);
}

}  // namespace qwk::test

namespace qwk::test {

// Names in an area that are no message files of their own: a FIFO (which
// would block an open until someone writes to it), a link to a file
// elsewhere on the machine, a directory. Each is passed over as damaged,
// without waiting, and what lies beyond is collected.
TEST_F(NetworkCollectionTest, NamesThatAreNoRegularFilesArePassedOverWithoutBlocking) {
  alarm(20);  // a blocked open fails the test instead of hanging it
  Mark("1.msg", 7);
  Stored(2, "A", "B", "two", "2\r");
  ASSERT_EQ(mkfifo((dir / "echo/chat/3.msg").c_str(), 0644), 0);
  WriteFile(dir / "secret", std::string(kStoredHeaderSize, 's') + "root:x:0:0\r");
  std::filesystem::create_symlink(dir / "secret", dir / "echo/chat/4.msg");
  std::filesystem::create_directories(dir / "echo/chat/5.msg");
  std::filesystem::create_symlink(dir / "nowhere", dir / "echo/chat/6.msg");
  Stored(7, "A", "B", "seven", "7\r");
  std::vector<ReadMessage> m = Collect(0);
  alarm(0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_STREQ(m[0].header.subject, "two                      ");
  EXPECT_STREQ(m[1].header.subject, "seven                    ");
  EXPECT_EQ(MessagesBytes().find("root:x"), std::string::npos);
  EXPECT_EQ(net->userAreas.LastRead(0), 7);
  EXPECT_EQ(kernel.shown.find("could not be read"), std::string::npos) << kernel.shown;
  std::string logged;
  for (const std::string& line : kernel.logged) logged += line + "\n";
  for (const char* name : {"3.MSG", "4.MSG", "5.MSG"}) {
    EXPECT_NE(logged.find(std::string(name) + " skipped: not a regular file"), std::string::npos) << name << "\n" << logged;
  }
}

// The area directory itself may be a link, as a sysop may arrange.
TEST_F(NetworkCollectionTest, AnAreaDirectoryThatIsALinkIsRead) {
  std::filesystem::rename(dir / "echo/chat", dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "echo/chat");
  Mark("1.msg", 2);
  Stored(2, "A", "B", "through the link", "x\r");
  std::vector<ReadMessage> m = Collect(0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_STREQ(m[0].header.subject, "through the link         ");
}

// An area numbered past 32767, up to the last number 65535: every message
// is collected under its own number and the pointer reaches the top.
TEST_F(NetworkCollectionTest, MessageNumbersPast32767AndUpTo65535AreCollected) {
  Mark("1.msg", 65535);
  Mark("mirlow.msg", 65535);
  Stored(32767, "A", "B", "below", "x\r");
  Stored(32768, "A", "B", "past", "x\r");
  Stored(65535, "A", "B", "last", "x\r");
  std::vector<ReadMessage> m = Collect(32766);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_STREQ(m[0].header.number, "32767  ");
  EXPECT_STREQ(m[1].header.number, "32768  ");
  EXPECT_STREQ(m[2].header.number, "65535  ");
  EXPECT_STREQ(m[2].header.subject, "last                     ");
  EXPECT_EQ(net->userAreas.LastRead(0), 65535);
  // Nothing new at the top: nothing collected, the pointer stays.
  EXPECT_TRUE(Collect(65535).empty());
  EXPECT_EQ(net->userAreas.LastRead(0), 65535);
}

}  // namespace qwk::test

namespace qwk::test {

// Fields longer than the header holds come whole at the top of the text;
// a caller who asked for it gets none of the caller's own messages back,
// and the pointer passes them all the same.
TEST_F(NetworkCollectionTest, LongFieldsAtTheTopAndTheCallersOwnMessages) {
  const std::string subject70 = "A subject of seventy characters that no QWK header could ever hold!!";
  ASSERT_EQ(subject70.size() + 2, 70u);
  const std::string subject = subject70 + "!!";
  const std::string to = "Somebody With A Long Name Here";
  Stored(2, "Ann", to.c_str(), subject.c_str(), "Body\r");
  Stored(3, "John Doe", "All", "Mine", "Own\r");
  struct Case {
    const char* name;
    uint8_t options;
    size_t messages;
  } cases[] = {{"defaults: own messages included", 0, 2}, {"own messages left out", kOptionNoOwnEcho, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerRecord(kernel.UserRecord(0)).SetOfflineOptions(c.options);
    door->packet = PacketCounters{};
    std::vector<ReadMessage> got = Collect(1);
    ASSERT_EQ(got.size(), c.messages);
    EXPECT_EQ(std::string(got[0].header.subject), subject.substr(0, 25));
    const std::string top = "To: " + to + "|Subject: " + subject + "|||Body|";
    EXPECT_EQ(BodyText(got[0].body).substr(0, top.size()), top);
    EXPECT_EQ(net->userAreas.LastRead(0), 3);
  }
}

}  // namespace qwk::test

namespace qwk::test {

// The caller's limits: a packet takes at most so many of an area and so
// many in all; the pointer stops after the last message packed, the caller
// is told, and the next downloads take the rest.
TEST_F(NetworkCollectionTest, LimitsStopThePointerAfterWhatWasPacked) {
  for (int n = 2; n <= 11; ++n) Stored(n, "Ann", "All", ("Message " + std::to_string(n)).c_str(), "text\r");
  // Not the caller's: passed, not packed (though the count of what is left,
  // by the files, includes it).
  Stored(5, "Bob", "Carol", "Private", "p\r", kAttrPrivate);
  struct Case {
    const char* name;
    uint16_t areaLimit;
    uint32_t packetLimit;
    uint16_t alreadyInPacket;
    std::vector<std::pair<uint16_t, std::vector<int>>> downloads;  // pointer before, numbers packed
    const char* told;                                              // what the first download says
  } cases[] = {
      {"no limits", 0, 0, 0, {{1, {2, 3, 4, 6, 7, 8, 9, 10, 11}}}, ""},
      {"area limit 4", 4, 0, 0, {{1, {2, 3, 4, 6}}, {6, {7, 8, 9, 10}}, {10, {11}}},
       "CHAT: 4 of 9 new messages; the rest comes next time.\r"},
      {"packet limit, host mail already in", 0, 3, 1, {{1, {2, 3}}, {3, {4, 6}}},
       "CHAT: 2 of 10 new messages; the rest comes next time.\r"},
      {"packet full before the area", 0, 3, 3, {{1, {}}}, "CHAT: 0 of 10 new messages; the rest comes next time.\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerRecord caller(kernel.UserRecord(0));
    caller.SetAreaLimit(c.areaLimit);
    caller.SetPacketLimit(c.packetLimit);
    bool first = true;
    for (const auto& [pointer, numbers] : c.downloads) {
      door->packet = PacketCounters{};
      door->packet.messageCount = c.alreadyInPacket;
      kernel.shown.clear();
      std::vector<ReadMessage> got = Collect(pointer);
      std::vector<int> packed;
      for (const ReadMessage& m : got) packed.push_back(std::atoi(m.header.number));
      EXPECT_EQ(packed, numbers) << "from " << pointer;
      uint16_t expected = numbers.empty() ? pointer : static_cast<uint16_t>(numbers.back());
      if (c.areaLimit == 0 && c.packetLimit == 0) expected = 11;
      EXPECT_EQ(net->userAreas.LastRead(0), expected) << "from " << pointer;
      if (first && c.told[0] != '\0') {
        EXPECT_NE(kernel.shown.find(c.told), std::string::npos) << kernel.shown;
      }
      if (first && c.told[0] == '\0') {
        EXPECT_EQ(kernel.shown.find("the rest comes"), std::string::npos);
      }
      first = false;
    }
  }
}

}  // namespace qwk::test

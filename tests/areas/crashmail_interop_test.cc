// Interoperation with a real echo-mail processor: CrashMail II tosses FidoNet
// packets into the areas of a board that `mirlow` made, the door reads what
// it wrote, and what the door writes (its marks, a missing 1.msg) does not
// confuse a later toss or scan.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "areas/area_list.h"
#include "areas/area_post.h"
#include "areas/reported_posts.h"
#include "areas/node_config.h"
#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/message_dates.h"
#include "areas/stored_message.h"
#include "crashmail_settings.h"
#include "door_fixture.h"
#include "download/network_collection.h"
#include "packet/messages_file.h"
#include "packet/qwk_header.h"
#include "platform/spawn.h"
#include "e2e/process.h"

namespace qwk::test {

namespace {

// Runs a program (no shell) with its output appended to `log`; its exit
// status, or -1 when it could not run.
int RunTool(std::vector<std::string> argv, const std::string& log) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  SpawnResult run = SpawnProgram(args.data(), [&]() -> int {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    return 0;
  });
  int status = 0;
  if (!run.Started() || waitpid(run.pid, &status, 0) != run.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCrashMail() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (access((std::string(dir) + "crashmail").c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

class CrashMailTest : public DoorFixture {
 protected:
  void SetUp() override {
    if (!HaveCrashMail()) GTEST_SKIP() << "crashmail is not installed";
    unsetenv("MIRLECHO");
    board = dir / "b";
    log = dir / "tools.log";
    const std::string mirlow = std::string(QWK_BIN_DIR) + "/mirlow";
    ASSERT_EQ(RunTool({mirlow, "init", board}, log), 0) << ReadFile(log);
    ASSERT_EQ(RunTool({mirlow, "network", "add", board, "FidoNet", "--address", "2:250/12"}, log), 0)
        << ReadFile(log);
    for (const char* tag : {"chat", "tech"}) {
      ASSERT_EQ(RunTool({mirlow, "area", "add", board, "FidoNet", tag}, log), 0) << ReadFile(log);
    }
    ASSERT_EQ(RunTool({mirlow, "area", "add", board, "FidoNet", "--netmail"}, log), 0) << ReadFile(log);
    netDir = board + "/net/FidoNet";
    WriteCrashMailSettings(dir.path(), {{"CHAT", netDir + "/chat"}, {"TECH", netDir + "/tech"}}, netDir + "/netmail");
    // The door as start-up leaves it for this network, in the board's door
    // directory, where the area directories of AREAS.BBS start.
    boardDos = std::make_unique<PosixDos>(LinuxPath(board + "/door"), &clock);
    door = NewDoor(Platform{&kernel, boardDos.get(), &serial});
    Attach();
    CopyBounded(net->directory, "..\\net\\FidoNet\\", 58);
    ASSERT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
    ASSERT_TRUE(loadAreaList(door->dos(), door->host, "..\\net\\FidoNet\\areas.bbs", &net->areas).ok());
    ASSERT_EQ(net->areas.count, 3);
  }

  void Toss(const std::vector<TossedMessage>& messages, const char* name) {
    WriteFile(dir / ("in/" + std::string(name)), TossPacket(messages));
    ASSERT_EQ(RunTool({"crashmail", "SETTINGS", dir / "crashmail.prefs", "TOSS"}, log), 0);
  }
  void Scan() { ASSERT_EQ(RunTool({"crashmail", "SETTINGS", dir / "crashmail.prefs", "SCAN"}, log), 0); }
  const AreaEntry& Area(const char* tag) {
    for (int i = 0; i < net->areas.count; ++i) {
      if (std::strcmp(net->areas.entries[i].tag, tag) == 0) return net->areas.entries[i];
    }
    static AreaEntry none;
    ADD_FAILURE() << "no area " << tag;
    return none;
  }
  std::string Chat(const std::string& name) { return netDir + "/chat/" + name; }

  std::string board, log, netDir;
  std::unique_ptr<PosixDos> boardDos;
};

TEST_F(CrashMailTest, TossedMessagesAreReadAndTheDoorsMarksDoNotConfuseTheTosser) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
  EXPECT_EQ(net->node.zone[0], 2);
  EXPECT_EQ(net->node.net[0], 250);
  EXPECT_EQ(net->node.node[0], 12);

  Toss({TossedEcho("CHAT", 1), TossedEcho("CHAT", 2), TossedEcho("CHAT", 3), TossedEcho("TECH", 4)}, "0000abcd.pkt");
  ASSERT_TRUE(std::filesystem::exists(Chat("4.msg"))) << ReadFile(dir / "crashmail.log");
  const AreaEntry& chat = Area("CHAT");
  EXPECT_EQ(FindHighestMessage(door->dos(), chat.directory, &removed), 4);
  EXPECT_EQ(FindHighestMessage(door->dos(), Area("TECH").directory, &removed), 2);
  EXPECT_EQ(kernel.shown, "");  // tossed messages are never null messages

  // The tosser's message reads back whole.
  std::string bytes = ReadFile(Chat("3.msg"));
  ASSERT_GT(bytes.size(), kStoredHeaderSize);
  StoredMessage m;
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
  EXPECT_STREQ(m.from, "Remote Writer");
  EXPECT_STREQ(m.subject, "Message 2");
  EXPECT_NE(bytes.find("Text of message 2\r"), std::string::npos);

  // TOSS wrote no 1.msg: the door finds none and creates it, in lower
  // case; its own mark, made with the area, keeps its header.
  uint16_t mark = 99;
  EXPECT_FALSE(ReadHighWaterMark(door->dos(), door->host, chat, kProcessorMark, &mark).ok());
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 4, chat, kProcessorMark).ok());
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 4, chat, kDoorMark).ok());
  EXPECT_EQ(ReadFile(Chat("1.msg")).size(), 270u);
  EXPECT_EQ(ReadFile(Chat("mirlow.msg")).size(), 190u);

  // A second toss goes on above the highest message, past the marks.
  Toss({TossedEcho("CHAT", 5), TossedEcho("CHAT", 6)}, "0000abce.pkt");
  EXPECT_TRUE(std::filesystem::exists(Chat("6.msg"))) << ReadFile(dir / "crashmail.log");
  EXPECT_EQ(FindHighestMessage(door->dos(), chat.directory, &removed), 6);
  EXPECT_EQ(ReadFile(Chat("mirlow.msg")).size(), 190u);

  // A message posted locally above the marks (as the door posts): SCAN
  // exports it, sets Sent and raises 1.msg, which the door then reads.
  StoredMessage post;
  CopyBounded(post.from, "John Doe", 35);
  CopyBounded(post.to, "All", 35);
  CopyBounded(post.subject, "From the door", 71);
  FormatMessageDate(door->dos().LocalNow(), post.date);
  post.origNode = 12;
  post.origNet = 250;
  post.attribute = kAttrLocal;
  post.text = std::string("Posted here\r--- Mirlow QWK\r * Origin: Mirlow BBS (2:250/12)\r") + '\0';
  WriteFile(Chat("7.msg"), EncodeStoredMessage(post));
  Scan();
  std::string crashLog = ReadFile(dir / "crashmail.log");
  EXPECT_NE(crashLog.find("Exporting message #7"), std::string::npos) << crashLog;
  bytes = ReadFile(Chat("7.msg"));
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
  EXPECT_EQ(m.attribute & kAttrSent, kAttrSent);
  EXPECT_FALSE(std::filesystem::is_empty(dir / "pkt"));

  // CrashMail's 1.msg (191 bytes, the mark in reply-to) is the processor's
  // mark; the scan for the highest message keeps it.
  EXPECT_EQ(ReadFile(Chat("1.msg")).size(), 191u);
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, chat, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 7);
  kernel.shown.clear();
  EXPECT_EQ(FindHighestMessage(door->dos(), chat.directory, &removed), 7);
  EXPECT_EQ(kernel.shown, "");
  EXPECT_TRUE(std::filesystem::exists(Chat("1.msg")));
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, chat, kDoorMark, &mark).ok());
  EXPECT_EQ(mark, 4);

  // The door updating CrashMail's own 1.msg keeps it a valid mark: the next
  // scan exports only what lies above it.
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 7, chat, kProcessorMark).ok());
  EXPECT_EQ(ReadFile(Chat("1.msg")).size(), 190u);
  post.subject[0] = 'X';
  WriteFile(Chat("8.msg"), EncodeStoredMessage(post));
  Scan();
  crashLog = ReadFile(dir / "crashmail.log");
  EXPECT_NE(crashLog.find("Exporting message #8"), std::string::npos) << crashLog;
  EXPECT_EQ(crashLog.find("Exporting message #7", crashLog.find("Exporting message #7") + 1), std::string::npos);
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, chat, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 8);
}

// Echo mail CrashMail tossed, collected into a packet as a download does:
// the two marks reconciled (the tosser's 1.msg made from the door's scan,
// later the tosser's higher mark taken over), and CrashMail tossing and
// scanning on afterwards.
TEST_F(CrashMailTest, TossedEchoMailIsCollectedAndTheTosserWorksOnAfterwards) {
  // An area without the door's mark yet (made by hand, or on a board from
  // before mirlow made one with each area): the first download finds the
  // top by scanning the area.
  std::filesystem::remove(Chat("mirlow.msg"));
  Toss({TossedEcho("CHAT", 1), TossedEcho("CHAT", 2), TossedEcho("CHAT", 3), TossedEcho("TECH", 4)}, "0000abcd.pkt");
  ASSERT_TRUE(std::filesystem::exists(Chat("4.msg"))) << ReadFile(dir / "crashmail.log");
  int chat = -1;
  for (int i = 0; i < net->areas.count; ++i) {
    if (std::strcmp(net->areas.entries[i].tag, "CHAT") == 0) chat = i;
  }
  ASSERT_GE(chat, 0);
  net->userAreas.SetAreaName(0, "CHAT");
  net->userAreas.SetSubscribed(0, true);
  kernel.Silence(100000);
  std::filesystem::create_directories(board + "/door/qwk");
  auto collect = [&]() {
    FILE* messages = nullptr;
    EXPECT_TRUE(door->dos().Open(DosName("messages.dat"), "wb", &messages).ok());
    WriteProducerBlock(messages);
    EXPECT_TRUE(CollectArea(*door, *net, chat, 0, messages, 0).ok());
    std::fclose(messages);
    std::string bytes = ReadFile(board + "/door/messages.dat");
    std::vector<std::pair<QwkHeader, std::string>> out;
    for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= bytes.size();) {
      QwkHeader h;
      QwkUnpackHeader(reinterpret_cast<const uint8_t*>(bytes.data() + at), h);
      size_t blocks = static_cast<size_t>(std::atol(h.blocks));
      out.push_back({h, bytes.substr(at + kQwkBlockSize, (blocks - 1) * kQwkBlockSize)});
      at += blocks * kQwkBlockSize;
    }
    return out;
  };

  // First download: 2..4 (the tosser's first message is 2.msg); the door's
  // scan found the top, and the missing 1.msg was made from it.
  auto got = collect();
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(got[i].first.subject, ("Message " + std::to_string(i + 1) + std::string(16, ' ')).c_str());
    EXPECT_STREQ(got[i].first.from, "REMOTE WRITER            ");
    // The date the message was written, not the time of the download.
    EXPECT_STREQ(got[i].first.date, "04-02-94");
    EXPECT_STREQ(got[i].first.time, "13:05");
    std::string text = got[i].second;
    EXPECT_NE(text.find("Text of message " + std::to_string(i + 1) + "\xE3"), std::string::npos);
    EXPECT_NE(text.find("^MSGID: 2:250/1"), std::string::npos);
    EXPECT_NE(text.find("* Origin: Remote (2:250/1)\xE3^PATH: 250/1"), std::string::npos) << text;
  }
  EXPECT_EQ(net->userAreas.LastRead(0), 4);
  uint16_t mark = 0;
  const AreaEntry& area = net->areas.entries[chat];
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 4);
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark).ok());
  EXPECT_EQ(mark, 4);

  // CrashMail goes on: tosses above the top, exports a local post and
  // raises its 1.msg past the door's mark.
  Toss({TossedEcho("CHAT", 5), TossedEcho("CHAT", 6)}, "0000abce.pkt");
  ASSERT_TRUE(std::filesystem::exists(Chat("6.msg"))) << ReadFile(dir / "crashmail.log");
  StoredMessage post;
  CopyBounded(post.from, "Local Writer", 35);
  CopyBounded(post.to, "All", 35);
  CopyBounded(post.subject, "Local post", 71);
  FormatMessageDate(door->dos().LocalNow(), post.date);
  post.origNode = 12;
  post.origNet = 250;
  post.attribute = kAttrLocal;
  post.text = std::string("Posted here\r--- Mirlow QWK\r * Origin: Mirlow BBS (2:250/12)\r") + '\0';
  WriteFile(Chat("7.msg"), EncodeStoredMessage(post));
  Scan();
  EXPECT_NE(ReadFile(dir / "crashmail.log").find("Exporting message #7"), std::string::npos);
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 7);

  // Second download: the tosser's higher mark wins and the door's follows.
  door->packet = PacketCounters{};
  std::filesystem::remove_all(board + "/door/qwk");
  std::filesystem::create_directories(board + "/door/qwk");
  got = collect();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_STREQ(got[2].first.subject, "Local post               ");
  EXPECT_EQ(net->userAreas.LastRead(0), 7);
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark).ok());
  EXPECT_EQ(mark, 7);

  // And the tosser still tosses above everything.
  Toss({TossedEcho("CHAT", 8)}, "0000abcf.pkt");
  EXPECT_TRUE(std::filesystem::exists(Chat("8.msg"))) << ReadFile(dir / "crashmail.log");
}

// The door's posts into a new area, then a download (which makes the
// tosser's missing 1.msg from the door's mark): the tosser's next scan
// still exports every one of them, and only once.
TEST_F(CrashMailTest, PostsMadeBeforeTheTossersFirstScanAreExportedAfterADownload) {
  int chat = -1;
  for (int i = 0; i < net->areas.count; ++i) {
    if (std::strcmp(net->areas.entries[i].tag, "CHAT") == 0) chat = i;
  }
  ASSERT_GE(chat, 0);
  const AreaEntry& area = net->areas.entries[chat];
  for (int i = 1; i <= 3; ++i) {
    StoredMessage post;
    CopyBounded(post.from, "Door Caller", 35);
    CopyBounded(post.to, "All", 35);
    CopyBounded(post.subject, ("Door post " + std::to_string(i)).c_str(), 71);
    FormatMessageDate(door->dos().LocalNow(), post.date);
    post.attribute = kAttrLocal;
    post.text = "Posted by the door\r--- MirlowQWK V2.10\r * Origin: Mirlow BBS (2:250/12)\r";
    EXPECT_EQ(PostReported(door->dos(), door->host, area, net->node.tosserLock, EncodeStoredMessage(post)), i + 1);
  }
  ASSERT_FALSE(std::filesystem::exists(Chat("1.msg")));

  net->userAreas.SetAreaName(0, "CHAT");
  net->userAreas.SetSubscribed(0, true);
  kernel.Silence(100000);
  std::filesystem::create_directories(board + "/door/qwk");
  FILE* messages = nullptr;
  ASSERT_TRUE(door->dos().Open(DosName("messages.dat"), "wb", &messages).ok());
  WriteProducerBlock(messages);
  EXPECT_TRUE(CollectArea(*door, *net, chat, 0, messages, 0).ok());
  std::fclose(messages);
  EXPECT_EQ(net->userAreas.LastRead(0), 4);
  ASSERT_TRUE(std::filesystem::exists(Chat("1.msg")));

  Scan();
  std::string crashLog = ReadFile(dir / "crashmail.log");
  for (int n = 2; n <= 4; ++n) {
    std::string line = "Exporting message #" + std::to_string(n);
    size_t at = crashLog.find(line);
    EXPECT_NE(at, std::string::npos) << n << "\n" << crashLog;
    if (at != std::string::npos) {
      EXPECT_EQ(crashLog.find(line, at + 1), std::string::npos) << n;
    }
  }
  Scan();  // nothing twice
  crashLog = ReadFile(dir / "crashmail.log");
  size_t first = crashLog.find("Exporting message #2");
  EXPECT_EQ(crashLog.find("Exporting message #2", first + 1), std::string::npos);
  uint16_t mark = 0;
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 4);
}

// The door's posts and `mirlow area post` beside CrashMail tossing and
// scanning the same area over and over, with the network naming
// CrashMail's flag as its tosser's lock: every post stays whole under its
// number and is exported exactly once, and every tossed message is there.
TEST_F(CrashMailTest, PostsBesideATossAndScanLoopAreNeverLostAndExportedOnce) {
  std::string flag = dir / "crashmail.prefs.busy";
  WriteFile(netDir + "/CONFIG.DOG", ReadFile(netDir + "/CONFIG.DOG") + "TOSSERLOCK " + flag + "\r\n");
  ASSERT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  ASSERT_STREQ(net->node.tosserLock, flag.c_str());
  const AreaEntry& chat = Area("CHAT");

  // The tosser tosses a packet and scans, over and over, while the posts
  // go on; the packets it sends are taken out of its outbound at once (it
  // names them by the time, and two in one second would share a name).
  constexpr int kTossedEach = 3, kMaxRounds = 200;
  std::atomic<bool> postsDone{false};
  std::atomic<int> rounds{0};
  std::string packets;
  auto takePackets = [&] {
    for (const char* d : {"out", "pkt"}) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir / d)) {
        if (!e.is_regular_file()) continue;
        packets += ReadFile(e.path());
        std::filesystem::remove(e.path());
      }
    }
  };
  std::thread tosser([&] {
    for (; rounds < kMaxRounds && !postsDone; ++rounds) {
      std::vector<TossedMessage> batch;
      for (int k = 0; k < kTossedEach; ++k) batch.push_back(TossedEcho("CHAT", 100 + rounds * kTossedEach + k));
      char name[32];
      std::snprintf(name, sizeof(name), "%08x.pkt", 0x100 + rounds);
      WriteFile(dir / ("in/" + std::string(name)), TossPacket(batch));
      RunTool({"crashmail", "SETTINGS", dir / "crashmail.prefs", "TOSS"}, log);
      RunTool({"crashmail", "SETTINGS", dir / "crashmail.prefs", "SCAN"}, log);
      takePackets();
    }
  });

  // The posts; one refused while the tosser works is made again a moment
  // later, as a kept reply is at the next upload. They go on past kPosts
  // until the tosser has run a few rounds beside them: a tosser that finds
  // its flag taken sleeps 10 s, so on a loaded machine 60 posts may be
  // over before it has done much.
  constexpr int kPosts = 60, kAtMostPosts = 600, kRoundsBeside = 3;
  std::map<int, std::string> posted;  // number -> subject
  int refused = 0, made = 0;
  for (int i = 0; i < kAtMostPosts && (i < kPosts || rounds < kRoundsBeside); ++i, ++made) {
    char subject[32];
    std::snprintf(subject, sizeof(subject), "Loop post #%03d;", i);
    for (int attempt = 0; attempt < 400; ++attempt) {
      int number = 0;
      if (i % 4 == 3) {
        Process p({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sam Sysop", "--to", "All",
                   "--subject", subject},
                  false, true);
        EXPECT_EQ(p.Wait(60), 0) << p.output;
        unsigned n = 0;
        size_t at = p.output.find("Posted ");
        if (at != std::string::npos && std::sscanf(p.output.c_str() + at, "Posted %u.msg", &n) == 1) {
          number = static_cast<int>(n);
        }
      } else {
        StoredMessage post;
        CopyBounded(post.from, "Door Caller", 35);
        CopyBounded(post.to, "All", 35);
        CopyBounded(post.subject, subject, 71);
        FormatMessageDate(door->dos().LocalNow(), post.date);
        post.attribute = kAttrLocal;
        post.text = "Posted by the door\r--- MirlowQWK V2.10\r * Origin: Mirlow BBS (2:250/12)\r";
        number = PostReported(door->dos(), door->host, chat, net->node.tosserLock, EncodeStoredMessage(post));
      }
      if (number != 0) {
        EXPECT_EQ(posted.count(number), 0u) << "two posts numbered " << number;
        posted[number] = subject;
        break;
      }
      ++refused;
      usleep(25 * 1000);
    }
    usleep(30 * 1000);
  }
  postsDone = true;
  tosser.join();
  ASSERT_EQ(posted.size(), static_cast<size_t>(made));
  EXPECT_GE(rounds, kRoundsBeside) << "the tosser hardly ran beside the posts";
  RunTool({"crashmail", "SETTINGS", dir / "crashmail.prefs", "SCAN"}, log);
  takePackets();
  EXPECT_FALSE(std::filesystem::exists(flag));

  // Every post whole under its number; every tossed message there once.
  std::map<std::string, int> subjects;
  for (const auto& e : std::filesystem::directory_iterator(netDir + "/chat")) {
    std::string bytes = ReadFile(e.path());
    if (!std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])) || bytes.size() < kStoredHeaderSize) continue;
    StoredMessage m;
    DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
    ++subjects[m.subject];
  }
  for (const auto& [number, subject] : posted) {
    SCOPED_TRACE(subject);
    std::string bytes = ReadFile(Chat(std::to_string(number) + ".msg"));
    ASSERT_GE(bytes.size(), kStoredHeaderSize) << number;
    StoredMessage m;
    DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
    EXPECT_EQ(std::string(m.subject), subject) << number;
    EXPECT_EQ(subjects[subject], 1);
  }
  for (int k = 100; k < 100 + rounds * kTossedEach; ++k) {
    EXPECT_EQ(subjects["Message " + std::to_string(k)], 1) << k;
  }

  // Exported exactly once each.
  for (const auto& [number, subject] : posted) {
    size_t at = packets.find(subject);
    EXPECT_NE(at, std::string::npos) << subject << " (" << number << ") never exported";
    if (at != std::string::npos) {
      EXPECT_EQ(packets.find(subject, at + 1), std::string::npos) << subject << " exported twice";
    }
  }
  RecordProperty("rounds", rounds);
  RecordProperty("refused_while_tossing", refused);
}

}  // namespace qwk::test

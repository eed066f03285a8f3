// MSGID serials stay unique while several posters work in one network at
// once: the door delivering a reply packet, and `mirlow area post` run over
// and over by other processes, all into the same area; and under the
// tosser's lock, the door holding the area for its runs of replies and the
// other posters waiting for it (and it for them), nothing is lost or stored
// twice.
#include <unistd.h>

#include <set>

#include "areas/area_post.h"
#include "areas/message_kludges.h"
#include "e2e/process.h"
#include "reply/reply_fixture.h"
#include "reply/reply_intake.h"
#include "testing/fault_dos.h"

namespace qwk::test {

class ConcurrentSerialsTest : public ReplyFixture {
 protected:
  void SetUp() override {
    ReplyFixture::SetUp();
    board = dir / "b";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", board}, &out), 0) << out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "network", "add", board, "FidoNet", "--address", "2:250/12"}, &out), 0)
        << out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "add", board, "FidoNet", "chat"}, &out), 0) << out;
    boardDos = std::make_unique<PosixDos>(LinuxPath(board + "/door"), &clock);
    door->platform.dos = boardDos.get();
    door->host.dos = boardDos.get();
    NetworkTable& t = door->networks;
    t.networkCount = 1;
    CopyBounded(t.entries[0].name, "FidoNet", 79);
    CopyBounded(t.entries[0].directory, "..\\net\\FidoNet\\", 58);
    t.entries[0].areaCount = 1;
    // A Yield gives the processor away for a moment, as the board's kernel
    // does, so the door's waits for a file another poster holds last as
    // long as they would on a line.
    kernel.yieldStep = 0;
    kernel.onYield = [] { usleep(2000); };
  }
  // `count` processes, each posting `each` messages "News 0" ... into
  // FidoNet CHAT through `mirlow area post`, as a sysop would.
  std::vector<std::unique_ptr<Process>> StartSysopPosters(int count, int each) {
    std::string loop = "i=0; while [ $i -lt " + std::to_string(each) + " ]; do '" + Bin("mirlow") +
                       "' area post '" + board + "' FidoNet CHAT --from Sysop --to All --subject \"News $i\" "
                       ">/dev/null || exit 1; i=$((i+1)); done";
    std::vector<std::unique_ptr<Process>> posters;
    for (int p = 0; p < count; ++p) {
      posters.push_back(std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", loop}, false, true));
    }
    return posters;
  }
  // The door's reply file: `count` replies "Reply 0" ... to CHAT.
  void WriteReplyFile(int count) {
    std::string replies;
    for (int i = 0; i < count; ++i) replies += ReplyBlocks(' ', 5, "ALL", "Reply " + std::to_string(i), "x\r");
    WriteFile(board + "/door/mail/MYBBS.MSG", BbsIdBlock("MYBBS") + replies);
  }
  std::string board;
  std::unique_ptr<PosixDos> boardDos;
};

TEST_F(ConcurrentSerialsTest, TheDoorAndSysopPostsAtOnceNeverShareASerial) {
  constexpr int kPosters = 4, kPostsEach = 250, kReplies = 1000;
  std::vector<std::unique_ptr<Process>> posters = StartSysopPosters(kPosters, kPostsEach);
  WriteReplyFile(kReplies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  for (auto& p : posters) EXPECT_EQ(p->Wait(120), 0) << p->output;
  EXPECT_EQ(kernel.shown.find("could not be stored"), std::string::npos) << kernel.shown.substr(0, 3000);

  std::set<std::string> ids;
  size_t posts = 0;
  for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/chat")) {
    std::string name = e.path().filename();
    if (!std::isdigit(name[0])) continue;
    ++posts;
    std::string v;
    ASSERT_TRUE(FindKludge(StoredText(ReadFile(e.path())), "MSGID", &v)) << name;
    ids.insert(v);
  }
  EXPECT_EQ(posts, static_cast<size_t>(kPosters * kPostsEach + kReplies));
  EXPECT_EQ(ids.size(), posts);
}

namespace {

// Moves the door's clock on by a second every `every` posts linked, so that
// the door's hold of the area runs out of time now and then.
class ClockMovingDos : public FaultDos {
 public:
  ClockMovingDos(Dos* base, ManualClock* clock, int every) : FaultDos(base), clock_(clock), every_(every) {}
  Status LinkNewFile(DosNewFile& file, const std::string& dosDirectory, const std::string& name) override {
    if (++links_ % every_ == 0) clock_->Advance(1);
    return FaultDos::LinkNewFile(file, dosDirectory, name);
  }

 private:
  ManualClock* clock_;
  int every_;
  int links_ = 0;
};

}  // namespace

TEST_F(ConcurrentSerialsTest, UnderTheTossersLockTheDoorsHeldRunsAndSysopPostsLoseNothing) {
  const std::string flag = board + "/crashmail.prefs.busy";
  const std::string config = board + "/net/FidoNet/CONFIG.DOG";
  WriteFile(config, ReadFile(config) + "TOSSERLOCK " + flag + "\r\n");
  ClockMovingDos moving(boardDos.get(), &clock, 50);
  door->platform.dos = &moving;
  door->host.dos = &moving;
  // The door's pauses while it waits for a sysop's post last as long as on
  // the board's kernel.
  kernel.onPause = [](uint16_t count) { usleep(250000u * count); };
  constexpr int kPosters = 2, kPostsEach = 20, kReplies = 400;
  std::vector<std::unique_ptr<Process>> posters = StartSysopPosters(kPosters, kPostsEach);
  WriteReplyFile(kReplies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  for (auto& p : posters) EXPECT_EQ(p->Wait(180), 0) << p->output;
  door->platform.dos = boardDos.get();
  door->host.dos = boardDos.get();
  EXPECT_EQ(kernel.shown.find("could not be stored"), std::string::npos) << kernel.shown.substr(0, 3000);
  // The door's holds ran out of time (a post a second) and paused to let
  // the waiting posters in.
  EXPECT_GE(kernel.pauses.size(), static_cast<size_t>(kReplies / 50 / kAreaHoldSeconds - 1));

  std::set<std::string> ids, subjects;
  size_t posts = 0;
  uint16_t highest = 0;
  for (const auto& e : std::filesystem::directory_iterator(board + "/net/FidoNet/chat")) {
    std::string name = e.path().filename();
    if (!std::isdigit(name[0]) || name == "1.msg") continue;
    ++posts;
    highest = std::max<uint16_t>(highest, static_cast<uint16_t>(std::stoi(name)));
    std::string file = ReadFile(e.path());
    std::string v;
    ASSERT_TRUE(FindKludge(StoredText(file), "MSGID", &v)) << name;
    ids.insert(v);
    subjects.insert(StoredHeader(file).subject + std::string(StoredHeader(file).from));
  }
  EXPECT_EQ(posts, static_cast<size_t>(kPosters * kPostsEach + kReplies));
  EXPECT_EQ(ids.size(), posts);
  // Each sysop post made once per poster, each reply once.
  EXPECT_EQ(subjects.size(), static_cast<size_t>(kPostsEach + kReplies));
  EXPECT_FALSE(std::filesystem::exists(flag));
  std::string mark = ReadFile(board + "/net/FidoNet/chat/mirlow.msg");
  ASSERT_GE(mark.size(), kStoredHeaderSize);
  EXPECT_EQ(DecodeFixed16(reinterpret_cast<const uint8_t*>(mark.data()) + kStoredReplyTo), highest);
}

}  // namespace qwk::test

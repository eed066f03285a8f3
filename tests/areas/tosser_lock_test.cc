// Posting under the tosser's lock: a post waits while the tosser's flag
// file exists and gives up (storing nothing) when it stays; it holds the
// flag itself while it writes into the area, and gives it back; a flag left
// by a poster that was killed is cleared; a tosser that takes the flag over
// in the moment it was taken is waited for.
#include "areas/tosser_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "areas/area_list.h"
#include "areas/area_post.h"
#include "areas/reported_posts.h"
#include "areas/stored_message.h"
#include "door_fixture.h"
#include "support/le.h"
#include "testing/fault_dos.h"

namespace qwk::test {

namespace {

std::string Message(const std::string& text) {
  StoredMessage m;
  std::strcpy(m.from, "Poster");
  m.attribute = kAttrLocal;
  m.text = text;
  return EncodeStoredMessage(m);
}

// Looks at the tosser's flag each time a post is linked into place.
class LinkWatchingDos : public FaultDos {
 public:
  LinkWatchingDos(Dos* base, std::string flag) : FaultDos(base), flag_(std::move(flag)) {}
  Status LinkNewFile(DosNewFile& file, const std::string& dosDirectory, const std::string& name) override {
    flagAtLink = ReadFile(flag_);
    return FaultDos::LinkNewFile(file, dosDirectory, name);
  }
  Status LinkNew(const DosName& existingDosPath, const DosName& newDosPath) override {
    flagAtLink = ReadFile(flag_);
    return FaultDos::LinkNew(existingDosPath, newDosPath);
  }
  std::string flagAtLink = "(never linked)";

 private:
  std::string flag_;
};

}  // namespace

class TosserLockTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    std::filesystem::create_directories(dir / "echo");
    std::strcpy(area.directory, "ECHO");
    std::strcpy(area.tag, "ECHO");
    flag = dir / "crashmail.prefs.busy";
  }
  int Messages() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) n += e.path().extension() == ".msg";
    return n;
  }
  AreaEntry area;
  std::string flag;
};

TEST_F(TosserLockTest, APostHoldsTheFlagWhileItWritesAndGivesItBack) {
  LinkWatchingDos watching(&dos, flag);
  EXPECT_EQ(PostReported(watching, door->host, area, flag.c_str(), Message("one\r")), 2);
  EXPECT_EQ(watching.flagAtLink, "MirlowQWK post, process " + std::to_string(getpid()) + "\n");
  EXPECT_FALSE(std::filesystem::exists(flag));
  EXPECT_EQ(kernel.shown.find("Waiting"), std::string::npos);
  // Nothing but the flag's own name was made beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find("crashmail.prefs"), std::string::npos) << e.path();
  }
}

TEST_F(TosserLockTest, WhileTheTosserHoldsItsFlagNothingIsPostedAndTheCallerIsTold) {
  WriteFile(flag, "");  // the tosser's: empty
  EXPECT_EQ(PostReported(dos, door->host, area, flag.c_str(), Message("held off\r")), 0);
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(kernel.shown,
            "Waiting for the tosser to finish.\r\r\nThe tosser kept the area busy; nothing is posted.\r\n");
  ASSERT_FALSE(kernel.logged.empty());
  EXPECT_EQ(kernel.logged.back(), "tosser's flag " + flag + " held for " + std::to_string(kTosserWaitSeconds) + " seconds");
  // A few quick tries (a poster holds the flag only for its write), then
  // pauses of 250 ms (a count of 1) until the limit.
  EXPECT_EQ(kernel.pauses, std::vector<uint16_t>(kTosserWaitSeconds * 4, 1));
  EXPECT_TRUE(std::filesystem::exists(flag));
  EXPECT_EQ(ReadFile(flag), "");
  // The flag of a poster that still runs is waited for just the same.
  WriteFile(flag, "MirlowQWK post, process " + std::to_string(getppid()) + "\n");
  kernel.shown.clear();
  EXPECT_EQ(PostReported(dos, door->host, area, flag.c_str(), Message("held off\r")), 0);
  EXPECT_EQ(Messages(), 0);
  EXPECT_TRUE(std::filesystem::exists(flag));
}

TEST_F(TosserLockTest, TheFlagOfAKilledPosterIsClearedAndThePostMade) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  WriteFile(flag, "MirlowQWK post, process " + std::to_string(child) + "\n");
  EXPECT_EQ(PostReported(dos, door->host, area, flag.c_str(), Message("after a kill\r")), 2);
  EXPECT_FALSE(std::filesystem::exists(flag));
  EXPECT_EQ(kernel.shown.find("Waiting"), std::string::npos);
  ASSERT_FALSE(kernel.logged.empty());
  EXPECT_NE(kernel.logged.back().find("stale tosser flag"), std::string::npos);
}

TEST_F(TosserLockTest, ATosserThatTookTheFlagOverIsWaitedForAndItsFlagLeftAlone) {
  PreparedPost post;
  ASSERT_TRUE(Reported(door->host, PreparePost(dos, door->host, area, flag.c_str(), Message("raced\r"), &post)));
  ASSERT_TRUE(std::filesystem::exists(flag));
  // CrashMail, having looked a moment before the flag was made, opens it
  // with truncation and goes on as its owner.
  std::filesystem::resize_file(flag, 0);
  EXPECT_EQ(CommitReported(dos, door->host, area, post), 0);
  EXPECT_EQ(Messages(), 0);
  EXPECT_NE(kernel.shown.find("Waiting for the tosser to finish.\r"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(flag));
  for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) {
    EXPECT_EQ(e.path().extension(), ".msg") << e.path();  // no temporary left
  }
}

TEST_F(TosserLockTest, AHeldAreaKeepsTheFlagForAllItsPostsAndGivesItBackOnce) {
  LinkWatchingDos watching(&dos, flag);
  const std::string ours = "MirlowQWK post, process " + std::to_string(getpid()) + "\n";
  AreaHold hold;
  ASSERT_TRUE(Reported(door->host, HoldArea(watching, door->host, area, flag.c_str(), &hold)));
  for (int n = 2; n <= 4; ++n) {
    PreparedPost post;
    ASSERT_TRUE(Reported(door->host, PrepareHeldPost(watching, hold, Message("held\r"), &post)));
    watching.flagAtLink = "(never linked)";
    EXPECT_EQ(CommitHeldReported(watching, door->host, hold, post), n);
    EXPECT_EQ(watching.flagAtLink, ours) << n;
    EXPECT_EQ(ReadFile(flag), ours) << "the flag is kept between the posts";
  }
  ReportFailure(door->host, ReleaseArea(watching, door->host, &hold));
  EXPECT_FALSE(std::filesystem::exists(flag));
  EXPECT_EQ(kernel.shown.find("Waiting"), std::string::npos);
}

TEST_F(TosserLockTest, ATosserThatTookAHeldAreasFlagOverEndsTheHoldAndThePostsBeforeKeepTheirMark) {
  AreaHold hold;
  ASSERT_TRUE(Reported(door->host, HoldArea(dos, door->host, area, flag.c_str(), &hold)));
  PreparedPost first;
  ASSERT_TRUE(Reported(door->host, PrepareHeldPost(dos, hold, Message("before\r"), &first)));
  EXPECT_EQ(CommitHeldReported(dos, door->host, hold, first), 2);
  std::filesystem::resize_file(flag, 0);  // CrashMail goes on as the flag's owner
  PreparedPost second;
  ASSERT_TRUE(Reported(door->host, PrepareHeldPost(dos, hold, Message("raced\r"), &second)));
  uint16_t number = 7;
  Status committed = CommitHeldPost(dos, door->host, hold, second, &number);
  EXPECT_FALSE(committed.ok());
  EXPECT_EQ(number, 0);
  // The hold posts no more; its caller gives it back, after telling why.
  EXPECT_TRUE(hold.lockLost);
  EXPECT_FALSE(HoldsArea(dos, hold, area));
  ReportFailure(door->host, committed);
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));
  EXPECT_NE(kernel.shown.find("Waiting for the tosser to finish.\r"), std::string::npos);
  // The hold is over; the post made under it has its mark, and the
  // tosser's flag is left to the tosser.
  EXPECT_FALSE(hold.held);
  EXPECT_TRUE(std::filesystem::exists(dir / "echo/2.msg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "echo/3.msg"));
  std::string mark = ReadFile(dir / "echo/mirlow.msg");
  ASSERT_GE(mark.size(), kStoredHeaderSize);
  EXPECT_EQ(DecodeFixed16(reinterpret_cast<const uint8_t*>(mark.data()) + kStoredReplyTo), 2);
  EXPECT_TRUE(std::filesystem::exists(flag));
  EXPECT_EQ(ReadFile(flag), "");
  for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) {
    EXPECT_EQ(e.path().extension(), ".msg") << e.path();
  }
}

TEST_F(TosserLockTest, ALockThatIsNoFullPathOrCannotBeMadePostsNothing) {
  struct Case {
    const char* lock;
    const char* shown;
    const char* logged;
  } cases[] = {
      {"crashmail.prefs.busy", "\r\nThe tosser's lock crashmail.prefs.busy is not a full path; nothing is posted.\r\n",
       "TOSSERLOCK crashmail.prefs.busy is not an absolute path"},
      {"/nonexistent-dir/crashmail.prefs.busy", "\r\nCould not take the tosser's lock /nonexistent-dir/crashmail.prefs.busy\r\n",
       "cannot make the tosser's flag /nonexistent-dir/crashmail.prefs.busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    kernel.shown.clear();
    kernel.logged.clear();
    EXPECT_EQ(PostReported(dos, door->host, area, c.lock, Message("x\r")), 0);
    EXPECT_EQ(kernel.shown, c.shown);
    EXPECT_EQ(kernel.logged, std::vector<std::string>{c.logged});
    EXPECT_EQ(Messages(), 0);
  }
}

}  // namespace qwk::test

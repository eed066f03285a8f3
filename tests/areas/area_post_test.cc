// Posting into a shared area: the number above both marks and never 1, the
// whole message under its lower-case name, never replacing a message, and
// many posters at once getting distinct numbers; a post found again by its
// file after the poster was cut off, and the temporaries of dead posters
// swept away.
#include "areas/area_post.h"
#include "areas/reported_posts.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "areas/stored_message.h"
#include "door_fixture.h"

namespace qwk::test {

namespace {

std::string MarkFile(uint16_t mark) {
  StoredMessage m;
  m.replyTo = mark;
  return EncodeStoredMessage(m);
}

std::string Message(const std::string& text) {
  StoredMessage m;
  std::strcpy(m.from, "Poster");
  m.attribute = kAttrLocal;
  m.text = text;
  return EncodeStoredMessage(m);
}

uint16_t MarkIn(const std::string& path) {
  std::string bytes = ReadFile(path);
  return bytes.size() >= kStoredHeaderSize ? DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + kStoredReplyTo)
                                           : 0;
}

}  // namespace

class AreaPostTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    std::filesystem::create_directories(dir / "echo");
    std::strcpy(area.directory, "ECHO");
    std::strcpy(area.tag, "ECHO");
  }
  uint16_t Post(const std::string& text) { return PostReported(dos, door->host, area, "", Message(text)); }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) names.insert(e.path().filename());
    return names;
  }

  AreaEntry area;
};

TEST_F(AreaPostTest, NumberLiesAboveBothMarksAndNeverIsOne) {
  struct Case {
    const char* name;
    int doorMark, processorMark;  // -1: no mark file
    std::vector<int> existing;
    int want;
    bool scanning;
  } cases[] = {
      {"empty area", -1, -1, {}, 2, false},
      {"processor's mark file alone", -1, 0, {}, 2, false},
      {"door mark 40, 41 and 42 taken", 40, -1, {41, 42}, 43, true},
      {"processor ahead of the door", 10, 30, {}, 31, false},
      {"door ahead of the processor", 50, 30, {}, 51, false},
      {"a gap below the marks stays unused", 20, 20, {3, 4}, 21, false},
      // The tosser's mark passes a gap below its highest message for good.
      {"a gap below the highest message stays unused", 3, 3, {4, 5, 7}, 8, true},
      {"messages above both marks", 2, -1, {9}, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "echo");
    std::filesystem::create_directories(dir / "echo");
    kernel.shown.clear();
    if (c.doorMark >= 0) WriteFile(dir / "echo/mirlow.MSG", MarkFile(static_cast<uint16_t>(c.doorMark)));
    if (c.processorMark >= 0) WriteFile(dir / "echo/1.msg", MarkFile(static_cast<uint16_t>(c.processorMark)));
    for (int n : c.existing) WriteFile(dir / ("echo/" + std::to_string(n) + ".msg"), Message("old " + std::to_string(n)));

    EXPECT_EQ(Post("new\r"), c.want);
    std::string posted = dir / ("echo/" + std::to_string(c.want) + ".msg");
    EXPECT_EQ(ReadFile(posted), Message("new\r"));
    EXPECT_EQ(kernel.shown.find("\rSCANNING on message base. Hold.\r") != std::string::npos, c.scanning);
    EXPECT_EQ(MarkIn(dos.HostPath(DosName("echo\\mirlow.MSG")).str()), c.want);
    for (int n : c.existing) EXPECT_EQ(ReadFile(dir / ("echo/" + std::to_string(n) + ".msg")), Message("old " + std::to_string(n)));
    // The processor's mark is never touched; no temporary file stays.
    if (c.processorMark >= 0) {
      EXPECT_EQ(MarkIn(dir / "echo/1.msg"), c.processorMark);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "echo/1.msg"));
    }
    for (const std::string& name : Names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(AreaPostTest, AnUpperCaseMessageNameIsNeverReplaced) {
  WriteFile(dir / "echo/mirlow.msg", MarkFile(6));
  WriteFile(dir / "echo/7.MSG", Message("tossed by another tool"));
  EXPECT_EQ(Post("mine\r"), 8);
  EXPECT_EQ(ReadFile(dir / "echo/7.MSG"), Message("tossed by another tool"));
  EXPECT_TRUE(std::filesystem::exists(dir / "echo/8.msg"));
  EXPECT_EQ(Names(), (std::set<std::string>{"7.MSG", "8.msg", "mirlow.msg"}));
}

TEST_F(AreaPostTest, AnAreaThatCannotBeWrittenStoresNothingAndSaysSo) {
  std::strcpy(area.directory, "MISSING");
  EXPECT_EQ(Post("lost?\r"), 0);
  EXPECT_NE(kernel.shown.find("\r\nCould not open MISSING\\2.MSG\r\n"), std::string::npos);
}

TEST_F(AreaPostTest, PostersAtOnceGetDistinctNumbersAndLoseNothing) {
  constexpr int kPosters = 4, kEach = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < kPosters; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      // A poster of its own: its own file layer, the same area directory.
      PosixDos own(LinuxPath(dir.path()), &clock);
      for (int i = 0; i < kEach; ++i) {
        if (PostReported(own, door->host, area, "", Message("poster " + std::to_string(p) + " #" + std::to_string(i) + "\r")) == 0) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> texts;
  int messages = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) {
    std::string name = e.path().filename();
    ASSERT_EQ(name.find(".tmp"), std::string::npos);
    if (name == "mirlow.msg") continue;
    ++messages;
    EXPECT_NE(name, "1.msg");
    texts.insert(ReadFile(e.path()).substr(kStoredHeaderSize));
  }
  EXPECT_EQ(messages, kPosters * kEach);
  EXPECT_EQ(texts.size(), static_cast<size_t>(kPosters * kEach));
}

TEST_F(AreaPostTest, RaisingAMarkNeverLowersItAndKeepsTheRestOfTheFile) {
  std::string processor = MarkFile(30) + "tosser's own bytes";
  WriteFile(dir / "echo/1.msg", processor);
  EXPECT_TRUE(RaiseHighWaterMark(dos, door->host, 20, area, kProcessorMark).ok());
  EXPECT_EQ(ReadFile(dir / "echo/1.msg"), processor);  // 20 is below 30: nothing written
  EXPECT_TRUE(RaiseHighWaterMark(dos, door->host, 31, area, kProcessorMark).ok());
  std::string raised = ReadFile(dir / "echo/1.msg");
  EXPECT_EQ(MarkIn(dir / "echo/1.msg"), 31);
  EXPECT_EQ(raised.size(), processor.size());
  EXPECT_EQ(raised.substr(kStoredHeaderSize), "tosser's own bytes");
  StoredMessage m;
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(raised.data()), &m);
  EXPECT_STREQ(m.date, "Sat  2 Apr 94 13:18");

  // A missing or damaged mark file is written whole, as a new mark file.
  EXPECT_TRUE(RaiseHighWaterMark(dos, door->host, 7, area, kDoorMark).ok());
  EXPECT_EQ(ReadFile(dos.HostPath(DosName("ECHO\\mirlow.MSG")).str()).size(), 270u);
  EXPECT_EQ(MarkIn(dos.HostPath(DosName("ECHO\\mirlow.MSG")).str()), 7);
  WriteFile(dos.HostPath(DosName("ECHO\\mirlow.MSG")).str(), "short");
  EXPECT_TRUE(RaiseHighWaterMark(dos, door->host, 9, area, kDoorMark).ok());
  EXPECT_EQ(MarkIn(dos.HostPath(DosName("ECHO\\mirlow.MSG")).str()), 9);
}

TEST_F(AreaPostTest, AHeldAreaNumbersItsPostsInTurnAndRaisesTheDoorsMarkOnceWhenGivenBack) {
  WriteFile(dir / "echo/mirlow.msg", MarkFile(40));
  WriteFile(dir / "echo/1.msg", MarkFile(30));
  WriteFile(dir / "echo/41.msg", Message("old 41"));
  const std::string mark = dir / "echo/mirlow.msg";
  AreaHold hold;
  ASSERT_TRUE(Reported(door->host, HoldArea(dos, door->host, area, "", &hold)));
  auto held = [&](const std::string& text) {
    PreparedPost post;
    if (!Reported(door->host, PrepareHeldPost(dos, hold, Message(text), &post))) return 0;
    return static_cast<int>(CommitHeldReported(dos, door->host, hold, post));
  };
  // In turn from above the highest message (41 above the marks was taken:
  // said once); the door's mark stays where it was while the area is held.
  EXPECT_EQ(held("a\r"), 42);
  EXPECT_EQ(kernel.shown, "\rSCANNING on message base. Hold.\r");
  kernel.shown.clear();
  EXPECT_EQ(held("b\r"), 43);
  EXPECT_EQ(MarkIn(mark), 40);
  EXPECT_EQ(kernel.shown, "");
  // Another poster meanwhile numbers above the held posts; the next held
  // post steps past its number, and past a file another tool wrote in
  // upper case, replacing neither.
  EXPECT_EQ(Post("other\r"), 44);
  EXPECT_EQ(MarkIn(mark), 44);
  WriteFile(dir / "echo/45.MSG", Message("tossed by another tool"));
  EXPECT_EQ(held("c\r"), 46);
  EXPECT_NE(kernel.shown.find("\rSCANNING on message base. Hold.\r"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "echo/44.msg"), Message("other\r"));
  EXPECT_EQ(ReadFile(dir / "echo/45.MSG"), Message("tossed by another tool"));
  for (int n : {42, 43}) EXPECT_EQ(ReadFile(dir / ("echo/" + std::to_string(n) + ".msg")), Message(n == 42 ? "a\r" : "b\r"));
  // Given back: the mark goes to the highest post, once; the processor's
  // mark is never touched.
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));
  EXPECT_FALSE(hold.held);
  EXPECT_EQ(MarkIn(mark), 46);
  EXPECT_EQ(MarkIn(dir / "echo/1.msg"), 30);
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));  // nothing held: nothing done
  EXPECT_EQ(MarkIn(mark), 46);

  // A mark raised past the held posts meanwhile is never lowered.
  ASSERT_TRUE(Reported(door->host, HoldArea(dos, door->host, area, "", &hold)));
  EXPECT_EQ(held("d\r"), 47);
  EXPECT_TRUE(RaiseHighWaterMark(dos, door->host, 70, area, kDoorMark).ok());
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));
  EXPECT_EQ(MarkIn(mark), 70);
  // A hold with nothing posted leaves the mark as it is.
  ASSERT_TRUE(Reported(door->host, HoldArea(dos, door->host, area, "", &hold)));
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));
  EXPECT_EQ(MarkIn(mark), 70);
  for (const std::string& name : Names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(AreaPostTest, AHoldIsOfItsAreaAndLastsAtMostItsTime) {
  AreaHold hold;
  EXPECT_FALSE(HoldsArea(dos, hold, area));
  ASSERT_TRUE(Reported(door->host, HoldArea(dos, door->host, area, "", &hold)));
  EXPECT_TRUE(HoldsArea(dos, hold, area));
  AreaEntry other = area;
  std::strcpy(other.directory, "OTHER");
  EXPECT_FALSE(HoldsArea(dos, hold, other));
  clock.Advance(kAreaHoldSeconds - 1);
  EXPECT_TRUE(HoldsArea(dos, hold, area));
  clock.Advance(1);
  EXPECT_FALSE(HoldsArea(dos, hold, area));
  ReportFailure(door->host, ReleaseArea(dos, door->host, &hold));
}

TEST_F(AreaPostTest, ACommittedPostIsFoundByItsFileEvenAfterTheTosserMarkedItSent) {
  Post("earlier\r");
  std::string bytes = Message("the reply\r");
  PreparedPost post;
  ASSERT_TRUE(Reported(door->host, PreparePost(dos, door->host, area, "", bytes, &post)));
  // Before the commit the post is nowhere; its twin by another poster,
  // word for word, is not it either.
  EXPECT_EQ(FindCommittedPost(dos, area, post.firstNumber, post.fileId, post.identity), 0);
  uint16_t twin = Post("the reply\r");
  EXPECT_EQ(FindCommittedPost(dos, area, post.firstNumber, post.fileId, post.identity), 0);
  uint16_t number = CommitReported(dos, door->host, area, post);
  ASSERT_NE(number, 0);
  EXPECT_NE(number, twin);
  EXPECT_EQ(FindCommittedPost(dos, area, post.firstNumber, post.fileId, post.identity), number);
  for (const std::string& name : Names()) EXPECT_NE(name.substr(0, 4), "post") << name << " stays after the commit";

  // The tosser exports it: the Sent bit set in place. Still the same post.
  std::string path = dir / ("echo/" + std::to_string(number) + ".msg");
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    uint8_t attribute[2] = {static_cast<uint8_t>(kAttrLocal | kAttrSent), 0};
    std::fseek(f, kStoredAttribute, SEEK_SET);
    std::fwrite(attribute, 1, 2, f);
    std::fclose(f);
  }
  EXPECT_EQ(FindCommittedPost(dos, area, post.firstNumber, post.fileId, post.identity), number);
  // Not below the number it was allowed to take.
  EXPECT_EQ(FindCommittedPost(dos, area, number + 1u, post.fileId, post.identity), 0);
  // Another message given the same file (its words changed) is not it.
  WriteFile(path, Message("something else\r"));
  EXPECT_EQ(FindCommittedPost(dos, area, post.firstNumber, post.fileId, post.identity), 0);
}

TEST_F(AreaPostTest, OnlyTheTemporariesOfDeadPostersAreSweptAway) {
  // A live poster's temporary file (held open, and so locked), a dead
  // poster's leftover, and names that only look alike.
  DosName livePath;
  FILE* live = nullptr;
  ASSERT_TRUE(dos.CreateUnique(DosName("ECHO"), "post", &livePath, &live).ok());
  ASSERT_NE(live, nullptr);
  std::string liveName = livePath.str().substr(5);
  WriteFile(dir / "echo/postAb12cd.tmp", Message("dead\r"));
  for (const char* name : {"post1.tmp", "postAb12cd.txt", "notes.tmp", "postAb12cdx.tmp"}) WriteFile(dir / (std::string("echo/") + name), "x");

  RemoveStalePosts(dos, door->host, "ECHO");
  std::set<std::string> names = Names();
  EXPECT_EQ(names.count(liveName), 1u) << "a live poster's file was taken";
  EXPECT_EQ(names.count("postAb12cd.tmp"), 0u) << "the dead poster's file stayed";
  for (const char* name : {"post1.tmp", "postAb12cd.txt", "notes.tmp", "postAb12cdx.tmp"}) {
    EXPECT_EQ(names.count(name), 1u) << name << " is no post temporary";
  }
  // The live poster goes on undisturbed.
  EXPECT_TRUE(dos.LinkNew(DosName(livePath), DosName("ECHO\\5.MSG")).ok());
  std::fclose(live);
}

}  // namespace qwk::test

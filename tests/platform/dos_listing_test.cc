// The DOS name lookup over a directory that others change while it is
// remembered: names made, renamed and removed behind the lookup's back (by
// another process, straight through the file system) are seen at once, in
// any letter case, and new names of ours are taken as made.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "door_fixture.h"
#include "platform/dos.h"

namespace qwk::test {

TEST(DosListingTest, ChangesByOthersAreSeenAtOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "area");
  PosixDos dos(LinuxPath(dir.path()));
  // Listed once (and watched from then on).
  EXPECT_EQ(dos.HostPath(DosName("AREA\\7.MSG")).str(), dir / "area/7.msg");
  EXPECT_FALSE(dos.Stat(DosName("AREA\\7.MSG"), nullptr).ok());

  WriteFile(dir / "area/7.MSG", "upper");
  EXPECT_EQ(dos.HostPath(DosName("area\\7.msg")).str(), dir / "area/7.MSG");
  EXPECT_TRUE(dos.Stat(DosName("Area\\7.Msg"), nullptr).ok());

  std::filesystem::rename(dir / "area/7.MSG", dir / "area/Eight.Msg");
  EXPECT_FALSE(dos.Stat(DosName("AREA\\7.MSG"), nullptr).ok());
  EXPECT_EQ(dos.HostPath(DosName("AREA\\EIGHT.MSG")).str(), dir / "area/Eight.Msg");

  // Another process makes and removes names.
  pid_t pid = fork();
  if (pid == 0) {
    WriteFile(dir / "area/9.msg", "child");
    std::filesystem::remove(dir / "area/Eight.Msg");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(dos.Stat(DosName("AREA\\9.MSG"), nullptr).ok());
  EXPECT_FALSE(dos.Stat(DosName("AREA\\EIGHT.MSG"), nullptr).ok());
  EXPECT_EQ(dos.HostPath(DosName("AREA\\EIGHT.MSG")).str(), dir / "area/eight.msg");

  // Two names of one form: the one that stays is found when the other goes.
  WriteFile(dir / "area/x.msg", "lower");
  WriteFile(dir / "area/X.MSG", "upper");
  std::string first = dos.HostPath(DosName("AREA\\X.MSG")).str();
  std::filesystem::remove(first);
  std::string other = first == dir / "area/x.msg" ? dir / "area/X.MSG" : dir / "area/x.msg";
  EXPECT_EQ(dos.HostPath(DosName("AREA\\X.MSG")).str(), other);

  // A directory removed and made again is listed anew.
  std::filesystem::remove_all(dir / "area");
  std::filesystem::create_directories(dir / "area");
  WriteFile(dir / "area/New.msg", "again");
  EXPECT_EQ(dos.HostPath(DosName("AREA\\NEW.MSG")).str(), dir / "area/New.msg");
}

TEST(DosListingTest, LinkNewNeverReplacesAName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "area");
  PosixDos dos(LinuxPath(dir.path()));
  DosName made;
  FILE* f = nullptr;
  ASSERT_TRUE(dos.CreateUnique(DosName("AREA"), "post", &made, &f).ok());
  const std::string& temporary = made.str();
  ASSERT_NE(f, nullptr);
  std::fputs("message", f);
  std::fclose(f);
  EXPECT_EQ(temporary.substr(0, 9), "AREA\\post");
  EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");

  WriteFile(dir / "area/5.MSG", "old");
  // The DOS number of each result names its code: taken, made, not there.
  EXPECT_EQ(DosErrorCode(dos.LinkNew(made, DosName("AREA\\5.MSG"))), kDosFileExists);
  EXPECT_EQ(ReadFile(dir / "area/5.MSG"), "old");
  EXPECT_EQ(DosErrorCode(dos.LinkNew(made, DosName("AREA\\6.MSG"))), kDosOk);
  EXPECT_EQ(ReadFile(dir / "area/6.msg"), "message");
  EXPECT_EQ(DosErrorCode(dos.LinkNew(made, DosName("AREA\\6.MSG"))), kDosFileExists);
  EXPECT_EQ(DosErrorCode(dos.LinkNew(DosName("AREA\\none.tmp"), DosName("AREA\\7.MSG"))), kDosNotFound);
  EXPECT_TRUE(dos.MakeDirectory(DosName("MAIL")).ok());
  EXPECT_TRUE(dos.MakeDirectory(DosName("mail")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "mail"));
}

}  // namespace qwk::test

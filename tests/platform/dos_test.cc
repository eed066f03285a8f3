// The DOS file layer: name resolution, text mode, wildcards and sharing.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "door_fixture.h"

namespace qwk::test {

class DosTest : public ::testing::Test {
 protected:
  DosTest() : dos(LinuxPath(dir.path())) {}
  TempDir dir;
  PosixDos dos;
};

TEST_F(DosTest, NamesResolveWithoutRegardToCase) {
  WriteFile(dir / "net/fido/echo1/1.msg", "x");
  WriteFile(dir / "net/fido/AREAS.BBS", "x");
  struct Case {
    const char* dosName;
    std::string want;
  } cases[] = {
      {"NET\\FIDO\\ECHO1\\1.MSG", dir / "net/fido/echo1/1.msg"},
      {"net\\Fido\\areas.bbs", dir / "net/fido/AREAS.BBS"},
      {"NET\\FIDO\\ECHO1\\MIRLOW.MSG", dir / "net/fido/echo1/mirlow.msg"},  // new: lower case
      {"NET\\NEWAREA\\7.MSG", dir / "net/newarea/7.msg"},
      {"C:\\", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.HostPath(DosName(c.dosName)).str(), c.want) << c.dosName;
  std::string upperAbsolute = dir.path() + "/NET/FIDO/ECHO1";
  for (char& ch : upperAbsolute) ch = AsciiUpper(ch);
  // An absolute directory the door upper-cased still finds the tree.
  bool directory = false;
  EXPECT_TRUE(dos.IsDirectory(DosName(upperAbsolute), &directory).ok());
  EXPECT_TRUE(directory);
}

TEST_F(DosTest, RememberedDirectoriesFollowChangesOnDisk) {
  std::filesystem::create_directories(dir / "Area");
  EXPECT_EQ(dos.HostPath(DosName("AREA\\7.MSG")).str(), dir / "Area/7.msg");
  WriteFile(dir / "Area/7.MSG", "made by another program");
  EXPECT_EQ(dos.HostPath(DosName("AREA\\7.MSG")).str(), dir / "Area/7.MSG");
  std::filesystem::rename(dir / "Area", dir / "AREA2");
  std::filesystem::create_directories(dir / "area");
  EXPECT_EQ(dos.HostPath(DosName("AREA\\7.MSG")).str(), dir / "area/7.msg");
  EXPECT_EQ(dos.HostPath(DosName("area2\\7.msg")).str(), dir / "AREA2/7.MSG");
}

TEST_F(DosTest, BigDirectoriesAreRememberedOneAtATimeAndStillResolve) {
  // Two areas of 25,000 names: more than the resolver keeps in all, so the
  // listing of the one used longest ago is dropped and read again.
  for (const char* area : {"A", "B"}) {
    std::filesystem::create_directories(dir / area);
    for (int n = 1; n <= 25000; ++n) {
      int fd = open((dir / (std::string(area) + "/" + std::to_string(n) + ".msg")).c_str(), O_CREAT | O_WRONLY, 0644);
      close(fd);
    }
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(dos.HostPath(DosName("a\\17.MSG")).str(), dir / "A/17.msg");
    EXPECT_EQ(dos.HostPath(DosName("B\\24999.MSG")).str(), dir / "B/24999.msg");
  }
}

// The one rule every program launch and the packers apply to a name taken
// from outside: it must stay in the directory it is taken in.
TEST(DosNameTest, StaysInsideRefusesDrivesAbsoluteNamesAndParentSteps) {
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {
      {"PACKET.QWK", true},    {"SUB\\FILE.TXT", true}, {"sub/file", true},
      {"..X", true},           {"", true},                {"C:X", false},
      {"c:\\QWK\\X", false}, {"\\X", false},          {"/etc/passwd", false},
      {"..", false},           {"A\\..\\..\\B", false}, {"a/../b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosNameStaysInside(DosName(c.name)), c.inside);
  }
}

TEST_F(DosTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
  WriteFile(dir / "in.txt", "one\r\ntwo\rthree\nfour\r\n\x1A" "after");
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("IN.TXT"), "r", &f).ok());
  std::string read;
  char buf[64];
  while (std::fgets(buf, sizeof(buf), f)) read += buf;
  std::fclose(f);
  EXPECT_EQ(read, "one\ntwo\rthree\nfour\n");

  ASSERT_TRUE(dos.Open(DosName("OUT.TXT"), "w", &f).ok());
  std::fputs("a\nb\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "a\r\nb\r\n");

  ASSERT_TRUE(dos.Open(DosName("out.bin"), "wb", &f).ok());
  std::fputs("a\nb", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(dir / "out.bin"), "a\nb");
}

TEST_F(DosTest, TextModeKeepsACrSplitAcrossReads) {
  std::string big(4095, 'x');
  WriteFile(dir / "big.txt", big + "\r\nend\r\n");
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("big.txt"), "r", &f).ok());
  std::string read;
  char buf[5000];
  while (std::fgets(buf, sizeof(buf), f)) read += buf;
  std::fclose(f);
  EXPECT_EQ(read, big + "\nend\n");
}

TEST_F(DosTest, FindMatchesWildcardsWithoutRegardToCase) {
  for (const char* n : {"1.msg", "12.MSG", "mirlow.msg", "areas.bbs", "noext"}) WriteFile(dir / n, "x");
  std::filesystem::create_directory(dir / "sub.msg");
  std::vector<std::string> names;
  for (const DosDirEntry& e : dos.Find(DosName("*.MSG"))) {
    if (!e.directory) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "12.MSG", "mirlow.msg"}));
  EXPECT_EQ(dos.Find(DosName("*.*")).size(), 6u);
  EXPECT_EQ(dos.Find(DosName("?.msg")).size(), 1u);
  EXPECT_TRUE(dos.Find(DosName("missing\\*.msg")).empty());
  EXPECT_TRUE(DosWildcardMatch("bulletin.*", "BULLETIN.12"));
  EXPECT_FALSE(DosWildcardMatch("*.msg", "1.msgx"));
}

TEST_F(DosTest, SharingConflictsAreAccessDenied) {
  WriteFile(dir / "data.msg", "original");
  FILE* reader = nullptr;
  Status opened = dos.Open(DosName("DATA.MSG"), "rb", DosShare::DenyWrite, &reader);
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  ASSERT_NE(reader, nullptr);
  // A second reader may share; a writer may not, and truncates nothing.
  FILE* second = nullptr;
  EXPECT_TRUE(dos.Open(DosName("data.msg"), "rb", DosShare::DenyWrite, &second).ok());
  ASSERT_NE(second, nullptr);
  std::fclose(second);
  FILE* refused = reinterpret_cast<FILE*>(1);
  opened = dos.Open(DosName("data.msg"), "wb", DosShare::DenyReadWrite, &refused);
  EXPECT_TRUE(opened.IsAccessDenied()) << opened.ToString();
  EXPECT_EQ(DosErrorCode(opened), kDosAccessDenied);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(ReadFile(dir / "data.msg"), "original");
  std::fclose(reader);
  FILE* writer = nullptr;
  ASSERT_TRUE(dos.Open(DosName("data.msg"), "wb", DosShare::DenyReadWrite, &writer).ok());
  std::fclose(writer);
  EXPECT_EQ(ReadFile(dir / "data.msg"), "");

  FILE* absent = nullptr;
  opened = dos.Open(DosName("absent.msg"), "rb", DosShare::DenyWrite, &absent);
  EXPECT_TRUE(opened.IsNotFound()) << opened.ToString();
  EXPECT_EQ(DosErrorCode(opened), kDosNotFound);
  EXPECT_EQ(absent, nullptr);
}

TEST_F(DosTest, ALockOfAnotherProcessIsAccessDenied) {
  WriteFile(dir / "held.msg", "x");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open((dir / "held.msg").c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    sleep(5);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  FILE* f = nullptr;
  Status opened = dos.Open(DosName("held.msg"), "rb", DosShare::DenyWrite, &f);
  EXPECT_TRUE(opened.IsAccessDenied()) << opened.ToString();
  EXPECT_EQ(f, nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(dos.Open(DosName("held.msg"), "rb", DosShare::DenyWrite, &f).ok());
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  close(ready[0]);
  close(ready[1]);
}

// Each way a call of the file layer fails gives the result the door tells
// apart, with its DOS error number: what is not there, what is no regular
// file, a name taken, and what could not be done at all.
TEST_F(DosTest, EachFailureGivesItsResult) {
  WriteFile(dir / "file.msg", "x");
  std::filesystem::create_directories(dir / "area");
  ASSERT_EQ(mkfifo((dir / "fifo.msg").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir / "file.msg", dir / "link.msg");
  std::vector<std::string> names;
  std::unique_ptr<DosDirectory> listed;
  ASSERT_TRUE(dos.OpenDirectory(DosName("."), &names, &listed).ok());
  auto open = [&](const char* name, const char* mode) {
    FILE* f = reinterpret_cast<FILE*>(1);
    Status opened = dos.Open(DosName(name), mode, &f);
    if (f && opened.ok()) std::fclose(f);
    EXPECT_EQ(f == nullptr, !opened.ok()) << name;
    return opened;
  };
  auto openIn = [&](const char* name) {
    std::unique_ptr<DosReader> reader;
    Status opened = listed->Open(name, DosShare::DenyWrite, &reader);
    EXPECT_EQ(reader == nullptr, !opened.ok()) << name;
    return opened;
  };
  auto openDirectory = [&](const char* name) {
    std::vector<std::string> entries;
    std::unique_ptr<DosDirectory> directory;
    Status opened = dos.OpenDirectory(DosName(name), &entries, &directory);
    EXPECT_EQ(directory == nullptr, !opened.ok()) << name;
    return opened;
  };
  struct Case {
    const char* call;
    Status result;
    int dosError;
  } cases[] = {
      {"open of a file", open("FILE.MSG", "rb"), kDosOk},
      {"open of nothing", open("none.msg", "rb"), kDosNotFound},
      {"open of a FIFO", open("fifo.msg", "rb"), kDosNotAFile},
      {"open of a directory", open("area", "rb"), kDosNotAFile},
      {"open of a link not followed", open("link.msg", "rbn"), kDosNotAFile},
      {"open of a link followed", open("link.msg", "rb"), kDosOk},
      {"open in an unknown mode", open("file.msg", "x"), kDosNotFound},
      {"open in the directory of nothing", openIn("none.msg"), kDosNotFound},
      {"open in the directory of a link", openIn("link.msg"), kDosNotAFile},
      {"open in the directory of a FIFO", openIn("fifo.msg"), kDosNotAFile},
      {"listing of a file", openDirectory("file.msg"), kDosNotFound},
      {"listing of nothing", openDirectory("none"), kDosNotFound},
      {"stat of nothing", dos.Stat(DosName("none.msg"), nullptr), kDosNotFound},
      {"stat below a file", dos.Stat(DosName("file.msg\\x"), nullptr), kDosNotFound},
      {"removal of nothing", dos.Remove(DosName("none.msg")), kDosNotFound},
      {"rename of nothing", dos.Rename(DosName("none.msg"), DosName("other.msg")), kDosNotFound},
      {"directory over a file", dos.MakeDirectory(DosName("file.msg")), kDosGeneralFailure},
      {"directory already there", dos.MakeDirectory(DosName("AREA")), kDosOk},
      {"link over a name taken", dos.LinkNew(DosName("file.msg"), DosName("LINK.MSG")), kDosFileExists},
      {"link of nothing", dos.LinkNew(DosName("none.msg"), DosName("new.msg")), kDosNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(DosErrorCode(c.result), c.dosError) << c.result.ToString();
    EXPECT_EQ(c.result.ok(), c.dosError == kDosOk);
    EXPECT_EQ(c.result.IsNotFound(), c.dosError == kDosNotFound);
    EXPECT_EQ(c.result.IsNotAFile(), c.dosError == kDosNotAFile);
    EXPECT_EQ(c.result.IsAlreadyExists(), c.dosError == kDosFileExists);
    EXPECT_EQ(c.result.IsIOError(), c.dosError == kDosGeneralFailure);
    EXPECT_FALSE(c.result.IsAccessDenied());
  }
}

// The DOS error number of every result, reached in the one place that maps
// it back.
TEST(DosErrorCodeTest, EachResultHasItsDosNumber) {
  struct Case {
    Status status;
    int dosError;
  } cases[] = {
      {Status::OK(), kDosOk},
      {Status::NotFound("x"), kDosNotFound},
      {Status::AccessDenied("x"), kDosAccessDenied},
      {Status::AlreadyExists("x"), kDosFileExists},
      {Status::NotAFile("x"), kDosNotAFile},
      {Status::IOError("x"), kDosGeneralFailure},
      {Status::Corruption("x"), kDosGeneralFailure},
      {Status::InvalidArgument("x"), kDosGeneralFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorCode(c.status), c.dosError) << c.status.ToString();
}

TEST_F(DosTest, StatAndRemove) {
  WriteFile(dir / "Stamp.Dat", "12345");
  DosDirEntry e;
  ASSERT_TRUE(dos.Stat(DosName("STAMP.DAT"), &e).ok());
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.name, "Stamp.Dat");
  EXPECT_GT(e.modified, 0);
  EXPECT_TRUE(dos.Remove(DosName("stamp.dat")).ok());
  Status gone = dos.Stat(DosName("stamp.dat"), &e);
  EXPECT_TRUE(gone.IsNotFound()) << gone.ToString();
  gone = dos.Remove(DosName("stamp.dat"));
  EXPECT_TRUE(gone.IsNotFound()) << gone.ToString();
}

// A directory opened for new files: each file appears only when named,
// whole, under a name no file had in any letter case, with the id Stat
// gives it; one never named leaves nothing.
TEST_F(DosTest, NewFilesOfAnOpenedDirectoryAppearWholeAndNeverReplaceAFile) {
  std::filesystem::create_directories(dir / "echo");
  WriteFile(dir / "echo/5.MSG", "tossed");
  WriteFile(dir / "echo/6.msg", "posted");
  std::unique_ptr<DosNewFiles> files;
  ASSERT_TRUE(dos.OpenForNewFiles(DosName("ECHO"), &files).ok());
  ASSERT_NE(files, nullptr);
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir / "echo")) found.insert(e.path().filename());
    return found;
  };
  std::unique_ptr<DosNewFile> file;
  ASSERT_TRUE(files->Create(&file).ok());
  ASSERT_TRUE(file->Write("new ", 4).ok());
  ASSERT_TRUE(file->Write("message", 7).ok());
  EXPECT_EQ(names(), (std::set<std::string>{"5.MSG", "6.msg"}));  // unnamed until linked
  // Taken in another letter case (made after the directory was opened, too)
  // or in the same: refused, the file there unchanged.
  WriteFile(dir / "echo/7.Msg", "another tool's");
  struct Case {
    const char* name;
    int want;  // DosErrorCode of the result
  } cases[] = {{"5.msg", kDosFileExists}, {"6.MSG", kDosFileExists}, {"7.msg", kDosFileExists}, {"8.MSG", kDosOk}};
  for (const Case& c : cases) EXPECT_EQ(DosErrorCode(file->Link(c.name)), c.want) << c.name;
  EXPECT_EQ(ReadFile(dir / "echo/5.MSG"), "tossed");
  EXPECT_EQ(ReadFile(dir / "echo/6.msg"), "posted");
  EXPECT_EQ(ReadFile(dir / "echo/7.Msg"), "another tool's");
  EXPECT_EQ(ReadFile(dir / "echo/8.msg"), "new message");  // made in lower case
  DosDirEntry linked;
  ASSERT_TRUE(dos.Stat(DosName("ECHO\\8.MSG"), &linked).ok());
  EXPECT_EQ(linked.fileId, file->fileId());
  file.reset();
  EXPECT_EQ(ReadFile(dir / "echo/8.msg"), "new message");

  // Never named: nothing stays.
  std::unique_ptr<DosNewFile> dropped;
  ASSERT_TRUE(files->Create(&dropped).ok());
  ASSERT_TRUE(dropped->Write("half", 4).ok());
  dropped.reset();
  EXPECT_EQ(names(), (std::set<std::string>{"5.MSG", "6.msg", "7.Msg", "8.msg"}));
  // No directory there: none opened.
  std::unique_ptr<DosNewFiles> none;
  EXPECT_TRUE(dos.OpenForNewFiles(DosName("NOSUCH"), &none).IsNotFound());
  EXPECT_EQ(none, nullptr);
}

}  // namespace qwk::test

namespace qwk::test {

// A stamp tells which file is under a name and when it last changed; it is
// settled only when nothing could still change the file within the same
// tick of the file system's clock: a file just written, one whose
// modification time was set back by hand (its change time is new), and a
// link (its target can change under it) are not.
TEST_F(DosTest, AStampIsSettledOnlyForAFileLeftAloneThatIsNoLink) {
  WriteFile(dir / "fresh.txt", "12345");
  WriteFile(dir / "backdated.txt", "x");
  const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "backdated.txt").c_str(), hourAgo, 0), 0);
  ASSERT_EQ(symlink("fresh.txt", (dir / "link.txt").c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "fresh.txt").c_str(), &st), 0);

  FileStamp fresh;
  ASSERT_TRUE(dos.Stamp(DosName("FRESH.TXT"), &fresh).ok());
  EXPECT_EQ(fresh.size, 5u);
  EXPECT_EQ(fresh.modifiedNs, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  EXPECT_FALSE(fresh.settled);
  FileStamp backdated;
  ASSERT_TRUE(dos.Stamp(DosName("backdated.txt"), &backdated).ok());
  EXPECT_LT(backdated.modifiedNs, backdated.changedNs);
  EXPECT_FALSE(backdated.settled);
  FileStamp link;
  ASSERT_TRUE(dos.Stamp(DosName("link.txt"), &link).ok());
  EXPECT_NE(link.fileId, fresh.fileId);  // the link's own, not its target's
  EXPECT_FALSE(link.settled);
  FileStamp missing;
  EXPECT_TRUE(dos.Stamp(DosName("nothing.txt"), &missing).IsNotFound());

  // Once left alone long enough, the same file's stamp is settled, and
  // equal to a later one while nothing is written; a write of the same
  // size in place, even with its modification time put back, is not.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kStampSettleNs) + std::chrono::milliseconds(100));
  FileStamp settled, again;
  ASSERT_TRUE(dos.Stamp(DosName("fresh.txt"), &settled).ok());
  ASSERT_TRUE(dos.Stamp(DosName("fresh.txt"), &again).ok());
  EXPECT_TRUE(settled.settled);
  EXPECT_EQ(settled.fileId, fresh.fileId);
  EXPECT_TRUE(StampUnchanged(settled, again));
  FileStamp link2;
  ASSERT_TRUE(dos.Stamp(DosName("link.txt"), &link2).ok());
  EXPECT_FALSE(link2.settled);
  WriteFile(dir / "fresh.txt", "54321");
  const struct timespec old[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "fresh.txt").c_str(), old, 0), 0);
  FileStamp written;
  ASSERT_TRUE(dos.Stamp(DosName("fresh.txt"), &written).ok());
  EXPECT_EQ(written.modifiedNs, settled.modifiedNs);
  EXPECT_FALSE(StampUnchanged(settled, written));
}

}  // namespace qwk::test

// The fault-injecting file layer: which call fails, how the caller learns of
// it, and what a failed write leaves on disk.
#include "testing/fault_dos.h"

#include <cerrno>
#include <cstring>

#include "door_fixture.h"

namespace qwk::test {

class FaultDosTest : public ::testing::Test {
 protected:
  FaultDosTest() : real(LinuxPath(dir.path())), dos(&real) {}
  TempDir dir;
  PosixDos real;
  FaultDos dos;
};

// One row per kind of call: the second call of the kind fails, the first and
// third pass, and the caller sees the result (by its DOS error number) and
// errno of the fault.
TEST_F(FaultDosTest, TheNthCallOfItsKindFailsWithItsError) {
  WriteFile(dir / "a.txt", "a");
  struct Case {
    FaultOp op;
    FaultError error;
    int dosError;  // of the call's result; -1 where the call gives none
    int errnoValue;
  } cases[] = {
      {FaultOp::Open, FaultError::NoRoom, kDosNotFound, ENOSPC},
      {FaultOp::Open, FaultError::AccessDenied, kDosAccessDenied, EACCES},
      {FaultOp::Create, FaultError::IoError, kDosNotFound, EIO},
      {FaultOp::Lock, FaultError::NoRoom, kDosAccessDenied, EACCES},  // a lock fault is always denied
      {FaultOp::Remove, FaultError::IoError, kDosGeneralFailure, EIO},
      {FaultOp::Rename, FaultError::AccessDenied, kDosGeneralFailure, EACCES},
      {FaultOp::Write, FaultError::IoError, -1, EIO},
      {FaultOp::Read, FaultError::IoError, -1, EIO},
      {FaultOp::Read, FaultError::NoRoom, -1, EIO},  // a full disk still reads: the read fault is EIO
      {FaultOp::List, FaultError::IoError, -1, EIO},
      {FaultOp::Stat, FaultError::IoError, kDosGeneralFailure, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FaultOpName(c.op)) + ", " + FaultErrorName(c.error));
    dos.FailNth(c.op, 2, c.error);
    dos.ResetCounts();
    // One call of the kind; returns whether it worked, with the DOS error.
    auto call = [&](int round, int* dosError) -> bool {
      *dosError = -1;
      errno = 0;
      std::string name = "f" + std::to_string(round) + ".txt";
      switch (c.op) {
        case FaultOp::Open:
        case FaultOp::Create:
        case FaultOp::Lock: {
          FILE* f = nullptr;
          *dosError = DosErrorCode(dos.Open(DosName(name), "wb", DosShare::DenyReadWrite, &f));
          if (f) std::fclose(f);
          return f != nullptr && *dosError == kDosOk;
        }
        case FaultOp::Remove:
          WriteFile(dir / name, "x");
          *dosError = DosErrorCode(dos.Remove(DosName(name)));
          return *dosError == kDosOk;
        case FaultOp::Rename:
          *dosError = DosErrorCode(dos.Rename(DosName("a.txt"), DosName("a.txt")));
          return *dosError == kDosOk;
        case FaultOp::Write: {
          FILE* f = nullptr;
          if (!dos.Open(DosName(name), "wb", &f).ok()) return false;
          std::fputs("text", f);
          return std::fclose(f) == 0;
        }
        case FaultOp::Read: {
          FILE* f = nullptr;
          if (!dos.Open(DosName("a.txt"), "rb", &f).ok()) return false;
          char c = 0;
          bool read = std::fread(&c, 1, 1, f) == 1 && c == 'a';
          std::fclose(f);
          return read;
        }
        case FaultOp::List:
          return dos.Find(DosName("a.*")).size() == 1;
        case FaultOp::Stat: {
          DosDirEntry entry;
          *dosError = DosErrorCode(dos.Stat(DosName("a.txt"), &entry));
          return *dosError == kDosOk && entry.size == 1;
        }
      }
      return false;
    };
    int dosError;
    EXPECT_TRUE(call(1, &dosError));
    EXPECT_FALSE(call(2, &dosError));
    EXPECT_EQ(errno, c.errnoValue);
    EXPECT_EQ(dosError, c.dosError);
    EXPECT_TRUE(call(3, &dosError));
    EXPECT_EQ(dos.fired(), 1);
    EXPECT_GE(dos.Count(c.op), 3);
    ASSERT_EQ(dos.firedAt().size(), 1u);
    EXPECT_NE(dos.firedAt()[0].find(std::string(FaultOpName(c.op)) + " #2"), std::string::npos)
        << dos.firedAt()[0];
  }
}

TEST_F(FaultDosTest, AFullDiskTearsTheWriteAndStaysFull) {
  dos.FailNth(FaultOp::Write, 2, FaultError::NoRoom, /*sticky=*/true);
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("packet.dat"), "wb", &f).ok());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite("0123456789", 1, 10, f), 10u);
  EXPECT_EQ(std::fflush(f), 0);
  EXPECT_EQ(std::fwrite("abcdefghij", 1, 10, f), 10u);  // buffered: not yet written
  EXPECT_NE(std::fflush(f), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(std::ferror(f));
  // Still full: the next bytes fail again at the close.
  std::clearerr(f);
  std::fwrite("KLMNO", 1, 5, f);
  EXPECT_NE(std::fclose(f), 0);
  EXPECT_EQ(ReadFile(dir / "packet.dat").substr(0, 15), "0123456789abcde");
  EXPECT_GE(dos.fired(), 2);
  EXPECT_EQ(dos.Count(FaultOp::Write), 1 + dos.fired());
}

TEST_F(FaultDosTest, StreamsPassEverythingThroughWhenNothingIsArmed) {
  // Seeking and reading back through a read-write stream; text mode.
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("data.bin"), "w+b", &f).ok());
  ASSERT_NE(f, nullptr);
  std::fputs("one\ntwo\n", f);
  std::fseek(f, 4, SEEK_SET);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "two\n");
  std::fclose(f);
  ASSERT_TRUE(dos.Open(DosName("text.txt"), "w", &f).ok());
  std::fputs("one\ntwo\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(dir / "text.txt"), "one\r\ntwo\r\n");
  // Sharing still works underneath: a second exclusive open is denied.
  FILE* held = nullptr;
  ASSERT_TRUE(dos.Open(DosName("text.txt"), "rb", DosShare::DenyReadWrite, &held).ok());
  FILE* second = nullptr;
  Status denied = dos.Open(DosName("text.txt"), "rb", DosShare::DenyReadWrite, &second);
  EXPECT_TRUE(denied.IsAccessDenied()) << denied.ToString();
  EXPECT_EQ(second, nullptr);
  std::fclose(held);
  EXPECT_EQ(dos.Count(FaultOp::Open), 4);
  EXPECT_EQ(dos.Count(FaultOp::Create), 2);
  EXPECT_EQ(dos.Count(FaultOp::Lock), 2);
  EXPECT_EQ(dos.fired(), 0);
}

TEST_F(FaultDosTest, RenameReplacesInOneStep) {
  WriteFile(dir / "POINTER", "old");
  WriteFile(dir / "pointer.$$$", "new");
  EXPECT_TRUE(dos.Rename(DosName("pointer.$$$"), DosName("pointer")).ok());
  EXPECT_EQ(ReadFile(dir / "POINTER"), "new");
  EXPECT_TRUE(real.Stat(DosName("pointer.$$$"), nullptr).IsNotFound());
}

}  // namespace qwk::test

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
// third pass, and the caller sees the DOS error and errno of the fault.
TEST_F(FaultDosTest, TheNthCallOfItsKindFailsWithItsError) {
  WriteFile(dir / "a.txt", "a");
  struct Case {
    FaultOp op;
    FaultError error;
    int dosError;  // for opens; -1 where the call has none
    int errnoValue;
  } cases[] = {
      {FaultOp::Open, FaultError::NoRoom, kDosNotFound, ENOSPC},
      {FaultOp::Open, FaultError::AccessDenied, kDosAccessDenied, EACCES},
      {FaultOp::Create, FaultError::IoError, kDosNotFound, EIO},
      {FaultOp::Lock, FaultError::NoRoom, kDosAccessDenied, EACCES},  // a lock fault is always denied
      {FaultOp::Remove, FaultError::IoError, -1, EIO},
      {FaultOp::Rename, FaultError::AccessDenied, -1, EACCES},
      {FaultOp::Write, FaultError::IoError, -1, EIO},
      {FaultOp::Read, FaultError::IoError, -1, EIO},
      {FaultOp::Read, FaultError::NoRoom, -1, EIO},  // a full disk still reads: the read fault is EIO
      {FaultOp::List, FaultError::IoError, -1, EIO},
      {FaultOp::Stat, FaultError::IoError, -1, EIO},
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
          FILE* f = dos.Open(DosName(name), "wb", DosShare::DenyReadWrite, dosError);
          if (f) std::fclose(f);
          return f != nullptr;
        }
        case FaultOp::Remove:
          WriteFile(dir / name, "x");
          return dos.Remove(DosName(name)) == 0;
        case FaultOp::Rename:
          return dos.Rename(DosName("a.txt"), DosName("a.txt")) == 0;
        case FaultOp::Write: {
          FILE* f = dos.Open(DosName(name), "wb");
          std::fputs("text", f);
          return std::fclose(f) == 0;
        }
        case FaultOp::Read: {
          FILE* f = dos.Open(DosName("a.txt"), "rb");
          char c = 0;
          bool read = std::fread(&c, 1, 1, f) == 1 && c == 'a';
          std::fclose(f);
          return read;
        }
        case FaultOp::List:
          return dos.Find(DosName("a.*")).size() == 1;
        case FaultOp::Stat: {
          DosDirEntry entry;
          return dos.Stat(DosName("a.txt"), &entry) && entry.size == 1;
        }
      }
      return false;
    };
    int dosError;
    EXPECT_TRUE(call(1, &dosError));
    EXPECT_FALSE(call(2, &dosError));
    EXPECT_EQ(errno, c.errnoValue);
    if (c.dosError >= 0) {
      EXPECT_EQ(dosError, c.dosError);
    }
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
  FILE* f = dos.Open(DosName("packet.dat"), "wb");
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
  FILE* f = dos.Open(DosName("data.bin"), "w+b");
  ASSERT_NE(f, nullptr);
  std::fputs("one\ntwo\n", f);
  std::fseek(f, 4, SEEK_SET);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "two\n");
  std::fclose(f);
  f = dos.Open(DosName("text.txt"), "w");
  std::fputs("one\ntwo\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile(dir / "text.txt"), "one\r\ntwo\r\n");
  // Sharing still works underneath: a second exclusive open is denied.
  FILE* held = dos.Open(DosName("text.txt"), "rb", DosShare::DenyReadWrite);
  int error = kDosOk;
  EXPECT_EQ(dos.Open(DosName("text.txt"), "rb", DosShare::DenyReadWrite, &error), nullptr);
  EXPECT_EQ(error, kDosAccessDenied);
  std::fclose(held);
  EXPECT_EQ(dos.Count(FaultOp::Open), 4);
  EXPECT_EQ(dos.Count(FaultOp::Create), 2);
  EXPECT_EQ(dos.Count(FaultOp::Lock), 2);
  EXPECT_EQ(dos.fired(), 0);
}

TEST_F(FaultDosTest, RenameReplacesInOneStep) {
  WriteFile(dir / "POINTER", "old");
  WriteFile(dir / "pointer.$$$", "new");
  EXPECT_EQ(dos.Rename(DosName("pointer.$$$"), DosName("pointer")), 0);
  EXPECT_EQ(ReadFile(dir / "POINTER"), "new");
  EXPECT_FALSE(real.Stat(DosName("pointer.$$$"), nullptr));
}

}  // namespace qwk::test

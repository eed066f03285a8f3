// Whole-file rewrites and reads: the file is the old one or the new one,
// never a part, and a failure says how far the write came.
#include "platform/whole_file.h"

#include <filesystem>

#include "door_fixture.h"

namespace qwk::test {

class WholeFileTest : public ::testing::Test {
 protected:
  WholeFileTest() : dos(LinuxPath(dir.path())) {}
  TempDir dir;
  PosixDos dos;
};

TEST_F(WholeFileTest, ARewriteReplacesTheFileWholeAndLeavesNoTemporary) {
  WriteFile(dir / "qhigh/ann", "old");
  WholeWriteReport report;
  ASSERT_TRUE(WriteWholeFile(dos, DosName("QHIGH\\ANN"), "new bytes", &report).ok());
  EXPECT_TRUE(report.created);
  EXPECT_EQ(report.written, 9u);
  EXPECT_EQ(ReadFile(dir / "qhigh/ann"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(dir / "qhigh/ann.$$$"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dos, DosName("qhigh\\ann"), &bytes).ok());
  EXPECT_EQ(bytes, "new bytes");
}

TEST_F(WholeFileTest, AFailedRewriteLeavesTheOldFileAndSaysHowFarItCame) {
  // No directory for the temporary file: nothing was made.
  WholeWriteReport report;
  Status missing = WriteWholeFile(dos, DosName("nodir\\x"), "bytes", &report);
  EXPECT_TRUE(missing.IsIOError());
  EXPECT_EQ(missing.message(), "cannot create nodir\\x.$$$");
  EXPECT_FALSE(report.created);
  EXPECT_EQ(report.written, 0u);
  // The rename fails (a directory holds the name): the temporary file was
  // written whole and is gone again, the directory untouched.
  std::filesystem::create_directories(dir / "held/inside");
  report = WholeWriteReport{};
  Status held = WriteWholeFile(dos, DosName("held"), "bytes", &report);
  EXPECT_TRUE(held.IsIOError());
  EXPECT_EQ(held.message(), "cannot rename held.$$$ to held");
  EXPECT_TRUE(report.created);
  EXPECT_EQ(report.written, 5u);
  EXPECT_FALSE(std::filesystem::exists(dir / "held.$$$"));
  EXPECT_TRUE(std::filesystem::exists(dir / "held/inside"));
}

TEST_F(WholeFileTest, AReadTellsAMissingFileFromOneThatCannotBeRead) {
  std::string bytes = "left over";
  Status missing = ReadWholeFile(dos, DosName("door.id"), &bytes);
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(bytes, "");
  std::filesystem::create_directories(dir / "door.id");  // there, but no file
  Status unreadable = ReadWholeFile(dos, DosName("door.id"), &bytes);
  EXPECT_TRUE(unreadable.IsIOError());
  EXPECT_EQ(unreadable.message(), "cannot open door.id");
}

}  // namespace qwk::test

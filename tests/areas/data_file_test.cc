// The shared open of a data file.
#include "areas/data_file.h"

#include "areas/high_water_marks.h"
#include "areas/stored_message_fixture.h"

namespace qwk::test {

TEST_F(StoredMessageTest, LockedFilesAreWaitedForSixTimesThenGivenUp) {
  WriteFile(Path("1.msg"), Message(44, ""));
  LockHolder holder(Path("1.msg"), LOCK_EX);
  ASSERT_TRUE(holder.locked());
  const std::string wait = "Waiting for data file to unlock.\r";
  std::string six;
  for (int i = 0; i < 6; ++i) six += wait;

  EXPECT_EQ(OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\1.MSG", "rb", DosShare::DenyWrite), nullptr);
  EXPECT_EQ(kernel.shown, six);
  EXPECT_EQ(kernel.pauses, std::vector<uint16_t>(6, 2));

  kernel.shown.clear();
  uint16_t mark = 9;
  EXPECT_EQ(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark), 1);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(kernel.shown, six + "Error open ECHO\\CHAT\\1.MSG - creating\r\n");

  // Locked throughout: taken as missing, and the creation is refused too;
  // the file is left whole.
  kernel.shown.clear();
  WriteHighWaterMark(door->dos(), door->host, 50, area, kProcessorMark);
  EXPECT_EQ(kernel.shown, six + six + "Could not store High Water Mark for area 'ECHO\\CHAT\\1.MSG'\r\n");
  EXPECT_EQ(ReadFile(Path("1.msg")), Message(44, ""));
}

TEST_F(StoredMessageTest, ReadersShareAFileWritersDoNot) {
  WriteFile(Path("5.msg"), Message(0, "text"));
  LockHolder reader(Path("5.msg"), LOCK_SH);
  ASSERT_TRUE(reader.locked());
  FILE* f = OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\5.MSG", "rb", DosShare::DenyWrite);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(kernel.shown, "");
  EXPECT_EQ(OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\5.MSG", "wb", DosShare::DenyReadWrite), nullptr);
  EXPECT_EQ(kernel.pauses.size(), 6u);
  EXPECT_EQ(ReadFile(Path("5.msg")), Message(0, "text"));  // a refused open truncates nothing
}

}  // namespace qwk::test

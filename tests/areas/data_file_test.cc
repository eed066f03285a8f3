// The shared open of a data file.
#include "areas/data_file.h"

#include <memory>

#include "areas/high_water_marks.h"
#include "areas/stored_message_fixture.h"

namespace qwk::test {

TEST_F(StoredMessageTest, LockedFilesAreRetriedForThreeSecondsThenGivenUp) {
  WriteFile(Path("1.msg"), Message(44, ""));
  LockHolder holder(Path("1.msg"), LOCK_EX);
  ASSERT_TRUE(holder.locked());
  // The message shows once however many tries are made; the door's clock
  // moves a second at each Yield, so the limit is reached after three.
  const std::string wait = "Waiting for data file to unlock.\r";
  int yields = 0;
  kernel.onYield = [&] { ++yields; };
  int64_t before = clock.Now();

  FILE* f = nullptr;
  Status opened = OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\1.MSG", "rb", DosShare::DenyWrite, &f);
  EXPECT_TRUE(opened.IsAccessDenied()) << opened.ToString();
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(kernel.shown, wait);
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(clock.Now() - before, 3);
  EXPECT_TRUE(kernel.pauses.empty());
  kernel.onYield = nullptr;

  kernel.shown.clear();
  uint16_t mark = 9;
  Status read = ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark);
  EXPECT_TRUE(read.IsNotFound());
  EXPECT_EQ(mark, 0);
  ReportFailure(door->host, read);  // as the read's caller does
  EXPECT_EQ(kernel.shown, wait + "Error open ECHO\\CHAT\\1.MSG - creating\r\n");

  // Locked throughout: taken as missing, and the creation is refused too;
  // the file is left whole.
  kernel.shown.clear();
  Status stored = WriteHighWaterMark(door->dos(), door->host, 50, area, kProcessorMark);
  EXPECT_TRUE(stored.IsIOError());
  EXPECT_EQ(stored.message(), "cannot rewrite mark file ECHO\\CHAT\\1.MSG");
  ReportFailure(door->host, stored);  // as the write's caller does
  EXPECT_EQ(kernel.shown, wait + wait + "Could not store High Water Mark for area 'ECHO\\CHAT\\1.MSG'\r\n");
  EXPECT_EQ(ReadFile(Path("1.msg")), Message(44, ""));
}

TEST_F(StoredMessageTest, ReadersShareAFileWritersDoNot) {
  WriteFile(Path("5.msg"), Message(0, "text"));
  LockHolder reader(Path("5.msg"), LOCK_SH);
  ASSERT_TRUE(reader.locked());
  FILE* f = nullptr;
  ASSERT_TRUE(OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\5.MSG", "rb", DosShare::DenyWrite, &f).ok());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(kernel.shown, "");
  Status opened = OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\5.MSG", "wb", DosShare::DenyReadWrite, &f);
  EXPECT_TRUE(opened.IsAccessDenied()) << opened.ToString();
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(kernel.shown, "Waiting for data file to unlock.\r");
  EXPECT_EQ(ReadFile(Path("5.msg")), Message(0, "text"));  // a refused open truncates nothing
}

TEST_F(StoredMessageTest, AFileUnlockedWhileWaitedForOpensAtTheNextTry) {
  WriteFile(Path("2.msg"), Message(7, "body"));
  auto holder = std::make_unique<LockHolder>(Path("2.msg"), LOCK_EX);
  ASSERT_TRUE(holder->locked());
  int yields = 0;
  kernel.onYield = [&] {
    if (++yields == 1) holder.reset();  // the other task's write ends
  };
  FILE* f = nullptr;
  ASSERT_TRUE(OpenDataFile(door->dos(), door->host, "ECHO\\CHAT\\2.MSG", "rb", DosShare::DenyWrite, &f).ok());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  kernel.onYield = nullptr;
  EXPECT_EQ(yields, 1);
  EXPECT_EQ(kernel.shown, "Waiting for data file to unlock.\r");
  EXPECT_TRUE(kernel.pauses.empty());
}

}  // namespace qwk::test

// The scan for the highest message.
#include "areas/highest_message.h"

#include "areas/stored_message_fixture.h"

namespace qwk::test {

TEST_F(StoredMessageTest, HighestMessageRemovesNullMessages) {
  WriteFile(Path("1.MSG"), std::string(190, '\0'));
  WriteFile(Path("2.MSG"), std::string(191, '\0'));
  WriteFile(Path("3.MSG"), Message(0, std::string(210, 'x')));
  WriteFile(Path("7.MSG"), std::string(189, '\0'));
  WriteFile(Path("mirlow.MSG"), Message(400, ""));
  WriteFile(Path("notes.txt"), std::string(500, 'n'));
  WriteFile(Path("0.msg"), Message(0, "zero"));
  WriteFile(Path("99999.msg"), Message(0, "beyond sixteen bits"));
  WriteFile(Path(".5.msg"), Message(0, "hidden"));
  std::filesystem::create_directories(Path("9.msg"));
  EXPECT_EQ(FindHighestMessage(door->dos(), door->host, area.directory), 3);
  EXPECT_NE(kernel.shown.find("Deleting NULL message 2.MSG\r\n"), std::string::npos);
  EXPECT_NE(kernel.shown.find("Deleting NULL message 7.MSG\r\n"), std::string::npos);
  EXPECT_EQ(kernel.shown.size(), 2 * std::strlen("Deleting NULL message 2.MSG\r\n"));
  EXPECT_TRUE(std::filesystem::exists(Path("1.MSG")));
  EXPECT_FALSE(std::filesystem::exists(Path("2.MSG")));
  EXPECT_TRUE(std::filesystem::exists(Path("3.MSG")));
  EXPECT_FALSE(std::filesystem::exists(Path("7.MSG")));
  EXPECT_TRUE(std::filesystem::exists(Path("0.msg")));

  // A short 1.MSG is deleted too; an empty directory gives 0.
  WriteFile(Path("1.MSG"), std::string(20, '\0'));
  std::filesystem::remove(Path("3.MSG"));
  EXPECT_EQ(FindHighestMessage(door->dos(), door->host, area.directory), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("1.MSG")));
}

}  // namespace qwk::test

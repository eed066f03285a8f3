// The scan for the highest message.
#include "areas/highest_message.h"

#include <chrono>
#include <vector>

#include "areas/stored_message_fixture.h"

namespace qwk::test {

namespace {

// Sets a file's modification time `seconds` into the past.
void Age(const std::string& path, int seconds) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

}  // namespace

TEST_F(StoredMessageTest, HighestMessageRemovesNullMessages) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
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
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "7.MSG"}) Age(Path(name), 120);
  EXPECT_EQ(FindHighestMessage(door->dos(), area.directory, &removed), 3);
  EXPECT_EQ(kernel.shown, "");  // the scan tells nothing itself
  ASSERT_EQ(removed.size(), 2u);
  TellNullMessagesRemoved(door->host, removed);  // as the door's callers do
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
  Age(Path("1.MSG"), 120);
  std::filesystem::remove(Path("3.MSG"));
  EXPECT_EQ(FindHighestMessage(door->dos(), area.directory, &removed), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("1.MSG")));
}

TEST_F(StoredMessageTest, NullMessagesInUseOrJustWrittenSurvive) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
  // A tosser's new message, opened with truncation and not yet written,
  // held by a process with its lock; a mark cut short a moment ago, being
  // rewritten; an old empty file nobody holds.
  WriteFile(Path("4.msg"), "");
  Age(Path("4.msg"), 600);
  LockHolder writer(Path("4.msg"), LOCK_EX);
  ASSERT_TRUE(writer.locked());
  WriteFile(Path("1.msg"), std::string(20, '\0'));
  WriteFile(Path("5.msg"), "");
  WriteFile(Path("3.msg"), Message(0, "a message\r"));
  WriteFile(Path("2.msg"), "");
  Age(Path("2.msg"), 600);

  // The files left for their writers keep their numbers: the next message
  // goes above them.
  EXPECT_EQ(FindHighestMessage(door->dos(), area.directory, &removed), 5);
  TellNullMessagesRemoved(door->host, removed);
  EXPECT_TRUE(std::filesystem::exists(Path("4.msg")));
  EXPECT_TRUE(std::filesystem::exists(Path("1.msg")));
  EXPECT_TRUE(std::filesystem::exists(Path("5.msg")));
  EXPECT_FALSE(std::filesystem::exists(Path("2.msg")));
  EXPECT_EQ(kernel.shown, "Deleting NULL message 2.msg\r\n");
  ASSERT_EQ(kernel.logged.size(), 1u);  // and the sysop's log has it
  EXPECT_NE(kernel.logged[0].find("null message removed: "), std::string::npos) << kernel.logged[0];
  EXPECT_EQ(kernel.logged[0], "null message removed: ECHO\\CHAT\\2.msg (0 bytes)");
  EXPECT_EQ(ReadFile(Path("1.msg")).size(), 20u);
}

}  // namespace qwk::test

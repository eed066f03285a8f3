// Mark and configuration files that are no regular files (a FIFO, which
// would block an open until someone writes to it, or a directory) are taken
// as damaged or missing at once, and the scan for the highest message
// neither blocks on them nor removes them.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/node_config.h"
#include "areas/stored_message_fixture.h"

namespace qwk::test {

TEST_F(StoredMessageTest, AFifoOrDirectoryAsAMarkOrConfigurationFileNeverBlocks) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
  alarm(20);  // a blocked open fails the test instead of hanging it
  ASSERT_EQ(mkfifo(Path("1.msg").c_str(), 0644), 0);
  std::filesystem::create_directories(Path("mirlow.msg"));
  uint16_t mark = 99;
  EXPECT_FALSE(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark).ok());
  EXPECT_EQ(mark, 0);
  EXPECT_FALSE(ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark).ok());

  ASSERT_EQ(mkfifo(Path("9.msg").c_str(), 0644), 0);
  WriteFile(Path("4.msg"), Message(0, "four\r"));
  EXPECT_EQ(FindHighestMessage(door->dos(), area.directory, &removed), 9);
  EXPECT_TRUE(std::filesystem::exists(Path("9.msg")));

  std::filesystem::create_directories(dir / "net/fido");
  ASSERT_EQ(mkfifo((dir / "net/fido/config.dog").c_str(), 0644), 0);
  CopyBounded(net->directory, "net\\fido\\", 58);
  unsetenv("MIRLECHO");
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), -1);
  alarm(0);
}

}  // namespace qwk::test

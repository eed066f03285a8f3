// MSGID serials taken a block at a time: the blocks grow from one serial,
// the serial file holds the last serial of the block taken, and another
// poster taking a serial meanwhile gets one above the whole block.
#include "areas/message_serials.h"

#include <filesystem>
#include <vector>

#include "door_fixture.h"
#include "support/le.h"

namespace qwk::test {

namespace {

uint32_t LastInFile(const std::filesystem::path& path) {
  std::string bytes = ReadFile(path);
  return bytes.size() == 4 ? DecodeFixed32(reinterpret_cast<const uint8_t*>(bytes.data())) : 0;
}

}  // namespace

class MessageSerialsTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    std::filesystem::create_directories(dir / "fido");
    std::filesystem::create_directories(dir / "hobby");
  }
  uint32_t FromBlock(SerialBlock* block, const char* network = "fido\\") {
    uint32_t serial = 0;
    EXPECT_TRUE(NextMessageSerial(dos, door->host, network, block, &serial).ok());
    return serial;
  }
};

TEST_F(MessageSerialsTest, BlocksGrowAndAnotherPostersSerialLiesAboveTheBlock) {
  const uint32_t s = static_cast<uint32_t>(clock.Now());  // the time is the floor
  const std::filesystem::path file = dir / "fido/msgid.dat";
  SerialBlock block;
  // Blocks of 1, 2 and 4: the file holds the last serial of each.
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{s, s}, {s + 1, s + 2}, {s + 2, s + 2}, {s + 3, s + 6}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("serial " + std::to_string(i + 1));
    EXPECT_EQ(FromBlock(&block), expected[i].first);
    EXPECT_EQ(LastInFile(file), expected[i].second);
  }
  // Another poster (one serial at a time) meanwhile: above the block.
  uint32_t other = 0;
  ASSERT_TRUE(NextMessageSerial(dos, door->host, "fido\\", &other).ok());
  EXPECT_EQ(other, s + 7);
  // The block goes on, then the next one (8) starts above the other's.
  for (uint32_t n : {s + 4, s + 5, s + 6, s + 8}) EXPECT_EQ(FromBlock(&block), n);
  EXPECT_EQ(LastInFile(file), s + 15);
  // Another network's serials come from its own file, in a new block of 1.
  EXPECT_EQ(FromBlock(&block, "hobby\\"), s);
  EXPECT_EQ(LastInFile(dir / "hobby/msgid.dat"), s);
  // The blocks stop growing at kMostSerialsAtOnce.
  SerialBlock big;
  std::vector<uint32_t> sizes;
  for (int n = 0; n < 1 + 2 + 4 + 8 + 16 + 32 + 64 + 64; ++n) {
    FromBlock(&big, "hobby\\");
    if (big.left == big.size - 1) sizes.push_back(big.size);  // a new block was taken
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 64}));
  static_assert(kMostSerialsAtOnce == 64);
}

// A serial file that cannot be held gives no serial: the failure says what
// the caller is told, logs nothing itself, and leaves no block behind.
TEST_F(MessageSerialsTest, NoSerialWhenTheFileCannotBeHeld) {
  std::filesystem::create_directories(dir / "fido/msgid.dat");
  SerialBlock block;
  block.networkDir = "fido\\";
  block.left = 0;
  block.size = 8;
  uint32_t serial = 7;
  Status taken = NextMessageSerial(dos, door->host, "fido\\", &block, &serial);
  EXPECT_TRUE(taken.IsIOError()) << taken.ToString();
  EXPECT_EQ(taken.shown(), "\r\nCannot take a message serial from fido\\msgid.dat\r\n");
  EXPECT_EQ(taken.message(), "");
  EXPECT_EQ(serial, 7u);
  EXPECT_EQ(block.size, 0u);
  EXPECT_TRUE(block.networkDir.empty());
  EXPECT_TRUE(kernel.shown.empty());
  EXPECT_TRUE(NextMessageSerial(dos, door->host, "fido\\", &serial).IsIOError());
}

}  // namespace qwk::test

// The caller's pointer file written with a fault at each file call in turn:
// it holds the old pointers or the new ones, never a part of either, and no
// temporary file stays behind.
#include <filesystem>

#include "context/door.h"
#include "door_fixture.h"
#include "pointers/high_pointers.h"
#include "testing/fault_dos.h"

namespace qwk::test {

class PointerFaultTest : public DoorFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "qhigh");
    Attach();
  }
  std::string Encoded(const HighPointers& p) {
    uint8_t bytes[kHighPointersSize];
    EncodeHighPointers(p, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  }
};

TEST_F(PointerFaultTest, APointerFileIsOldOrNewWholeWhateverFails) {
  HighPointers before;
  before.packetTime = 765000000;
  before.messageBaseDay = 34000;
  before.networkFlags[0] = 1;
  HighPointers after = before;
  after.packetTime = 765292709;
  after.messageBaseDay = 34426;
  after.emailFlag = 1;

  struct Case {
    FaultOp op;
    FaultError error;
    bool sticky;
  } cases[] = {
      {FaultOp::Create, FaultError::NoRoom, false}, {FaultOp::Create, FaultError::AccessDenied, true},
      {FaultOp::Write, FaultError::NoRoom, true},   {FaultOp::Write, FaultError::IoError, false},
      {FaultOp::Rename, FaultError::IoError, false}, {FaultOp::Remove, FaultError::IoError, false},
  };
  for (const Case& c : cases) {
    for (int nth = 1; nth <= 2; ++nth) {
      SCOPED_TRACE(std::string(FaultOpName(c.op)) + " #" + std::to_string(nth) + ": " + FaultErrorName(c.error));
      WriteFile(dir / "qhigh/johndoe", Encoded(before));
      FaultDos faulty(&dos);
      door->platform.dos = &faulty;
      faulty.FailNth(c.op, nth, c.error, c.sticky);
      door->pointers = after;
      SaveHighPointers(*door);
      door->platform.dos = &dos;
      std::string file = ReadFile(dir / "qhigh/johndoe");
      EXPECT_TRUE(file == Encoded(before) || file == Encoded(after)) << file.size() << " bytes";
      // Only a fault that fires keeps the old pointers.
      EXPECT_EQ(file == Encoded(before), faulty.fired() > 0 && c.op != FaultOp::Remove);
      for (const auto& entry : std::filesystem::directory_iterator(dir / "qhigh")) {
        EXPECT_EQ(entry.path().filename(), "johndoe");
      }
    }
  }
}

}  // namespace qwk::test

// The high-water mark writer with a fault at each of its file calls in turn:
// whatever fails, the mark file holds its old bytes or the new mark whole,
// no temporary file stays behind, and a mark not stored is reported.
#include "areas/high_water_marks.h"
#include "areas/stored_message_fixture.h"
#include "testing/fault_dos.h"

namespace qwk::test {

namespace {

struct FaultCase {
  FaultOp op;
  FaultError error;
  bool sticky;
};

const FaultCase kFaults[] = {
    {FaultOp::Open, FaultError::IoError, false},      {FaultOp::Create, FaultError::NoRoom, true},
    {FaultOp::Lock, FaultError::AccessDenied, true},  {FaultOp::Write, FaultError::NoRoom, false},
    {FaultOp::Write, FaultError::IoError, true},      {FaultOp::Rename, FaultError::IoError, false},
    {FaultOp::Remove, FaultError::IoError, false},
};

}  // namespace

class MarkFaultTest : public StoredMessageTest {
 protected:
  // Writes mark 9 over `before` ("" = no file) with the fault armed at call
  // `nth`; checks the outcome and returns whether the new mark was stored.
  bool WriteWithFault(const std::string& before, const FaultCase& fault, int nth) {
    std::filesystem::remove_all(dir / "echo/chat");
    std::filesystem::create_directories(dir / "echo/chat");
    if (!before.empty()) WriteFile(Path("mirlow.msg"), before);
    FaultDos faulty(&door->dos());
    faulty.FailNth(fault.op, nth, fault.error, fault.sticky);
    kernel.shown.clear();
    Status written = WriteHighWaterMark(faulty, door->host, 9, area, kDoorMark);
    last = written;

    std::string after = ReadFile(Path("mirlow.msg"));
    size_t wholeSize = before.empty() ? 270 : 190;
    bool stored = after.size() == wholeSize && DecodeFixed16(
        reinterpret_cast<const uint8_t*>(after.data()) + kStoredReplyTo) == 9;
    EXPECT_TRUE(stored || after == before) << "torn mark file, " << after.size() << " bytes";
    // Stored or not, the result says which; a mark not stored carries what
    // the caller is told.
    EXPECT_EQ(written.ok(), stored) << written.ToString();
    if (!stored) {
      EXPECT_NE(written.shown(), "") << "a mark not stored goes unreported";
    }
    // Nothing but the mark file in the area.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "echo/chat")) {
      EXPECT_EQ(entry.path().filename(), "mirlow.msg");
    }
    return stored;
  }
  Status last;  // the result of the last WriteWithFault
};

TEST_F(MarkFaultTest, AFaultAtAnyCallLeavesTheOldMarkOrTheNewOneWhole) {
  const std::string existing = Message(7, "old text after the header");
  for (const std::string& before : {existing, std::string()}) {
    // How many calls of each kind a clean write makes.
    std::filesystem::remove_all(dir / "echo/chat");
    std::filesystem::create_directories(dir / "echo/chat");
    if (!before.empty()) WriteFile(Path("mirlow.msg"), before);
    FaultDos counter(&door->dos());
    EXPECT_TRUE(WriteHighWaterMark(counter, door->host, 9, area, kDoorMark).ok());
    for (const FaultCase& fault : kFaults) {
      int calls = counter.Count(fault.op);
      for (int nth = 1; nth <= calls + 1; ++nth) {
        SCOPED_TRACE(std::string(before.empty() ? "new file, " : "existing file, ") + FaultOpName(fault.op) +
                     " #" + std::to_string(nth) + ": " + FaultErrorName(fault.error) +
                     (fault.sticky ? " from then on" : ""));
        bool stored = WriteWithFault(before, fault, nth);
        // A fault past the last call changes nothing; a failed remove only
        // happens after a failure that is already reported.
        if (nth > calls || fault.op == FaultOp::Remove) {
          EXPECT_TRUE(stored);
        }
      }
    }
  }
}

TEST_F(MarkFaultTest, AFullDiskKeepsTheOldMarkAndSaysSo) {
  const std::string existing = Message(7, "old text after the header");
  EXPECT_FALSE(WriteWithFault(existing, {FaultOp::Write, FaultError::NoRoom, true}, 1));
  EXPECT_EQ(ReadFile(Path("mirlow.msg")), existing);
  EXPECT_TRUE(last.IsIOError());
  EXPECT_EQ(last.shown(), "Error writing ECHO\\CHAT\\mirlow.MSG (0)\r\n");
  EXPECT_EQ(last.message(), "write failed: mark file ECHO\\CHAT\\mirlow.MSG, 0 of 190 bytes");
}

}  // namespace qwk::test

// The two high-water marks of an area.
#include "areas/high_water_marks.h"

#include <vector>

#include "areas/highest_message.h"
#include "areas/stored_message_fixture.h"
#include "testing/fault_dos.h"

namespace qwk::test {

TEST_F(StoredMessageTest, ReadingMarks) {
  uint16_t mark = 99;
  // Missing door mark: silent; missing processor mark: a message. The
  // read only says so; its caller reports it, as the door's do here.
  Status read = ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark);
  EXPECT_TRUE(read.IsNotFound());
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(read.shown(), "");
  mark = 99;
  read = ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &mark);
  EXPECT_TRUE(read.IsNotFound());
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(kernel.shown, "");
  ReportFailure(door->host, read);
  EXPECT_EQ(kernel.shown, "Error open ECHO\\CHAT\\1.MSG - creating\r\n");
  EXPECT_TRUE(kernel.logged.empty());
  EXPECT_FALSE(std::filesystem::exists(Path("1.msg")));  // nothing is created here

  // Short, empty and whole files, found whatever their case.
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    uint16_t mark;
    const char* shown;
    const char* logged;
  } cases[] = {
      {"1.MSG", std::string(150, 'z'), false, 0, "Error corrupt ECHO\\CHAT\\1.MSG file (150)\r\n",
       "damaged mark file ECHO\\CHAT\\1.MSG: 150 bytes, shorter than a header"},
      {"1.msg", "", false, 0, "Error corrupt ECHO\\CHAT\\1.MSG file (0)\r\n",
       "damaged mark file ECHO\\CHAT\\1.MSG: 0 bytes, shorter than a header"},
      {"1.msg", Message(321, std::string(1, '\0')), true, 321, "", ""},
      {"MIRLOW.MSG", Message(0xFFFF, ""), true, 0xFFFF, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("1.msg"));
    std::filesystem::remove(Path("1.MSG"));
    std::filesystem::remove(Path("MIRLOW.MSG"));
    WriteFile(Path(c.name), c.bytes);
    kernel.shown.clear();
    int which = c.name[0] == '1' ? kProcessorMark : kDoorMark;
    Status read = ReadHighWaterMark(door->dos(), door->host, area, which, &mark);
    EXPECT_EQ(read.ok(), c.read);
    EXPECT_EQ(read.IsCorruption(), !c.read);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(read.shown(), c.shown);
    EXPECT_EQ(read.message(), c.logged);
  }
}

TEST_F(StoredMessageTest, ANewMarkFileIsTheConfMailMarkMessage) {
  clock.Set(kStart);  // 13:18:29 UTC
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 57, area, kDoorMark).ok());
  std::string bytes = ReadFile(Path("mirlow.msg"));  // created in lower case
  ASSERT_EQ(bytes.size(), 270u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(bytes.substr(0, 11), std::string("MirlowFido\0", 11));
  EXPECT_EQ(bytes.substr(36, 11), std::string("MirlowFido\0", 11));
  EXPECT_EQ(bytes.substr(72, 37), std::string("ConfMail High Water Mark Stored Here\0", 37));
  EXPECT_EQ(bytes.substr(144, 20), std::string("Sat  2 Apr 94 13:18\0", 20));
  EXPECT_EQ(DecodeFixed16(b + 164), 0);
  for (uint32_t off : {166u, 168u, 172u, 174u}) EXPECT_EQ(DecodeFixed16(b + off), 0xFFFF) << off;
  EXPECT_EQ(DecodeFixed16(b + 170), 0);
  EXPECT_EQ(bytes.substr(176, 8), std::string(8, '\0'));
  EXPECT_EQ(DecodeFixed16(b + 184), 57);
  EXPECT_EQ(DecodeFixed16(b + 186), 9);
  EXPECT_EQ(DecodeFixed16(b + 188), 0);
  EXPECT_EQ(bytes.substr(190),
            "NOECHO\r\n\r\nIgnore this message!\r\rIt is only used by the Conference Mail System.\r\r");
  uint16_t mark = 0;
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark).ok());
  EXPECT_EQ(mark, 57);
}

TEST_F(StoredMessageTest, AnExistingMarkFileKeepsItsHeaderAndLosesItsText) {
  std::string old = Message(12, std::string(160, 't'), "Tosser");
  old[180] = 'a';
  old[179] = 'k';  // outside 180..183: kept
  WriteFile(Path("1.MSG"), old);
  ASSERT_EQ(old.size(), 350u);
  clock.Set(kStart + 86400 * 31);  // 3 May 1994
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 60, area, kProcessorMark).ok());
  std::string bytes = ReadFile(Path("1.MSG"));
  ASSERT_EQ(bytes.size(), 190u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(DecodeFixed16(b + 184), 60);
  EXPECT_EQ(bytes.substr(0, 144), old.substr(0, 144));  // from, to, subject
  EXPECT_EQ(bytes.substr(144, 20), std::string("Tue  3 May 94 13:18\0", 20));
  EXPECT_EQ(bytes[179], 'k');
  EXPECT_EQ(bytes.substr(180, 4), std::string(4, '\0'));
  EXPECT_EQ(DecodeFixed16(b + 186), kAttrLocal);
  EXPECT_FALSE(std::filesystem::exists(Path("1.msg")));

  // A short existing file is reported, and rewritten with the rest zero.
  WriteFile(Path("1.MSG"), std::string(100, 'q'));
  kernel.shown.clear();
  EXPECT_TRUE(WriteHighWaterMark(door->dos(), door->host, 61, area, kProcessorMark).ok());
  EXPECT_EQ(kernel.shown, "Error reading ECHO\\CHAT\\1.MSG - 100\r\n");
  bytes = ReadFile(Path("1.MSG"));
  ASSERT_EQ(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'q'));
  EXPECT_EQ(DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + 184), 61);
}

TEST_F(StoredMessageTest, AMarkIntoAVanishedDirectoryIsReported) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
  std::filesystem::remove_all(dir / "echo/chat");
  Status stored = WriteHighWaterMark(door->dos(), door->host, 5, area, kDoorMark);
  EXPECT_TRUE(stored.IsIOError());
  EXPECT_EQ(stored.shown(), "Could not store High Water Mark for area 'ECHO\\CHAT\\mirlow.MSG'\r\n");
  EXPECT_EQ(stored.message(), "cannot make mark file ECHO\\CHAT\\mirlow.MSG");
  EXPECT_EQ(kernel.shown, "");  // for the caller of the write to report
  EXPECT_TRUE(kernel.pauses.empty());  // not a lock: no waiting
  EXPECT_EQ(FindHighestMessage(door->dos(), area.directory, &removed), 0);
}

namespace {

// The file layer of a door on one line while another line rewrites the
// door's mark: just as this door's exclusive open of the mark file is
// granted, the other writer has renamed a new mark file (of `otherMark`)
// into place, the way WriteHighWaterMark replaces one.
class MarkReplacedWhileWaited : public FaultDos {
 public:
  MarkReplacedWhileWaited(Dos* base, std::string hostPath, uint16_t otherMark)
      : FaultDos(base), hostPath_(std::move(hostPath)), otherMark_(otherMark) {}
  using FaultDos::Open;
  Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) override {
    Status opened = FaultDos::Open(dosPath, mode, share, file);
    if (opened.ok() && share == DosShare::DenyReadWrite && !replaced_) {
      replaced_ = true;
      StoredMessage m;
      m.replyTo = otherMark_;
      WriteFile(hostPath_ + ".new", EncodeStoredMessage(m));
      std::filesystem::rename(hostPath_ + ".new", hostPath_);
    }
    return opened;
  }

 private:
  std::string hostPath_;
  uint16_t otherMark_;
  bool replaced_ = false;
};

}  // namespace

TEST_F(StoredMessageTest, ARaiseWhileTheMarkFileIsReplacedGoesIntoTheNewFile) {
  struct Case {
    uint16_t before, other, raise, after;
  } cases[] = {
      {10, 40, 50, 50},  // the raise lands in the file now under the name
      {10, 60, 50, 60},  // and still never lowers what the other wrote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("raise to " + std::to_string(c.raise) + " over " + std::to_string(c.other));
    WriteFile(Path("mirlow.msg"), Message(c.before, ""));
    MarkReplacedWhileWaited layer(&door->dos(), Path("mirlow.msg"), c.other);
    EXPECT_TRUE(RaiseHighWaterMark(layer, door->host, c.raise, area, kDoorMark).ok());
    uint16_t mark = 0;
    EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, area, kDoorMark, &mark).ok());
    EXPECT_EQ(mark, c.after);
  }
}


namespace {

// A file layer on which the first `shortReads` opens of 1.MSG find it cut
// short, as a tosser rewriting its mark in place leaves it for a moment.
class RewrittenMarkDos : public FaultDos {
 public:
  RewrittenMarkDos(Dos* base, int shortReads) : FaultDos(base), shortReads_(shortReads) {}
  using FaultDos::Open;
  Status Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) override {
    std::string name = dosPath.str();
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, "1.MSG") == 0 && shortReads_ > 0) {
      --shortReads_;
      *file = std::tmpfile();
      std::fwrite("cut", 1, 3, *file);
      std::rewind(*file);
      return Status::OK();
    }
    return FaultDos::Open(dosPath, mode, share, file);
  }

 private:
  int shortReads_;
};

}  // namespace

TEST_F(StoredMessageTest, AMarkFileMetShortIsReadAgainAndOnlyOneThatStaysShortIsDamaged) {
  WriteFile(Path("1.msg"), Message(120, ""));
  struct Case {
    int shortReads;
    bool read;
    uint16_t mark;
    bool reported;
  } cases[] = {
      {1, true, 120, false},  // caught in the middle of a rewrite
      {4, true, 120, false},  // a slow rewrite
      {1000, false, 0, true},  // stays short: damaged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortReads);
    RewrittenMarkDos dos(&door->dos(), c.shortReads);
    kernel.shown.clear();
    kernel.logged.clear();
    uint16_t mark = 99;
    Status read = ReadHighWaterMark(dos, door->host, area, kProcessorMark, &mark);
    ReportFailure(door->host, read);  // as the door's callers do
    EXPECT_EQ(read.ok(), c.read);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(kernel.shown, c.reported ? "Error corrupt ECHO\\CHAT\\1.MSG file (3)\r\n" : "");
    EXPECT_EQ(kernel.logged.empty(), !c.reported);
  }
}

}  // namespace qwk::test

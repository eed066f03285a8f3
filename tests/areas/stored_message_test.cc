#include "areas/stored_message.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "areas/area_list.h"
#include "door_fixture.h"

namespace qwk::test {

namespace {

// A header with a recognisable from field and the given reply-to, plus text.
std::string Message(uint16_t replyTo, const std::string& text, const char* from = "Sender") {
  StoredMessage m;
  CopyBounded(m.from, from, 35);
  CopyBounded(m.to, "All", 35);
  CopyBounded(m.subject, "Subject", 71);
  m.replyTo = replyTo;
  m.attribute = kAttrLocal;
  m.text = text;
  return EncodeStoredMessage(m);
}

// Another process that holds a file locked (flock, as another line's door
// or a tosser would) until it is dismissed.
class LockHolder {
 public:
  LockHolder(const std::string& path, int operation) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(path.c_str(), O_RDWR);
      char c = (fd >= 0 && flock(fd, operation) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    char c = 'x';
    (void)!write(release_[1], &c, 1);
    close(release_[0]);
    close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

// Sets a file's modification time `seconds` into the past.
void Age(const std::string& path, int seconds) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

}  // namespace

class StoredMessageTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    std::filesystem::create_directories(dir / "echo/chat");
    CopyBounded(area.directory, "ECHO\\CHAT", 79);
    CopyBounded(area.tag, "CHAT", 79);
  }
  std::string Path(const std::string& name) { return dir / ("echo/chat/" + name); }
  AreaEntry area;
};

TEST_F(StoredMessageTest, HeaderLayoutIsExact) {
  StoredMessage m;
  CopyBounded(m.from, "John Doe", 35);
  CopyBounded(m.to, "Mary Smith", 35);
  CopyBounded(m.subject, "Hello", 71);
  CopyBounded(m.date, "02 Apr 94  13:05:09", 19);
  m.timesRead = 0x0102;
  m.destNode = 0x0304;
  m.origNode = 0x0506;
  m.cost = 0x0708;
  m.origNet = 0x090A;
  m.destNet = 0x0B0C;
  m.fill[7] = 0xEE;
  m.replyTo = 0x0D0E;
  m.attribute = 0x0101;
  m.nextReply = 0x0F10;
  m.text = "Hi\r";
  std::string bytes = EncodeStoredMessage(m);
  ASSERT_EQ(bytes.size(), 193u);
  EXPECT_EQ(bytes.substr(0, 9), std::string("John Doe\0", 9));
  EXPECT_EQ(bytes.substr(36, 11), std::string("Mary Smith\0", 11));
  EXPECT_EQ(bytes.substr(72, 6), std::string("Hello\0", 6));
  EXPECT_EQ(bytes.substr(144, 20), std::string("02 Apr 94  13:05:09\0", 20));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(DecodeFixed16(b + 164), 0x0102);
  EXPECT_EQ(DecodeFixed16(b + 166), 0x0304);
  EXPECT_EQ(DecodeFixed16(b + 168), 0x0506);
  EXPECT_EQ(DecodeFixed16(b + 170), 0x0708);
  EXPECT_EQ(DecodeFixed16(b + 172), 0x090A);
  EXPECT_EQ(DecodeFixed16(b + 174), 0x0B0C);
  EXPECT_EQ(b[183], 0xEE);
  EXPECT_EQ(DecodeFixed16(b + 184), 0x0D0E);
  EXPECT_EQ(DecodeFixed16(b + 186), 0x0101);
  EXPECT_EQ(DecodeFixed16(b + 188), 0x0F10);
  EXPECT_EQ(bytes.substr(190), "Hi\r");

  StoredMessage back;
  DecodeStoredHeader(b, &back);
  EXPECT_STREQ(back.to, "Mary Smith");
  EXPECT_EQ(back.origNet, 0x090A);
  EXPECT_EQ(back.fill[7], 0xEE);

  // Text fields without a NUL are read within their width only.
  std::string full(190, 'x');
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(full.data()), &back);
  EXPECT_EQ(std::strlen(back.from), 35u);
  EXPECT_EQ(std::strlen(back.date), 19u);
}

TEST_F(StoredMessageTest, DateForms) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* message;
    const char* mark;
  } cases[] = {
      {1994, 4, 2, 13, 5, 9, "02 Apr 94  13:05:09", "Sat  2 Apr 94 13:05"},
      {2003, 9, 5, 0, 0, 0, "05 Sep 03  00:00:00", "Fri  5 Sep 03 00:00"},
      {1999, 5, 31, 23, 59, 59, "31 May 99  23:59:59", "Mon 31 May 99 23:59"},
      {2026, 12, 22, 10, 54, 1, "22 Dec 26  10:54:01", "Tue 22 Dec 26 10:54"},
  };
  for (const Case& c : cases) {
    struct tm t {};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    timegm(&t);  // fills the weekday
    char out[20];
    FormatMessageDate(t, out);
    EXPECT_STREQ(out, c.message);
    FormatMarkDate(t, out);
    EXPECT_STREQ(out, c.mark);
  }
}

TEST_F(StoredMessageTest, ReadingMarks) {
  uint16_t mark = 99;
  // Missing door mark: silent; missing processor mark: a message.
  EXPECT_EQ(ReadHighWaterMark(*door, area, kDoorMark, &mark), 1);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(kernel.shown, "");
  mark = 99;
  EXPECT_EQ(ReadHighWaterMark(*door, area, kProcessorMark, &mark), 1);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(kernel.shown, "Error open ECHO\\CHAT\\1.MSG - creating\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("1.msg")));  // nothing is created here

  // Short, empty and whole files, found whatever their case.
  struct Case {
    const char* name;
    std::string bytes;
    int16_t result;
    uint16_t mark;
    const char* shown;
  } cases[] = {
      {"1.MSG", std::string(150, 'z'), 1, 0, "Error corrupt ECHO\\CHAT\\1.MSG file (150)\r\n"},
      {"1.msg", "", 1, 0, "Error corrupt ECHO\\CHAT\\1.MSG file (0)\r\n"},
      {"1.msg", Message(321, std::string(1, '\0')), 0, 321, ""},
      {"MIRLOW.MSG", Message(0xFFFF, ""), 0, 0xFFFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("1.msg"));
    std::filesystem::remove(Path("1.MSG"));
    std::filesystem::remove(Path("MIRLOW.MSG"));
    WriteFile(Path(c.name), c.bytes);
    kernel.shown.clear();
    int which = c.name[0] == '1' ? kProcessorMark : kDoorMark;
    EXPECT_EQ(ReadHighWaterMark(*door, area, which, &mark), c.result);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(kernel.shown, c.shown);
  }
}

TEST_F(StoredMessageTest, ANewMarkFileIsTheConfMailMarkMessage) {
  clock.Set(kStart);  // 13:18:29 UTC
  WriteHighWaterMark(*door, 57, area, kDoorMark);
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
  EXPECT_EQ(ReadHighWaterMark(*door, area, kDoorMark, &mark), 0);
  EXPECT_EQ(mark, 57);
}

TEST_F(StoredMessageTest, AnExistingMarkFileKeepsItsHeaderAndLosesItsText) {
  std::string old = Message(12, std::string(160, 't'), "Tosser");
  old[180] = 'a';
  old[179] = 'k';  // outside 180..183: kept
  WriteFile(Path("1.MSG"), old);
  ASSERT_EQ(old.size(), 350u);
  clock.Set(kStart + 86400 * 31);  // 3 May 1994
  WriteHighWaterMark(*door, 60, area, kProcessorMark);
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
  WriteHighWaterMark(*door, 61, area, kProcessorMark);
  EXPECT_EQ(kernel.shown, "Error reading ECHO\\CHAT\\1.MSG - 100\r\n");
  bytes = ReadFile(Path("1.MSG"));
  ASSERT_EQ(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'q'));
  EXPECT_EQ(DecodeFixed16(reinterpret_cast<const uint8_t*>(bytes.data()) + 184), 61);
}

TEST_F(StoredMessageTest, AMarkIntoAVanishedDirectoryIsReported) {
  std::filesystem::remove_all(dir / "echo/chat");
  WriteHighWaterMark(*door, 5, area, kDoorMark);
  EXPECT_EQ(kernel.shown, "Could not store High Water Mark for area 'ECHO\\CHAT\\mirlow.MSG'\r\n");
  EXPECT_TRUE(kernel.pauses.empty());  // not a lock: no waiting
  EXPECT_EQ(FindHighestMessage(*door, area.directory), 0);
}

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
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "7.MSG"}) Age(Path(name), 120);
  EXPECT_EQ(FindHighestMessage(*door, area.directory), 3);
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
  EXPECT_EQ(FindHighestMessage(*door, area.directory), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("1.MSG")));
}

TEST_F(StoredMessageTest, NullMessagesInUseOrJustWrittenSurvive) {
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

  EXPECT_EQ(FindHighestMessage(*door, area.directory), 3);  // short files are no message
  EXPECT_TRUE(std::filesystem::exists(Path("4.msg")));
  EXPECT_TRUE(std::filesystem::exists(Path("1.msg")));
  EXPECT_TRUE(std::filesystem::exists(Path("5.msg")));
  EXPECT_FALSE(std::filesystem::exists(Path("2.msg")));
  EXPECT_EQ(kernel.shown, "Deleting NULL message 2.msg\r\n");
  ASSERT_EQ(kernel.logged.size(), 1u);  // and the sysop's log has it
  EXPECT_NE(kernel.logged[0].find("null message removed: "), std::string::npos) << kernel.logged[0];
  EXPECT_NE(kernel.logged[0].find("2.msg"), std::string::npos) << kernel.logged[0];
  EXPECT_EQ(ReadFile(Path("1.msg")).size(), 20u);
}

TEST_F(StoredMessageTest, LockedFilesAreWaitedForSixTimesThenGivenUp) {
  WriteFile(Path("1.msg"), Message(44, ""));
  LockHolder holder(Path("1.msg"), LOCK_EX);
  ASSERT_TRUE(holder.locked());
  const std::string wait = "Waiting for data file to unlock.\r";
  std::string six;
  for (int i = 0; i < 6; ++i) six += wait;

  EXPECT_EQ(OpenDataFile(*door, "ECHO\\CHAT\\1.MSG", "rb", DosShare::DenyWrite), nullptr);
  EXPECT_EQ(kernel.shown, six);
  EXPECT_EQ(kernel.pauses, std::vector<uint16_t>(6, 2));

  kernel.shown.clear();
  uint16_t mark = 9;
  EXPECT_EQ(ReadHighWaterMark(*door, area, kProcessorMark, &mark), 1);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(kernel.shown, six + "Error open ECHO\\CHAT\\1.MSG - creating\r\n");

  // Locked throughout: taken as missing, and the creation is refused too;
  // the file is left whole.
  kernel.shown.clear();
  WriteHighWaterMark(*door, 50, area, kProcessorMark);
  EXPECT_EQ(kernel.shown, six + six + "Could not store High Water Mark for area 'ECHO\\CHAT\\1.MSG'\r\n");
  EXPECT_EQ(ReadFile(Path("1.msg")), Message(44, ""));
}

TEST_F(StoredMessageTest, ReadersShareAFileWritersDoNot) {
  WriteFile(Path("5.msg"), Message(0, "text"));
  LockHolder reader(Path("5.msg"), LOCK_SH);
  ASSERT_TRUE(reader.locked());
  FILE* f = OpenDataFile(*door, "ECHO\\CHAT\\5.MSG", "rb", DosShare::DenyWrite);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(kernel.shown, "");
  EXPECT_EQ(OpenDataFile(*door, "ECHO\\CHAT\\5.MSG", "wb", DosShare::DenyReadWrite), nullptr);
  EXPECT_EQ(kernel.pauses.size(), 6u);
  EXPECT_EQ(ReadFile(Path("5.msg")), Message(0, "text"));  // a refused open truncates nothing
}

}  // namespace qwk::test

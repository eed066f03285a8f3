#include "areas/area_list.h"

#include <filesystem>

#include "door_fixture.h"
#include "testing/fault_dos.h"

namespace qwk::test {

class AreaListTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    for (const char* d : {"echo/chat", "echo/tech", "echo/swap"}) {
      std::filesystem::create_directories(dir / d);
    }
  }
  Status Load(const std::string& text) {
    WriteFile(dir / "areas.bbs", text);
    kernel.shown.clear();
    return loadAreaList(door->dos(), door->host, "areas.bbs", &net->areas);
  }
  std::string Areas() {
    std::string out;
    for (int i = 0; i < net->areas.count; ++i) {
      const AreaEntry& a = net->areas.entries[i];
      out += std::string(i ? " " : "") + a.directory + "=" + a.tag + (a.useSecondName ? "+" : "");
    }
    return out;
  }
};

struct ListCase {
  const char* name;
  std::string file;
  const char* areas;   // DIRECTORY=TAG, "+" when the second name signs
  const char* origin;
  const char* shown;
};

TEST_F(AreaListTest, LinesAreClassifiedInOrder) {
  const ListCase cases[] = {
      {"origin with sysop", "My Board BBS   ! John Sysop\r\necho\\chat\\ chat 2:250/1 251/3\r\n",
       "ECHO\\CHAT=CHAT", "My Board BBS", ""},
      {"origin without bang", "Plain origin line\r\n", "", "Plain origin line", ""},
      {"last bang counts", "A!B ! Sysop\n", "", "A!B", ""},
      {"area line first is the origin", "echo\\chat CHAT\necho\\tech TECH\n", "ECHO\\TECH=TECH",
       "echo\\chat CHAT", ""},
      {"comments and tosser settings never become the origin",
       "; comment\n-PASSWORD=secret\n-zonegate=2:2/2\n\n   \nOrigin\necho\\chat CHAT\n", "ECHO\\CHAT=CHAT",
       "Origin", ""},
      {"other dash line is the origin", "-FOO bar\necho\\chat CHAT\n", "ECHO\\CHAT=CHAT", "-FOO bar", ""},
      {"area without tag takes no index", "O\necho\\chat\necho\\tech TECH\n", "ECHO\\TECH=TECH", "O", ""},
      {"REAL before any area", "O\nREAL=Y\necho\\chat CHAT\n", "ECHO\\CHAT=CHAT", "O",
       "Invalid directory REAL=Y\r"},
      {"REAL after an area", "O\necho\\chat CHAT\nREAL=N\nreal=y\necho\\tech TECH\nREAL=N\n",
       "ECHO\\CHAT=CHAT+ ECHO\\TECH=TECH", "O", ""},
      {"missing directory", "O\necho\\chat CHAT\necho\\gone GONE\nDAYS=30\nDELETED\n", "ECHO\\CHAT=CHAT", "O",
       "Not a directory ECHO\\GONE\r\n"},
      {"same directory twice", "O\necho\\chat A\necho\\CHAT B\n", "ECHO\\CHAT=A ECHO\\CHAT=B", "O", ""},
      {"binary garbage", std::string("O\necho\\chat CHAT\n\x01\x02\xff\x00zz\n", 24), "ECHO\\CHAT=CHAT", "O",
       "Not a directory \x01\x02\xff\r\n"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    net->areas.originText[0] = '\0';
    EXPECT_TRUE(Load(c.file).ok());
    EXPECT_EQ(Areas(), c.areas);
    EXPECT_STREQ(net->areas.originText, c.origin);
    EXPECT_EQ(kernel.shown, c.shown);
  }
}

TEST_F(AreaListTest, EmptyFileKeepsTheOriginAndMissingFileFails) {
  ASSERT_TRUE(Load("Old origin\necho\\chat CHAT\n").ok());
  EXPECT_TRUE(Load("").ok());
  EXPECT_EQ(net->areas.count, 0);
  EXPECT_STREQ(net->areas.originText, "Old origin");
  ASSERT_TRUE(Load("Old origin\necho\\chat CHAT\n").ok());
  EXPECT_TRUE(loadAreaList(door->dos(), door->host, "nowhere\\areas.bbs", &net->areas).IsNotFound());
  EXPECT_EQ(net->areas.count, 0);
  EXPECT_STREQ(net->areas.originText, "Old origin");
}

TEST_F(AreaListTest, LongLinesAndLongTokens) {
  // A line of 300 characters: its last 45 come back as a line of their own.
  std::string longLine = std::string(255, 'x') + "echo\\tech TECH" + std::string(31, ' ');
  ASSERT_EQ(longLine.size(), 300u);
  EXPECT_TRUE(Load("O\n" + longLine + "\n").ok());
  EXPECT_EQ(Areas(), "ECHO\\TECH=TECH");

  // A tag too long for its field skips its line (and its options), never
  // cut; the next area takes the next index.
  std::string tag(80, 'T');
  EXPECT_TRUE(Load("O\necho\\chat " + tag + "\nREAL=Y\necho\\tech TECH\n").ok());
  EXPECT_EQ(Areas(), "ECHO\\TECH=TECH");
  EXPECT_EQ(kernel.shown, "Area tag too long (max 79 characters): " + tag + "\r");
  ASSERT_FALSE(kernel.logged.empty());
  EXPECT_NE(kernel.logged.back().find("tag longer than 79 characters: " + tag), std::string::npos);
  EXPECT_TRUE(Load("O\necho\\chat " + std::string(79, 't') + "\n").ok());
  EXPECT_EQ(net->areas.count, 1);

  // A directory too long for its field.
  std::string deep = "d";
  while (deep.size() < 90) deep += "/dddddddddd";
  std::filesystem::create_directories(dir / deep);
  std::string dosDeep = deep;
  for (char& ch : dosDeep) ch = ch == '/' ? '\\' : ch;
  EXPECT_TRUE(Load("O\n" + dosDeep + " DEEP\necho\\chat CHAT\n").ok());
  EXPECT_EQ(Areas(), "ECHO\\CHAT=CHAT");
  EXPECT_NE(kernel.shown.find("Area directory too long"), std::string::npos);

  // An origin of more than 126 characters keeps its first 126.
  EXPECT_TRUE(Load(std::string(200, 'o') + "\n").ok());
  EXPECT_EQ(std::string(net->areas.originText), std::string(126, 'o'));
}

TEST_F(AreaListTest, AreasBeyondTwoHundredAreLeftOutWithOneMessage) {
  std::string text = "O\n";
  for (int i = 0; i < 203; ++i) text += "echo\\chat T" + std::to_string(i) + "\n";
  text += "REAL=Y\n";  // belongs to a left-out area: dropped with it
  EXPECT_TRUE(Load(text).ok());
  EXPECT_EQ(net->areas.count, 200);
  EXPECT_STREQ(net->areas.entries[199].tag, "T199");
  EXPECT_EQ(net->areas.entries[199].useSecondName, 0);
  EXPECT_EQ(kernel.shown, "Too many areas in areas.bbs: 3 left out, the most is 200.\r");
  // The sysop's log keeps it too.
  ASSERT_EQ(kernel.logged.size(), 1u);
  EXPECT_EQ(kernel.logged[0], "3 areas of areas.bbs left out: the door takes at most 200");
}

TEST_F(AreaListTest, DirectoriesAreFoundWhateverTheirCase) {
  std::filesystem::create_directories(dir / "Echo/MiXed");
  EXPECT_TRUE(Load("O\nC:ECHO\\mixed\\ mixed\n").ok());
  EXPECT_EQ(Areas(), "C:ECHO\\MIXED=MIXED");
}


// A list that cannot be read whole is not read at all: the areas it failed
// on are not taken as gone (the caller's subscriptions and the conference
// numbers build on them). A name that is simply not there still is no area.
TEST_F(AreaListTest, AListThatFailsToReadOrToLookAtADirectoryGivesNoAreas) {
  struct Case {
    const char* name;
    FaultOp op;
    int nth;       // of op within the load
    bool read;
    const char* areas;
  } cases[] = {
      {"a read fails at the start", FaultOp::Read, 1, false, ""},
      {"a stat of an area directory fails", FaultOp::Stat, 2, false, ""},
      {"the stat of a name that is no directory fails", FaultOp::Stat, 3, false, ""},
      {"the listing of the areas' directory fails", FaultOp::List, 1, true, "ECHO\\CHAT=CHAT ECHO\\TECH=TECH"},
      {"no fault", FaultOp::Stat, 99, true, "ECHO\\CHAT=CHAT ECHO\\TECH=TECH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "areas.bbs", "O\necho\\chat CHAT\necho\\tech TECH\necho\\gone GONE\n");
    FaultDos faulty(&dos);
    door->platform.dos = &faulty;
    faulty.FailNth(c.op, c.nth, FaultError::IoError);
    kernel.shown.clear();
    Status loaded = loadAreaList(door->dos(), door->host, "areas.bbs", &net->areas);
    EXPECT_EQ(loaded.ok(), c.read) << loaded.ToString();
    if (!c.read) {
      EXPECT_TRUE(loaded.IsIOError()) << loaded.ToString();
    }
    door->platform.dos = &dos;
    EXPECT_EQ(Areas(), c.areas);
    // The name that is not there is reported only when the list was read.
    EXPECT_EQ(kernel.shown, c.read ? "Not a directory ECHO\\GONE\r\n" : "");
  }
}

// The directory checks come from one listing of each directory the areas lie
// in, and answer every name as the file layer's own look at it does: a
// directory in any letter case, a link to one, a file, a dangling link,
// nothing there, a name below a file, a parent that is not there or cannot
// be listed, names with no parent to list.
TEST_F(AreaListTest, DirectoryChecksFromOneListingAnswerAsTheFileLayerDoes) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "echo/Mixed");
  fs::create_directories(dir / "closed/inner");
  fs::create_directory_symlink(dir / "echo/chat", dir / "echo/linked");
  fs::create_symlink(dir / "echo/nowhere", dir / "echo/dangling");
  WriteFile(dir / "echo/plain", "x");
  fs::create_symlink(dir / "echo/plain", dir / "echo/tofile");
  const std::string absolute = AsciiUpperCopy(dir / "echo/tech");
  struct Case {
    const char* name;   // as the list gives it (upper-cased by the parse)
    bool directory;
  } cases[] = {
      {"ECHO\\CHAT", true},       {"echo\\mixed", true},      {"ECHO\\LINKED", true},
      {"ECHO\\PLAIN", false},     {"ECHO\\TOFILE", false},    {"ECHO\\DANGLING", false},
      {"ECHO\\GONE", false},      {"ECHO\\PLAIN\\BELOW", false}, {"NOWHERE\\CHAT", false},
      {"ECHO", true},              {"ECHO\\.", true},          {"ECHO\\CHAT\\..", true},
      {"ECHO/TECH", true},         {"CLOSED\\INNER", true},    {absolute.c_str(), true},
  };
  // A directory that may be passed through but not listed.
  fs::permissions(dir / "closed", fs::perms::owner_exec);
  std::string list = "O\n";
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = AsciiUpperCopy(c.name);
    bool directory = !c.directory;
    dos.IsDirectory(DosName(name), &directory).IgnoreError();  // a name not there is no directory
    EXPECT_EQ(directory, c.directory);
    list += std::string(c.name) + " T" + std::to_string(&c - cases) + "\n";
    if (c.directory) {
      expected += (expected.empty() ? "" : " ") + name + "=T" + std::to_string(&c - cases);
    }
  }
  FaultDos counting(&dos);
  door->platform.dos = &counting;
  const Status loaded = Load(list);
  door->platform.dos = &dos;
  fs::permissions(dir / "closed", fs::perms::owner_all);
  EXPECT_TRUE(loaded.ok()) << loaded.ToString();
  EXPECT_EQ(Areas(), expected);
  // ECHO, ECHO\\PLAIN (a file), NOWHERE, CLOSED and the absolute name's
  // parent: one listing each, tried once.
  EXPECT_EQ(counting.Count(FaultOp::List), 5);
}

// The file layer tells a name that is not there from one it could not look
// at.
TEST_F(AreaListTest, IsDirectoryTellsAMissingNameFromOneNotLookedAt) {
  WriteFile(dir / "plain", "x");
  FaultDos faulty(&dos);
  struct Case {
    const char* name;
    bool fault;  // the look fails as a failing disk makes it fail
    bool directory;
    int dosError;
  } cases[] = {
      {"echo\\chat", false, true, kDosOk},
      {"plain", false, false, kDosOk},
      {"echo\\gone", false, false, kDosNotFound},
      {"plain\\below", false, false, kDosNotFound},
      {"echo\\chat", true, false, kDosGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fault ? " (fault)" : ""));
    if (c.fault) faulty.FailNth(FaultOp::Stat, 1, FaultError::IoError);
    bool directory = !c.directory;
    Status looked = faulty.IsDirectory(DosName(c.name), &directory);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(DosErrorCode(looked), c.dosError) << looked.ToString();
    EXPECT_EQ(looked.ok(), c.dosError == kDosOk);
    EXPECT_EQ(looked.IsNotFound(), c.dosError == kDosNotFound);
    EXPECT_EQ(looked.IsIOError(), c.dosError == kDosGeneralFailure);
  }
}

}  // namespace qwk::test

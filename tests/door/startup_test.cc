// Start-up of the door on the scripted kernel: command line, qwk.cfg, the
// single-instance check, the conference count and the control.dat template.
#include "door/startup.h"

#include "door_fixture.h"
#include "platform/caller_record.h"

namespace qwk::test {

class StartupTest : public DoorFixture {
 protected:
  void Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qwkdoor");
    ParseCommandLine(*door, static_cast<int>(args.size()), args.data());
  }
  // qwk.cfg in the working directory, named by the command line.
  void Config(const std::string& text) {
    WriteFile(dir / "qwk.cfg", text);
    CopyBounded(door->qwkConfigDir, (dir.path() + "\\").c_str(), 58);
  }
};

TEST_F(StartupTest, GreetingHasTwoBlanksAfterTheComma) {
  Attach();
  ShowGreeting(*door);
  EXPECT_EQ(kernel.shown, "Mirlow QWK Format Offline Mail Reader,  Version 2.10, Apr 02 1994\r\r");
}

TEST_F(StartupTest, CommandLine) {
  std::string seventy(70, 'd');
  struct Case {
    std::vector<const char*> args;
    const char* dir;
    bool pk1;
  } cases[] = {
      {{}, "", false},
      {{"/PK=1"}, "", true},
      {{"/pk=2"}, "/pk=2\\", false},             // any other switch is a directory
      {{"first", "/pk=1", "second"}, "first\\", true},  // the first directory wins
      {{"c:\\door\\"}, "c:\\door\\", false},
      {{seventy.c_str()}, nullptr, false},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const char* a : c.args) row += std::string(a).substr(0, 20) + " ";
    SCOPED_TRACE("arguments: " + row);
    door = NewDoor(Platform{&kernel, &dos, &serial});
    Parse(c.args);
    std::string want = c.dir ? c.dir : std::string(58, 'd') + "\\";
    EXPECT_EQ(door->qwkConfigDir, want);
    EXPECT_EQ(door->pk1Mode, c.pk1);
  }
}

TEST_F(StartupTest, NetworkList) {
  Attach();
  Config("3\nFidoNet\nc:\\net\\fido\nOtherNet\nc:\\net\\other\\\nHalfNet\n");
  EXPECT_TRUE(LoadNetworkList(*door).ok());
  ASSERT_EQ(door->networks.networkCount, 2);
  EXPECT_STREQ(door->networks.entries[0].name, "FidoNet");
  EXPECT_STREQ(door->networks.entries[0].directory, "c:\\net\\fido\\");
  EXPECT_STREQ(door->networks.entries[1].directory, "c:\\net\\other\\");
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(StartupTest, NetworkListSplitsOverlongLinesAndRefusesOverlongDirectories) {
  Attach();
  std::string longName(100, 'N');  // 78 characters, then the rest as the next line
  std::string dir59(59, 'a');      // does not fit with its backslash
  Config("2\n" + longName + "\nnet2\n" + dir59 + "\n");
  EXPECT_TRUE(LoadNetworkList(*door).ok());
  ASSERT_EQ(door->networks.networkCount, 1);
  EXPECT_EQ(std::string(door->networks.entries[0].name), std::string(78, 'N'));
  EXPECT_EQ(std::string(door->networks.entries[0].directory), std::string(22, 'N') + "\\");
  EXPECT_NE(kernel.shown.find("Network directory too long"), std::string::npos);
  EXPECT_NE(kernel.shown.find(dir59), std::string::npos);
}

TEST_F(StartupTest, NetworkListProblems) {
  Attach();
  CopyBounded(door->qwkConfigDir, "nowhere\\", 58);
  EXPECT_TRUE(LoadNetworkList(*door).ok());
  EXPECT_EQ(kernel.shown, "Cannot open nowhere\\qwk.cfg\r");
  EXPECT_EQ(door->networks.networkCount, 0);

  kernel.shown.clear();
  Config("garbage\nA\nb\n");
  EXPECT_TRUE(LoadNetworkList(*door).ok());
  EXPECT_EQ(door->networks.networkCount, 0);

  std::string twenty = "20\n";
  for (int i = 0; i < 20; ++i) twenty += "N" + std::to_string(i) + "\nd" + std::to_string(i) + "\n";
  Config(twenty);
  EXPECT_TRUE(LoadNetworkList(*door).ok());
  EXPECT_EQ(door->networks.networkCount, 20);

  Config("21\n");
  kernel.shown.clear();
  Status ended = LoadNetworkList(*door);
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(ended.message(), "To many networks (21), max is 20.\r");
  EXPECT_EQ(kernel.shown, "");  // told where the door ends
}

TEST_F(StartupTest, SingleInstanceGuardsOnlyTheWorkingDirectory) {
  Attach();
  // Doors on other lines work in directories of their own: their tags do
  // not block, nor does the door's own line's tag from an earlier run.
  PutTextField(kernel.NodeEntry(0) + kNodeActivity, kNodeActivityWidth, "PKTDOOR");
  PutTextField(kernel.NodeEntry(2) + kNodeActivity, kNodeActivityWidth, "pktdoor");
  EXPECT_TRUE(ClaimSingleInstance(*door).ok());
  EXPECT_EQ(kernel.exclusiveDepth, 0);
  EXPECT_EQ(kernel.exclusiveEntries, 1);
  EXPECT_STREQ(reinterpret_cast<char*>(kernel.NodeEntry(0) + kNodeActivity), "PKTDOOR");
  EXPECT_EQ(kernel.shown, "");

  // A second door in the same directory (this one holds its in-use file).
  Status ended = ClaimSingleInstance(*door);
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(kernel.exclusiveDepth, 0);
  EXPECT_EQ(ended.message(), "The Mirlow QWK door is currently in use.\rPlease try again in a few seconds.\r");
}

TEST_F(StartupTest, SingleInstanceInADirectoryThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  Attach();
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_TRUE(ClaimSingleInstance(*door).ok());
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // Not taken for a door in use: the door goes on (and meets the
  // directory's trouble where it writes).
  EXPECT_EQ(kernel.shown, "");
  EXPECT_STREQ(reinterpret_cast<char*>(kernel.NodeEntry(0) + kNodeActivity), "PKTDOOR");
}

TEST_F(StartupTest, ConferenceCountKeepsHostAndNetworkNumbersApart) {
  Attach();
  struct Case {
    std::vector<unsigned> exist;
    uint64_t readable;
    uint16_t want;
  } cases[] = {
      {{}, ~0ull, 1},
      {{0, 1, 2}, 0x7, 4},          // without gaps: 1 + their count
      {{0, 1, 5}, 0x23, 7},         // with a gap: above the highest readable (5 + 1)
      {{0, 1, 5}, 0x03, 3},         // conference 5 not readable
      {{3}, 0x0F, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.exist.size() << " conferences, readable mask 0x" << std::hex << c.readable);
    std::memset(kernel.SystemRecord(), 0, kSystemRecordSize);
    for (unsigned n : c.exist) kernel.SetConference(n, ("Conf" + std::to_string(n)).c_str());
    CallerRecord(kernel.UserRecord(0)).SetAccessMask(c.readable);
    CountConferences(*door);
    EXPECT_EQ(door->localConferenceCount, c.want);
  }
}

TEST_F(StartupTest, ControlTemplate) {
  Attach();
  WriteFile(dir / "CONTROL.DAT",
            "My Board\r\nSomewhere\r\n555-1234-5678\r\nNo Comma Here\r\n12345,ABCDEFGHI\r\n");
  EXPECT_TRUE(ReadControlTemplate(*door).ok());
  const ControlTemplate& t = door->control;
  EXPECT_STREQ(t.bbsName, "My Board");
  EXPECT_STREQ(t.bbsPlace, "Somewhere");
  EXPECT_STREQ(t.bbsPhone, "555-1234-5678");
  EXPECT_STREQ(t.sysopName, "Sysop");
  EXPECT_STREQ(t.sysopSecondName, "SYSOP");
  EXPECT_STREQ(t.bbsNumber, "12345");
  EXPECT_STREQ(t.bbsId, "ABCDEFGH");
}

TEST_F(StartupTest, ShortControlTemplateKeepsTheDefaults) {
  Attach();
  WriteFile(dir / "control.dat", "Only a name");
  EXPECT_TRUE(ReadControlTemplate(*door).ok());
  EXPECT_STREQ(door->control.bbsName, "Only a name");
  EXPECT_STREQ(door->control.bbsPlace, "");
  EXPECT_STREQ(door->control.bbsId, "mirlow");
  EXPECT_STREQ(door->control.bbsNumber, "00000");
}

// What the template holds amiss goes to the board's log, a line each, so
// that the sysop can see why the packets carry another BBS ID: a line one
// character too long moves every later field down one line.
TEST_F(StartupTest, ControlTemplateProblemsGoToTheLog) {
  struct Case {
    const char* name;
    std::string text;
    const char* bbsId;
    std::vector<std::string> logged;
  } cases[] = {
      {"whole", "My Board\r\nSomewhere\r\n555-1234\r\nAnn,Sysop\r\n12345,MYBBS\r\n", "MYBBS", {}},
      {"name of 78 characters",
       std::string(78, 'N') + "\r\nSomewhere\r\n555-1234\r\nAnn,Sysop\r\n12345,MYBBS\r\n",
       "Sysop",
       {"CONTROL.DAT template, line 1: 78 characters or more: what follows them, its line end too, is read as the "
        "next line",
        "CONTROL.DAT template, line 4: no comma: the sysop name and the second name stay Sysop and SYSOP"}},
      {"ends after the name", "Only a name", "mirlow",
       {"CONTROL.DAT template, line 2: the template ends before it",
        "CONTROL.DAT template, line 3: the template ends before it",
        "CONTROL.DAT template, line 4: the template ends before it",
        "CONTROL.DAT template, line 5: the template ends before it"}},
  };
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "CONTROL.DAT", c.text);
    kernel.logged.clear();
    EXPECT_TRUE(ReadControlTemplate(*door).ok());
    EXPECT_STREQ(door->control.bbsId, c.bbsId);
    EXPECT_EQ(kernel.logged, c.logged);
  }
}

TEST_F(StartupTest, MissingControlTemplateEndsTheDoor) {
  Attach();
  Status ended = ReadControlTemplate(*door);
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(ended.message(), "ERROR : Cannot open CONTROL.DAT\r");
}

TEST_F(StartupTest, OldPacketIsDeleted) {
  // The door works a level below the test's own directory, so the file its
  // BBS ID would reach ("..\keep") lies inside that directory, never in
  // the shared /tmp.
  PosixDos nested(LinuxPath(dir / "door"), &clock);
  door = NewDoor(Platform{&kernel, &nested, &serial});
  Attach();
  WriteFile(dir / "door/MIRLOW.QWK", "old");
  WriteFile(dir / "door/keep.txt", "x");
  DeleteOldPacket(*door);
  EXPECT_FALSE(std::filesystem::exists(dir / "door/MIRLOW.QWK"));
  EXPECT_TRUE(std::filesystem::exists(dir / "door/keep.txt"));
  // A BBS ID that spells a path removes nothing.
  CopyBounded(door->control.bbsId, "..\\keep", 8);
  WriteFile(dir / "keep.qwk", "x");
  DeleteOldPacket(*door);
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.qwk"));
}

}  // namespace qwk::test

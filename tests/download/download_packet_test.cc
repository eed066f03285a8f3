// Choice D on the scripted kernel: the questions, the packet members, what
// happens without a packet, the retry and pointer questions, and that a
// network's advanced subscriptions are stored only when the caller agrees.
#include "download/download_packet.h"

#include "areas/test_records.h"
#include "download/download_fixture.h"
#include "host/records/email_record.h"
#include "platform/caller_record.h"

namespace qwk::test {

class DownloadPacketTest : public DownloadFixture {
 protected:
  DownloadPacketTest() {
    unsetenv("MIRLECHO");
    kernel.records = &records;
    for (const char* d : {"qhigh", "bull", "mail"}) std::filesystem::create_directories(dir / d);
    for (const char* f : {"door.id", "hello.txt", "welcome.txt", "goodbye.txt"}) WriteFile(dir / f, "x\r\n");
    std::strcpy(door->control.bbsId, "MIRLOW");
    uint8_t* u = kernel.UserRecord(0);
    CallerRecord(u).SetDate(34426);
    // The packer makes a packet (or, with pack = false, none) and keeps
    // the list it was given; it ends well whatever a transfer before it
    // ended with.
    kernel.onStartDosProgram = [this](const std::string&) {
      kernel.taskExitCode = 0;
      packedList = ReadFile(dir / "qwklist");
      packedIndex = ReadFile(dir / "qwk/000.ndx");
      if (pack) WriteFile(dir / "mirlow.qwk", "PK packet");
      return true;
    };
  }

  // The Fido network: one area CHAT with messages 2 and 3, the caller
  // subscribed with last-read 0 (and, with `goneTag`, to an area in slot 3
  // the list no longer has).
  void FidoNetwork(const char* goneTag = nullptr) {
    std::filesystem::create_directories(dir / "fido/chat");
    WriteFile(dir / "fido/config.dog", "NODE 2:250/12\n");
    WriteFile(dir / "fido/areas.bbs", "Origin\nfido\\chat CHAT\n");
    StoredMessage mark;
    mark.replyTo = 3;
    WriteFile(dir / "fido/chat/1.msg", EncodeStoredMessage(mark));
    for (int n : {2, 3}) {
      StoredMessage s;
      std::strcpy(s.from, "Ann");
      std::strcpy(s.to, "All");
      std::strcpy(s.subject, "echo");
      s.text = "hello\r";
      WriteFile(dir / ("fido/chat/" + std::to_string(n) + ".msg"), EncodeStoredMessage(s));
    }
    std::vector<uint8_t> r(kUserAreaRecordSize, 0);
    PutTextField(&r[0], 40, "CHAT");
    r[8400] = 1;
    if (goneTag) {
      PutTextField(&r[3 * 40], 40, goneTag);
      r[8403] = 1;
    }
    EncodeFixed16(&r[8600], 30000);
    records.AddToPair("fido\\fidousr.dat", "John Doe", r);
    NetworkTable& t = door->networks;
    t.networkCount = 1;
    CopyBounded(t.entries[0].name, "Fido", 79);
    CopyBounded(t.entries[0].directory, "fido\\", 58);
    t.entries[0].areaCount = 1;
  }
  int16_t StoredLastRead() {
    return DecodeSigned16(&records.Pair("fido\\fidousr.dat").at(0).bytes[8000]);
  }
  // Typed answers; "." is a pause of 5 seconds, so that the next answer is
  // not waiting while an area is read (where typed lines are dropped).
  void Answers(std::initializer_list<const char*> answers) {
    for (const char* a : answers) {
      if (std::string(a) == ".") {
        kernel.Silence(5);
      } else {
        kernel.Type(a);
      }
    }
  }
  size_t Count(const std::string& part) {
    size_t n = 0;
    for (size_t at = kernel.shown.find(part); at != std::string::npos; at = kernel.shown.find(part, at + 1)) ++n;
    return n;
  }

  TestRecords records{dir / "board.db", &dos};
  bool pack = true;
  std::string packedList;
  std::string packedIndex;  // qwk\000.ndx as packed
};

TEST_F(DownloadPacketTest, NothingChosenMakesNoFiles) {
  Answers({"n", "", " y", "No"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "messages.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "control.dat"));
  EXPECT_TRUE(kernel.startedDosPrograms.empty());
}

TEST_F(DownloadPacketTest, OnlyBulletinsStillGiveAPlaceholderAndTheMembersInOrder) {
  Answers({"n", "n", "Yes", "n", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_EQ(packedList,
            "messages.dat\r\ndoor.id\r\ncontrol.dat\r\ntoreader.ext\r\nwelcome.txt\r\nhello.txt\r\ngoodbye.txt\r\n"
            "qwk\\000.ndx\r\n");
  // Made for the packet only.
  EXPECT_FALSE(std::filesystem::exists(dir / "toreader.ext"));
  // Made members are gone after packing; kept ones stay.
  EXPECT_FALSE(std::filesystem::exists(dir / "messages.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "qwk/000.ndx"));
  EXPECT_TRUE(std::filesystem::exists(dir / "control.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir / "door.id"));
  EXPECT_EQ(door->members.count, 0);
  EXPECT_NE(kernel.shown.find("No new messages\rPreparing CONTROL file\r"), std::string::npos);
  EXPECT_EQ(kernel.startedTasks, std::vector<std::string>{"zmsend MIRLOW.qwk"});
}

TEST_F(DownloadPacketTest, IndexFilesOfADownloadCutOffAreNotCarriedOver) {
  WriteFile(dir / "qwk/000.ndx", std::string(50, 'x'));
  WriteFile(dir / "qwk/017.ndx", std::string(5, 'x'));
  Answers({"n", "n", "y", "n", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_EQ(packedList.find("017"), std::string::npos) << packedList;
  EXPECT_NE(packedList.find("qwk\\000.ndx"), std::string::npos) << packedList;
  EXPECT_EQ(packedIndex.size(), 5u);  // the placeholder's entry alone
}

TEST_F(DownloadPacketTest, NoPacketNoTransferAndNoPointerQuestion) {
  pack = false;
  FidoNetwork();
  Answers({"y", "n", "n", "n", "y"});
  kernel.Silence(1000);
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("The mail packet could not be made."), std::string::npos);
  EXPECT_EQ(kernel.shown.find("ready for downloading"), std::string::npos);
  EXPECT_EQ(kernel.shown.find("Set High Msg Pointers"), std::string::npos);
  EXPECT_TRUE(kernel.startedTasks.empty());
  EXPECT_EQ(StoredLastRead(), 0);
  EXPECT_FALSE(door->collectedAreas.kept[0]);
}

TEST_F(DownloadPacketTest, RetryAnswers) {
  struct Case {
    std::vector<const char*> retries;
    size_t transfers;
  } cases[] = {
      {{"n"}, 1}, {{"N"}, 1}, {{""}, 1}, {{"no", "y", "n"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries[0]);
    kernel.startedTasks.clear();
    kernel.shown.clear();
    Answers({"n", "n", "y", "n"});
    for (const char* r : c.retries) Answers({"z", r});
    Answers({"n"});
    EXPECT_TRUE(DownloadPacket(*door).ok());
    EXPECT_EQ(kernel.startedTasks.size(), c.transfers);
    EXPECT_EQ(Count("If your download failed, do you want to try again (y/N)?"), c.transfers);
    EXPECT_EQ(Count("Set High Msg Pointers (Y/n)?"), 1u);
  }
}

TEST_F(DownloadPacketTest, ThePointerQuestionDefaultsToNoAfterAFailedLastTransfer) {
  struct Case {
    const char* name;
    std::vector<uint16_t> exitCodes;  // of each transfer, in turn
    const char* answer;               // nullptr: the question times out
    const char* question;
    bool set;
  } cases[] = {
      {"done, empty answer", {0}, "", "Set High Msg Pointers (Y/n)?", true},
      {"done, time-out", {0}, nullptr, "Set High Msg Pointers (Y/n)?", true},
      {"done, n", {0}, "n", "Set High Msg Pointers (Y/n)?", false},
      {"failed, empty answer", {1}, "", "Set High Msg Pointers (y/N)?", false},
      {"failed, time-out", {1}, nullptr, "Set High Msg Pointers (y/N)?", false},
      {"failed, other answer", {1}, "x", "Set High Msg Pointers (y/N)?", false},
      {"failed, y", {1}, "Yes", "Set High Msg Pointers (y/N)?", true},
      {"failed, then done", {1, 0}, "", "Set High Msg Pointers (Y/n)?", true},
      {"done, then failed", {0, 1}, "", "Set High Msg Pointers (y/N)?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel.shown.clear();
    std::vector<uint16_t> codes = c.exitCodes;
    kernel.onStartTask = [&](const std::string&) {
      kernel.taskExitCode = codes.front();
      codes.erase(codes.begin());
      return true;
    };
    Answers({"n", "n", "y", "n"});
    for (size_t i = 0; i < c.exitCodes.size(); ++i) Answers({"z", i + 1 < c.exitCodes.size() ? "y" : "n"});
    if (c.answer) {
      Answers({c.answer});
    } else {
      kernel.Silence(200);
    }
    EXPECT_TRUE(DownloadPacket(*door).ok());
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Count("Set High Msg Pointers"), 1u) << kernel.shown;
    EXPECT_EQ(Count(c.question), 1u) << kernel.shown;
    EXPECT_EQ(Count("High Message Pointers removed.\r"), c.set ? 1u : 0u) << kernel.shown;
  }
}

TEST_F(DownloadPacketTest, EmailThatArrivesDuringTheDownloadStaysNew) {
  auto mail = [](const char* from, const char* subject, uint16_t status) {
    Email e;
    e.to = "John Doe";
    e.from = from;
    e.subject = subject;
    e.status = status;
    e.text = "text\r";
    return EncodeEmail(e);
  };
  records.AddEmail(mail("Ann", "in the packet", 1));
  records.AddEmail(mail("Bob", "in the packet too", 2));
  // Two letters come in while the packet is on its way: one like no
  // other, one the same as a letter in the packet.
  kernel.onStartTask = [&](const std::string&) {
    records.AddEmail(mail("Carl", "came later", 1));
    records.AddEmail(mail("Ann", "in the packet", 1));
    return true;
  };
  Answers({"y", "n", "n", "n", "z", "n", ""});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  ASSERT_NE(kernel.shown.find("2 New Email Records retrieved.\r"), std::string::npos) << kernel.shown;
  ASSERT_NE(kernel.shown.find("High Message Pointers removed.\r"), std::string::npos) << kernel.shown;
  std::vector<std::string> statuses;
  for (const TestRecords::Record& r : records.Email()) {
    Email e = DecodeEmail(r.bytes.data());
    statuses.push_back(e.to + "/" + e.from + "/" + e.subject + ":" + std::to_string(e.status));
  }
  // The notice asked for goes to Bob; what came later stays new.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Bob/John Doe/in the packet too:1", "John Doe/Ann/in the packet:0",
                                                "John Doe/Bob/in the packet too:0", "John Doe/Carl/came later:1",
                                                "John Doe/Ann/in the packet:1"}));
}

TEST_F(DownloadPacketTest, QuitAtTheProtocolQuestionAsksNothingMore) {
  Answers({"y", "n", "n", "n", "q"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_EQ(kernel.shown.find("try again"), std::string::npos);
  EXPECT_EQ(kernel.shown.find("Set High Msg Pointers"), std::string::npos);
}

TEST_F(DownloadPacketTest, TheNetworksRecordIsStoredOnlyWhenTheCallerAgrees) {
  FidoNetwork();
  Answers({"n", "n", "n", "n", "y", ".", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("\033[1;37mCollect new Fido messages? (y/N)"), std::string::npos);
  EXPECT_NE(kernel.shown.find("Checking Network Access Fido\rArea: CHAT \r"), std::string::npos);
  EXPECT_NE(packedList.find("qwk\\004.ndx"), std::string::npos);
  EXPECT_EQ(StoredLastRead(), 0);
  EXPECT_FALSE(door->collectedAreas.kept[0]);

  kernel.shown.clear();
  Answers({"n", "n", "n", "n", "y", ".", "z", "n", ""});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("Setting Fido High Msg Read\r"), std::string::npos);
  EXPECT_EQ(StoredLastRead(), 3);
  // A second download right after has only the placeholder.
  kernel.shown.clear();
  Answers({"y", "y", "n", "n", "y", ".", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("No new messages\r"), std::string::npos);
}

// An area the sysop took out of the list is dropped from the caller's
// record when the network is collected: the caller is told, before the
// areas are read, and the record is stored without it at once.
TEST_F(DownloadPacketTest, AnAreaTheSysopRemovedIsDroppedAndTheCallerTold) {
  FidoNetwork("OLDECHO");
  Answers({"n", "n", "n", "n", "y", ".", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("Checking Network Access Fido\rSysop Removed 3: OLDECHO\rArea: CHAT \r"),
            std::string::npos)
      << kernel.shown;
  std::vector<TestRecords::Record> stored = records.Pair("fido\\fidousr.dat");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bytes[3 * 40], 0);
  EXPECT_EQ(stored[0].bytes[8403], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored[0].bytes.data())), "CHAT");
}

// A network whose area count changed since the caller logged on (a sysop's
// edit, an area directory not there for a moment) is not collected: the
// numbers the caller's reader knows would name other areas. The caller's
// place stays, and so does the count that numbers the networks after it.
TEST_F(DownloadPacketTest, ANetworkWhoseAreaListChangedSinceStartUpIsNotCollected) {
  FidoNetwork();
  // An area put in front of CHAT: CHAT's conference number would change.
  std::filesystem::create_directories(dir / "fido/tech");
  WriteFile(dir / "fido/areas.bbs", "Origin\nfido\\tech TECH\nfido\\chat CHAT\n");
  Answers({"n", "n", "n", "n", "y", ".", "z", "n", ""});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  EXPECT_NE(kernel.shown.find("Fido could not be read; its messages are not in this packet.\r"), std::string::npos)
      << kernel.shown;
  EXPECT_EQ(kernel.shown.find("Sysop Removed"), std::string::npos) << kernel.shown;
  EXPECT_EQ(kernel.shown.find("Setting Fido High Msg Read"), std::string::npos) << kernel.shown;
  std::vector<TestRecords::Record> stored = records.Pair("fido\\fidousr.dat");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored[0].bytes.data())), "CHAT");
  EXPECT_EQ(stored[0].bytes[8400], 1);
  EXPECT_EQ(door->networks.entries[0].areaCount, 1);
}

TEST_F(DownloadPacketTest, ASecondDownloadCountsOnlyItsOwnMessages) {
  Answers({"n", "n", "y", "n", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  Answers({"n", "n", "y", "n", "z", "n", "n"});
  EXPECT_TRUE(DownloadPacket(*door).ok());
  std::string control = ReadFile(dir / "control.dat");
  EXPECT_NE(control.find("\r\n1\r\n"), std::string::npos);  // line 10: one message
  EXPECT_EQ(door->packet.nextLogical, 2);
}

TEST_F(DownloadPacketTest, AHangUpAtAnyQuestionOrDuringTheScanLeavesThePointers) {
  FidoNetwork();
  struct Case {
    const char* where;
    std::vector<const char*> before;  // answers given before the hang-up
    const char* lastShown;            // what the caller saw last
  } cases[] = {
      {"email question", {}, "Collect new email (y/N)?\033[0m "},
      {"public question", {"y"}, "Collect new public messages (y/N)?\033[0m "},
      {"bulletin question", {"y", "y"}, "Collect new bulletins (y/N)?\033[0m "},
      {"file question", {"y", "y", "y"}, "Collect new File listings (y/N)?\033[0m "},
      {"network question", {"y", "y", "y", "y"}, "Collect new Fido messages? (y/N)"},
      {"during the scan", {"y", "y", "y", "y", "y"}, "Area: CHAT "},
      {"protocol question", {"y", "y", "y", "y", "y", "."}, "[Z]modem or [Q]uit: "},
      {"retry question", {"y", "y", "y", "y", "y", ".", "z"}, "do you want to try again (y/N)?"},
      {"pointer question", {"y", "y", "y", "y", "y", ".", "z", "n"}, "Set High Msg Pointers (Y/n)?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    for (const char* a : c.before) Answers({a});
    kernel.HangUp();
    EXPECT_TRUE(DownloadPacket(*door).IsEnded());
    const std::string& t = kernel.shown;
    size_t n = std::strlen(c.lastShown);
    EXPECT_TRUE(t.size() >= n && t.compare(t.size() - n, n, c.lastShown) == 0)
        << t.substr(t.size() > 80 ? t.size() - 80 : 0);
    EXPECT_EQ(StoredLastRead(), 0);
    uint8_t* u = kernel.UserRecord(0);
    EXPECT_EQ(CallerRecord(u).messageBaseDate(), 0);
  }
}

}  // namespace qwk::test

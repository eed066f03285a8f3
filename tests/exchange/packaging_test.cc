// Packing and unpacking with the packers, and the protocol questions of the
// transfers, on the scripted kernel: the exact command lines, the member
// list file, the relayed output and notice 7.
#include "exchange/packaging.h"

#include "door_fixture.h"
#include "download/packet_members.h"
#include "exchange/transfer.h"

namespace qwk::test {

// Drives the packers and the protocol questions of the transfers through a scripted kernel, which
// records each started program, each notice and the text shown, so the tests can compare exact
// command lines. The constructor attaches the door and sets the BBS id that names the packet in
// the pack and send commands. A test queues files, typed answers or a failing hook first, then
// makes the call, then reads the records. Those records grow from call to call, so a loop over
// cases clears what it is about to check.
class PackagingTest : public DoorFixture {
 protected:
  // The outcome of SendPacket and ReceiveReply (neither ends the door here).
  int16_t Sent() {
    // Starts at -1, which no test expects, so an outcome that the call leaves unset shows up as a
    // mismatch.
    int16_t outcome = -1;
    EXPECT_TRUE(SendPacket(*door, &outcome).ok());
    return outcome;
  }
  int16_t Received(const char* path) {
    int16_t outcome = -1;
    EXPECT_TRUE(ReceiveReply(*door, path, &outcome).ok());
    return outcome;
  }
  PackagingTest() {
    Attach();
    std::strcpy(door->control.bbsId, "MIRLOW");
  }
  // The search goes on one character after each hit, so overlapping matches count as well: "aa" is
  // found twice in "aaa".
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(PackagingTest, PackWritesTheListInMemberOrderAndRunsPkzip) {
  WriteFile(dir / "mirlow.qwk", "old packet");
  // The stale line must be gone from the list read back below, so the list has to be written
  // afresh and not appended to.
  WriteFile(dir / "qwklist", "stale list\r\n");
  EXPECT_TRUE(AddPacketMember(*door, "messages.dat", 0).ok());
  EXPECT_TRUE(AddPacketMember(*door, "door.id", 1).ok());
  EXPECT_TRUE(AddPacketMember(*door, "qwk\\000.ndx", 0).ok());
  kernel.dosProgramOutput = "PKZIP  Adding: MESSAGES.DAT\r\n";
  EXPECT_EQ(PackPacket(*door), 0);
  ASSERT_EQ(kernel.startedDosPrograms.size(), 1u);
  EXPECT_EQ(kernel.startedDosPrograms[0], "pkzip MIRLOW.qwk @qwklist");
  EXPECT_EQ(ReadFile(dir / "qwklist"), "messages.dat\r\ndoor.id\r\nqwk\\000.ndx\r\n");
  // The scripted pkzip writes no packet, so the absence shows that PackPacket itself removed the
  // old one. The file is lower case on disk and the id upper case, so the match has to ignore
  // case.
  EXPECT_FALSE(std::filesystem::exists(dir / "mirlow.qwk"));
  // The packer's output reaches the caller as it is.
  EXPECT_EQ(kernel.shown, "PKZIP  Adding: MESSAGES.DAT\r\n");
}

TEST_F(PackagingTest, PackWithAnEmptyListStillRunsPkzipAndReportsAFailedStart) {
  // The hook makes the start fail, yet the attempt is still recorded, which is why one started
  // program is expected below.
  kernel.onStartDosProgram = [](const std::string&) { return false; };
  EXPECT_EQ(PackPacket(*door), -1);
  EXPECT_EQ(ReadFile(dir / "qwklist"), "");
  EXPECT_EQ(kernel.startedDosPrograms.size(), 1u);
}

TEST_F(PackagingTest, ABbsIdThatIsNoPlainFileNameStartsNoPacker) {
  // A space would split the pkzip command line, and a backslash or colon would name another
  // directory or drive. The record is not cleared inside the loop, so the check after it covers
  // all the ids together.
  for (const char* id : {"..", "A B", "X\\Y", "C:Z", ""}) {
    SCOPED_TRACE(id);
    std::strcpy(door->control.bbsId, id);
    EXPECT_EQ(PackPacket(*door), -1);
  }
  EXPECT_TRUE(kernel.startedDosPrograms.empty());
}

// 400 bytes need at least three pieces (180 + 180 + 40). In the second case 179 letters put the CR
// at byte 180 and the LF at byte 181, right at a cut. The check compares the joined text, so it
// proves that nothing is lost, doubled or changed, but not how large each piece was.
TEST_F(PackagingTest, LongOutputIsRelayedWholeInPiecesOfAtMost180Bytes) {
  struct Case {
    const char* name;
    std::string output;
  } cases[] = {
      {"plain", std::string(400, 'x')},
      // A CR LF split between two pieces stays together.
      {"line end across pieces", std::string(179, 'a') + "\r\n" + std::string(10, 'b') + "\r\n"},
      {"ends in CR", "done\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel.shown.clear();
    kernel.dosProgramOutput = c.output;
    PackPacket(*door);
    EXPECT_EQ(kernel.shown, c.output);
  }
}

TEST_F(PackagingTest, MemberListKeepsCopiesAndIgnoresThe301st) {
  char name[16];
  // The names run from m0 to m300. The last add also returns ok although its name is dropped, so
  // the status does not tell a caller that the list is full.
  for (int i = 0; i < 301; ++i) {
    std::snprintf(name, sizeof(name), "m%d", i);
    EXPECT_TRUE(AddPacketMember(*door, name, i % 2).ok());
  }
  name[0] = '\0';  // the list holds its own copies
  ASSERT_EQ(door->members.count, 300);
  EXPECT_STREQ(door->members.names[299], "m299");
  // The keep flag was passed as i % 2, so 299 has 1 and 298 has 0.
  EXPECT_EQ(door->members.keep[299], 1);
  EXPECT_EQ(door->members.keep[298], 0);
  ClearPacketMembers(*door);
  EXPECT_EQ(door->members.count, 0);
}

TEST_F(PackagingTest, UnpackCommandLines) {
  struct Case {
    bool pk1;
    const char* command;
  } cases[] = {
      {false, "pkunzip -# -o -) -+ -- -3 mail\\MIRLOW.REP mail"},
      {true, "pkunzip -o mail\\MIRLOW.REP mail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A successful unpack deletes the reply packet, as the end of the loop checks, so each case
    // has to write its own.
    WriteFile(dir / "mail/MIRLOW.REP", "PK");
    kernel.startedDosPrograms.clear();
    kernel.shown.clear();
    door->pk1Mode = c.pk1;
    EXPECT_EQ(UnpackReply(*door), 0);
    ASSERT_EQ(kernel.startedDosPrograms.size(), 1u);
    EXPECT_EQ(kernel.startedDosPrograms[0], c.command);
    EXPECT_EQ(kernel.shown, "Executing: PKUNZIP\r");
    EXPECT_FALSE(std::filesystem::exists(dir / "mail/MIRLOW.REP"));
  }
}

TEST_F(PackagingTest, UnpackWithoutReplyPacketOrWithoutPacker) {
  std::filesystem::create_directories(dir / "mail");
  // Zero does not mean that something was unpacked: it is also the result when no packet is found
  // or its name is not taken.
  EXPECT_EQ(UnpackReply(*door), 0);
  EXPECT_EQ(kernel.shown, "Cannot find mail\\*.rep file\r");
  EXPECT_TRUE(kernel.startedDosPrograms.empty());

  // A name that would split the command line is not taken.
  WriteFile(dir / "mail/a b.rep", "PK");
  EXPECT_EQ(UnpackReply(*door), 0);
  EXPECT_TRUE(kernel.startedDosPrograms.empty());

  // The file with the space is still there, so the search has to pass over it to reach this one.
  // Only the failed start gives -1, and it leaves the packet on disk.
  WriteFile(dir / "mail/x.rep", "PK");
  kernel.onStartDosProgram = [](const std::string&) { return false; };
  EXPECT_EQ(UnpackReply(*door), -1);
  EXPECT_TRUE(std::filesystem::exists(dir / "mail/x.rep"));
}

// Upper and lower case are alike, and a longer word beginning with z picks Zmodem. Q has to stand
// alone: "quit" is asked again, like the empty line and "a", so the last case reaches its "z" at
// the fourth question.
TEST_F(PackagingTest, DownloadProtocolAnswers) {
  struct Case {
    std::vector<std::string> answers;  // "T" stands for a time-out
    int16_t result;
    const char* command;  // "" when no program runs
    size_t questions;
  } cases[] = {
      {{"Q"}, 1, "", 1},
      {{"q"}, 1, "", 1},
      {{"T"}, 1, "", 1},
      {{"X"}, 0, "xmsend C MIRLOW.qwk", 1},
      {{"y"}, 0, "ymsend MIRLOW.qwk", 1},
      {{"zmodem"}, 0, "zmsend MIRLOW.qwk", 1},
      {{"quit", "", "a", "z"}, 0, "zmsend MIRLOW.qwk", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0]);
    kernel.startedTasks.clear();
    kernel.notices.clear();
    kernel.shown.clear();
    for (const std::string& a : c.answers) {
      if (a == "T") {
        // The silence has to outlast the time limit of the question; the result is then 1, the
        // same as for Q.
        kernel.Silence(130);
      } else {
        kernel.Type(a);
      }
    }
    EXPECT_EQ(Sent(), c.result);
    EXPECT_EQ(Count(kernel.shown, "Download with [X]modem, [Y]modem, [Z]modem or [Q]uit: "), c.questions);
    // Leaving without a transfer starts no task and sends no notice, while a transfer sends
    // exactly one.
    if (c.command[0] == '\0') {
      EXPECT_TRUE(kernel.startedTasks.empty());
      EXPECT_TRUE(kernel.notices.empty());
    } else {
      ASSERT_EQ(kernel.startedTasks.size(), 1u);
      EXPECT_EQ(kernel.startedTasks[0], c.command);
      EXPECT_EQ(kernel.notices, std::vector<uint16_t>{kMsgTransferDone});
    }
  }
}

TEST_F(PackagingTest, SendShowsTheSizeAndAFailedTransfer) {
  WriteFile(dir / "mirlow.qwk", std::string(1234, 'p'));
  kernel.Type("z");
  EXPECT_EQ(Sent(), 0);
  // Position 0 means that this line comes before anything else shown. The name appears in capitals
  // here, although the command line keeps the lower-case extension.
  EXPECT_EQ(kernel.shown.find("\rFile MIRLOW.QWK (1234) is ready for downloading.\r"), 0u);
  EXPECT_EQ(kernel.shown.find("did not complete"), std::string::npos);

  // A nonzero exit code gives outcome 2, kept apart from 1, where no transfer ran at all.
  kernel.taskExitCode = 1;
  kernel.shown.clear();
  kernel.Type("z");
  EXPECT_EQ(Sent(), 2);  // ran, but the transfer did not complete
  EXPECT_NE(kernel.shown.find("\rThe transfer did not complete.\r"), std::string::npos);
}

TEST_F(PackagingTest, ReceiveBuildsTheReceiverCommand) {
  const char* letters[] = {"x", "Y", "z"};
  const char* commands[] = {"xmrecv mail\\MIRLOW.rep", "ymrecv mail\\MIRLOW.rep", "zmrecv mail\\MIRLOW.rep"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(commands[i]);
    kernel.startedTasks.clear();
    kernel.shown.clear();
    kernel.Type(letters[i]);
    EXPECT_EQ(Received("mail\\MIRLOW.rep"), 0);
    // The caller sees only the file name in capitals, while the command below gets the path just
    // as it was passed in.
    EXPECT_EQ(kernel.shown.find("\rFile MIRLOW.REP is ready for uploading.\r"
                                "Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: "),
              0u);
    ASSERT_EQ(kernel.startedTasks.size(), 1u);
    EXPECT_EQ(kernel.startedTasks[0], commands[i]);
  }
  kernel.Type("q");
  EXPECT_EQ(Received("mail\\MIRLOW.rep"), 1);
  // A path that would split the command line runs nothing.
  kernel.startedTasks.clear();
  // A refused path gives the same outcome as Q, so it is the empty task list below that shows
  // nothing was started.
  EXPECT_EQ(Received("mail\\A B.rep"), 1);
  EXPECT_EQ(Received(""), 1);
  EXPECT_TRUE(kernel.startedTasks.empty());
}

}  // namespace qwk::test

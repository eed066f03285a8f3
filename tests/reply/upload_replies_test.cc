// Choice U on the scripted kernel: the protocol program and PKUNZIP are
// launches the test answers, the way a line's kernel would run them.
#include "reply/upload_replies.h"

#include <algorithm>
#include <cstring>

#include "platform/caller_record.h"
#include "reply/reply_fixture.h"

namespace qwk::test {

class UploadRepliesTest : public ReplyFixture {
 protected:
  // The receiving program stores `packet`; PKUNZIP then leaves
  // `replyFile` in mail\ (the reply file of that packet).
  void Sends(const std::string& replyFile) {
    kernel.onStartTask = [this](const std::string& command) {
      started.push_back(command);
      WriteFile(dir / "mail/mybbs.rep", "PK");
      return true;
    };
    kernel.onStartDosProgram = [this, replyFile](const std::string& command) {
      started.push_back(command);
      WriteFile(dir / "mail/MYBBS.MSG", replyFile);
      return true;
    };
  }
  std::vector<std::string> started;
};

TEST_F(UploadRepliesTest, TheMailDirectoryIsMadeAndAQuitReceivesNothing) {
  std::filesystem::remove_all(dir / "mail");
  kernel.Type("q");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "mail"));
  EXPECT_EQ(kernel.shown,
            "\rFile MYBBS.REP is ready for uploading.\rUpload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ");
  EXPECT_TRUE(kernel.startedTasks.empty());
}

TEST_F(UploadRepliesTest, TwoUploadsEachCheckTheirBbsIdAndDeliver) {
  Sends(BbsIdBlock("mybbs") + ReplyBlocks('+', 0, "Mary", "First", "one\r"));
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], "zmrecv mail\\MYBBS.rep");
  EXPECT_EQ(started[1], "pkunzip -# -o -) -+ -- -3 mail\\mybbs.rep mail");
  EXPECT_NE(kernel.shown.find("Upload is completed\rExecuting: PKUNZIP\r"), std::string::npos) << kernel.shown;
  EXPECT_NE(kernel.shown.find("Updating 'mail\\MYBBS.MSG'\rEmail to Mary"), std::string::npos) << kernel.shown;
  EXPECT_FALSE(std::filesystem::exists(dir / "mail/mybbs.rep"));
  EXPECT_FALSE(std::filesystem::exists(dir / "mail/MYBBS.MSG"));

  started.clear();
  Sends(BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Zed", "Second", "two\r"));
  kernel.Type("y");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_EQ(started.size(), 2u);
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[0].to, "Mary");
  EXPECT_EQ(mail[1].to, "Zed");
}

// The caller on the line becomes `name`, as a log-on of another caller
// would make it.
void BecomeCaller(ScriptedKernel& kernel, const char* name) {
  CallerRecord(kernel.UserRecord(0)).SetName(name);
}

TEST_F(UploadRepliesTest, WhatAnotherCallerLeftInMailIsNeverDeliveredAsYours) {
  // A packet smuggling a second reply file, and a nested packet: neither
  // is delivered, and nothing of them stays for the next caller.
  std::string own = BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Mine", "from John\r");
  std::string smuggled = BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Sysop", "Forged", "not John's\r");
  kernel.onStartTask = [this](const std::string&) {
    WriteFile(dir / "mail/mybbs.rep", "PK");
    return true;
  };
  kernel.onStartDosProgram = [&](const std::string&) {
    WriteFile(dir / "mail/ZZZ.MSG", own);
    WriteFile(dir / "mail/AAA.MSG", smuggled);
    WriteFile(dir / "mail/INNER.REP", "PK");
    WriteFile(dir / "mail/JUNK.BIN", std::string(1 << 20, 'j'));
    return true;
  };
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_NE(kernel.shown.find("The packet holds 2 reply files and none is named MYBBS.MSG; none is delivered.\r"),
            std::string::npos)
      << kernel.shown;
  EXPECT_NE(std::find(kernel.logged.begin(), kernel.logged.end(),
                      "reply packet refused: 2 reply files, none named MYBBS.MSG"),
            kernel.logged.end());
  EXPECT_TRUE(Emails().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));

  // With the reply file named as readers name it, only that one is
  // delivered, and the caller hears about the other.
  kernel.onStartDosProgram = [&](const std::string&) {
    WriteFile(dir / "mail/MYBBS.MSG", own);
    WriteFile(dir / "mail/AAA.MSG", smuggled);
    WriteFile(dir / "mail/INNER.REP", "PK");
    return true;
  };
  kernel.shown.clear();
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_NE(kernel.shown.find("AAA.MSG is not the packet's reply file; it is not delivered.\r"), std::string::npos)
      << kernel.shown;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));

  // The next caller's upload brings nothing: nothing is delivered as theirs.
  BecomeCaller(kernel, "Bob Other");
  kernel.onStartTask = [](const std::string&) { return true; };
  kernel.shown.clear();
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].text, "from John\r");
  EXPECT_EQ(mail[0].from, "John Doe");
}

TEST_F(UploadRepliesTest, AnUploadThatBringsNothingSaysSoOnceAndDeliversOnlyYourKeptReplies) {
  struct Case {
    const char* name;
    uint16_t exitCode;      // of the receiving program
    bool packetLeft;        // it left a (partial) packet in mail\ anyway
    const char* said;       // the one line about the transfer
  } cases[] = {
      {"the transfer failed", 1, true, "\rThe transfer did not complete.\r"},
      {"nothing arrived", 0, false, "No reply packet was received.\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Another caller's leftover reply file in mail\, and one kept reply of
    // John's own.
    BecomeCaller(kernel, "John Doe");
    WriteFile(dir / "mail/MYBBS.MSG", BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Theirs", "not John's\r"));
    std::filesystem::path kept = KeptFolder() / "00000001.msg";
    WriteFile(kept, BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Mine", std::string("John's ") + c.name + "\r"));
    kernel.taskExitCode = c.exitCode;
    kernel.onStartTask = [&](const std::string&) {
      if (c.packetLeft) WriteFile(dir / "mail/mybbs.rep", "PK");
      return true;
    };
    kernel.onStartDosProgram = [&](const std::string&) {
      ADD_FAILURE() << "nothing is unpacked";
      return true;
    };
    kernel.shown.clear();
    kernel.Type("x");
    EXPECT_TRUE(UploadReplies(*door).ok());
    EXPECT_NE(kernel.shown.find(c.said), std::string::npos) << kernel.shown;
    for (const char* never : {"Upload is completed", "Cannot find", "ZIP corrupt", "did not complete", "No reply packet"}) {
      if (std::strstr(c.said, never)) continue;
      EXPECT_EQ(kernel.shown.find(never), std::string::npos) << never << " in " << kernel.shown;
    }
    EXPECT_NE(kernel.shown.find("Delivering the replies kept from an earlier upload\r"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));
    // The leftover was put aside for the sysop, never delivered.
    EXPECT_FALSE(std::filesystem::is_empty(dir / "kept/unowned"));
    std::vector<Mail> mail = Emails();
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.back().text, std::string("John's ") + c.name + "\r");
    for (const Mail& m : mail) EXPECT_NE(m.text, "not John's\r");
  }
  kernel.taskExitCode = 0;
}

TEST_F(UploadRepliesTest, KeptRepliesAreYoursAloneAndComeBeforeYourNewPacket) {
  // A reply of John's the host cannot store now stays in John's folder.
  FailingRecords failing(&records, OpInsert, kEmail, 1);
  kernel.records = &failing;
  Sends(BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Kept", "first\r") +
        ReplyBlocks(' ', 1, "ALL", "Hello", "stored at once\r"));
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_NE(kernel.shown.find("Reply 1 (to Mary"), std::string::npos) << kernel.shown;
  EXPECT_EQ(Conversations().size(), 1u);  // the reply after it was not held back
  EXPECT_EQ(KeptFiles().size(), 1u);
  failing.healed = true;

  // Bob's upload, of a packet whose reply file has the very same name,
  // delivers Bob's replies only and leaves John's kept one alone.
  BecomeCaller(kernel, "Bob Other");
  Sends(BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Bob's", "from Bob\r"));
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  ASSERT_EQ(Emails().size(), 1u);
  EXPECT_EQ(Emails()[0].from, "Bob Other");
  EXPECT_EQ(KeptFiles("John Doe").size(), 1u);

  // John's next upload delivers the kept reply first, then the new packet.
  BecomeCaller(kernel, "John Doe");
  Sends(BbsIdBlock("MYBBS") + ReplyBlocks('+', 0, "Mary", "Later", "second\r"));
  kernel.shown.clear();
  kernel.Type("z");
  EXPECT_TRUE(UploadReplies(*door).ok());
  size_t kept = kernel.shown.find("Delivering the replies kept from an earlier upload\r");
  size_t fresh = kernel.shown.find("Updating 'mail\\MYBBS.MSG'\r");
  ASSERT_NE(kept, std::string::npos) << kernel.shown;
  EXPECT_LT(kept, fresh);
  std::vector<std::string> johns;
  for (const Mail& m : Emails()) {
    if (m.from == "John Doe") johns.push_back(m.text);
  }
  EXPECT_EQ(johns, (std::vector<std::string>{"first\r", "second\r"}));
  EXPECT_TRUE(KeptFiles("John Doe").empty());
  EXPECT_EQ(Conversations().size(), 1u);
}

TEST_F(UploadRepliesTest, ABbsIdThatCannotNameAFileReceivesNothing) {
  std::strcpy(door->control.bbsId, "..");
  EXPECT_TRUE(UploadReplies(*door).ok());
  EXPECT_NE(kernel.shown.find("cannot name a reply packet"), std::string::npos) << kernel.shown;
  EXPECT_TRUE(kernel.startedTasks.empty());
}

}  // namespace qwk::test

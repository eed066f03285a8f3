// Choice U on the scripted kernel: the protocol program and PKUNZIP are
// launches the test answers, the way a line's kernel would run them.
#include "reply/upload_replies.h"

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
  UploadReplies(*door);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "mail"));
  EXPECT_EQ(kernel.shown,
            "\rFile MYBBS.REP is ready for uploading.\rUpload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ");
  EXPECT_TRUE(kernel.startedTasks.empty());
}

TEST_F(UploadRepliesTest, TwoUploadsEachCheckTheirBbsIdAndDeliver) {
  Sends(BbsIdBlock("mybbs") + ReplyBlocks('+', 0, "Mary", "First", "one\r"));
  kernel.Type("z");
  UploadReplies(*door);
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
  UploadReplies(*door);
  EXPECT_EQ(started.size(), 2u);
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 2u);
  EXPECT_EQ(mail[0].to, "Mary");
  EXPECT_EQ(mail[1].to, "Zed");
}

TEST_F(UploadRepliesTest, ALeftoverReplyFileIsDeliveredEvenWhenTheTransferBroughtNothing) {
  PutReplyFile(ReplyBlocks('+', 0, "Left", "Over", "kept from before\r"));
  kernel.onStartTask = [](const std::string&) { return true; };  // nothing arrives
  kernel.Type("x");
  UploadReplies(*door);
  EXPECT_NE(kernel.shown.find("Cannot find mail\\*.rep file\r"), std::string::npos) << kernel.shown;
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].text, "kept from before\r");
}

TEST_F(UploadRepliesTest, ABbsIdThatCannotNameAFileReceivesNothing) {
  std::strcpy(door->control.bbsId, "..");
  UploadReplies(*door);
  EXPECT_NE(kernel.shown.find("cannot name a reply packet"), std::string::npos) << kernel.shown;
  EXPECT_TRUE(kernel.startedTasks.empty());
}

}  // namespace qwk::test

// The reply file as the intake meets it: the BBS ID block, odd endings, odd
// block counts, unknown statuses and numbers, and a file processed again.
#include "reply/reply_intake.h"

#include <set>

#include "platform/caller_record.h"
#include "reply/delivered_replies.h"
#include "reply/delivery_progress.h"
#include "reply/host_delivery.h"
#include "testing/fault_vfs.h"

#include "reply/reply_fixture.h"

namespace qwk::test {

class ReplyIntakeTest : public ReplyFixture {
 protected:
  void SetUp() override {
    ReplyFixture::SetUp();
    FidoNetwork();
  }
  // A reply file left in the caller's folder by an earlier upload, with the
  // progress it had made: the replies at `dealt` (header offsets) dealt
  // with in order, those in `kept` kept back.
  void KeepReplyFile(const std::string& replies, const std::vector<std::pair<uint32_t, uint32_t>>& dealt,
                     const std::set<uint32_t>& kept = {}) {
    std::filesystem::path file = KeptFolder() / "00000001.msg";
    WriteFile(file, BbsIdBlock("MYBBS") + replies);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
      DeliveryProgress progress(dos, "kept\\" + file.parent_path().filename().string() + "\\00000001.pos", f);
      for (const auto& [offset, end] : dealt) progress.Dealt(offset, end, kept.count(offset) > 0);
      ASSERT_TRUE(progress.Flush());
    }
    std::fclose(f);
  }
};

TEST_F(ReplyIntakeTest, BbsIdIsComparedWithoutCaseAfterItsBlanks) {
  struct Case {
    std::string block;
    bool matches;
  } cases[] = {
      {"mybbs" + std::string(123, ' '), true},
      {"MyBbS", true},
      {"MYBBS2" + std::string(122, ' '), false},
      {"MYBB", false},
      {std::string(128, ' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    std::string b = c.block;
    b.resize(129, '\0');
    EXPECT_EQ(BbsIdMatches(b.data(), "MYBBS"), c.matches);
  }
}

TEST_F(ReplyIntakeTest, AWrongBbsIdEndsTheDoorAndDeliversNothing) {
  PutReplyFile(ReplyBlocks('+', 0, "Mary", "Hi", "text\r"), "MYBBS2");
  Status ended = DeliverReplyFile(*door);
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(ended.message(), "BBS ID is incorrect: 'MYBBS2'\r");
  EXPECT_TRUE(Emails().empty());
  // Nothing of it can ever be delivered here: it does not stay to block the
  // next upload, and is kept aside, whole, for the sysop.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));
  EXPECT_TRUE(KeptFiles().empty());
  ASSERT_TRUE(std::filesystem::exists(KeptFolder() / "refused.msg"));
  EXPECT_EQ(std::filesystem::file_size(KeptFolder() / "refused.msg"), 128u * 3);
}

TEST_F(ReplyIntakeTest, OddFilesEndCleanly) {
  struct Case {
    const char* name;
    std::string replies;  // after block 1
    size_t emails;
    const char* lastText;  // of the last email delivered
  } cases[] = {
      {"block 1 alone", "", 0, nullptr},
      {"100 stray bytes after the last reply", ReplyBlocks('+', 0, "A", "s", "one\r") + std::string(100, 'Z'), 1,
       "one\r"},
      {"block count 0", ReplyBlocks('+', 0, "A", "s", "", 0) + ReplyBlocks('+', 0, "B", "s", "two\r"), 2, "two\r"},
      {"block count 1 with no text", ReplyBlocks('+', 0, "A", "s1", "", 1), 1, ""},
      {"block count 60000, file ends early", ReplyBlocks('+', 0, "A", "s", "cut short\r", 60000), 1,
       "cut short\r"},
      {"truncated last reply", ReplyBlocks('+', 0, "A", "s", "x\r") + ReplyBlocks('+', 0, "B", "s", std::string(300, 'y'), 5),
       2, nullptr},
      {"unknown status then email", ReplyBlocks('%', 3, "A", "s", "skip me\r") + ReplyBlocks('+', 0, "B", "s", "kept\r"), 1,
       "kept\r"},
      {"number beyond every range", ReplyBlocks(' ', 900, "A", "s", "skip\r") + ReplyBlocks('+', 0, "B", "s2", "kept\r"),
       1, "kept\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel.shown.clear();
    std::multiset<std::string> before;
    for (const Mail& m : Emails()) before.insert(m.text);
    PutReplyFile(c.replies);
    EXPECT_TRUE(DeliverReplyFile(*door).ok());
    std::multiset<std::string> added;
    for (const Mail& m : Emails()) added.insert(m.text);
    for (const std::string& t : before) added.erase(added.find(t));
    EXPECT_EQ(added.size(), c.emails);
    if (c.lastText) {
      EXPECT_EQ(added.count(c.lastText), 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(KeptFolder() / "00000001.pos"));
    EXPECT_EQ(kernel.shown.find("Reply of unknown status 'M'"), std::string::npos);  // block 1 is no reply
  }
}

TEST_F(ReplyIntakeTest, UnknownStatusesAndNumbersAreNamed) {
  PutReplyFile(ReplyBlocks('%', 3, "A", "s", "skip me\r") + ReplyBlocks(' ', 900, "A", "s", "skip\r") +
               ReplyBlocks('\x1b', 1, "A", "s", "skip\r"));
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(kernel.shown,
            "Updating 'mail\\MYBBS.MSG'\r"
            "Reply of unknown status '%' to conference 3 not delivered\r"
            "Received 900 area (no such area). QWK not set up right\r"
            "Reply of unknown status '?' to conference 1 not delivered\r");
  EXPECT_TRUE(Emails().empty());
  EXPECT_TRUE(Conversations().empty());
}

TEST_F(ReplyIntakeTest, NoReplyFileOrAnUnreadableOne) {
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(kernel.shown, "ZIP corrupt. No 'mail\\*.msg' file\r");
  EXPECT_EQ(kernel.logged, std::vector<std::string>{"reply packet refused: no reply file in it"});
  // A directory of that name is no reply file either.
  std::filesystem::create_directories(dir / "mail/odd.msg");
  kernel.shown.clear();
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(kernel.shown, "ZIP corrupt. No 'mail\\*.msg' file\r");
}

TEST_F(ReplyIntakeTest, AKeptReplyFileGoesOnWithWhatWasNotStored) {
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks(' ', 5, "ALL", "two", "2\r") +
                        ReplyBlocks('+', 0, "C", "three", "3\r") + ReplyBlocks('+', 0, "D", "four", "4\r");
  // The first reply was kept back, the second stored, then the line was
  // lost: the first and everything from the third on are still to come.
  KeepReplyFile(replies, {{128, 384}, {384, 640}}, {128});
  EXPECT_TRUE(DeliverUpload(*door, false).ok());
  EXPECT_NE(kernel.shown.find("Delivering the replies kept from an earlier upload\r"), std::string::npos)
      << kernel.shown;
  std::vector<std::string> to;
  for (const Mail& m : Emails()) to.push_back(m.to);
  EXPECT_EQ(to, (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_TRUE(AreaMessages("fido/chat").empty());
  EXPECT_TRUE(KeptFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(KeptFolder() / "00000001.pos"));
}

TEST_F(ReplyIntakeTest, ThePacketSentAgainAfterACutOffIsNotDeliveredTwice) {
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks(' ', 5, "ALL", "two", "2\r") +
                        ReplyBlocks('+', 0, "C", "three", "3\r");
  // Cut off after the second reply; the caller sends the same packet again.
  KeepReplyFile(replies, {{128, 384}, {384, 640}});
  PutReplyFile(replies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("This packet was sent before"), std::string::npos) << kernel.shown;
  EXPECT_NE(kernel.shown.find("Going on after the 2 replies delivered before\r"), std::string::npos);
  std::vector<Mail> mail = Emails();
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].to, "C");
  EXPECT_TRUE(AreaMessages("fido/chat").empty());
  EXPECT_TRUE(KeptFiles().empty());

  // A different packet is a packet of its own: delivered from its start,
  // but a reply an earlier packet delivered (C) is not stored again. (A and
  // the echo reply were never really stored here: the cut-off was staged.)
  KeepReplyFile(replies, {{128, 384}, {384, 640}});
  PutReplyFile(replies + ReplyBlocks('+', 0, "E", "five", "5\r"));
  kernel.shown.clear();
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("Reply 3 was delivered on "), std::string::npos) << kernel.shown;
  // C once more from the kept file (its progress says C is still to come),
  // then of the new packet A and E, but not its C.
  EXPECT_EQ(Emails().size(), 4u);
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
  EXPECT_TRUE(KeptFiles().empty());
}

TEST_F(ReplyIntakeTest, APacketDeliveredToItsEndAndSentAgainStoresNothingTwice) {
  // The line was lost just after the delivery ended: the caller never saw
  // it end and sends the packet again.
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks(' ', 5, "ALL", "two", "2\r");
  PutReplyFile(replies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  ASSERT_EQ(Emails().size(), 1u);
  ASSERT_EQ(AreaMessages("fido/chat").size(), 1u);
  PutReplyFile(replies);
  kernel.shown.clear();
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_NE(kernel.shown.find("This packet was delivered before; nothing of it is stored again.\r"), std::string::npos)
      << kernel.shown;
  EXPECT_EQ(Emails().size(), 1u);
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "mail"));

  // Another caller's packet of the same bytes is that caller's own.
  CallerRecord(kernel.UserRecord(0)).SetName("Bob Other");
  PutReplyFile(replies);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(Emails().size(), 2u);
  EXPECT_EQ(AreaMessages("fido/chat").size(), 2u);
}

TEST_F(ReplyIntakeTest, TheProgressIsTakenOnlyForItsOwnFileAndWhole) {
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks('+', 0, "B", "two", "2\r") +
                        ReplyBlocks('+', 0, "C", "three", "3\r");
  WriteFile(dir / "r.msg", BbsIdBlock("MYBBS") + replies);
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("r.msg"), "rb", &f).ok());
  ASSERT_NE(f, nullptr);
  DeliveryIntent intent;
  intent.kind = DeliveryIntent::Kind::AreaPost;
  intent.firstNumber = 70000;
  intent.fileId = 0x0123456789ABCDEFull;
  intent.identity = 0xDEADBEEF;
  {
    DeliveryProgress progress(dos, "r.pos", f);
    // The replies dealt with are written down with the next store's
    // intent, in one record.
    progress.Dealt(128, 384, true);
    progress.Dealt(384, 640, false);
    ASSERT_TRUE(progress.WillStore(640, intent));
  }
  // The record as the releases before the slots wrote it: the bare record.
  std::string written = ReadFile(dir / "r.pos");
  uint32_t sequence = 0;
  std::string record = LatestProgressRecord(written, static_cast<uint32_t>(ReadFile(dir / "r.msg").size()), &sequence);
  ASSERT_EQ(sequence, 1u);
  ASSERT_EQ(record.size(), kProgressHeaderSize + 4);

  auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"as written", written, true},
      {"bare, as written before the slots", record, true},
      {"cut short", record.substr(0, kProgressHeaderSize), false},
      {"of another file", word(1) + record.substr(4), false},
      {"a kept reply off a block boundary", record.substr(0, kProgressHeaderSize) + word(130), false},
      {"a kept reply past the first not reached", record.substr(0, kProgressHeaderSize) + word(640), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "r.pos", c.bytes);
    DeliveryProgress progress(dos, "r.pos", f);
    EXPECT_EQ(progress.resumed(), c.taken);
    EXPECT_EQ(progress.ToDo(128), true);
    EXPECT_EQ(progress.ToDo(384), !c.taken);
    EXPECT_EQ(progress.ToDo(640), true);
    DeliveryIntent found = progress.IntentFor(640);
    EXPECT_EQ(found.kind, c.taken ? DeliveryIntent::Kind::AreaPost : DeliveryIntent::Kind::None);
    if (c.taken) {
      EXPECT_EQ(found.firstNumber, intent.firstNumber);
      EXPECT_EQ(found.fileId, intent.fileId);
      EXPECT_EQ(found.identity, intent.identity);
      EXPECT_EQ(progress.IntentFor(128).kind, DeliveryIntent::Kind::None);
    }
  }
  std::fclose(f);
}

// The two slots of the progress file: the valid one with the higher
// sequence number wins, a torn or unwritten one is passed over, and a file
// with no valid slot is read as the bare record of the releases before.
TEST_F(ReplyIntakeTest, TheProgressIsTheLatestWholeSlot) {
  std::string replies = ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks('+', 0, "B", "two", "2\r") +
                        ReplyBlocks('+', 0, "C", "three", "3\r");
  std::string replyBytes = BbsIdBlock("MYBBS") + replies;
  WriteFile(dir / "r.msg", replyBytes);
  const uint32_t replySize = static_cast<uint32_t>(replyBytes.size());
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("r.msg"), "rb", &f).ok());
  ASSERT_NE(f, nullptr);
  // Two records of this file: `early` (A dealt with) and `late` (A and B
  // dealt with), taken as the progress writes them.
  auto recordAfter = [&](int dealt) {
    {
      DeliveryProgress progress(dos, "r.pos", f);
      progress.Dealt(128, 384, false);
      if (dealt > 1) progress.Dealt(384, 640, false);
      EXPECT_TRUE(progress.Flush());
    }
    uint32_t sequence;
    return LatestProgressRecord(ReadFile(dir / "r.pos"), replySize, &sequence);
  };
  const std::string early = recordAfter(1), late = recordAfter(2);
  const uint32_t slot1 = ProgressSlotOffset(replySize);
  auto slots = [&](const std::string& first, const std::string& second) {
    std::string file = first;
    if (second.empty()) return file;
    file.resize(slot1, '\0');
    return file + second;
  };
  auto torn = [](std::string slot) {
    slot.resize(slot.size() - 2);
    return slot;
  };
  // A slot whose rewrite stopped after `n` bytes: the new bytes over the old.
  auto overwritten = [](const std::string& now, const std::string& before, size_t n) {
    std::string slot = before;
    slot.replace(0, n, now.substr(0, n));
    return slot;
  };
  auto flipped = [](std::string slot) {
    slot[kProgressSlotHeaderSize + 9] ^= 1;
    return slot;
  };
  enum Seen { None, Early, Late };
  struct Case {
    const char* name;
    std::string file;
    Seen seen;
    uint32_t sequence;  // as LatestProgressRecord tells it (0: no valid slot)
  } cases[] = {
      {"empty file", "", None, 0},
      {"slot 0 only", slots(EncodeProgressSlot(1, early), ""), Early, 1},
      {"both valid, slot 1 later", slots(EncodeProgressSlot(1, early), EncodeProgressSlot(2, late)), Late, 2},
      {"both valid, slot 0 later", slots(EncodeProgressSlot(3, late), EncodeProgressSlot(2, early)), Late, 3},
      {"stale sequence in slot 1", slots(EncodeProgressSlot(5, early), EncodeProgressSlot(4, late)), Early, 5},
      {"slot 1 torn short", slots(EncodeProgressSlot(1, early), torn(EncodeProgressSlot(2, late))), Early, 1},
      {"slot 1 with a changed byte", slots(EncodeProgressSlot(1, early), flipped(EncodeProgressSlot(2, late))), Early,
       1},
      {"slot 0 torn, slot 1 whole",
       slots(overwritten(EncodeProgressSlot(3, late), EncodeProgressSlot(1, early), 8), EncodeProgressSlot(2, early)),
       Early, 2},
      {"slot 0 rewritten but for its record",
       slots(overwritten(EncodeProgressSlot(3, early), EncodeProgressSlot(1, late), 20), EncodeProgressSlot(2, late)),
       Late, 2},
      {"slot 0 torn, slot 1 unwritten", torn(EncodeProgressSlot(1, late)), None, 0},
      {"slot 1 header only, cut off", slots(EncodeProgressSlot(1, early), EncodeProgressSlot(2, late).substr(0, 16)),
       Early, 1},
      {"old-format file", late, Late, 0},
      {"old-format file, cut short", late.substr(0, kProgressHeaderSize - 1), None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t sequence = 99;
    LatestProgressRecord(c.file, replySize, &sequence);
    EXPECT_EQ(sequence, c.sequence);
    WriteFile(dir / "r.pos", c.file);
    DeliveryProgress progress(dos, "r.pos", f);
    EXPECT_EQ(progress.resumed(), c.seen != None);
    EXPECT_EQ(progress.ToDo(128), c.seen == None);
    EXPECT_EQ(progress.ToDo(384), c.seen != Late);
    EXPECT_EQ(progress.ToDo(640), true);
    // Written on from what was read: the next run sees this run's record.
    progress.Dealt(640, 896, false);
    ASSERT_TRUE(progress.Flush());
    DeliveryProgress after(dos, "r.pos", f);
    EXPECT_TRUE(after.resumed());
    EXPECT_EQ(after.ToDo(640), false);
    EXPECT_EQ(after.ToDo(896), true);
  }
  std::fclose(f);
}

// Written in place many times, the file keeps its two slots and the next
// run takes the last record written, whichever slot holds it.
TEST_F(ReplyIntakeTest, TheProgressWrittenInPlaceResumesFromItsLastRecord) {
  std::string replies;
  for (int i = 0; i < 5; ++i) replies += ReplyBlocks('+', 0, "A", "one", "1\r");
  std::string replyBytes = BbsIdBlock("MYBBS") + replies;
  WriteFile(dir / "r.msg", replyBytes);
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("r.msg"), "rb", &f).ok());
  ASSERT_NE(f, nullptr);
  auto intentOf = [](int i) {
    DeliveryIntent intent;
    intent.kind = DeliveryIntent::Kind::AreaPost;
    intent.firstNumber = static_cast<uint32_t>(10 + i);
    intent.fileId = 1000u + static_cast<uint64_t>(i);
    intent.identity = 0xC0DE0000u + static_cast<uint32_t>(i);
    return intent;
  };
  for (int dealt = 1; dealt <= 4; ++dealt) {
    SCOPED_TRACE(dealt);
    {
      DeliveryProgress progress(dos, "r.pos", f);
      for (int i = 0; i < dealt; ++i) {
        uint32_t offset = 128 + 256 * i;
        ASSERT_TRUE(progress.WillStore(offset, intentOf(i)));
        progress.Dealt(offset, offset + 256, false);
      }
      // Cut off here, before the end of the file's replies: the last reply
      // dealt with is still to do, with the intent that finds it stored;
      // every one before it is done.
      DeliveryProgress cut(dos, "r.pos", f);
      const uint32_t last = 128 + 256 * (dealt - 1);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(cut.ToDo(128 + 256 * i), i >= dealt - 1) << "reply " << i;
      DeliveryIntent found = cut.IntentFor(last);
      EXPECT_EQ(found.kind, DeliveryIntent::Kind::AreaPost);
      EXPECT_EQ(found.firstNumber, intentOf(dealt - 1).firstNumber);
      EXPECT_EQ(found.fileId, intentOf(dealt - 1).fileId);
      EXPECT_EQ(found.identity, intentOf(dealt - 1).identity);
      ASSERT_TRUE(progress.Flush());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "r.pos.$$$"));
    DeliveryProgress after(dos, "r.pos", f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after.ToDo(128 + 256 * i), i >= dealt) << "reply " << i;
    EXPECT_EQ(after.IntentFor(128 + 256 * (dealt - 1)).kind, DeliveryIntent::Kind::None);
    std::filesystem::remove(dir / "r.pos");
  }
  std::fclose(f);
}

// The digests go to the file through one stream kept open for the upload:
// each Write is there at once, and one written after the caller's other
// line replaced or removed the file is in the file of that name.
TEST_F(ReplyIntakeTest, RememberedDeliveriesReachTheFileNamedDigests) {
  const uint64_t other = DeliveredReplies::PacketId(1, 1), packet = DeliveredReplies::PacketId(2, 2);
  const int64_t now = 1'800'000'000;
  auto seen = [&](uint64_t digest) {
    DeliveredReplies read(dos, "digests", now, 30);
    int64_t when = 0;
    return read.Delivered(digest, other, &when) && when == now;
  };
  DeliveredReplies delivered(dos, "digests", now, 30);
  delivered.Remember(11, packet, now);
  delivered.Write();
  EXPECT_TRUE(seen(11));
  delivered.Remember(12, packet, now);
  delivered.Write();
  EXPECT_TRUE(seen(11));
  EXPECT_TRUE(seen(12));
  EXPECT_EQ(std::filesystem::file_size(dir / "digests"), 2u * 24);

  // Replaced by another line (what it kept of it, written anew).
  std::string kept = ReadFile(dir / "digests");
  WriteFile(dir / "digests.new", kept);
  std::filesystem::rename(dir / "digests.new", dir / "digests");
  delivered.Remember(13, packet, now);
  delivered.Write();
  EXPECT_TRUE(seen(11));
  EXPECT_TRUE(seen(13));

  // Removed by another line (nothing was left to keep).
  std::filesystem::remove(dir / "digests");
  delivered.Remember(14, packet, now);
  delivered.Write();
  EXPECT_TRUE(seen(14));
  EXPECT_EQ(std::filesystem::file_size(dir / "digests"), 24u);
}

// Host replies go into the record store in batches, with the progress as
// the store's note: a next run takes the later of the note and the file,
// of this reply file only.
TEST_F(ReplyIntakeTest, TheProgressOfABatchIsTheStoresNoteWhenItIsTheLater) {
  std::string replies;
  for (int i = 0; i < 5; ++i) replies += ReplyBlocks('+', 0, "A", "one", std::to_string(i) + "\r");
  WriteFile(dir / "r.msg", BbsIdBlock("MYBBS") + replies);
  WriteFile(dir / "other.msg", BbsIdBlock("MYBBS") + replies + replies);
  auto at = [](int i) { return static_cast<uint32_t>(128 + 256 * i); };
  HostProgressNotes notes(*door);
  FILE* f = nullptr;
  ASSERT_TRUE(dos.Open(DosName("r.msg"), "rb", &f).ok());
  FILE* other = nullptr;
  ASSERT_TRUE(dos.Open(DosName("other.msg"), "rb", &other).ok());
  ASSERT_TRUE(f && other);
  auto deal = [&](DeliveryProgress& p, int i) {
    ASSERT_TRUE(p.WillStore(at(i), DeliveryIntent()));
    p.Dealt(at(i), at(i) + 256, false);
  };
  auto toDo = [&](FILE* file) {
    DeliveryProgress p(dos, "r.pos", file, &notes);
    std::string out;
    for (int i = 0; i < 5; ++i) out += p.ToDo(at(i)) ? "+" : "-";
    return out;
  };
  {
    // Reply 0 on its own (the file), 1 and 2 in a batch; then the run ends
    // before it writes the file again (a kill after the commit).
    DeliveryProgress p(dos, "r.pos", f, &notes);
    ASSERT_FALSE(p.inBatch());
    deal(p, 0);
    ASSERT_TRUE(p.BeginBatch());
    deal(p, 1);
    deal(p, 2);
    EXPECT_EQ(p.EndBatch(), 0u);
  }
  EXPECT_EQ(toDo(f), "---++");
  {
    // The next run goes on: reply 3 in the file is later than the note.
    DeliveryProgress p(dos, "r.pos", f, &notes);
    deal(p, 3);
    ASSERT_TRUE(p.Flush());
  }
  EXPECT_EQ(toDo(f), "----+");
  // Another reply file queued under the same name later (its note, of the
  // first file, is not its own): it starts from its beginning, and writes
  // past the note's sequence.
  std::filesystem::remove(dir / "r.pos");
  WriteFile(dir / "r.pos", "");
  {
    DeliveryProgress p(dos, "r.pos", other, &notes);
    EXPECT_FALSE(p.resumed());
    deal(p, 0);
    ASSERT_TRUE(p.Flush());
  }
  EXPECT_EQ(toDo(other), "-++++");
  // Without the file, the note is not looked for: a fresh start.
  std::filesystem::remove(dir / "r.pos");
  EXPECT_EQ(toDo(f), "+++++");
  // Clear takes the note too.
  {
    DeliveryProgress p(dos, "r.pos", f, &notes);
    ASSERT_TRUE(p.BeginBatch());
    deal(p, 0);
    EXPECT_EQ(p.EndBatch(), 0u);
    p.Clear();
  }
  std::string note;
  EXPECT_EQ(notes.Read("r.pos", &note), 0);
  std::fclose(f);
  std::fclose(other);
}

// A batch whose commit fails stores none of its replies: they stay for the
// next upload, which stores each of them once; the replies after it are
// not held back.
TEST_F(ReplyIntakeTest, ABatchThatCannotBeCommittedKeepsItsRepliesForTheNextUpload) {
  FaultVfs vfs;  // the store below is opened through it
  std::unique_ptr<RecordService> store = OpenRecordService(dir / "board.db", &dos);
  kernel.records = store.get();
  PutReplyFile(ReplyBlocks('+', 0, "A", "one", "1\r") + ReplyBlocks('+', 0, "B", "two", "2\r") +
               ReplyBlocks(' ', 5, "ALL", "three", "3\r") + ReplyBlocks('+', 0, "C", "four", "4\r"));
  // The first write of the store is the first batch's commit.
  vfs.FailNthWrite(1, FaultError::NoRoom);
  EXPECT_TRUE(DeliverReplyFile(*door).ok());
  EXPECT_EQ(vfs.fired(), 1);
  EXPECT_NE(kernel.shown.find("2 replies just delivered could not be stored after all. They stay for the next upload.\r"),
            std::string::npos)
      << kernel.shown;
  std::vector<std::string> to;
  for (const Mail& m : Emails()) to.push_back(m.to);
  EXPECT_EQ(to, std::vector<std::string>{"C"});
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{"00000001.msg"});

  kernel.shown.clear();
  EXPECT_TRUE(DeliverUpload(*door, false).ok());
  to.clear();
  for (const Mail& m : Emails()) to.push_back(m.to);
  EXPECT_EQ(to, (std::vector<std::string>{"A", "B", "C"})) << kernel.shown;  // by addressee, each once
  EXPECT_EQ(AreaMessages("fido/chat").size(), 1u);
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace qwk::test

// The index files: names, entries, the personal index's limit, and an index
// that cannot be opened.
#include "packet/index_files.h"
#include "packet/packet_names.h"

#include "packet_fixture.h"

namespace qwk::test {

namespace {

using namespace std::string_literals;

// The tests append entries through the fixture's door, then compare the files in the qwk directory
// and the text shown on the kernel with literal bytes. An entry is five bytes: the block number as
// a four-byte MBF single, then the low byte of the conference number. When nextBlock is the block
// handed over, the append has to come before the Write of the message it points at, because Write
// moves nextBlock on. Failures are brought about by removing the qwk directory.
class IndexFilesTest : public PacketFixture {};

}  // namespace

TEST_F(IndexFilesTest, NamesHaveAtLeastThreeDigits) {
  EXPECT_EQ(ConferenceIndexName(0), "qwk\\000.ndx");
  EXPECT_EQ(ConferenceIndexName(7), "qwk\\007.ndx");
  EXPECT_EQ(ConferenceIndexName(300), "qwk\\300.ndx");
  EXPECT_EQ(ConferenceIndexName(1000), "qwk\\1000.ndx");
  EXPECT_EQ(ConferenceIndexName(65535), "qwk\\65535.ndx");
}

TEST_F(IndexFilesTest, EmailGoesToItsConferenceAndThePersonalIndex) {
  // The first message of a packet has its header at block 2; the next one
  // (of 3 blocks) at block 5.
  AppendConferenceIndex(door->dos(), door->host, door->packet, 0, door->packet.nextBlock);
  AppendPersonalIndex(door->dos(), door->host, door->packet, 0, door->packet.nextBlock);
  // 200 characters need two body blocks, and the header makes three, so nextBlock goes from 2 to 5
  // for the second pair of entries.
  Write('+', 0, 34426, 0, "JOHN DOE", "SYSOP", "S", 0, 0, std::string(200, 'x'), "");
  AppendConferenceIndex(door->dos(), door->host, door->packet, 0, door->packet.nextBlock);
  AppendPersonalIndex(door->dos(), door->host, door->packet, 0, door->packet.nextBlock);
  // 00 00 00 82 is 2. In 00 00 20 83 the exponent 83h gives 4 and the mantissa 20h adds a quarter
  // of it, which makes 5. The s suffix keeps the NULs in the literal.
  EXPECT_EQ(ReadFile(dir / "qwk/000.ndx"), "\x00\x00\x00\x82\x00\x00\x00\x20\x83\x00"s);
  EXPECT_EQ(ReadFile(dir / "qwk/personal.ndx"), "\x00\x00\x00\x82\x00\x00\x00\x20\x83\x00"s);
  EXPECT_EQ(kernel.shown, "");
}

TEST_F(IndexFilesTest, ConferenceAbove255KeepsItsLowByteAndHasNoPersonalEntry) {
  AppendConferenceIndex(door->dos(), door->host, door->packet, 300, 2);
  AppendPersonalIndex(door->dos(), door->host, door->packet, 300, 2);
  AppendPersonalIndex(door->dos(), door->host, door->packet, 255, 130);
  // 300 is 12Ch, so only 2Ch is left in the entry; the file name still carries the full number.
  EXPECT_EQ(ReadFile(dir / "qwk/300.ndx"), "\x00\x00\x00\x82\x2C"s);
  // Just the entry for 255 is there, so the call for 300 added nothing. 130 is 128 + 2, stored as
  // 02 88.
  EXPECT_EQ(ReadFile(dir / "qwk/personal.ndx"), "\x00\x00\x02\x88\xFF"s);
}

TEST_F(IndexFilesTest, AnIndexThatCannotBeOpenedIsReportedAndSkipped) {
  std::filesystem::remove_all(dir / "qwk");
  AppendConferenceIndex(door->dos(), door->host, door->packet, 1, 2);
  AppendPersonalIndex(door->dos(), door->host, door->packet, 0, 2);
  EXPECT_EQ(kernel.shown, "Cannot append to qwk\\001.ndx\rCannot append to qwk\\personal.ndx\r");
  // The download goes on: the message itself is still written.
  Write(' ', 1, 34426, 0, "ALL", "X", "S", 0, 1, "text", "");
  EXPECT_EQ(MessagesBytes().size(), 256u);
}

TEST_F(IndexFilesTest, AnIndexThatCannotBeWrittenIsReportedOncePerFileAndPacket) {
  std::filesystem::remove_all(dir / "qwk");
  // Three rounds try each of the two files three times, but each file gets a single message.
  for (uint32_t block : {2u, 4u, 6u}) {
    AppendConferenceIndex(door->dos(), door->host, door->packet, 0, block);
    AppendPersonalIndex(door->dos(), door->host, door->packet, 0, block);
  }
  AppendConferenceIndexEntries(door->dos(), door->host, door->packet, 7, {8, 10});
  AppendConferenceIndexEntries(door->dos(), door->host, door->packet, 7, {12});
  // The personal index was already reported in the loop above, so this call shows nothing,
  // although conference 7 is new.
  AppendPersonalIndexEntries(door->dos(), door->host, door->packet, 7, {8});
  AppendConferenceIndex(door->dos(), door->host, door->packet, 8, 14);
  EXPECT_EQ(kernel.shown,
            "Cannot append to qwk\\000.ndx\rCannot append to qwk\\personal.ndx\r"
            "Cannot append to qwk\\007.ndx\rCannot append to qwk\\008.ndx\r");
  // The next packet is told again.
  kernel.shown.clear();
  // The memory of what was reported lives in the packet counters, so a fresh set makes the same
  // file name show up again.
  door->packet = PacketCounters{};
  AppendConferenceIndex(door->dos(), door->host, door->packet, 0, 2);
  EXPECT_EQ(kernel.shown, "Cannot append to qwk\\000.ndx\r");
}

}  // namespace qwk::test

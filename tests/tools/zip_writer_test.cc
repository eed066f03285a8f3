// The pkzip stand-in's writer: a member deflated in parallel blocks is one
// standard deflate stream that inflates to its bytes, whatever the number
// of threads; the archive opens in Info-ZIP's unzip; a full disk leaves
// neither an archive nor a temporary file.
#include "tools/zip_writer.h"

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"
#include "small_disk.h"

namespace qwk::test {

using tools::DeflateInBlocks;

namespace {

// Mail-like text (lines of words) and, where `noise`, bytes that do not pack.
std::string Sample(size_t size, bool noise, uint32_t seed = 7) {
  const char* words[] = {"packet ", "reader ", "echo ", "sysop ", "mail\r", "the ", "night "};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    if (noise) s.push_back(static_cast<char>(seed >> 24));
    else s += words[(seed >> 16) % 7];
  }
  s.resize(size);
  return s;
}

// Inflates a raw deflate stream; false unless it is one whole stream that
// ends exactly at its last byte.
bool Inflate(const std::vector<uint8_t>& stream, std::string* out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    out->append(buf, sizeof(buf) - z.avail_out);
  }
  bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace

TEST(ZipWriterTest, BlocksMakeOneStreamOfTheBytesWhateverTheThreads) {
  constexpr size_t kBlock = 4096;
  struct Case {
    const char* name;
    size_t size;
    bool noise;
  } cases[] = {
      {"empty", 0, false},
      {"one byte", 1, false},
      {"just under a block", kBlock - 1, false},
      {"one block", kBlock, false},
      {"one block and a byte", kBlock + 1, false},
      {"many blocks of text", 37 * kBlock + 123, false},
      {"many blocks of noise", 9 * kBlock + 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Sample(c.size, c.noise);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<uint8_t> one, many;
    uint32_t crcOne = 0, crcMany = 0;
    ASSERT_TRUE(DeflateInBlocks(data, bytes.size(), 6, kBlock, 1, &one, &crcOne));
    ASSERT_TRUE(DeflateInBlocks(data, bytes.size(), 6, kBlock, 8, &many, &crcMany));
    EXPECT_EQ(one, many);  // the same stream, however many threads made it
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(bytes.size())));
    EXPECT_EQ(crcMany, crc);
    std::string inflated;
    EXPECT_TRUE(Inflate(many, &inflated));
    EXPECT_TRUE(inflated == bytes);
  }
  // With each block primed with the one before, the packer's blocks cost
  // next to nothing against one stream made at once.
  std::string text = Sample(16 * tools::kZipBlockSize, false, 99);
  std::vector<uint8_t> blocks, whole;
  uint32_t crc = 0;
  ASSERT_TRUE(DeflateInBlocks(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 6, tools::kZipBlockSize, 4,
                              &blocks, &crc));
  ASSERT_TRUE(DeflateInBlocks(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 6, text.size(), 1, &whole,
                              &crc));
  EXPECT_LT(static_cast<double>(blocks.size()), 1.005 * static_cast<double>(whole.size()));
}

// A packet of a large messages.dat (many blocks) beside small members, made
// by the pkzip program: Info-ZIP's unzip finds every member sound and gives
// back its bytes.
TEST(ZipWriterTest, APacketOfManyBlocksOpensInInfoZip) {
  if (!HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  TempDir dir;
  std::string work = dir / "work";
  std::filesystem::create_directories(work + "/qwk");
  const std::string messages = Sample(3 * 1024 * 1024 + 777, false) + Sample(300000, true);
  WriteFile(work + "/messages.dat", messages);
  WriteFile(work + "/control.dat", "control\r\n");
  WriteFile(work + "/qwk/000.ndx", "");
  WriteFile(work + "/qwklist", "messages.dat\r\ncontrol.dat\r\nqwk\\000.ndx\r\n");
  std::string output;
  ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + work + "' && exec '" + Bin("pkzip") + "' MIRLOW.qwk @qwklist"},
                       &output),
            0)
      << output;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(work)) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 5u) << "a temporary file was left";
  ASSERT_EQ(RunProgram({"/usr/bin/unzip", "-t", work + "/mirlow.qwk"}, &output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
  for (const auto& [member, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"MESSAGES.DAT", messages}, {"CONTROL.DAT", "control\r\n"}, {"000.NDX", ""}}) {
    std::string got;
    ASSERT_EQ(RunProgram({"/usr/bin/unzip", "-p", work + "/mirlow.qwk", member}, &got), 0) << member;
    EXPECT_TRUE(got == bytes) << member;
  }
}

TEST(ZipWriterTest, AFullDiskLeavesNoArchiveAndNoTemporaryFile) {
  TempDir dir;
  std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  std::string noise = Sample(400 * 1024, true);  // does not pack: more than the disk holds
  WriteFile(dir / "BIG.DAT", noise);
  std::vector<tools::ZipInput> inputs = {{"BIG.DAT", dir / "BIG.DAT"}};
  int code = OnSmallDisk(disk, 128, [&] {
    std::vector<tools::ZipEntry> entries;
    std::string error;
    bool created = false;
    if (tools::WriteZip(disk + "/big.qwk", "BIG.QWK", inputs, [&] { created = true; }, &entries, &error)) return 1;
    if (!created) return 2;
    if (error.find("can't write BIG.QWK") != 0) return 3;
    if (!entries.empty()) return 4;
    if (!std::filesystem::is_empty(disk)) return 5;
    return 0;
  });
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a small disk";
  EXPECT_EQ(code, 0);
}

}  // namespace qwk::test

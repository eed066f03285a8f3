// The network readers on random bytes: whatever a damaged CONFIG.DOG,
// AREAS.BBS, access list or mark file holds, the tables stay within their
// bounds and every text within its field (run under the sanitizers, this
// catches any write past an end).
#include <cstring>
#include <filesystem>
#include <random>

#include "areas/area_list.h"
#include "areas/node_config.h"
#include "areas/high_water_marks.h"
#include "areas/subscriptions.h"
#include "door_fixture.h"

namespace qwk::test {

class GarbageInputTest : public DoorFixture {
 protected:
  void SetUp() override {
    unsetenv("MIRLECHO");
    Attach();
    std::filesystem::create_directories(dir / "a");
    CopyBounded(net->directory, "", 0);
  }
  // Random text: mostly printable, with blanks, line ends, NUL, Ctrl-Z,
  // digits and the characters the readers look for, in long runs too.
  std::string Garbage(std::mt19937& rng) {
    static const char kAlphabet[] = "abcXYZ0123456789 \t\r\n;:/.!-=\\\x01\x1a\xff";
    std::uniform_int_distribution<int> length(0, 3000), pick(0, sizeof(kAlphabet) - 1), run(1, 300);
    std::string s;
    int n = length(rng);
    while (static_cast<int>(s.size()) < n) {
      char c = kAlphabet[pick(rng)];
      s.append(static_cast<size_t>(pick(rng) == 0 ? run(rng) : 1), c);
    }
    // Words that make lines count.
    for (const char* word : {"NODE ", "AKA 2:", "NET ", "a ECHO", "REAL=Y", "A\\ TAG"}) {
      size_t at = std::uniform_int_distribution<size_t>(0, s.size())(rng);
      s.insert(at, word);
    }
    return s;
  }
};

TEST_F(GarbageInputTest, ReadersStayInBounds) {
  std::mt19937 rng(20261222);
  AreaEntry area;
  CopyBounded(area.directory, "A", 79);
  for (int round = 0; round < 300; ++round) {
    WriteFile(dir / "CONFIG.DOG", Garbage(rng));
    WriteFile(dir / "AREAS.BBS", Garbage(rng));
    WriteFile(dir / "a/mirlow.acc", Garbage(rng));
    std::string mark = Garbage(rng);
    mark.resize(static_cast<size_t>(round % 400), '\x1a');
    WriteFile(dir / "a/1.msg", mark);
    kernel.shown.clear();

    int16_t node = loadNodeConfig(door->dos(), net->directory, &net->node);
    EXPECT_TRUE(node == 0 || node == -1);
    EXPECT_GE(net->node.addressCount, 0);
    EXPECT_LE(net->node.addressCount, kMaxAddresses);

    EXPECT_TRUE(loadAreaList(door->dos(), door->host, "", &net->areas).ok());
    const AreaTable& t = net->areas;
    ASSERT_GE(t.count, 0);
    ASSERT_LE(t.count, kMaxAreas);
    EXPECT_NE(std::memchr(t.originText, 0, sizeof(t.originText)), nullptr);
    for (int i = 0; i < t.count; ++i) {
      ASSERT_NE(std::memchr(t.entries[i].directory, 0, kAreaFieldWidth), nullptr);
      ASSERT_NE(std::memchr(t.entries[i].tag, 0, kAreaFieldWidth), nullptr);
      bool directory = false;
      EXPECT_TRUE(door->dos().IsDirectory(DosName(t.entries[i].directory), &directory).ok());
      EXPECT_TRUE(directory);
    }
    net->areas.count = 1;
    net->areas.entries[0] = area;
    int16_t allowed = AreaAccessAllowed(door->dos(), door->host, net->areas, 0);
    EXPECT_TRUE(allowed == 0 || allowed == 1);

    uint16_t value = 0;
    EXPECT_EQ(ReadHighWaterMark(door->dos(), door->host, area, kProcessorMark, &value).ok(), round % 400 >= 190);
  }
}

}  // namespace qwk::test

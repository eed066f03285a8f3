/*
 * Checks how the text of a config.dog becomes a network's list of addresses and the path of its
 * tosser's lock. Each test writes the file into the network's directory, or into the one named by
 * MIRLECHO, loads it into net->node and reads the record back. That record outlives a load, and
 * numbers the file does not set keep their old values, so a test either resets it first or relies
 * on what the previous load left.
 */
#include "areas/node_config.h"

#include <cstdlib>

#include "door_fixture.h"

namespace qwk::test {

class NodeConfigTest : public DoorFixture {
 protected:
  void SetUp() override {
    // A value inherited from the environment would send the loads to another directory than the
    // one Config writes to.
    unsetenv("MIRLECHO");
    Attach();
    CopyBounded(net->directory, "net\\fido\\", 58);
  }
  void TearDown() override { unsetenv("MIRLECHO"); }
  void Config(const std::string& text) { WriteFile(dir / "net/fido/config.dog", text); }
  std::string Address(int i) {
    const NodeConfig& c = net->node;
    return std::to_string(c.zone[i]) + ":" + std::to_string(c.net[i]) + "/" + std::to_string(c.node[i]);
  }
};

struct AddressCase {
  std::string file;
  // 0 when the file held at least one setting the loader takes, else -1. An address is not
  // required: MAIL alone gives 0 with a count of 0, while BAUD, COM and MODEM give -1.
  int16_t result;
  int count;
  const char* addresses;  // "z:n/f z:n/f ..."
};

// A bare node number gets zone 1 and the net seen last, so "NODE 2:250/12 13" yields 2:250/12 and
// 1:250/13. A net/node pair without a zone leaves the zone of its slot untouched. Keywords match
// in either case, but only as whole words.
TEST_F(NodeConfigTest, AddressFormsAndKeywords) {
  const AddressCase cases[] = {
      {"NET 250\r\nNODE 12\r\n", 0, 1, "1:250/12"},
      {"NODE 250/12\n", 0, 1, "0:250/12"},  // first load: the zone stays 0
      {"AKA 2:250/99\nNODE 2:250/12\n", 0, 2, "2:250/99 2:250/12"},
      {"NODE 2:250/12 13\n", 0, 2, "2:250/12 1:250/13"},
      {"node 1:2/3.4\n", 0, 1, "1:2/3"},
      {"Node  ,x 7:8/9,junk 10\n", 0, 2, "7:8/9 1:8/10"},  // rest of a word is skipped
      {"NODE 1:2\n", 0, 1, "1:0/1"},                       // fits no full form: a bare node
      {"; a comment NODE 1:1/1\n\nMAIL C:\\MAIL\\\n", 0, 0, ""},
      {"BAUD 2400\nCOM 1\nMODEM ATZ\n", -1, 0, ""},
      {"", -1, 0, ""},
      {std::string("\x01\xff\x7f garbage \x00 NODE 1:1/1\n", 25), -1, 0, ""},
      {"NODEX 1:1/1\nXNODE 2:2/2\n", -1, 0, ""},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Without a fresh record a zone left by the row before would show up in "NODE 250/12", which
    // expects 0.
    net->node = NodeConfig{};
    Config(c.file);
    EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), c.result);
    ASSERT_EQ(net->node.addressCount, c.count);
    std::string got;
    for (int i = 0; i < c.count; ++i) {
      if (i) got += ' ';
      got += Address(i);
    }
    EXPECT_EQ(got, c.addresses);
  }
}

// The second file gives no zone, so slot 0 keeps the 2 from the first load and 251/13 reads as
// 2:251/13.
TEST_F(NodeConfigTest, NumbersNotSetKeepThePreviousLoadsValues) {
  Config("NODE 2:250/12\n");
  ASSERT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  Config("NODE 251/13\n");
  ASSERT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  EXPECT_EQ(Address(0), "2:251/13");
}

TEST_F(NodeConfigTest, MissingFileFailsAndLeavesTheRecord) {
  Config("NODE 2:250/12\n");
  ASSERT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  CopyBounded(net->directory, "net\\none\\", 58);
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), -1);
  EXPECT_EQ(net->node.addressCount, 1);
  EXPECT_EQ(Address(0), "2:250/12");
}

// NODE takes slot 0, so the AKA line fills slots 1 to 19 with 2:250/1 to 2:250/19. The six
// addresses beyond that are dropped and the load still succeeds.
TEST_F(NodeConfigTest, MoreThanTwentyAddressesKeepTheFirstTwenty) {
  std::string line = "AKA";
  for (int i = 1; i <= 25; ++i) line += " 2:250/" + std::to_string(i);
  Config("NODE 2:250/99\n" + line + "\n");
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  EXPECT_EQ(net->node.addressCount, 20);
  EXPECT_EQ(Address(0), "2:250/99");
  EXPECT_EQ(Address(19), "2:250/19");
}

TEST_F(NodeConfigTest, OverlongLinesAreReadInPieces) {
  // 254 characters fill the first piece; the NODE after them starts a piece
  // of its own and counts as a line.
  Config(std::string(254, 'x') + "NODE 3:33/333\n" + "NET " + std::string(400, '9') + "\n");
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  // The NET line, 404 characters long, is cut up too, and its pieces must not add an address.
  ASSERT_EQ(net->node.addressCount, 1);
  EXPECT_EQ(net->node.node[0], 333);
}

TEST_F(NodeConfigTest, MirlechoNamesTheOneConfigurationDirectory) {
  WriteFile(dir / "mailer/config.dog", "NODE 2:250/77\n");
  // The DOS spelling, in capitals and with a closing backslash, still finds the mailer directory
  // on disk.
  setenv("MIRLECHO", "MAILER\\", 1);
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
  EXPECT_EQ(Address(0), "2:250/77");
  setenv("MIRLECHO", "nowhere", 1);
  Config("NODE 2:250/12\n");  // the network's own file is not read then
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), -1);
}

}  // namespace qwk::test

namespace qwk::test {

// The value is the rest of the line, with outer blanks and quotes removed but inner blanks, case
// and slashes kept. TOSSERLOCK may stand before or after NODE.
TEST_F(NodeConfigTest, TheTossersLockIsTakenExactlyAsWritten) {
  struct Case {
    const char* file;
    const char* lock;
  } cases[] = {
      {"NODE 2:250/12\n", ""},
      {"NODE 2:250/12\nTOSSERLOCK /etc/CrashMail/crashmail.prefs.busy\r\n", "/etc/CrashMail/crashmail.prefs.busy"},
      {"tosserlock   \"/var/fido/My Prefs.busy\"  \nNODE 2:250/12\n", "/var/fido/My Prefs.busy"},
      {"TOSSERLOCK\nNODE 2:250/12\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A stale path shows that each load clears the lock even when the file names none; otherwise
    // one network would use another's lock.
    CopyBounded(net->node.tosserLock, "left from the last network", kTosserLockRoom - 1);
    Config(c.file);
    EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), 0);
    EXPECT_STREQ(net->node.tosserLock, c.lock);
  }
  // The lock alone is no setting of the mailer's.
  Config("TOSSERLOCK /x.busy\n");
  EXPECT_EQ(loadNodeConfig(door->dos(), net->directory, &net->node), -1);
}

}  // namespace qwk::test

// The board tool's networks and areas, read back through the door's own
// readers.
#include <filesystem>
#include <vector>

#include "context/network_loading.h"
#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/stored_message.h"
#include "door/startup.h"
#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

class NetworkVerbsTest : public DoorFixture {
 protected:
  void SetUp() override { board = dir / "b"; }
  int Mirlow(std::vector<std::string> args) {
    args.insert(args.begin(), Bin("mirlow"));
    return RunProgram(args);
  }
  // A door working in the board's door directory, with qwk.cfg loaded as
  // start-up loads it.
  void LoadBoard() {
    boardDos = std::make_unique<PosixDos>(LinuxPath(board + "/door"), &clock);
    door = NewDoor(Platform{&kernel, boardDos.get(), &serial});
    Attach();
    const char* argv[] = {"qwkdoor", "."};  // as mirlow run starts it
    ParseCommandLine(*door, 2, argv);
    EXPECT_TRUE(LoadNetworkList(*door).ok());
    LoadNetworkAreas(*door);
  }
  std::string board;
  std::unique_ptr<PosixDos> boardDos;
};

TEST_F(NetworkVerbsTest, NetworksAndAreasAsTheDoorReadsThem) {
  ASSERT_EQ(Mirlow({"init", board}), 0);
  ASSERT_EQ(Mirlow({"network", "add", board, "FidoNet", "--address", "2:250/12"}), 0);
  ASSERT_EQ(Mirlow({"network", "add", board, "Other"}), 0);
  ASSERT_EQ(Mirlow({"area", "add", board, "fidonet", "chat"}), 0);
  ASSERT_EQ(Mirlow({"area", "add", board, "FidoNet", "Tech.Talk"}), 0);
  ASSERT_EQ(Mirlow({"area", "add", board, "FidoNet", "--netmail"}), 0);

  std::string cfg = ReadFile(board + "/door/qwk.cfg");
  // Directories relative to the door's working directory, as DOS names.
  EXPECT_EQ(cfg, "2\r\nFidoNet\r\n..\\net\\FidoNet\\\r\nOther\r\n..\\net\\Other\\\r\n");
  EXPECT_EQ(ReadFile(board + "/net/FidoNet/AREAS.BBS"),
            "Mirlow BBS ! Sysop\r\n..\\net\\FidoNet\\chat CHAT\r\n..\\net\\FidoNet\\tech.talk TECH.TALK\r\n"
            "..\\net\\FidoNet\\netmail NETMAIL\r\n");

  // Each new area has the door's mark from the start, at 0.
  for (const char* area : {"chat", "tech.talk", "netmail"}) {
    SCOPED_TRACE(area);
    std::string mark = ReadFile(board + "/net/FidoNet/" + area + "/mirlow.msg");
    ASSERT_GE(mark.size(), kStoredHeaderSize);
    StoredMessage m;
    DecodeStoredHeader(reinterpret_cast<const uint8_t*>(mark.data()), &m);
    EXPECT_STREQ(m.subject, "ConfMail High Water Mark Stored Here");
    EXPECT_EQ(m.replyTo, 0);
  }

  LoadBoard();
  ASSERT_EQ(door->networks.networkCount, 2);
  EXPECT_STREQ(door->networks.entries[0].name, "FidoNet");
  EXPECT_EQ(door->networks.entries[0].areaCount, 3);
  EXPECT_EQ(door->networks.entries[1].areaCount, 0);  // a network without areas yet
  EXPECT_EQ(kernel.shown, "");
  // Other, loaded as the door loads it: its node has the default address.
  std::unique_ptr<LoadedNetwork> other;
  ASSERT_TRUE(LoadNetwork(*door, 1, &other).ok());
  EXPECT_EQ(other->node.addressCount, 1);
  EXPECT_EQ(other->node.zone[0], 1);
}

TEST_F(NetworkVerbsTest, BadInputIsRefusedWithNothingChanged) {
  ASSERT_EQ(Mirlow({"init", board}), 0);
  ASSERT_EQ(Mirlow({"network", "add", board, "FidoNet"}), 0);
  std::string cfg = ReadFile(board + "/door/qwk.cfg");
  std::string areas = ReadFile(board + "/net/FidoNet/AREAS.BBS");
  // Exit code 2: the command line is malformed; 1: understood, refused.
  const std::vector<std::pair<int, std::vector<std::string>>> refused = {
      {1, {"network", "add", board, "fidonet"}},                          // the same name
      {1, {"network", "add", board, "../escape"}},                        // not a plain name
      {1, {"network", "add", board, "a b"}},
      {2, {"network", "add", board, "New", "--address", "2:250"}},        // not an address
      {2, {"network", "add", board, "New", "--address", "0:1/1"}},
      {2, {"network", "add", board, "New", "--address", "2:99999/1"}},
      {1, {"network", "add", board, std::string(41, 'n')}},
      {1, {"network", "add", dir / "nowhere", "New"}},                    // no board
      {1, {"area", "add", board, "Missing", "CHAT"}},                     // no such network
      {1, {"area", "add", board, "FidoNet", "../up"}},
      {1, {"area", "add", board, "FidoNet", std::string(40, 'T')}},       // longer than a slot
      {1, {"area", "add", board, "FidoNet", "CHAT", "--netmail"}},        // netmail is NETMAIL
      {2, {"area", "add", board, "FidoNet"}},
  };
  for (const auto& [code, args] : refused) {
    SCOPED_TRACE(args[args.size() > 3 ? 3 : args.size() - 1]);
    EXPECT_EQ(Mirlow(args), code);
  }
  EXPECT_EQ(ReadFile(board + "/door/qwk.cfg"), cfg);
  EXPECT_EQ(ReadFile(board + "/net/FidoNet/AREAS.BBS"), areas);
  EXPECT_FALSE(std::filesystem::exists(board + "/net/New"));
  EXPECT_FALSE(std::filesystem::exists(board + "/escape"));

  ASSERT_EQ(Mirlow({"area", "add", board, "FidoNet", "CHAT"}), 0);
  EXPECT_EQ(Mirlow({"area", "add", board, "FidoNet", "chat"}), 1);  // already there

  // More networks than the door takes.
  for (int i = 1; i < 20; ++i) ASSERT_EQ(Mirlow({"network", "add", board, "N" + std::to_string(i)}), 0);
  EXPECT_EQ(Mirlow({"network", "add", board, "N20"}), 1);
  EXPECT_EQ(ReadFile(board + "/door/qwk.cfg").substr(0, 4), "20\r\n");

  // A network name too long for the door's area directories with a tag.
  ASSERT_EQ(Mirlow({"network", "add", dir / "b2", std::string(40, 'L')}), 1);  // no board there
  ASSERT_EQ(Mirlow({"init", dir / "b2"}), 0);
  ASSERT_EQ(Mirlow({"network", "add", dir / "b2", std::string(40, 'L')}), 0);
  EXPECT_EQ(Mirlow({"area", "add", dir / "b2", std::string(40, 'L'), std::string(39, 'T')}), 1);
}

TEST_F(NetworkVerbsTest, DemoBoardHasTwoNetworksWithMessages) {
  std::vector<RemovedNullMessage> removed;  // null messages the scans removed
  ASSERT_EQ(Mirlow({"init", "--demo", board}), 0);
  LoadBoard();
  ASSERT_EQ(door->networks.networkCount, 2);
  EXPECT_EQ(door->networks.entries[0].areaCount, 4);
  EXPECT_EQ(door->networks.entries[1].areaCount, 2);

  // FidoNet again: its chat area as the door sees it.
  CopyBounded(net->directory, door->networks.entries[0].directory, 58);
  ASSERT_TRUE(loadAreaList(door->dos(), door->host, StringPrintf("%sareas.bbs", net->directory).c_str(), &net->areas).ok());
  const AreaEntry& chat = net->areas.entries[0];
  EXPECT_STREQ(chat.tag, "CHAT");
  EXPECT_STREQ(net->areas.entries[3].tag, "NETMAIL");
  EXPECT_EQ(FindHighestMessage(door->dos(), chat.directory, &removed), 4);
  uint16_t mark = 0;
  EXPECT_TRUE(ReadHighWaterMark(door->dos(), door->host, chat, kDoorMark, &mark).ok());
  EXPECT_EQ(mark, 4);
  EXPECT_EQ(kernel.shown, "");

  std::string bytes = ReadFile(board + "/net/FidoNet/chat/2.msg");
  ASSERT_GT(bytes.size(), kStoredHeaderSize + 1);
  StoredMessage m;
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
  EXPECT_STREQ(m.from, "Alice Archer");
  EXPECT_EQ(std::strlen(m.date), 19u);
  EXPECT_NE(bytes.find(" * Origin: "), std::string::npos);
  bytes = ReadFile(board + "/net/FidoNet/netmail/2.msg");
  DecodeStoredHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &m);
  EXPECT_STREQ(m.to, "Demo Caller");
  EXPECT_EQ(m.attribute & kAttrPrivate, kAttrPrivate);
}

}  // namespace qwk::test

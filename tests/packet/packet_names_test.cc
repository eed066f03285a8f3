// The packet's names as commands, members and the caller's texts spell them:
// the BBS ID kept as the board spells it, only the extension changed in case.
#include "packet/packet_names.h"

#include <gtest/gtest.h>

namespace qwk::test {

TEST(PacketNamesTest, PacketNamesKeepTheIdAsItIs) {
  struct Case {
    const char* bbsId;
    const char* qwk;
    const char* rep;
    const char* shownQwk;
    const char* shownRep;
  } cases[] = {
      {"MIRLOW", "MIRLOW.qwk", "MIRLOW.rep", "MIRLOW.QWK", "MIRLOW.REP"},
      {"MyBbs", "MyBbs.qwk", "MyBbs.rep", "MyBbs.QWK", "MyBbs.REP"},
      {"a1", "a1.qwk", "a1.rep", "a1.QWK", "a1.REP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbsId);
    EXPECT_EQ(QwkPacketName(c.bbsId), c.qwk);
    EXPECT_EQ(ReplyPacketName(c.bbsId), c.rep);
    EXPECT_EQ(ShownPacketName(QwkPacketName(c.bbsId)), c.shownQwk);
    EXPECT_EQ(ShownPacketName(ReplyPacketName(c.bbsId)), c.shownRep);
  }
}

TEST(PacketNamesTest, MemberNames) {
  EXPECT_EQ(BulletinMemberName(1), "BLT-0.0");
  EXPECT_EQ(BulletinMemberName(16), "BLT-0.15");
  EXPECT_EQ(IndexMemberName("007.ndx"), "qwk\\007.ndx");
  EXPECT_EQ(ShownName(kNewFilesName), "NEWFILES.DAT");
  EXPECT_EQ(ShownName(kControlName), "CONTROL.DAT");
}

}  // namespace qwk::test

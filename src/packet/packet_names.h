// The names of a QWK packet's files, each spelled once here: the packet the
// door makes and the caller's reply packet, both named by the board's BBS ID,
// and the members the door writes or adds to the packet. All are DOS names
// in the door's working directory (the index files in its subdirectory qwk);
// the file layer matches them in any letter case and creates them in lower
// case. Where the caller is shown one, it is shown in capitals, as DOS shows
// names.
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

// The members the door writes.
constexpr char kMessagesName[] = "messages.dat";
constexpr char kControlName[] = "control.dat";
constexpr char kToReaderName[] = "toreader.ext";
constexpr char kNewFilesName[] = "newfiles.dat";
// The sysop's own files, added when they are there: the reader's area
// control settings and the three texts control.dat names.
constexpr char kDoorIdName[] = "door.id";
constexpr char kHelloName[] = "hello.txt";
constexpr char kWelcomeName[] = "welcome.txt";
constexpr char kGoodbyeName[] = "goodbye.txt";

// The index files: one per conference and the caller's personal one, in qwk.
constexpr char kIndexPattern[] = "qwk\\*.ndx";
constexpr char kPersonalIndexFile[] = "personal.ndx";
constexpr char kPersonalIndexName[] = "qwk\\personal.ndx";
// The member name of index file `file` ("qwk\" + file).
std::string IndexMemberName(const std::string& file);
// "qwk\001.ndx" for conference 1, "qwk\1000.ndx" for conference 1000.
std::string ConferenceIndexName(uint16_t conference);

// The member that carries the host's bulletin `number` (1..16): "BLT-0.0"
// for bulletin 1.
std::string BulletinMemberName(int number);

// A name that goes into a command line the kernel splits at blanks as one
// file: one word, not empty, no separator, drive, blank, quote or control
// character, not "." or "..".
bool PlainFileName(const std::string& name);

// The BBS ID names the packets and goes into the packer and protocol command
// lines. It is outside text (the control.dat template), so only an ID that is
// a plain file name is used.
bool PacketNameUsable(const char* bbsId);

// The DOS name of the packet the door makes and sends, "<BBS ID>.qwk", and
// of the reply packet the caller sends, "<BBS ID>.rep".
std::string QwkPacketName(const char* bbsId);
std::string ReplyPacketName(const char* bbsId);
// The extension of reply packets, for finding them: "rep".
constexpr char kReplyPacketExtension[] = "rep";

// A packet's name as the caller is shown it: the extension in capitals, the
// BBS ID as the board spells it ("MyBBS.QWK").
std::string ShownPacketName(const std::string& name);
// A member's name as the caller is shown it: in capitals ("NEWFILES.DAT").
std::string ShownName(const char* name);

}  // namespace qwk

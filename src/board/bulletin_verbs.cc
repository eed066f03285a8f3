// mirlow bulletin add: one of the host's bulletins, "bulletin.N" (N = 1 .. 16)
// in the door's working directory, which a download copies to callers whose
// bulletin time is older than the file's time stamp.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/bulletin_files.h"
#include "board/verbs.h"
#include "host/bulletin_times.h"

namespace qwk::board {

// Turns the host's bulletins into files in the door's directory and takes them away again, for the
// command line and for the demo board. Both verbs check their arguments before they open the
// board, so a refused command touches nothing. Adding and demo filling share WriteBulletin, which
// fixes the line ends, writes a temporary file and renames it. BulletinPath is the one place a
// number becomes a file path, so writing, removing and reporting agree on the name.
LinuxPath BulletinPath(const Board& board, int number) {
  return LinuxPath(board.DoorDir().str() + "/" + BulletinFileName(number));
}

bool WriteBulletin(const Board& board, int number, const std::string& text, std::string* error) {
  // DOS line ends; the file appears whole under its name or not at all.
  std::string bytes;
  // The look back is at `text`, not at `bytes`, so a CR LF pair passes unchanged and only a bare
  // LF gains a CR: "a\nb\r\n" becomes "a\r\nb\r\n". The test for i == 0 comes first because a
  // leading LF has no character before it.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  std::string path = BulletinPath(board, number).str();
  std::string temporary = path + ".new";
  {
    // The inner block closes the stream, and so flushes it, before the rename below; without it
    // the file could get its final name while bytes were still in the buffer. Truncating drops
    // whatever an earlier attempt left under the temporary name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      *error = "cannot write " + temporary;
      return false;
    }
  }
  // The temporary file lies in the same directory, so the rename stays within one file system and
  // replaces an older bulletin in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

namespace {

int RunBulletinAdd(const Args& args) {
  Options o(args, {}, {"--text-file"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2 || !o.Has("--text-file")) return Usage("bulletin add needs BOARD, N and --text-file F");
  const std::string& n = o.positional()[1];
  // The length and digit tests run first, so atoi sees only one or two digits and cannot overflow.
  // "07" is taken as 7, while "0", "00" and "17" are refused. The two-digit limit and the 16 in
  // the message are written out and must follow any change of kBulletinCount.
  if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
      std::atoi(n.c_str()) < 1 || std::atoi(n.c_str()) > kBulletinCount) {
    return Usage("N is a bulletin number from 1 to 16");
  }
  int number = std::atoi(n.c_str());
  // The text is read whole before the board is opened, so an unreadable file ends the command with
  // the old bulletin still in place.
  std::ifstream in(o.Get("--text-file"), std::ios::binary);
  if (!in) return Fail("cannot read " + o.Get("--text-file"));
  std::ostringstream text;
  text << in.rdbuf();
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  if (!WriteBulletin(board, number, text.str(), &error)) return Fail(error);
  std::printf("Bulletin %d stored as %s.\n", number, BulletinPath(board, number).c_str());
  return 0;
}

int RunBulletinRemove(const Args& args) {
  Options o(args, {}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2) return Usage("bulletin remove needs BOARD and N");
  long long number = 0;
  if (!ParseWholeNumber(o.positional()[1], 1, kBulletinCount, &number)) {
    return Usage("N is a bulletin number from 1 to 16");
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  const std::string path = BulletinPath(board, static_cast<int>(number)).str();
  // ENOENT gets its own message because it means that the number has no bulletin, not that the
  // removal went wrong.
  if (unlink(path.c_str()) != 0) {
    return Fail(errno == ENOENT ? "the board has no bulletin " + std::to_string(number) : "cannot remove " + path);
  }
  std::printf("Bulletin %lld removed; downloads no longer carry it.\n", number);
  return 0;
}

// The demo board's bulletins, new to every caller.
bool FillDemoBulletins(Board& board, std::string* error) {
  return WriteBulletin(board, 1,
                       "Welcome to Mirlow BBS!\n\nThe board is open day and night. Take your mail offline\n"
                       "with the QWK door: menu choice D packs it, U takes your replies.\n",
                       error) &&
         WriteBulletin(board, 2,
                       "Board rules\n\n1. Be kind.\n2. Keep echo mail on topic.\n3. No file sharing of "
                       "commercial software.\n",
                       error);
}

}  // namespace

MIRLOW_DEMO(40, FillDemoBulletins);

MIRLOW_VERB("bulletin add", "BOARD N --text-file F",
            "Stores the text of file F as the host's bulletin N (1..16), door/bulletin.N, with DOS\n"
            "line ends, replacing an older one. Its time stamp is now: a download gives it to\n"
            "every caller whose bulletin time is older.",
            RunBulletinAdd);

MIRLOW_VERB("bulletin remove", "BOARD N",
            "Removes the host's bulletin N (door/bulletin.N). The callers' bulletin times stay: a\n"
            "bulletin N stored again later is new to every caller who has not had it since.",
            RunBulletinRemove);

}  // namespace qwk::board

// The host's file-transfer programs, as the door starts them on the caller's
// line:
//
//   xmsend C MIRLOW.qwk     ymsend MIRLOW.qwk     zmsend MIRLOW.qwk
//   xmrecv mail\MIRLOW.rep  ymrecv mail\MIRLOW.rep  zmrecv mail\MIRLOW.rep
//
// The adapters run lrzsz (sx sb sz / rx rb rz) with standard input and output
// inherited: the caller's line. The last word is the file; the words before
// it are the DOS programs' options ("C": CRC, which the receiver chooses
// anyway) and are ignored, except --lrzsz DIR, the directory of the lrzsz
// programs (also the environment variable QWK_LRZSZ_DIR; default: PATH).
//
// A receive stores the file under exactly the path the door gave, whatever
// name the sender used: lrzsz receives into a private temporary directory
// beside the target (rb and rz in restricted mode), and the file it got is
// moved into place only when the transfer succeeded. When a batch brings
// several files, the one named like the target (case ignored) is taken, else
// the newest; the others are dropped. Xmodem pads a file to whole blocks: the
// pad stays (ZIP readers ignore bytes after the archive).
//
// A receive stores at most 64 MiB (--max-bytes=N, or the environment
// variable QWK_RECEIVE_MAX_BYTES; a sysop puts the option in programs.cfg):
// past it the transfer is cut off (the program killed), what came is removed
// and the caller is told. A receive that ends without a file for any reason
// (the cap, a program that failed or timed out, or could not run) cancels
// the caller's sender and swallows the caller's input until the line has
// been quiet for two seconds, so that nothing of the sender's data reaches
// the door as menu choices. localrecv takes no packet past the same cap.
//
// The local transfers of a demo board, for a caller at the board's own
// terminal (a BBS's local log-on); BOARD comes from MIRLOW_BOARD:
//   localsend [options] FILE  copies the file into BOARD/downloads/
//   localrecv [options] PATH  takes the newest reply packet (*.rep, case
//                             ignored) out of BOARD/uploads/ and stores it
//                             under PATH
// Exit codes: 0 done, 1 nothing transferred, 2 bad arguments.
#pragma once

#include <cstdint>
#include <string>

namespace qwk::tools {

constexpr uint64_t kDefaultReceiveMaxBytes = 64ull * 1024 * 1024;

enum class Protocol { Xmodem, Ymodem, Zmodem };

int SendMain(Protocol protocol, int argc, char** argv);
int ReceiveMain(Protocol protocol, int argc, char** argv);
int LocalSendMain(int argc, char** argv);
int LocalReceiveMain(int argc, char** argv);

// Copies `from` to `to` through a temporary file beside `to`, renamed into
// place; false with a reason.
bool CopyFileAtomically(const std::string& from, const std::string& to, std::string* error);

}  // namespace qwk::tools

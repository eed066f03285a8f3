// The reply files of one caller that are not yet fully delivered. A reply
// file belongs to the caller who sent it, never to a line or to mail\: the
// door moves it out of mail\ into the caller's own folder as soon as it is
// taken from the packet, delivers it from there, and removes it once every
// reply of it is stored. What could not be stored, or a delivery cut off by
// a hang-up, stays in the folder with its progress and is finished at the
// same caller's next upload; no other caller's upload ever reads it.
//
// Layout, relative to the working directory. A line's working directory
// reaches the board's one kept\ folder through a link (board/line_directory.h),
// so that a caller's folder is the same from every line:
//   kept\XXXXXXXX\          the caller's folder; XXXXXXXX is a checksum of
//                           the caller's name (upper case), in hex, taken
//                           with the next value when another name has it
//   kept\XXXXXXXX\owner     the caller's name, as the host knows it
//   kept\XXXXXXXX\lock      held (DenyReadWrite) while a door works on the
//                           folder, so that two doors never deliver it at once
//   kept\XXXXXXXX\NNNNNNNN.msg  a reply file, NNNNNNNN its place in the queue
//   kept\XXXXXXXX\NNNNNNNN.pos  its progress (delivery_progress.h)
//   kept\XXXXXXXX\refused.msg   the last reply file refused for a wrong BBS ID
//   kept\XXXXXXXX\delivered    the reply files delivered to their end, newest
//                           last, at most kRememberedFiles of them, each as
//                           4 bytes size and 4 bytes checksum (little-endian):
//                           a packet sent again after a line lost at its
//                           end stores nothing twice
//   kept\unowned\NNNNNNNN.msg   reply files found in mail\ after a cut-off
//                           intake: whose they are is not known, so they are
//                           never delivered, only kept for the sysop
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace qwk {

constexpr char kKeptDirectory[] = "kept";
constexpr char kUnownedDirectory[] = "kept\\unowned";
constexpr size_t kRememberedFiles = 64;

class CallerReplies {
 public:
  enum class OpenResult { Ok, Busy, Failed };

  explicit CallerReplies(Dos& dos) : dos_(dos) {}
  ~CallerReplies();
  CallerReplies(const CallerReplies&) = delete;
  CallerReplies& operator=(const CallerReplies&) = delete;

  // Finds (or makes) the folder of the caller `callerName` and locks it:
  // Busy while another door holds it, Failed when it cannot be made.
  OpenResult Open(const char* callerName);

  // The DOS name of the caller's folder ("kept\\XXXXXXXX").
  const std::string& folder() const { return folder_; }

  // The queued reply files, oldest first, as DOS names.
  std::vector<std::string> Queue();

  // What became of a reply file offered to the queue.
  enum class Intake { Queued, AlreadyQueued, DeliveredBefore, Failed };

  // Moves the file `dosPath` to the end of the queue (Queued, *queued its
  // new name). A file that says byte for byte what a queued file says, or a
  // file delivered to its end, is the same packet sent again after a lost
  // line: it is removed, not queued twice (AlreadyQueued, *queued naming
  // the file there; DeliveredBefore).
  Intake Enqueue(const char* dosPath, std::string* queued);

  // Remembers a reply file of `size` bytes and `checksum` as delivered to
  // its end.
  void RememberDelivered(uint32_t size, uint32_t checksum);

  // The progress file of a queued reply file.
  static std::string ProgressPath(const std::string& queued);

 private:
  // The fingerprints of the reply files delivered to their end; false when
  // they cannot be read.
  bool Delivered(std::string* bytes);

  Dos& dos_;
  std::string folder_;
  FILE* lock_ = nullptr;
};

// The queue numbers of "NNNNNNNN.msg" files in `dosDirectory`, ascending.
std::vector<uint32_t> QueueNumbers(Dos& dos, const std::string& dosDirectory);

// Moves `dosPath` into `dosDirectory` as the next "NNNNNNNN.msg": true with
// its new name in *moved.
bool MoveToQueueEnd(Dos& dos, const char* dosPath, const std::string& dosDirectory, std::string* moved);

}  // namespace qwk

// Posting a new message into an echo or netmail area: the one way anything
// of ours adds a *.MSG file to an area directory, used by the door for a
// caller's reply and by the board tool for a sysop's announcement.
//
// The area is shared with the door on other lines, with other posters and
// with the network's echo-mail processor, so a post must never lose or
// clobber a message and never show a half-written one:
//  - the whole message is written first into a file of its own in the area
//    directory, unnamed where the file system allows it (a poster that dies
//    leaves nothing), else under a temporary name, and only then linked
//    into place under its number; the link never replaces a file, so when
//    two posters choose the same number one of them takes the next;
//  - the number lies above the door's mark (mirlow.MSG), above the
//    processor's mark (1.MSG) and above the highest message of the area,
//    because a tosser never exports a message at or below its own mark, and
//    it is never 1, the processor's mark file;
//  - the name is in lower case (43.msg), the form Linux tossers open;
//  - afterwards the door's mark is raised to the number (never lowered);
//  - where the network names its tosser's lock, the post waits while the
//    tosser holds it and holds it from the reading of the marks to the
//    raising of the door's mark, so that a toss or a scan never runs beside
//    it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "areas/area_list.h"
#include "areas/tosser_lock.h"
#include "platform/dos.h"
#include "support/status.h"

namespace qwk {

struct Host;

// Stores `message` (a whole stored-message file: header and text) in
// `area`, under the tosser's lock `tosserLock` (the network's TOSSERLOCK;
// "" when it names none). *number is the number it was stored under, 0 when
// it was not (nothing is then left behind in the area). The result is the
// failure met, for the caller to report: the post's own (the lock, the
// message's file, its number), or, with the post stored, the door's mark
// not raised to it. Shows "\rSCANNING on message base. Hold.\r" once when
// the first number tried was taken.
Status PostToArea(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, const std::string& message,
                  uint16_t* number);

// An area held for a run of posts (the door delivering a reply file with
// many replies into one area): the tosser's lock is taken once, the marks
// and the area's highest message are read once, each post takes the number
// after the one before it, and the door's mark is raised once, to the
// highest number posted, when the hold is given back. The holding changes
// nothing a post promises: every message still appears whole under a
// number no file had (a number taken meanwhile by another poster is
// stepped past), above both marks and above every message of the area.
//
// Meanwhile a tosser that honours the lock, and every other poster of the
// network (the door on another line, `mirlow area post`), waits for the hold
// to end, as it waited for a single post before; a collection on another
// line sees the area's top at the door's mark of the hold's start, so the
// held posts come with that caller's next download. A hold is given back
// after kAreaHoldSeconds so that no waiter is kept longer than that.
struct AreaHold {
  bool held = false;
  AreaEntry area;            // the area held (its directory)
  // The area's directory, opened once for the posts' files (null when it
  // could not be: each post then takes a named temporary file).
  std::unique_ptr<DosNewFiles> files;
  TosserLock tosser;         // the tosser's lock, when the network names one
  uint32_t nextNumber = 0;   // the lowest number the next post may take
  bool passedTaken = false;  // numbers above the marks were taken (told once)
  uint16_t posted = 0;       // the highest number posted under the hold, 0 none
  int64_t since = 0;         // when it was taken, on the door's clock
  // The tosser's lock was lost and could not be had again: the hold posts
  // no more, and is to be given back (ReleaseArea).
  bool lockLost = false;
};

constexpr int64_t kAreaHoldSeconds = 2;

// Takes the area for a run of posts: waits for and takes the tosser's lock
// `tosserLock` ("" when the network names none) and reads where numbering
// starts. The lock's failure (nothing held) when it could not be had, for
// the caller to report.
Status HoldArea(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, AreaHold* hold);

// Whether the hold holds `area`, has not outlasted kAreaHoldSeconds and has
// not lost the tosser's lock.
bool HoldsArea(Dos& dos, const AreaHold& hold, const AreaEntry& area);

// Ends the hold: raises the door's mark to the highest number posted and
// gives the tosser's lock back. Nothing when nothing is held. The raise's
// failure, for the caller to report: the posts stand all the same, and the
// next post or collection raises the mark.
Status ReleaseArea(Dos& dos, Host& host, AreaHold* hold);

// The same post in two steps, for a poster that must be able to tell
// afterwards whether a post it was cut off in took place (the door
// delivering a reply packet writes down the PreparedPost before the commit).

// A message written into the area, unnamed or under a temporary name, not
// yet given its number.
struct PreparedPost {
  DosName temporary;         // DOS path of the written file, "" when unnamed
  uint32_t firstNumber = 0;  // the lowest number it may take
  bool passedTaken = false;  // numbers above the marks were taken already
  uint64_t fileId = 0;       // the written file (it keeps its id when linked)
  uint32_t identity = 0;     // PostIdentity of its bytes
  AreaHold own;  // the hold of a post made on its own (PreparePost), until the commit
  // The written file, without a name until the commit (it goes before the
  // directory `own` may hold open for it).
  std::unique_ptr<DosNewFile> unnamed;
  // Where the file system has no unnamed files: the temporary, which stays
  // open, and so locked, until the commit: a sweeper never takes it for a
  // dead poster's leftover.
  FILE* held = nullptr;
};

// Writes the message into a file of its own, unnamed where the file system
// allows it, else under a temporary name, in the area `hold` holds.
// IOError when it could not be written, with what the caller is told of it
// (nothing left behind; the hold stays).
Status PrepareHeldPost(Dos& dos, AreaHold& hold, const std::string& message, PreparedPost* post);

// Links the prepared message under the first free number from
// post.firstNumber on, removes the temporary name and closes the file; the
// hold's next number follows it. OK with the number in *number; else
// (*number 0, the temporary removed) IOError when no number could be
// linked, with what the caller is told of it. When the tosser took its lock
// over in the moment the hold took it, the post waits for the tosser and
// numbers anew; when the lock cannot be had again, the result is the lock's
// failure and the hold has lost its lock (hold.lockLost): the caller gives
// it back at once, after reporting, so that the posts made under it keep
// their raise.
Status CommitHeldPost(Dos& dos, Host& host, AreaHold& hold, PreparedPost& post, uint16_t* number);

// A post on its own: holds the area for just this post (PrepareHeldPost
// under post->own). The failure of HoldArea or PrepareHeldPost, for the
// caller to report (nothing left behind, the lock given back).
Status PreparePost(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, const std::string& message,
                   PreparedPost* post);

// Commits a post made on its own, raises the door's mark to it and gives
// the tosser's lock back. *number and the result as PostToArea gives them.
Status CommitPost(Dos& dos, Host& host, const AreaEntry& area, PreparedPost& post, uint16_t* number);

// Gives up a prepared post: its file goes; a post made on its own gives the
// tosser's lock back (a held area stays held).
void DiscardPost(Dos& dos, PreparedPost& post);

// The number of the message in `area`, numbered from `firstNumber` on, that
// is the file `fileId` and still carries a message of `identity`; 0 when
// there is none (the post never took place).
uint16_t FindCommittedPost(Dos& dos, const AreaEntry& area, uint32_t firstNumber, uint64_t fileId,
                           uint32_t identity);

// A checksum of what a message says: its addressee, sender, subject, date
// and text. The fields a tosser changes in a message it has exported (the
// attribute, the times read, the reply links) are left out.
uint32_t PostIdentity(const std::string& message);

// The temporary files of posts (their names match this pattern in the area
// directory). One older than kStalePostSeconds is the leftover of a poster
// cut off before it could link or remove it.
constexpr char kPostTemporaryPattern[] = "post*.tmp";
constexpr int64_t kStalePostSeconds = 3600;

// Whether `name` is the base name of a post's temporary file
// ("post" + six letters or digits + ".tmp"): nothing else in an area
// directory is ever removed in its name.
bool IsPostTemporaryName(const char* name);

// Removes the stale post temporaries of the area directory, logging each.
void RemoveStalePosts(Dos& dos, Host& host, const char* directory);

}  // namespace qwk

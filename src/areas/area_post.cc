// Posting into an area (see area_post.h).
#include "areas/area_post.h"

#include <cstdio>
#include <cstring>

#include "areas/area_list.h"
#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/stored_message.h"
#include "host/host.h"
#include "support/checksum.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr uint32_t kHighestNumber = 0xFFFF;  // message numbers are 16-bit

uint16_t Mark(Dos& dos, Host& host, const AreaEntry& area, int which) {
  uint16_t mark = 0;
  if (which == kProcessorMark) {
    // An area the processor has not worked in yet has no 1.MSG: no mark,
    // and nothing to report.
    std::string path = StringPrintf("%s\\1.MSG", area.directory);
    if (!dos.Stat(DosName(path), nullptr).ok()) return 0;
  }
  // Unread, the mark counts as 0: the numbers above the area's messages
  // are taken anyway.
  ReportFailure(host, ReadHighWaterMark(dos, host, area, which, &mark));
  return mark;
}

bool WriteWhole(FILE* f, const std::string& bytes) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fflush(f) == 0 && ok;
}

// The lowest number a post may take: above both marks and above the
// highest message. *passedTaken: numbers above the marks were taken.
uint32_t FirstPostNumber(Dos& dos, Host& host, const AreaEntry& area, bool* passedTaken) {
  uint16_t doorMark = Mark(dos, host, area, kDoorMark);
  uint16_t processorMark = Mark(dos, host, area, kProcessorMark);
  uint32_t aboveMarks = (doorMark > processorMark ? doorMark : processorMark) + 1u;
  // Above the highest message too: a tosser's mark passes every number up to
  // the highest message it saw, so a gap below it (a message removed, or a
  // mark that could not be read) is a number no scan ever exports.
  uint32_t aboveMessages = HighestMessageNumber(dos, area.directory) + 1u;
  uint32_t first = aboveMarks > aboveMessages ? aboveMarks : aboveMessages;
  if (first < 2) first = 2;  // 1.MSG is the processor's mark file
  // The first number above the marks was taken: the caller hears so, as when
  // the commit has to step past a number.
  *passedTaken = first > aboveMarks && aboveMarks >= 2;
  return first;
}

}  // namespace

Status HoldArea(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, AreaHold* hold) {
  *hold = AreaHold{};
  QWK_RETURN_IF_ERROR(TakeTosserLock(host, tosserLock, &hold->tosser));
  hold->area = area;
  hold->nextNumber = FirstPostNumber(dos, host, area, &hold->passedTaken);
  hold->since = dos.Now();
  hold->held = true;
  return Status::OK();
}

bool HoldsArea(Dos& dos, const AreaHold& hold, const AreaEntry& area) {
  if (!hold.held || hold.lockLost || std::strcmp(hold.area.directory, area.directory) != 0) return false;
  int64_t held = dos.Now() - hold.since;
  return held >= 0 && held < kAreaHoldSeconds;
}

Status ReleaseArea(Dos& dos, Host& host, AreaHold* hold) {
  if (!hold->held) return Status::OK();
  // Another poster may have raised the mark further meanwhile; a mark never
  // goes down. The posts stand whatever becomes of the mark: a mark not
  // raised is told, and the next post or collection raises it.
  Status raised;
  if (hold->posted != 0) raised = RaiseHighWaterMark(dos, host, hold->posted, hold->area, kDoorMark);
  ReleaseTosserLock(&hold->tosser);
  *hold = AreaHold{};
  return raised;
}

Status PrepareHeldPost(Dos& dos, AreaHold& hold, const std::string& message, PreparedPost* post) {
  const AreaEntry& area = hold.area;
  post->firstNumber = hold.nextNumber;
  post->passedTaken = hold.passedTaken;
  post->identity = PostIdentity(message);

  // The message goes into a file of its own without a name, written whole
  // with one write, and is named only at the commit.
  if (!hold.files) dos.OpenForNewFiles(DosName(area.directory), &hold.files).IgnoreError();
  if (hold.files && hold.files->Create(&post->unnamed).ok()) {
    if (!post->unnamed->Write(message.data(), message.size()).ok()) {
      post->unnamed.reset();
      return Status::IOError("", StringPrintf("\r\nCould not write %s\\%u.MSG\r\n", area.directory,
                                              static_cast<unsigned>(post->firstNumber)));
    }
    post->fileId = post->unnamed->fileId();
    return Status::OK();
  }
  FILE* f = nullptr;
  if (!dos.CreateUnique(DosName(area.directory), "post", &post->temporary, &f).ok()) {
    return Status::IOError("", StringPrintf("\r\nCould not open %s\\%u.MSG\r\n", area.directory,
                                            static_cast<unsigned>(post->firstNumber)));
  }
  DosDirEntry written;
  if (!WriteWhole(f, message) || !dos.Stat(post->temporary, &written).ok()) {
    dos.Remove(post->temporary).IgnoreError();
    std::fclose(f);
    std::string shown = post->temporary.str();
    post->temporary = DosName();
    return Status::IOError("", StringPrintf("\r\nCould not write %s\r\n", shown.c_str()));
  }
  post->fileId = written.fileId;
  post->held = f;
  return Status::OK();
}

namespace {

// Closes the written file of a post, named or not.
void ClosePostFile(PreparedPost& post) {
  post.unnamed.reset();
  // Closed only now: a close that fails after the bytes were flushed
  // changes nothing of the message.
  if (post.held) std::fclose(post.held);
  post.held = nullptr;
}

}  // namespace

Status CommitHeldPost(Dos& dos, Host& host, AreaHold& hold, PreparedPost& post, uint16_t* number) {
  *number = 0;
  const AreaEntry area = hold.area;
  if (!TosserLockStillHeld(hold.tosser)) {
    // The tosser started in the very moment its lock was taken, and runs:
    // wait for it to finish, then number the post anew.
    std::string flag = hold.tosser.path;
    hold.tosser = TosserLock{};
    Status locked = TakeTosserLock(host, flag.c_str(), &hold.tosser);
    if (!locked.ok()) {
      if (!post.temporary.empty()) dos.Remove(post.temporary).IgnoreError();
      ClosePostFile(post);
      // The posts made under the hold so far keep their raise: the caller
      // gives the hold back once it has told the caller of this.
      hold.lockLost = true;
      return locked;
    }
    uint32_t first = FirstPostNumber(dos, host, area, &post.passedTaken);
    // Never below the number written down for the post.
    if (first > post.firstNumber) post.firstNumber = first;
  }
  bool scanning = post.passedTaken;
  hold.passedTaken = false;  // said once, for the first post of the hold
  if (scanning) PrintText(host, "\rSCANNING on message base. Hold.\r");
  Status linked = Status::AlreadyExists("no number tried yet");
  uint32_t tried = post.firstNumber;
  for (; tried <= kHighestNumber; ++tried) {
    if (post.unnamed) {
      char name[16];
      std::snprintf(name, sizeof(name), "%u.msg", static_cast<unsigned>(tried));
      linked = post.unnamed->Link(name);
    } else {
      linked = dos.LinkNew(post.temporary,
                           DosName(StringPrintf("%s\\%u.MSG", area.directory, static_cast<unsigned>(tried))));
    }
    if (!linked.IsAlreadyExists()) break;
    if (!scanning) PrintText(host, "\rSCANNING on message base. Hold.\r");
    scanning = true;
  }
  if (!post.temporary.empty()) dos.Remove(post.temporary).IgnoreError();
  ClosePostFile(post);
  if (!linked.ok()) {
    if (tried > kHighestNumber) {
      return Status::IOError("", StringPrintf("\r\nNo free message number in %s\r\n", area.directory));
    }
    return Status::IOError("", StringPrintf("\r\nCould not open %s\\%u.MSG\r\n", area.directory,
                                            static_cast<unsigned>(tried)));
  }
  uint16_t posted = static_cast<uint16_t>(tried);
  if (posted > hold.posted) hold.posted = posted;
  if (tried + 1 > hold.nextNumber) hold.nextNumber = tried + 1;
  *number = posted;
  return Status::OK();
}

Status PreparePost(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, const std::string& message,
                   PreparedPost* post) {
  QWK_RETURN_IF_ERROR(HoldArea(dos, host, area, tosserLock, &post->own));
  Status prepared = PrepareHeldPost(dos, post->own, message, post);
  // Nothing was posted under the post's own hold: nothing to raise.
  if (!prepared.ok()) ReleaseArea(dos, host, &post->own).IgnoreError();
  return prepared;
}

Status CommitPost(Dos& dos, Host& host, const AreaEntry& area, PreparedPost& post, uint16_t* number) {
  (void)area;  // the hold taken with the post holds it
  Status committed = CommitHeldPost(dos, host, post.own, post, number);
  // The post's own hold has only this post to raise the mark to.
  Status released = ReleaseArea(dos, host, &post.own);
  return committed.ok() ? released : committed;
}

void DiscardPost(Dos& dos, PreparedPost& post) {
  if (!post.temporary.empty()) dos.Remove(post.temporary).IgnoreError();
  ClosePostFile(post);
  // Nothing was posted under a post's own hold: nothing to raise.
  ReleaseTosserLock(&post.own.tosser);
  post.own = AreaHold{};
}

Status PostToArea(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock, const std::string& message,
                  uint16_t* number) {
  *number = 0;
  PreparedPost post;
  QWK_RETURN_IF_ERROR(PreparePost(dos, host, area, tosserLock, message, &post));
  return CommitPost(dos, host, area, post, number);
}

uint32_t PostIdentity(const std::string& message) {
  // Addressee, sender, subject and date lead the header; the text follows it.
  size_t named = message.size() < kStoredTimesRead ? message.size() : kStoredTimesRead;
  uint32_t hash = Checksum(message.data(), named);
  if (message.size() > kStoredHeaderSize) {
    hash = Checksum(message.data() + kStoredHeaderSize, message.size() - kStoredHeaderSize, hash);
  }
  return hash;
}

uint16_t FindCommittedPost(Dos& dos, const AreaEntry& area, uint32_t firstNumber, uint64_t fileId,
                           uint32_t identity) {
  std::string pattern = StringPrintf("%s\\*.MSG", area.directory);
  for (const DosDirEntry& file : dos.Find(DosName(pattern))) {
    uint32_t n = MessageNumberOfName(file.name.c_str());
    if (file.directory || n < firstNumber || n > kHighestNumber) continue;
    std::string path = StringPrintf("%s\\%s", area.directory, file.name.c_str());
    DosDirEntry now;
    if (!dos.Stat(DosName(path), &now).ok() || now.fileId != fileId) continue;
    // The same file; its words must be the post's too, for a file id is
    // given again once the file it named is gone.
    FILE* f = nullptr;
    if (!dos.Open(DosName(path), "rb", &f).ok()) continue;
    std::string bytes;
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
    if (PostIdentity(bytes) == identity) return static_cast<uint16_t>(n);
  }
  return 0;
}

bool IsPostTemporaryName(const char* name) {
  if (std::strlen(name) != 14 || std::strncmp(name, "post", 4) != 0 || std::strcmp(name + 10, ".tmp") != 0) {
    return false;
  }
  for (int i = 4; i < 10; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

void RemoveStalePosts(Dos& dos, Host& host, const char* directory) {
  std::string pattern = StringPrintf("%s\\%s", directory, kPostTemporaryPattern);
  for (const DosDirEntry& file : dos.Find(DosName(pattern))) {
    if (file.directory || !IsPostTemporaryName(file.name.c_str())) continue;
    std::string path = StringPrintf("%s\\%s", directory, file.name.c_str());
    // Its poster holds it locked while it lives; unlocked, it is a leftover.
    if (dos.RemoveIfShortAndIdle(DosName(path), UINT64_MAX, 0)) {
      LogEvent(host, "leftover post temporary removed: %s", path.c_str());
    }
  }
}

}  // namespace qwk

// Copying the new bulletins into the packet (see bulletins.h).
#include "download/bulletins.h"

#include <cstdio>
#include <string>

#include "download/packet_members.h"
#include "host/bulletin_times.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "pointers/high_pointers.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

// Copies `from` to `to`; false (with `to` removed) when either could not be
// opened or a read or write failed.
bool CopyBulletin(Door& door, const std::string& from, const std::string& to, int number) {
  Dos& dos = door.dos();
  FILE* in = nullptr;
  if (!dos.Open(DosName(from), "rb", &in).ok()) {
    PrintFormatted(door.host, "Cannot read bulletin %d, skipped\r", number);
    return false;
  }
  FILE* out = nullptr;
  if (!dos.Open(DosName(to), "wb", &out).ok()) {
    std::fclose(in);
    PrintFormatted(door.host, "Cannot create %s, bulletin %d skipped\r", to.c_str(), number);
    return false;
  }
  char buffer[8192];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
    if (std::fwrite(buffer, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end of the file and on an error, so the stream is asked which it
  // was, before it is closed.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Buffered bytes may reach the disk only at the close, so a full disk can first show here, after
  // every fwrite succeeded.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    dos.Remove(DosName(to)).IgnoreError();
    PrintFormatted(door.host, "Cannot copy bulletin %d, skipped\r", number);
  }
  return ok;
}

}  // namespace

Status CollectBulletins(Door& door) {
  Dos& dos = door.dos();
  const CallerRecord caller(door.host.Caller());
  PrintText(door.host, "Collecting New Bulletins\r");
  int count = 0;

  // A bulletin that is missing, or whose name is a directory, keeps stamp 0 and so is not newer
  // than a stored time of 0 or later.
  int32_t stamps[kBulletinCount] = {};
  for (int k = 1; k <= kBulletinCount; ++k) {
    DosDirEntry entry;
    if (dos.Stat(DosName(BulletinFileName(k)), &entry).ok() && !entry.directory) {
      stamps[k - 1] = static_cast<int32_t>(entry.modified);
    }
  }

  int32_t times[kBulletinCount];
  // All sixteen start from the one time in the caller's record; it stands when the caller has no
  // bulletin file or that file cannot be opened.
  for (int32_t& t : times) t = caller.bulletinTime();
  std::string path;
  if (caller.hasBulletinFile() && PointerPath(door, kBulletinTimesName, &path)) {
    FILE* f = nullptr;
    if (dos.Open(DosName(path), "rb", &f).ok()) {
      uint8_t bytes[kBulletinTimesSize];
      size_t got = std::fread(bytes, 1, sizeof(bytes), f);
      std::fclose(f);
      DecodeBulletinTimes(bytes, got, times);
    }
  }

  for (int k = 1; k <= kBulletinCount; ++k) {
    // The stamp must be strictly later: with a stored time of 1000, a stamp of 1000 is skipped and
    // 1001 is copied.
    if (!(times[k - 1] < stamps[k - 1])) continue;
    std::string member = BulletinMemberName(k);
    // A failed copy is passed over before it is listed or counted, so the total shown covers only
    // bulletins that became members.
    if (!CopyBulletin(door, BulletinFileName(k), member, k)) continue;
    door.packet.anythingNew = true;
    // Keep 0 marks the copy as made for this packet: the download deletes it after packing, while
    // the host's own bulletin stays.
    QWK_RETURN_IF_ENDED(AddPacketMember(door, member.c_str(), 0));
    ++count;
  }
  PrintFormatted(door.host, "%d New Bulletins retrieved.\r", count);
  return Status::OK();
}

}  // namespace qwk

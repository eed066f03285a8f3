// pkzip and pkunzip stand-ins on libzip (see packer.h).
#include "tools/packer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "platform/dos.h"
#include "support/text.h"
#include "tools/zip_writer.h"

namespace qwk::tools {

namespace {

// Lets a unique_ptr close the archive on each way out of Unpack; a null handle never reaches it.
struct ArchiveDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};

// Both slashes separate: "A\B/C.TXT" gives "C.TXT". A name that ends in a slash gives "", which
// SafeMemberName takes for a directory entry.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ZipError(zip_t* za) { return za ? zip_strerror(za) : "unknown error"; }

// A failed zip_open leaves only a code and no archive to ask, so the text comes from a temporary
// error object. It is copied before zip_error_fini releases that object.
std::string ZipErrorCode(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

void Banner(FILE* out, const char* program, const char* what) {
  Say(out, "%s (qwkdoor stand-in on libzip)  %s", program, what);
}

}  // namespace

// Ends each line with CR LF and flushes it, so progress appears as the work goes on. File names
// come in as arguments and never as the format, where a percent sign in them would be read as a
// directive.
void Say(FILE* out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(out, format, ap);
  va_end(ap);
  std::fputs("\r\n", out);
  std::fflush(out);
}

// Takes digits only, so a sign, a blank or an empty text fails and leaves *value as it was. The
// limit of 18 digits stays well below 2^64, so strtoull cannot overflow.
bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Resolves against the current directory and takes a leading "./" off the result again, unless the
// argument itself began with a dot.
LinuxPath ResolveArgument(const DosName& dosName) {
  std::string resolved = ResolveDosPath(LinuxPath("."), dosName).str();
  if (resolved.rfind("./", 0) == 0 && !dosName.empty() && dosName.str()[0] != '.') resolved.erase(0, 2);
  return LinuxPath(resolved);
}

// Only the part before the first dot counts, in capitals and without trailing blanks, so "con
// .txt" is a device as well.
bool IsDosDevice(const std::string& name) {
  // DOS devices, with or without an extension ("CON.TXT" is the console).
  std::string stem = AsciiUpperCopy(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONFIG$"};
  for (const char* d : kDevices) {
    if (stem == d) return true;
  }
  // COM and LPT with exactly one digit: "LPT1" is a device, "COM10" and "COMA" are ordinary names.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      stem[3] >= '0' && stem[3] <= '9') {
    return true;
  }
  return false;
}

// Gives the bare file name to write: "SUB/A.TXT" becomes "A.TXT". An empty result with a reason is
// a refusal that Unpack reports; an empty result without one is passed over in silence.
std::string SafeMemberName(const std::string& name, std::string* reason) {
  reason->clear();
  if (name.empty()) {
    *reason = "has no name";
    return {};
  }
  // Unsigned, so that letters above 0x7F are not negative and taken for control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      *reason = "has control characters in its name";
      return {};
    }
  }
  // Judged on the whole name, before the directories are cut off; afterwards a name that climbs
  // out would look like any other.
  if (!DosNameStaysInside(DosName(name))) {
    *reason = "would leave the directory";
    return {};
  }
  std::string base = BaseName(name);
  if (base.empty()) return {};  // a directory entry: nothing to write, nothing to say
  if (base == ".") {
    *reason = "has no name";
    return {};
  }
  if (IsDosDevice(base)) {
    *reason = "names a device";
    return {};
  }
  return base;
}

// Settles the list of members first and writes the archive after that. A member that cannot be
// taken costs a warning and the rest go on. Returns 0 when all went in, 18 when some were skipped,
// 12 when none were left and 2 when the archive could not be written.
int Pack(const LinuxPath& archive, const std::vector<std::string>& members, const LinuxPath& workDir,
         FILE* out) {
  Banner(out, "PKZIP", "Create/Update Utility");
  struct Member {
    std::string name, path;
    uint64_t size;
  };
  std::vector<Member> take;
  std::set<std::string> names;
  bool skipped = false;
  for (const std::string& m : members) {
    if (!DosNameStaysInside(DosName(m))) {
      Say(out, "  Warning! refused %s: outside the working directory", m.c_str());
      skipped = true;
      continue;
    }
    std::string path = ResolveDosPath(workDir, DosName(m)).str();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Say(out, "  Warning! can't find %s", m.c_str());
      skipped = true;
      continue;
    }
    std::string name = AsciiUpperCopy(BaseName(m));
    // Members are stored without directories and in capitals, so "A\X.TXT" and "B\x.txt" are the
    // same name; the first one stays.
    if (!names.insert(name).second) {
      Say(out, "  Warning! %s is in the archive already: %s skipped", name.c_str(), m.c_str());
      skipped = true;
      continue;
    }
    take.push_back({name, path, static_cast<uint64_t>(st.st_size)});
  }
  std::string shown = AsciiUpperCopy(BaseName(archive.str()));
  if (take.empty()) {
    Say(out, "Nothing to do!");
    return 12;
  }
  std::vector<ZipInput> inputs;
  for (const Member& m : take) inputs.push_back({m.name, m.path});
  std::vector<ZipEntry> entries;
  std::string why;
  auto created = [&] { Say(out, "Creating ZIP: %s", shown.c_str()); };
  if (!WriteZip(archive.str(), shown, inputs, created, &entries, &why)) {
    Say(out, "PKZIP: (E2) %s", why.c_str());
    return 2;
  }
  // What went in, as PKZIP reports it.
  for (const ZipEntry& e : entries) {
    // The percentage saved, rounded: 1000 bytes packed into 333 give 100 - (33300 + 500) / 1000 =
    // 67. An empty member would divide by zero and one that did not shrink would give nothing to
    // show, so both count as 0.
    int ratio = e.size > 0 && e.compressedSize < e.size
                    ? static_cast<int>(100 - (e.compressedSize * 100 + e.size / 2) / e.size)
                    : 0;
    Say(out, "  Adding: %-12s  Deflating (%2d%%), done.", e.name.c_str(), ratio);
  }
  return skipped ? 18 : 0;
}

// A bad member does not stop the others: it is reported and the result becomes 1. Being unable to
// create a temporary file ends the run with 1 at once. Before extraction begins, 9 means that the
// archive or the directory is not there, 3 that the archive cannot be read and 4 that it passes a
// limit.
int Unpack(const LinuxPath& archiveLinuxPath, const LinuxPath& dirLinuxPath, const UnzipOptions& options,
           FILE* out) {
  const std::string& archivePath = archiveLinuxPath.str();
  const std::string& dirPath = dirLinuxPath.str();
  Banner(out, "PKUNZIP", "FAST! Extract Utility");
  std::string shown = AsciiUpperCopy(BaseName(archivePath));
  struct stat st;
  if (stat(archivePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(out, "PKUNZIP: (E9) Can't find %s", shown.c_str());
    return 9;
  }
  if (stat(dirPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Say(out, "PKUNZIP: (E9) Can't find the directory %s", dirPath.c_str());
    return 9;
  }
  int error = 0;
  // Read only: discarded however the unpacking ends.
  std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
  zip_t* za = archive.get();
  if (!za) {
    Say(out, "PKUNZIP: (W3) Warning! %s is not a ZIP file or is damaged (%s)", shown.c_str(),
        ZipErrorCode(error).c_str());
    return 3;
  }
  zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > options.maxMembers) {
    Say(out, "PKUNZIP: (E4) %s refused: %lld members, more than %llu", shown.c_str(),
        static_cast<long long>(count), static_cast<unsigned long long>(options.maxMembers));
    return 4;
  }
  // The whole packet is judged before anything is written.
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t zs;
    // libzip marks in valid which fields it could fill in; without a size the member cannot be
    // held against the cap.
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &zs) != 0 || !(zs.valid & ZIP_STAT_SIZE)) {
      Say(out, "PKUNZIP: (W3) Warning! %s is damaged: member %lld unreadable", shown.c_str(),
          static_cast<long long>(i));
      return 3;
    }
    total += zs.size;
    // The sum is unsigned and could wrap round to a small number if one member declared a size
    // near 2^64; the second test catches that member by itself.
    if (total > options.maxBytes || zs.size > options.maxBytes) {
      Say(out, "PKUNZIP: (E4) %s refused: its members hold more than %llu bytes", shown.c_str(),
          static_cast<unsigned long long>(options.maxBytes));
      return 4;
    }
  }
  Say(out, "Searching ZIP: %s", shown.c_str());
  bool trouble = false;
  uint64_t written = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t zs;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &zs);
    std::string raw = zs.name ? zs.name : "";
    std::string reason;
    std::string base = SafeMemberName(raw, &reason);
    if (base.empty()) {
      if (!reason.empty()) {
        Say(out, "  Refused: %s %s", raw.c_str(), reason.c_str());
        trouble = true;
      }
      continue;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes,
    // which is where a symbolic link shows itself. For archives from other systems those bits mean
    // something else.
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      Say(out, "  Refused: %s is a symbolic link", raw.c_str());
      trouble = true;
      continue;
    }
    // A file already there under any mix of capitals keeps its own spelling, so README.TXT takes
    // the place of readme.txt instead of standing beside it. A new file gets a lower-case name.
    std::string existing = FindNameNoCase(dirPath, base);
    std::string target = dirPath + "/" + (existing.empty() ? AsciiLowerCopy(base) : existing);
    if (!existing.empty()) {
      struct stat ts;
      // lstat looks at the name itself, so a symbolic link to a directory does not count as a
      // directory here; the rename below replaces the link and does not follow it.
      if (lstat(target.c_str(), &ts) == 0 && S_ISDIR(ts.st_mode)) {
        Say(out, "  Refused: %s: a directory of that name exists", raw.c_str());
        trouble = true;
        continue;
      }
      if (!options.overwrite) {
        Say(out, "  Skipped: %s exists (-o overwrites)", AsciiUpperCopy(base).c_str());
        trouble = true;
        continue;
      }
    }
    // In the target directory itself, so that the rename stays within one file system and swaps
    // the file in one step. Until then an older file of that name is untouched, and a member that
    // fails leaves it so.
    std::string temp = dirPath + "/.pkunzip-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
      Say(out, "PKUNZIP: (E2) can't write in %s: %s", dirPath.c_str(),
          errno == ENOSPC || errno == EDQUOT ? "no room on the board's disk" : std::strerror(errno));
      return 1;
    }
    // mkstemp makes the file accessible to its owner alone.
    fchmod(fd, 0644);
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    bool ok = zf != nullptr;
    // What went wrong, in words: a damaged member, or a disk that is full.
    std::string why = zf ? "" : ZipError(za);
    bool noRoom = false;
    uint64_t got = 0;
    char buf[65536];
    while (ok) {
      zip_int64_t n = zip_fread(zf, buf, sizeof(buf));
      if (n < 0) {
        ok = false;
        why = zip_file_strerror(zf);
        break;
      }
      if (n == 0) break;
      got += static_cast<uint64_t>(n);
      // Never more than the member declared, never beyond the cap.
      if (got > zs.size) {
        ok = false;
        why = "larger than the " + std::to_string(zs.size) + " bytes it claims";
        break;
      }
      // written holds only the members already in place, so a failed one uses up none of the cap.
      // With a cap of 1000 and 900 written, a block that brings this member to 101 bytes is
      // stopped before it reaches the disk.
      if (written + got > options.maxBytes) {
        ok = false;
        why = "the packet passes the " + std::to_string(options.maxBytes) + "-byte cap";
        break;
      }
      ssize_t w = 0;
      // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
      // After an interrupted call w is set to 0, so the step adds nothing and the same bytes are
      // tried again.
      for (zip_int64_t done = 0; done < n; done += w) {
        w = write(fd, buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) {
          w = 0;
          continue;
        }
        if (w <= 0) {
          ok = false;
          noRoom = w == 0 || errno == ENOSPC || errno == EDQUOT;
          why = noRoom ? "" : std::strerror(errno);
          // Leaves only the inner loop; ok being false then ends the outer one.
          break;
        }
      }
    }
    if (ok && got != zs.size) {
      ok = false;
      why = "shorter than the " + std::to_string(zs.size) + " bytes it claims";
    }
    if (zf) zip_fclose(zf);
    // Set after the last write, which would otherwise move the time to now.
    if (ok && (zs.valid & ZIP_STAT_MTIME)) {
      struct timespec times[2] = {{zs.mtime, 0}, {zs.mtime, 0}};
      futimens(fd, times);
    }
    // Some file systems report a full disk only at close, so the member counts as good only after
    // this. The file is closed in either case, but an earlier error keeps its own message.
    if (close(fd) != 0 && ok) {
      ok = false;
      noRoom = errno == ENOSPC || errno == EDQUOT;
      why = noRoom ? "" : std::strerror(errno);
    }
    if (!ok) {
      unlink(temp.c_str());
      if (noRoom) {
        Say(out, "  Not extracted: %s: no room on the board's disk", AsciiUpperCopy(base).c_str());
      } else {
        Say(out, "  Damaged: %s (%s), not extracted", AsciiUpperCopy(base).c_str(), why.c_str());
      }
      trouble = true;
      continue;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
      // Kept because unlink may change errno before the message is printed.
      int e = errno;
      unlink(temp.c_str());
      Say(out, "  Refused: %s: %s", AsciiUpperCopy(base).c_str(), std::strerror(e));
      trouble = true;
      continue;
    }
    written += got;
    Say(out, "  %s: %s", zs.comp_method == ZIP_CM_STORE ? "Extracting" : " Inflating", AsciiUpperCopy(base).c_str());
  }
  return trouble ? 1 : 0;
}

// The first word that is not an option is the archive, and the later ones are members or @ lists.
// Options are passed over wherever they stand.
int PkzipMain(int argc, char** argv) {
  std::string archive;
  std::vector<std::string> members;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.empty() || a[0] == '-') continue;  // DOS options
    if (archive.empty()) {
      archive = a;
      continue;
    }
    if (a[0] == '@') {
      std::string listName = a.substr(1);
      std::ifstream in(ResolveArgument(DosName(listName)).str(), std::ios::binary);
      if (!in) {
        Say(stdout, "PKZIP: (W18) Warning! can't open the list file %s", listName.c_str());
        // Only a warning: other names still get packed, and with none left Pack ends with 12.
        continue;
      }
      std::string line;
      while (std::getline(in, line)) {
        // Takes off the CR of a DOS line end and a closing Ctrl-Z along with the blanks around a
        // name, while blanks inside it stay. A line with nothing else on it is dropped.
        size_t b = line.find_first_not_of(" \t\r\x1a");
        size_t e = line.find_last_not_of(" \t\r\x1a");
        if (b == std::string::npos) continue;
        members.push_back(line.substr(b, e - b + 1));
      }
      continue;
    }
    members.push_back(a);
  }
  if (archive.empty()) {
    Say(stdout, "usage: pkzip ARCHIVE @LISTFILE | FILE...");
    return 12;
  }
  // The dot is looked for in the last component only, so "..\OUT" still gets its extension.
  std::string base = BaseName(archive);
  if (base.find('.') == std::string::npos) archive += ".ZIP";
  return Pack(ResolveArgument(DosName(archive)), members, LinuxPath("."), stdout);
}

// The limits from the environment are read first, so the command line overrides them. A malformed
// value there is ignored and the limit stays as it was, while a malformed option ends the program
// with 1.
int PkunzipMain(int argc, char** argv) {
  UnzipOptions options;
  if (const char* v = std::getenv("PKUNZIP_MAX_BYTES")) ParseCount(v, &options.maxBytes);
  if (const char* v = std::getenv("PKUNZIP_MAX_MEMBERS")) ParseCount(v, &options.maxMembers);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--max-bytes=", 0) == 0) {
      // 12 is the length of "--max-bytes=", as 14 is that of "--max-members=" below; each has to
      // change with its option's name.
      if (!ParseCount(a.substr(12), &options.maxBytes)) {
        Say(stdout, "pkunzip: --max-bytes needs a number of bytes");
        return 1;
      }
    } else if (a.rfind("--max-members=", 0) == 0) {
      if (!ParseCount(a.substr(14), &options.maxMembers)) {
        Say(stdout, "pkunzip: --max-members needs a number");
        return 1;
      }
    } else if (a == "-o" || a == "-O") {
      options.overwrite = true;
    } else if (!a.empty() && a[0] == '-') {
      // DOS PKUNZIP options (-#, -), -+, --, -3, ...) change nothing here.
    } else {
      words.push_back(a);
    }
  }
  if (words.empty() || words.size() > 2) {
    Say(stdout, "usage: pkunzip [-o] [--max-bytes=N] [--max-members=N] ARCHIVE [DIR]");
    return 9;
  }
  std::string archive = words[0];
  if (BaseName(archive).find('.') == std::string::npos) archive += ".ZIP";
  LinuxPath dir = words.size() > 1 ? ResolveArgument(DosName(words[1])) : LinuxPath(".");
  return Unpack(ResolveArgument(DosName(archive)), dir, options, stdout);
}

}  // namespace qwk::tools

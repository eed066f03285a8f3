// Reading AREAS.BBS into the AreaTable (see area_list.h).
//
// The file is shared with the network's tosser, in the ConfMail layout: an
// origin line first, then one line per area ("DIRECTORY TAG nodes..."),
// option lines after an area line ("REAL=Y", "DAYS=", "DELETED"), tosser
// settings ("-ZONEGATE=", "-PASSWORD") and comments (";"). Each line is
// classified in a fixed order; a line that names no existing directory is
// skipped. The parse only lists what it skipped; loadAreaList tells the
// caller and the board's log. A list that fails to read, or names a
// directory that cannot be looked at, is not read at all: taking the areas
// it failed on as gone would drop them from the caller's subscriptions and
// move the conference numbers of every area after them.
//
// The table has room for 200 areas and 79 characters of directory and tag.
// Areas beyond the 200th are left out (and counted in one message), and a
// line whose directory or tag does not fit is skipped with a message, so no
// name is ever cut into another directory's or tag's name. Option lines that
// follow a skipped area line belong to that line and are dropped with it.
#include "areas/area_list.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "platform/dos.h"
#include "support/text.h"

namespace qwk {

namespace {

// Lines of up to 255 characters; a longer one comes back in pieces.
constexpr int kLineRoom = 255;
constexpr size_t kFieldMax = kAreaFieldWidth - 1;
constexpr size_t kOriginMax = kOriginTextWidth - 1;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Takes the token at *p into `out` (capacity kLineRoom + 1) and moves *p
// past it. A CR, NUL or Ctrl-Z at the position ends the line's tokens.
// Returns false when the line has no further token.
bool TakeToken(const char** p, char* out) {
  out[0] = '\0';
  const char* s = *p;
  if (*s == '\r' || *s == '\0' || *s == 0x1A) return false;
  while (*s && IsBlank(*s)) ++s;
  size_t n = 0;
  while (*s && !IsBlank(*s)) out[n++] = *s++;
  out[n] = '\0';
  *p = s;
  return n > 0;
}

// The origin text of the first line: without its line end; with a "!", the
// text before the last "!" without the blanks in front of it.
void TakeOrigin(AreaTable& table, char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  if (char* bang = std::strrchr(line, '!')) {
    *bang = '\0';
    n = static_cast<size_t>(bang - line);
    while (n > 0 && IsBlank(line[n - 1])) line[--n] = '\0';
  }
  CopyBounded(table.originText, line, kOriginMax);
}

}  // namespace

bool IsNetmailArea(const AreaEntry& area) { return EqualNoCase(area.tag, kNetmailTag); }

bool ParseAreaList(const std::string& bytes, const DirectoryLookup& isDirectoryAt, AreaTable* tableOut,
                   std::vector<AreaListProblem>* problems) {
  AreaTable& table = *tableOut;
  table.count = 0;
  using Kind = AreaListProblem::Kind;
  auto problem = [&](Kind kind, const char* name, int count = 0) { problems->push_back({kind, name, count}); };

  bool originSeen = false;
  // The area the option lines apply to, and whether they belong to an area
  // line that was skipped.
  int lastArea = -1;
  bool dropOptions = false;
  int leftOut = 0;
  size_t pos = 0;
  char line[kLineRoom + 1];
  char first[kLineRoom + 1];
  char second[kLineRoom + 1];
  while (TakeLine(bytes, &pos, line, sizeof(line))) {
    if (line[0] == ';') continue;
    if (StartsWithNoCase(line, "-ZONEGATE=") || StartsWithNoCase(line, "-PASSWORD")) continue;
    const char* p = line;
    if (!TakeToken(&p, first)) continue;
    if (!originSeen) {
      TakeOrigin(table, line);
      originSeen = true;
      continue;
    }

    AsciiUpperInPlace(first);
    size_t length = std::strlen(first);
    if (length > 0 && first[length - 1] == '\\') first[--length] = '\0';
    bool isDirectory = false;
    Status looked = length > 0 ? isDirectoryAt(first, &isDirectory) : Status::OK();
    if (!looked.ok() && !looked.IsNotFound()) {
      // A name that could not be looked at may be an area: taken as a
      // line that is no area, it would drop the area and move every
      // conference number after it.
      problem(Kind::NotLookedAt, first);
      table.count = 0;
      return false;
    }
    if (isDirectory) {
      // An area line.
      if (!TakeToken(&p, second)) continue;  // no tag: not an area
      AsciiUpperInPlace(second);
      if (length > kFieldMax) {
        problem(Kind::DirectoryTooLong, first);
        lastArea = -1;
        dropOptions = true;
        continue;
      }
      if (std::strlen(second) > kFieldMax) {
        problem(Kind::TagTooLong, second);
        lastArea = -1;
        dropOptions = true;
        continue;
      }
      if (table.count >= kMaxAreas) {
        ++leftOut;
        lastArea = -1;
        dropOptions = true;
        continue;
      }
      AreaEntry& entry = table.entries[table.count];
      entry = AreaEntry{};
      std::memcpy(entry.directory, first, length + 1);
      CopyBounded(entry.tag, second, kFieldMax);
      lastArea = table.count++;
      dropOptions = false;
      continue;
    }

    // An option line.
    bool areaOption = std::strncmp(first, "REAL=", 5) == 0 || std::strncmp(first, "DAYS=", 5) == 0 ||
                      std::strncmp(first, "DELETED", 7) == 0;
    if (areaOption && dropOptions) continue;  // the options of a skipped area line
    if (table.count == 0) {
      problem(Kind::NoAreaYet, first);
    } else if (std::strncmp(first, "REAL=", 5) == 0) {
      table.entries[lastArea].useSecondName = first[5] == 'Y' ? 1 : 0;
    } else if (std::strncmp(first, "DAYS=", 5) == 0 || std::strncmp(first, "DELETED", 7) == 0) {
      // A tosser setting of the area: nothing for the door.
    } else {
      problem(Kind::NotADirectory, first);
    }
  }
  if (leftOut > 0) problem(Kind::AreasLeftOut, "", leftOut);
  return true;
}

AreaListProblemText DescribeAreaListProblem(const AreaListProblem& p, const char* listName) {
  using Kind = AreaListProblem::Kind;
  const char* name = p.name.c_str();
  switch (p.kind) {
    case Kind::DirectoryTooLong:
      return {StringPrintf("Area directory too long (max %zu characters): %s\r", kFieldMax, name),
              StringPrintf("area skipped in %s: directory longer than %zu characters: %s", listName, kFieldMax, name)};
    case Kind::TagTooLong:
      return {StringPrintf("Area tag too long (max %zu characters): %s\r", kFieldMax, name),
              StringPrintf("area skipped in %s: tag longer than %zu characters: %s", listName, kFieldMax, name)};
    case Kind::NoAreaYet:
      return {StringPrintf("Invalid directory %s\r", name),
              StringPrintf("line skipped in %s: %s is no directory", listName, name)};
    case Kind::NotADirectory:
      return {StringPrintf("Not a directory %s\r\n", name),
              StringPrintf("line skipped in %s: %s is no directory", listName, name)};
    case Kind::AreasLeftOut:
      return {StringPrintf("Too many areas in %s: %d left out, the most is %d.\r", listName, p.count, kMaxAreas),
              StringPrintf("%d areas of %s left out: the door takes at most %d", p.count, listName, kMaxAreas)};
    case Kind::NotLookedAt:
      return {std::string(), StringPrintf("%s not read: %s could not be looked at", listName, name)};
  }
  return {};
}

namespace {

// The directory checks of one load of an area list, answered from one
// listing of each directory the areas lie in: the name's last component is
// looked up (letter case ignored, the first listed of two case variants
// winning, as the file layer resolves a name) in its parent's listing, and
// the listing's entry type tells whether it is a directory. A name whose
// parent cannot be listed, or that has no parent to list, is looked at on
// its own, so every answer is the one the file layer would give.
class ListedDirectories {
 public:
  explicit ListedDirectories(Dos& dos) : dos_(dos) {}

  Status IsDirectory(const char* name, bool* directory) {
    const std::string whole(name);
    const size_t cut = whole.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0 || whole[cut - 1] == ':') return LookAlone(whole, directory);
    const std::string last = whole.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") return LookAlone(whole, directory);
    Parent* parent = Listed(whole.substr(0, cut));
    if (!parent) return LookAlone(whole, directory);
    auto found = parent->byUpperName.find(AsciiUpperCopy(last));
    // A name the listing does not hold is looked at in the directory: it
    // is not there, or was made after the listing, which moved the
    // directory's stamp.
    if (found == parent->byUpperName.end()) {
      return parent->directory->IsDirectory(last, DosDirectory::kNotListed, directory);
    }
    if (!parent->directory->TypeListed(found->second)) fromListingsAlone_ = false;
    return parent->directory->IsDirectory(parent->names[found->second], found->second, directory);
  }

  // Each directory listed, with its stamp; whether every answer came from
  // those listings.
  void TakeSources(AreaListSources* sources) {
    sources->listed = std::move(listed_);
    sources->fromListingsAlone = fromListingsAlone_;
  }

 private:
  struct Parent {
    std::unique_ptr<DosDirectory> directory;
    std::vector<std::string> names;
    std::unordered_map<std::string, size_t> byUpperName;  // upper-case form -> first listed index
  };

  Status LookAlone(const std::string& name, bool* directory) {
    fromListingsAlone_ = false;
    return dos_.IsDirectory(DosName(name), directory);
  }





  // The listing of `dosDirectory`, made at its first use; null when it
  // could not be listed.
  Parent* Listed(const std::string& dosDirectory) {
    std::string key = AsciiUpperCopy(dosDirectory);
    for (char& c : key) c = c == '/' ? '\\' : c;
    auto it = parents_.find(key);
    if (it != parents_.end()) return it->second.get();
    auto parent = std::make_unique<Parent>();
    if (!dos_.OpenDirectory(DosName(dosDirectory), &parent->names, &parent->directory).ok()) parent.reset();
    if (parent) {
      for (size_t i = 0; i < parent->names.size(); ++i) parent->byUpperName.emplace(AsciiUpperCopy(parent->names[i]), i);
      listed_.emplace_back(dosDirectory, parent->directory->stamp());
    }
    Parent* listed = parent.get();
    parents_.emplace(std::move(key), std::move(parent));
    return listed;
  }

  Dos& dos_;
  std::unordered_map<std::string, std::unique_ptr<Parent>> parents_;
  std::vector<std::pair<std::string, FileStamp>> listed_;
  bool fromListingsAlone_ = true;
};

// What the caller is told and what the board's log gets of each problem of
// the list `listName`; a list not read to its end tells nothing of the
// areas it left out.
void ReportProblems(Host& host, const char* listName, const std::vector<AreaListProblem>& problems, bool readWhole) {
  for (const AreaListProblem& p : problems) {
    if (p.kind == AreaListProblem::Kind::AreasLeftOut && !readWhole) continue;
    AreaListProblemText text = DescribeAreaListProblem(p, listName);
    if (!text.shown.empty()) PrintText(host, text.shown.c_str());
    if (!text.logged.empty()) LogEvent(host, "%s", text.logged.c_str());
  }
}

}  // namespace

void ReportAreaListProblems(Host& host, const char* listName, const std::vector<AreaListProblem>& problems) {
  ReportProblems(host, listName, problems, true);
}

Status loadAreaList(Dos& dos, Host& host, const char* path, AreaTable* table, AreaListSources* sources) {
  table->count = 0;
  const char* listName = path && path[0] ? path : "AREAS.BBS";
  FILE* f = nullptr;
  if (!dos.Open(DosName(listName), "r", &f).ok()) return Status::NotFound(StringPrintf("%s cannot be opened", listName));
  std::string bytes;
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, got);
  // A list cut short by a failing read is not the list: its missing areas
  // would be taken as removed.
  bool readWhole = std::ferror(f) == 0;
  std::fclose(f);
  std::vector<AreaListProblem> problems;
  ListedDirectories directories(dos);
  bool usable = ParseAreaList(
      bytes, [&directories](const char* name, bool* directory) { return directories.IsDirectory(name, directory); },
      table,
      &problems);
  ReportProblems(host, listName, problems, readWhole);
  if (sources) {
    directories.TakeSources(sources);
    sources->problems = std::move(problems);
  }
  if (!usable) return Status::IOError(StringPrintf("%s not read: a directory it names could not be looked at", listName));
  if (!readWhole) {
    LogEvent(host, "%s could not be read to its end", listName);
    table->count = 0;
    return Status::IOError(StringPrintf("%s could not be read to its end", listName));
  }
  return Status::OK();
}

}  // namespace qwk

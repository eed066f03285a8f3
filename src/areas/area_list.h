// A network's echo areas, read from its AREAS.BBS into the door's one
// AreaTable: the areas in file order (an area is known by its index, which the
// QWK conference numbers build on), the origin text, and which of the caller's
// names signs posts in each area.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/status.h"

namespace qwk {

struct Host;

constexpr int kMaxAreas = 200;
constexpr int kAreaFieldWidth = 80;   // 79 characters and a NUL
constexpr int kOriginTextWidth = 127; // 126 characters and a NUL

struct AreaEntry {
  char directory[kAreaFieldWidth] = {};  // upper-cased, no trailing backslash
  char tag[kAreaFieldWidth] = {};        // upper-cased
  int16_t useSecondName = 0;
  uint16_t topNumber = 0;  // message numbers run from 1 to 65535
};

struct AreaTable {
  AreaEntry entries[kMaxAreas];
  int16_t count = 0;
  char originText[kOriginTextWidth] = {};
};

// The tag of a network's netmail area.
constexpr char kNetmailTag[] = "NETMAIL";
bool IsNetmailArea(const AreaEntry& area);

// What the parse of an area list met, in file order: a line it skipped, the
// areas it left out, or a name it could not look at (which makes the list
// unusable). `name` is the directory, tag or word concerned; `count` the
// areas left out.
struct AreaListProblem {
  enum class Kind { DirectoryTooLong, TagTooLong, NoAreaYet, NotADirectory, AreasLeftOut, NotLookedAt };
  Kind kind;
  std::string name;
  int count = 0;
};

// What the caller is told of a problem met in the list `listName` ("" when
// the caller is told nothing: lines ending in "\r") and what the board's log
// gets of it.
struct AreaListProblemText {
  std::string shown;
  std::string logged;
};
AreaListProblemText DescribeAreaListProblem(const AreaListProblem& problem, const char* listName);

// Whether `name` (upper-cased, no trailing backslash) is a directory, into
// *directory; the result as Dos::IsDirectory gives it (IOError when it
// could not be looked at).
using DirectoryLookup = std::function<Status(const char* name, bool* directory)>;

// Parses the bytes of an area list into *table, reading its lines as the
// door always has (at most 255 characters at a time). True when the list is
// usable; false, with no areas, when a name it holds could not be looked at.
// Touches nothing but its arguments.
bool ParseAreaList(const std::string& bytes, const DirectoryLookup& isDirectory, AreaTable* table,
                   std::vector<AreaListProblem>* problems);

// What a load of an area list rests on besides the list itself, so that a
// later pass can tell whether loading it again would give the same: the
// directories its checks listed (by the DOS name they were listed under),
// each with its stamp taken as it was listed, and whether every check was
// answered from those listings alone. Not when one looked past them: a
// link, a name with no parent to list, a parent that could not be listed.
// With the problems the load reported, to report them again when the load
// is used once more.
struct AreaListSources {
  std::vector<std::pair<std::string, FileStamp>> listed;
  bool fromListingsAlone = true;
  std::vector<AreaListProblem> problems;
};

// The door's load of the area list at `path` ("" means AREAS.BBS in the
// working directory) into *table: the caller is told of each line skipped
// and the board's log gets each problem. OK when read; NotFound when it
// cannot be opened, IOError when it cannot be read to its end or a
// directory it names cannot be looked at (the table then holds no areas).
// *sources, when given, receives what the load rests on.
Status loadAreaList(Dos& dos, Host& host, const char* path, AreaTable* table, AreaListSources* sources = nullptr);

// Tells the caller and the board's log again of the problems of a list
// that was read whole, as its load told them.
void ReportAreaListProblems(Host& host, const char* listName, const std::vector<AreaListProblem>& problems);

}  // namespace qwk

// AREAS.BBS, a network's area list shared with its tosser, through the pure
// parser alone: no board, no kernel. Which names are directories is told by
// the names themselves (those ending in a digit or an "A" are; one holding a
// "?" could not be looked at), so the fuzzer reaches area lines, option
// lines and the unreadable case alike. fuzz_areas_use runs the same bytes
// through the door's load on a board, with the subscriptions and access
// lists that follow.
#include <cstring>
#include <string>
#include <vector>

#include "areas/area_list.h"
#include "fuzz_board.h"
#include "platform/dos.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto isDirectory = [](const char* name, bool* directory) {
    *directory = false;
    if (std::strchr(name, '?')) return Status::IOError(std::string(name) + " cannot be looked at");
    size_t n = std::strlen(name);
    char last = n > 0 ? name[n - 1] : '\0';
    *directory = (last >= '0' && last <= '9') || last == 'A';
    return Status::OK();
  };
  static AreaTable table;  // large: not on the stack
  std::vector<AreaListProblem> problems;
  bool usable = ParseAreaList(bytes, isDirectory, &table, &problems);
  FUZZ_CHECK(table.count >= 0 && table.count <= kMaxAreas);
  FUZZ_CHECK(Terminated(table.originText, sizeof(table.originText)));
  // Unusable exactly when a name could not be looked at: then no areas, and
  // that is the last thing met.
  bool notLookedAt = !problems.empty() && problems.back().kind == AreaListProblem::Kind::NotLookedAt;
  FUZZ_CHECK(usable == !notLookedAt);
  if (!usable) FUZZ_CHECK(table.count == 0);
  for (int i = 0; i < table.count; ++i) {
    const AreaEntry& e = table.entries[i];
    FUZZ_CHECK(Terminated(e.directory, sizeof(e.directory)));
    FUZZ_CHECK(Terminated(e.tag, sizeof(e.tag)));
    FUZZ_CHECK(e.directory[0] != '\0' && e.tag[0] != '\0');
    FUZZ_CHECK(e.useSecondName == 0 || e.useSecondName == 1);
  }
  // Areas left out are counted, and only once, last.
  for (size_t i = 0; i < problems.size(); ++i) {
    if (problems[i].kind != AreaListProblem::Kind::AreasLeftOut) continue;
    FUZZ_CHECK(problems[i].count > 0 && i + 1 == problems.size());
  }
  return 0;
}

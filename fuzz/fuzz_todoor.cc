// todoor.ext, the area choices a reader sends: every line read as a choice
// or as a line not understood, never more than a line holds.
#include <string>

#include "fuzz_board.h"
#include "reply/todoor.h"

using namespace qwk;
using namespace qwk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const ToDoorLine& line : ParseToDoor(bytes)) {
    FUZZ_CHECK(line.text.size() <= kToDoorLineMax);
    FUZZ_CHECK(line.text.find('\n') == std::string::npos);
    FUZZ_CHECK(!line.text.empty());
    if (line.kind == ToDoorLine::Kind::Reset) FUZZ_CHECK(line.last >= -1 && line.last <= 0xFFFF);
    if (line.kind != ToDoorLine::Kind::Reset) FUZZ_CHECK(line.last == -1);
  }
  return 0;
}

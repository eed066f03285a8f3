// The long-field lines at the top of a reply's text: whatever the text,
// what is taken lies within it, each value fits what readers write, and
// lines written from the values read back as they were.
#include <string>

#include "fuzz_board.h"
#include "packet/long_fields.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace {

bool Breaks(const std::string& v, char separator) {
  for (char c : v) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || b == 0x8D || b == 0xE3 || c == separator) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (char separator : {'\r', static_cast<char>(0xE3)}) {
    LongFields fields;
    size_t taken = ReadLongFields(text, size, separator, &fields);
    FUZZ_CHECK(taken <= size);
    FUZZ_CHECK((taken == 0) == !fields.any());
    for (const std::string* v : {&fields.from, &fields.to, &fields.subject}) {
      FUZZ_CHECK(v->size() <= kLongFieldMax);
      FUZZ_CHECK(v->find(separator) == std::string::npos);
    }
    std::string copy(text, size);
    LongFields again = TakeLongFields(&copy, separator);
    FUZZ_CHECK(copy.size() == size - taken);
    FUZZ_CHECK(again.from == fields.from && again.to == fields.to && again.subject == fields.subject);
    // Written back, values longer than a header holds read as they were
    // (trailing blanks aside, which reading drops).
    std::string lines = LongFieldLines(fields.from.c_str(), fields.to.c_str(), fields.subject.c_str(), separator);
    LongFields back;
    ReadLongFields(lines.data(), lines.size(), separator, &back);
    auto same = [&](const std::string& a, const std::string& b) {
      if (a.size() <= kShortFieldWidth || a.find('\0') != std::string::npos || Breaks(a, separator)) return true;
      return a == b;
    };
    FUZZ_CHECK(same(fields.from, back.from));
    FUZZ_CHECK(same(fields.to, back.to));
    FUZZ_CHECK(same(fields.subject, back.subject));
  }
  return 0;
}

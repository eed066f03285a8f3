// The control.dat template read back through the pure parser alone (no
// board, no kernel): every field terminated, every problem on one of the
// five lines, and an identity that fits its lines written by the encoder
// and read again unchanged, with nothing amiss.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_board.h"
#include "packet/control_dat.h"
#include "testing/text_mode.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace {

bool Same(const ControlTemplate& a, const ControlTemplate& b) {
  return std::strcmp(a.bbsName, b.bbsName) == 0 && std::strcmp(a.bbsPlace, b.bbsPlace) == 0 &&
         std::strcmp(a.bbsPhone, b.bbsPhone) == 0 && std::strcmp(a.sysopName, b.sysopName) == 0 &&
         std::strcmp(a.sysopSecondName, b.sysopSecondName) == 0 && std::strcmp(a.bbsNumber, b.bbsNumber) == 0 &&
         std::strcmp(a.bbsId, b.bbsId) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ControlTemplate t;
  std::vector<ControlTemplateProblem> problems;
  ParseControlTemplate(text, &t, &problems);
  FUZZ_CHECK(Terminated(t));
  for (const ControlTemplateProblem& p : problems) FUZZ_CHECK(p.line >= 1 && p.line <= 5 && !p.what.empty());

  // Lines 1-3 shorter than their room, and no Ctrl-Z (the end of a DOS
  // text file), come back as they went.
  ControlDat dat;
  dat.identity = t;
  const std::string bytes = EncodeControlDat(dat);
  if (std::strlen(t.bbsName) < 78 && std::strlen(t.bbsPlace) < 78 && std::strlen(t.bbsPhone) < 18 &&
      bytes.find('\x1A') == std::string::npos) {
    ControlTemplate back;
    std::vector<ControlTemplateProblem> again;
    ParseControlTemplate(TextModeRead(bytes), &back, &again);
    FUZZ_CHECK(again.empty());
    FUZZ_CHECK(Same(back, t));
  }
  return 0;
}

// control.dat and toreader.ext (see control_dat.h).
#include "packet/control_dat.h"

#include <cstring>

#include "packet/packet_names.h"
#include "support/text.h"

namespace qwk {

namespace {

// A text file: CR LF line ends.
std::string WithCrLf(const std::string& text) {
  std::string bytes;
  // An eighth more is enough for the carriage returns when lines average eight bytes or more;
  // shorter lines only cost a reallocation.
  bytes.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // The input must have bare line feeds: one that already followed a carriage return would get a
    // second.
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// The room of a template line as start-up reads it.
constexpr size_t kTemplateLineRoom = 78;
constexpr size_t kTemplatePhoneRoom = 18;

// Reads the next template line as DOS's fgets(line, room + 1) and one
// stripped line feed give it: "" past the end. Notes the problems of line
// `number`.
class TemplateLines {
 public:
  TemplateLines(const std::string& text, std::vector<ControlTemplateProblem>* problems)
      : text_(text), problems_(problems) {}

  std::string Next(int number, size_t room) {
    // Sized for the longer room, so `room` must not exceed kTemplateLineRoom.
    char line[kTemplateLineRoom + 2] = {};
    ended_ = !TakeLine(text_, &pos_, line, room + 1);
    if (ended_) {
      Problem(number, "the template ends before it");
      return "";
    }
    if (text_[pos_ - 1] != '\n' && pos_ < text_.size()) {
      Problem(number, StringPrintf("%zu characters or more: what follows them, its line end too, is read as the next line", room));
    }
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    return line;
  }

  // Whether the last Next found the text's end.
  bool ended() const { return ended_; }

  void Problem(int number, std::string what) {
    if (problems_) problems_->push_back({number, std::move(what)});
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
  bool ended_ = false;
  std::vector<ControlTemplateProblem>* problems_;
};

// Copies `value` into `field` as far as it has room, noting a cut.
template <size_t N>
void Put(char (&field)[N], const std::string& value, TemplateLines& lines, int number, const char* what) {
  CopyBounded(field, value.c_str(), N - 1);
  if (std::strlen(value.c_str()) > N - 1) lines.Problem(number, StringPrintf("%s cut to %zu characters", what, N - 1));
}

// Splits at the first comma only: "12,A,B" gives "12" and "A,B", each then cut to its own field.
template <size_t F, size_t S>
void PutPair(char (&first)[F], char (&second)[S], const std::string& line, TemplateLines& lines, int number,
             const char* firstWhat, const char* secondWhat) {
  const char* comma = std::strchr(line.c_str(), ',');
  if (!comma) {
    // Next has already noted the missing line; a second problem would only repeat it.
    if (lines.ended()) return;
    lines.Problem(number, StringPrintf("no comma: the %s and the %s stay %s and %s", firstWhat, secondWhat, first,
                                       second));
    return;
  }
  Put(first, std::string(line.c_str(), static_cast<size_t>(comma - line.c_str())), lines, number, firstWhat);
  Put(second, comma + 1, lines, number, secondWhat);
}

}  // namespace

std::string EncodeControlDat(const ControlDat& dat) {
  const ControlTemplate& t = dat.identity;
  std::string text = StringPrintf("%s\n%s\n%s\n%s,%s\n%s,%s\n", t.bbsName, t.bbsPlace, t.bbsPhone, t.sysopName,
                                  t.sysopSecondName, t.bbsNumber, t.bbsId);
  const struct tm& w = dat.written;
  // struct tm counts months from 0 and years from 1900: tm_mon 0 prints as 01, tm_year 99 as 1999.
  text += StringPrintf("%02d-%02d-%04d,%02d:%02d:%02d\n", w.tm_mon + 1, w.tm_mday, w.tm_year + 1900, w.tm_hour,
                       w.tm_min, w.tm_sec);
  std::string name = dat.callerName;
  AsciiUpperInPlace(name.data());
  const size_t pairs = dat.conferences.size();
  // Five conferences give 4; the test for none keeps the unsigned subtraction from wrapping round.
  text += StringPrintf("%s\n\n0\n%u\n%zu\n", name.c_str(), static_cast<unsigned>(dat.messageCount),
                       pairs > 0 ? pairs - 1 : 0);
  for (const ControlConference& c : dat.conferences) {
    text += std::to_string(c.number);
    text += '\n';
    text.append(c.name.c_str(), strnlen(c.name.c_str(), dat.nameWidth));
    text += '\n';
  }
  for (const char* shown : {kHelloName, kWelcomeName, kGoodbyeName}) text += ShownName(shown) + "\n";
  return WithCrLf(text);
}

std::string EncodeToReader(const ControlDat& dat) {
  std::string text;
  for (const ControlConference& c : dat.conferences) {
    // Conference 3 of nature "XE" gives "AREA 3 aXE" when taken and "AREA 3 XE" when not.
    text += StringPrintf("AREA %u %s%s\n", c.number, c.taken ? "a" : "", c.nature.c_str());
  }
  return WithCrLf(text);
}

void ParseControlTemplate(const std::string& text, ControlTemplate* identity,
                          std::vector<ControlTemplateProblem>* problems) {
  ControlTemplate& t = *identity;
  // Defaults go in first because PutPair leaves its fields untouched when it finds no comma; Put
  // overwrites its field even with an empty line.
  t = ControlTemplate{};
  TemplateLines lines(text, problems);
  // Each Next moves the one shared position, so these five reads must stay in line order.
  Put(t.bbsName, lines.Next(1, kTemplateLineRoom), lines, 1, "the BBS name");
  Put(t.bbsPlace, lines.Next(2, kTemplateLineRoom), lines, 2, "the BBS place");
  Put(t.bbsPhone, lines.Next(3, kTemplatePhoneRoom), lines, 3, "the telephone number");
  PutPair(t.sysopName, t.sysopSecondName, lines.Next(4, kTemplateLineRoom), lines, 4, "sysop name", "second name");
  PutPair(t.bbsNumber, t.bbsId, lines.Next(5, kTemplateLineRoom), lines, 5, "BBS number", "BBS ID");
}

}  // namespace qwk

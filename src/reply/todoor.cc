// The reader's area choices of a reply packet (see todoor.h).
#include "reply/todoor.h"

#include <cstdlib>

#include "context/door.h"
#include "host/host.h"
#include "platform/whole_file.h"
#include "reply/area_choices.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

namespace {

// A todoor.ext is a few lines a conference; more than this is no reader's.
constexpr size_t kToDoorMaxBytes = 1 << 20;

// A decimal number of at most `digits` digits, nothing else.
bool Number(const std::string& word, size_t digits, uint32_t max, uint32_t* out) {
  // strtoul would also take a sign or leading blanks, so non-digits are refused first. 70000
  // passes this test with its five digits and fails the one against 65535 below.
  if (word.empty() || word.size() > digits || word.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = std::strtoul(word.c_str(), nullptr, 10);
  if (value > max) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The kind starts as NotUnderstood and is set only once a whole form has matched, so the returns
// before that hand back a line to be answered with its text.
ToDoorLine ParseLine(const std::string& text) {
  ToDoorLine line;
  line.text = text;
  std::vector<std::string> words = SplitWords(text);
  uint32_t number = 0;
  if (words.size() < 2 || !Number(words[1], 5, 0xFFFF, &number)) return line;
  line.conference = static_cast<uint16_t>(number);
  if (EqualNoCase(words[0].c_str(), "AREA") && words.size() == 3) {
    // The choice among the letters; a reader may send the area's nature
    // letters with it.
    const std::string& flags = words[2];
    // Letters count in their own case, and D is looked for first: "AREA 5 aD" leaves conference 5,
    // while "AREA 5 d" stays not understood.
    if (flags.find('D') != std::string::npos) {
      line.kind = ToDoorLine::Kind::Leave;
    } else if (flags.find_first_of("apg") != std::string::npos) {
      line.kind = ToDoorLine::Kind::Join;
    }
    return line;
  }
  if (EqualNoCase(words[0].c_str(), "RESET") && words.size() <= 3) {
    uint32_t last = 0;
    // A bad count makes the whole line not understood; "RESET 5 x" must not fall back to a reset
    // from the first message.
    if (words.size() == 3 && !Number(words[2], 5, 0xFFFF, &last)) return line;
    line.kind = ToDoorLine::Kind::Reset;
    line.last = words.size() == 3 ? static_cast<int32_t>(last) : -1;
  }
  return line;
}

}  // namespace

std::vector<ToDoorLine> ParseToDoor(const std::string& bytes) {
  std::vector<ToDoorLine> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // The last line may lack its LF; the position then moves past the end and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    at = end + 1;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    // Cut after the trailing blanks are gone, so these do not use up the limit; words beyond it
    // are not parsed.
    if (text.size() > kToDoorLineMax) text.resize(kToDoorLineMax);
    lines.push_back(ParseLine(text));
  }
  return lines;
}

Status ApplyToDoorFile(Door& door, bool* applied) {
  *applied = false;
  std::string path = StringPrintf("mail\\%s", kToDoorName);
  DosDirEntry entry;
  if (!door.dos().Stat(DosName(path), &entry).ok() || entry.directory) return Status::OK();
  *applied = true;
  Host& host = door.host;
  std::string bytes;
  // The size is tested before reading, so an oversized file is not loaded; one of exactly 1048576
  // bytes still is.
  if (entry.size > kToDoorMaxBytes || !ReadWholeFile(door.dos(), DosName(path), &bytes).ok()) {
    return Status::IOError("todoor.ext of the reply packet could not be read",
                           "The area choices of your packet (todoor.ext) could not be read; nothing of them was changed.\r");
  }
  PrintText(host, "Your area choices:\r");
  // Choices run in file order, so of two lines for one conference the later acts last. A refused
  // line is reported and the next one still runs.
  for (const ToDoorLine& line : ParseToDoor(bytes)) {
    switch (line.kind) {
      case ToDoorLine::Kind::Join:
        ReportFailure(host, ChooseArea(door, line.conference, AreaChoice::Join, -1));
        break;
      case ToDoorLine::Kind::Leave:
        ReportFailure(host, ChooseArea(door, line.conference, AreaChoice::Leave, -1));
        break;
      case ToDoorLine::Kind::Reset:
        ReportFailure(host, ChooseArea(door, line.conference, AreaChoice::Start, line.last));
        break;
      case ToDoorLine::Kind::NotUnderstood:
        ReportFailure(host, Status::InvalidArgument(
                                StringPrintf("todoor.ext line not understood: %s", line.text.c_str()),
                                StringPrintf("Not understood in todoor.ext: %s\r", ShownText(line.text.c_str()).c_str())));
        break;
    }
  }
  return Status::OK();
}

}  // namespace qwk

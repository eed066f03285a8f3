// Long header fields at the top of a message text (see long_fields.h).
#include "packet/long_fields.h"

#include <cstdint>
#include <cstring>

#include "support/text.h"

namespace qwk {

namespace {

struct FieldName {
  const char* name;  // with its ": "
  std::string LongFields::*field;
};

constexpr FieldName kFields[] = {
    {"From: ", &LongFields::from}, {"To: ", &LongFields::to}, {"Subject: ", &LongFields::subject}};

// A field's value on its line: a byte that would end or break the line
// (a line end, a soft return, the separator, a kludge mark, any control
// byte) shows as a blank. A value that is no longer than a header holds
// once so cleaned (trailing blanks dropped) needs no line.
void AppendLine(std::string& out, const char* name, const char* value, char separator) {
  size_t n = std::strlen(value);
  if (n <= kShortFieldWidth) return;
  if (n > kLongFieldMax) n = kLongFieldMax;
  std::string shown;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(value[i]);
    bool breaks = c < 0x20 || c == 0x7F || c == 0x8D || c == static_cast<uint8_t>(separator) || c == 0xE3;
    shown += breaks ? ' ' : value[i];
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  if (shown.size() <= kShortFieldWidth) return;
  out += name;
  out += shown;
  out += separator;
}

}  // namespace

std::string LongFieldLines(const char* from, const char* to, const char* subject, char separator) {
  std::string out;
  AppendLine(out, "From: ", from, separator);
  AppendLine(out, "To: ", to, separator);
  AppendLine(out, "Subject: ", subject, separator);
  if (!out.empty()) out += separator;
  return out;
}

size_t ReadLongFields(const char* text, size_t length, char separator, LongFields* fields) {
  LongFields found;
  size_t at = 0;
  size_t next = 0;  // the first field that may still come
  for (;;) {
    const char* start = text + at;
    const void* end = std::memchr(start, separator, length - at);
    size_t lineLength = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : length - at;
    size_t after = at + lineLength + (end ? 1 : 0);
    // A line feed after the separator belongs to the line end.
    if (end && after < length && text[after] == '\n') ++after;
    if (lineLength == 0) {
      if (!found.any()) return 0;
      *fields = found;
      return after;
    }
    bool matched = false;
    for (size_t k = next; k < sizeof(kFields) / sizeof(kFields[0]) && !matched; ++k) {
      size_t nameLength = std::strlen(kFields[k].name);
      if (lineLength < nameLength || !StartsWithNoCase(std::string(start, nameLength).c_str(), kFields[k].name)) {
        continue;
      }
      std::string value(start + nameLength, lineLength - nameLength);
      if (value.find('\0') != std::string::npos) return 0;
      if (value.size() > kLongFieldMax) value.resize(kLongFieldMax);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      // A line without a value gives no field: the text is taken as it is.
      if (value.empty()) return 0;
      found.*(kFields[k].field) = value;
      next = k + 1;
      matched = true;
    }
    if (!matched) return 0;
    if (!end) {
      // The text ends after the lines: they are all there is.
      *fields = found;
      return length;
    }
    at = after;
  }
}

LongFields TakeLongFields(std::string* text, char separator) {
  LongFields fields;
  size_t taken = ReadLongFields(text->data(), text->size(), separator, &fields);
  text->erase(0, taken);
  return fields;
}

}  // namespace qwk

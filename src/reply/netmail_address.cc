// Netmail destinations written by callers (see netmail_address.h).
#include "reply/netmail_address.h"

#include "support/text.h"

namespace qwk {

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// "Name@Z:N/F[.P]": the last "@" parts the name from the address.
bool NameAtAddress(const std::string& text, NetmailDestination* d) {
  // Parting at the last "@" lets a name hold one itself: "ann@home@2:5/6" gives the name
  // "ann@home" and the address 2:5/6.
  size_t at = text.rfind('@');
  if (at == std::string::npos) return false;
  std::string name = Trimmed(text.substr(0, at));
  FidoAddress address;
  if (name.empty() || !ParseFidoAddress(text.substr(at + 1), &address)) return false;
  // Written only once both parts hold, so a failed try leaves *d as it was.
  d->name = name;
  d->address = address;
  return true;
}

}  // namespace

bool FindNetmailDestination(const std::string& to, std::string* text, NetmailDestination* destination) {
  // An address in the header wins, and the text then keeps its first line even if that is a "To:"
  // line.
  if (NameAtAddress(Trimmed(to), destination)) return true;
  size_t end = text->find('\r');
  std::string first = text->substr(0, end);
  size_t lead = first.find_first_not_of(' ');
  // The size test must come before the indexing: it ensures three characters from lead on.
  if (lead == std::string::npos || first.size() < lead + 3 || AsciiUpper(first[lead]) != 'T' ||
      AsciiUpper(first[lead + 1]) != 'O' || first[lead + 2] != ':') {
    return false;
  }
  std::string value = Trimmed(first.substr(lead + 3));
  NetmailDestination found;
  if (NameAtAddress(value, &found)) {
  } else if (ParseFidoAddress(value, &found.address) && !Trimmed(to).empty()) {
    // A bare address borrows the header's name: To "Ann" with "To: 2:5/6" gives Ann at 2:5/6.
    found.name = Trimmed(to);
  } else {
    return false;
  }
  *destination = found;
  // The line goes with its '\r'; a text without one was all address line and becomes empty.
  text->erase(0, end == std::string::npos ? std::string::npos : end + 1);
  return true;
}

}  // namespace qwk

// The readers of what a caller or a tosser writes into a FidoNet message:
// the netmail destination forms of a reply (its To field is the input up to
// the first line feed, its text the rest), the kludge lines and tear line of
// a stored text, the sender of a netmail, and the reply marks of a subject.
#include <string>

#include "areas/fido_address.h"
#include "areas/message_kludges.h"
#include "areas/stored_message.h"
#include "fuzz_board.h"
#include "reply/netmail_address.h"
#include "support/reply_marks.h"

using namespace qwk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  const std::string to = input.substr(0, cut);
  const std::string original = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  std::string text = original;
  NetmailDestination d;
  if (FindNetmailDestination(to, &text, &d)) {
    FUZZ_CHECK(!d.name.empty());
    FUZZ_CHECK(d.address.zone != 0 && d.address.net != 0);
    FidoAddress again;
    FUZZ_CHECK(ParseFidoAddress(FidoAddressText(d.address), &again) && again == d.address);
    // At most the first line goes, nothing else changes.
    FUZZ_CHECK(original.size() >= text.size() && original.compare(original.size() - text.size(), text.size(), text) == 0);
  } else {
    FUZZ_CHECK(text == original);
  }

  FidoAddress a;
  if (ParseFidoAddress(to, &a)) FUZZ_CHECK(a.zone != 0 && a.net != 0);
  std::string value;
  if (FindKludge(input, "MSGID", &value)) FUZZ_CHECK(value.size() < input.size());
  size_t tear = TearLineEnd(input);
  FUZZ_CHECK(tear == std::string::npos || tear <= input.size());
  StoredMessage m;
  m.text = input;
  m.origNet = static_cast<uint16_t>(size);
  FidoAddress sender;
  if (NetmailSender(m, 2, &sender)) FUZZ_CHECK(sender.zone != 0 && sender.net != 0);
  const std::string subject = SubjectForMatching(to);
  FUZZ_CHECK(SubjectForMatching(subject) == subject);
  return 0;
}

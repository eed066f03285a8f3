// Replies that stay on the host: private email to a caller, comments to the
// sysop, and messages in the host's own conferences (a new conversation, or
// a response in the conversation whose subject the reply carries). Every
// record goes through the record-file service, and every request's result
// is looked at: a reply the host could not store is reported as Failed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "packet/qwk_header.h"
#include "reply/delivery_result.h"

namespace qwk {

struct Door;
struct ReplySession;

// Text limits of the host's records, in characters.
constexpr size_t kEmailTextLimit = 8062;
constexpr size_t kConferenceTextLimit = 8061;

// Private email to `addressee` (the reply's addressee, or the sysop's name
// for a comment), with the reply's text read from the reply file.
//
// Both deliveries write down what they are about to store before storing it
// (ReplySession::WillStore), and give AlreadyStored for a reply that a run
// cut off in it stored (session.cutOff; see stored_before.h).
DeliveryResult DeliverEmail(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                           const char* addressee);

// A message in host conference n: a response in the conversation whose
// subject starts with the reply's subject, or a new conversation. A
// conference the caller may not read is refused, its text skipped.
DeliveryResult DeliverConferenceMessage(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                                        uint16_t n);

// Looks through the message base for a conversation of host conference n
// whose subject begins with `subject` (letter case ignored). 1 when found:
// *found gets its message number and `record` (4070 bytes) holds it, and
// the record file stands on it. 0 when not: *highest gets the highest
// message number of the conference (0 when it has none).
int16_t FindConversation(Door& door, uint16_t n, const char* subject, uint16_t* highest, uint16_t* found,
                         uint8_t* record);

}  // namespace qwk

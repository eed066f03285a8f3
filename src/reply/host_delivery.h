// Replies that stay on the host: private email to a caller, comments to the
// sysop, and messages in the host's own conferences (a new conversation, or
// a response in the conversation whose subject the reply carries). Every
// record goes through the record-file service, and every request's result
// is looked at: a reply the host could not store is reported as Failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "packet/qwk_header.h"
#include "reply/delivery_progress.h"
#include "reply/delivery_result.h"
#include "support/status.h"

namespace qwk {

struct Door;
struct ReplySession;

// The record store's batches and notes (OpBeginBatch and the rest), for the
// delivery progress. A batch holds the kernel's exclusive section from its
// beginning to its commit: a conference store inside it takes the section,
// and every line takes the section before the store's write lock, never
// after it.
class HostProgressNotes : public ProgressNotes {
 public:
  explicit HostProgressNotes(Door& door) : door_(door) {}
  int Read(const std::string& name, std::string* note) override;
  bool Begin() override;
  bool Commit(const std::string& name, const std::string& note) override;
  void Remove(const std::string& name) override;

 private:
  Door& door_;
};

// Before a host reply (email, a comment, a conference message): the host
// replies of a reply file go into batches (delivery_progress.h); a batch
// that is full is committed and the next one begun.
void KeepHostBatch(Door& door, ReplySession& session);
// Commits the open batch, if any: before a reply of another kind and at the
// end of the reply file. When the commit fails, the caller is told that the
// batch's replies stay for the next upload.
void EndHostBatch(Door& door, ReplySession& session);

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

// Email a caller addressed to someone by name (`addressee`, the reply's
// whole To): to a caller
// of the board, or the sysop. A letter to a name no caller has comes back
// to its sender as email, with a line saying why, and the caller is told.
DeliveryResult DeliverEmailToCaller(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                                    const char* addressee);

// Whether a caller of the board has the name `name` (letter case ignored):
// OK, with the name as the board spells it in *spelled (when given);
// NotFound when none has; IOError when the record store keeps no list of
// callers (and cannot tell).
Status FindCaller(Door& door, const char* name, std::string* spelled);

// Stores email to `to` from the caller with `subject` and `text` (cut to
// kEmailTextLimit), the store written down first as DeliverEmail does.
DeliveryResult StoreEmail(Door& door, ReplySession& session, const char* to, const char* subject,
                          const std::string& text);

// A message in host conference n: a response in the conversation the reply
// answers (FindConversation), or a new conversation. A conference the
// caller may not read is refused, its text skipped.
DeliveryResult DeliverConferenceMessage(Door& door, ReplySession& session, FILE* replyFile, const QwkHeader& header,
                                        uint16_t n);

// The conversation of host conference n a reply belongs to: the one its
// reference number names (`reference`, 0: none), else the first one (in
// number order) whose subject begins with `subject`, reply marks ("Re:",
// "Re^2:") and letter case ignored on both sides. 1 when found: *found gets
// its message number, `record` (4070 bytes) holds it and the record file
// stands on it. 0 when not: *highest gets the highest message number of the
// conference (0 when it has none). Each step is one lookup of the record
// store's keys or subject index, never a walk through the base.
int16_t FindConversation(Door& door, uint16_t n, const char* subject, uint16_t reference, uint16_t* highest,
                         uint16_t* found, uint8_t* record);

}  // namespace qwk

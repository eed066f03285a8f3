// What the delivery of one reply file keeps from one reply to the next: the
// network it has loaded (node configuration, area list and the caller's
// subscription record). A packet's replies into one network load it once,
// not once a reply; a reply into another network loads that one instead.
// The caller's access to each area of the loaded network is looked up once
// as well, and each area posted into is swept of stale post temporaries
// once. A run of replies into one area is posted under one hold of the area
// (areas/area_post.h), given back when the run ends (FinishHeldReplies,
// deliver_reply.h), and with MSGID serials taken a block at a time.
//
// It also carries, for the reply being delivered, what the delivery needs
// to keep its progress: where the reply starts, what an earlier run cut off
// in it was storing, and whether an earlier reply of the file says the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "areas/area_list.h"
#include "areas/area_post.h"
#include "areas/loaded_network.h"
#include "areas/message_serials.h"
#include "packet/long_fields.h"
#include "reply/delivered_replies.h"
#include "reply/delivery_intent.h"
#include "reply/delivery_progress.h"

namespace qwk {

struct ReplySession {
  int16_t loadedNetwork = -1;  // index into door.networks, -1: none yet
  std::unique_ptr<LoadedNetwork> network;  // that network, null when none
  // Per area of the loaded network: -1 not looked up yet, else whether
  // AreaAccessAllowed allowed it (1) or not (0).
  int8_t access[kMaxAreas];
  bool swept[kMaxAreas];
  AreaHold areaHold;    // the area the last posts went into, while held
  SerialBlock serials;  // MSGID serials taken for the posts

  // The reply being delivered.
  DeliveryProgress* progress = nullptr;
  uint32_t replyStart = 0;     // offset of its header block
  DeliveryIntent cutOff;       // what a run cut off in it was storing
  bool sameAsEarlier = false;  // an earlier reply of the file says the same
  bool stored = false;         // the delivery stored it (set by each store)
  LongFields longFields;       // its whole addressee and subject (reply_fields.h)
  // Its whole text as ReadReplyText cleans it (no limit), read once by the
  // intake; null when not read.
  const std::string* text = nullptr;

  // The control name door.id announces (control_commands.h), once read.
  std::string controlName;
  bool controlNameRead = false;

  ReplySession() { ForgetAccess(); }
  void ForgetAccess() {
    for (int8_t& a : access) a = -1;
    for (bool& s : swept) s = false;
  }
  // Writes down what the reply is about to store, just before storing it.
  // False when that cannot be written: the reply is then not stored (kept
  // for the next upload), since a run cut off after storing it could not
  // tell that it had been, and would store it again.
  bool WillStore(const DeliveryIntent& intent) { return !progress || progress->WillStore(replyStart, intent); }
  // Whether the reply is stored in a batch (delivery_progress.h): its
  // store needs no intent written down.
  bool InBatch() const { return progress && progress->inBatch(); }
  // The caller's remembered deliveries; what a batch delivered is written
  // once it is committed.
  DeliveredReplies* delivered = nullptr;
};

}  // namespace qwk

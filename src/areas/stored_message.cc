// The stored-message codec (see stored_message.h).
#include "areas/stored_message.h"

#include <cstring>
#include <string>

#include "support/le.h"

namespace qwk {

namespace {

void GetName(const uint8_t* in, uint32_t width, char* out) { GetTextField(in, width, out, width); }

}  // namespace

// StoredMessage header (190 bytes, numbers 16-bit unsigned little-endian,
// texts NUL-terminated within their width):
//   OFFSET SIZE DESCRIPTION
//      0    36  from user name
//     36    36  to user name
//     72    72  subject
//    144    20  date and time, text (message or mark form)
//    164     2  times read
//    166     2  destination node
//    168     2  origin node
//    170     2  cost
//    172     2  origin net
//    174     2  destination net
//    176     8  fill (bytes 180..183 are cleared when a mark is written)
//    184     2  reply-to; the high-water mark in 1.MSG and mirlow.MSG
//    186     2  attribute bits (0001h Private, 0008h Sent, 0100h Local)
//    188     2  next reply
//    190   any  message text, lines ending in CR
void EncodeStoredHeader(const StoredMessage& m, uint8_t* out) {
  std::memset(out, 0, kStoredHeaderSize);
  PutTextField(out + kStoredFrom, kStoredNameWidth, m.from);
  PutTextField(out + kStoredTo, kStoredNameWidth, m.to);
  PutTextField(out + kStoredSubject, kStoredSubjectWidth, m.subject);
  PutTextField(out + kStoredDate, kStoredDateWidth, m.date);
  EncodeFixed16(out + kStoredTimesRead, m.timesRead);
  EncodeFixed16(out + kStoredDestNode, m.destNode);
  EncodeFixed16(out + kStoredOrigNode, m.origNode);
  EncodeFixed16(out + kStoredCost, m.cost);
  EncodeFixed16(out + kStoredOrigNet, m.origNet);
  EncodeFixed16(out + kStoredDestNet, m.destNet);
  std::memcpy(out + kStoredFill, m.fill, kStoredFillWidth);
  EncodeFixed16(out + kStoredReplyTo, m.replyTo);
  EncodeFixed16(out + kStoredAttribute, m.attribute);
  EncodeFixed16(out + kStoredNextReply, m.nextReply);
}

void DecodeStoredHeader(const uint8_t* in, StoredMessage* m) {
  GetName(in + kStoredFrom, kStoredNameWidth, m->from);
  GetName(in + kStoredTo, kStoredNameWidth, m->to);
  GetName(in + kStoredSubject, kStoredSubjectWidth, m->subject);
  GetName(in + kStoredDate, kStoredDateWidth, m->date);
  m->timesRead = DecodeFixed16(in + kStoredTimesRead);
  m->destNode = DecodeFixed16(in + kStoredDestNode);
  m->origNode = DecodeFixed16(in + kStoredOrigNode);
  m->cost = DecodeFixed16(in + kStoredCost);
  m->origNet = DecodeFixed16(in + kStoredOrigNet);
  m->destNet = DecodeFixed16(in + kStoredDestNet);
  std::memcpy(m->fill, in + kStoredFill, kStoredFillWidth);
  m->replyTo = DecodeFixed16(in + kStoredReplyTo);
  m->attribute = DecodeFixed16(in + kStoredAttribute);
  m->nextReply = DecodeFixed16(in + kStoredNextReply);
}

std::string EncodeStoredMessage(const StoredMessage& m) {
  std::string out(kStoredHeaderSize, '\0');
  EncodeStoredHeader(m, reinterpret_cast<uint8_t*>(out.data()));
  out += m.text;
  return out;
}

}  // namespace qwk

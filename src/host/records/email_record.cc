// The email record codec (layout in email_record.h).
#include "host/records/email_record.h"

#include "support/le.h"

namespace qwk {

std::vector<uint8_t> EncodeEmail(const Email& e) {
  // Zeroed from the start, so no byte the fields leave unwritten carries stray data into the
  // record file.
  std::vector<uint8_t> r(kEmailSize, 0);
  PutTextField(&r[kEmailTo], kEmailNameWidth, e.to.c_str());
  PutTextField(&r[kEmailFrom], kEmailNameWidth, e.from.c_str());
  PutTextField(&r[kEmailSubject], kEmailSubjectWidth, e.subject.c_str());
  EncodeFixed16(&r[kEmailDate], e.date);
  EncodeFixed16(&r[kEmailTime], e.time);
  EncodeFixed16(&r[kEmailStatus], e.status);
  PutTextField(&r[kEmailText], kEmailTextWidth, e.text.c_str());
  return r;
}

// No length is passed, so `r` must point at a full kEmailSize bytes. The status is taken as
// stored, without a check that it is 0, 1 or 2.
Email DecodeEmail(const uint8_t* r) {
  Email e;
  e.to = TextField(r + kEmailTo, kEmailNameWidth);
  e.from = TextField(r + kEmailFrom, kEmailNameWidth);
  e.subject = TextField(r + kEmailSubject, kEmailSubjectWidth);
  e.date = DecodeFixed16(r + kEmailDate);
  e.time = DecodeFixed16(r + kEmailTime);
  e.status = DecodeFixed16(r + kEmailStatus);
  e.text = TextField(r + kEmailText, kEmailTextWidth);
  return e;
}

}  // namespace qwk

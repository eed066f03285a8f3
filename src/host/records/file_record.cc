// The file record codec (layout in file_record.h).
#include "host/records/file_record.h"

#include "support/le.h"

namespace qwk {

std::vector<uint8_t> EncodeFileRecord(const FileRecord& f) {
  // The zero fill supplies the bytes between the fields: 1, 20 to 51 and 54 to 65.
  std::vector<uint8_t> r(kFileRecordSize, 0);
  r[kFileLibrary] = f.library;
  PutTextField(&r[kFileName], kFileNameWidth, f.name.c_str());
  EncodeFixed32(&r[kFileSize], f.size);
  EncodeFixed16(&r[kFileDate], f.date);
  PutTextField(&r[kFileDescription], kFileDescriptionWidth, f.description.c_str());
  return r;
}

// Bytes outside the named fields are not kept, so a record decoded and encoded again has zeros
// there.
FileRecord DecodeFileRecord(const uint8_t* r) {
  FileRecord f;
  f.library = r[kFileLibrary];
  f.name = TextField(r + kFileName, kFileNameWidth);
  f.size = DecodeFixed32(r + kFileSize);
  f.date = DecodeFixed16(r + kFileDate);
  f.description = TextField(r + kFileDescription, kFileDescriptionWidth);
  return f;
}

}  // namespace qwk

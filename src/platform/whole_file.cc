// Whole-file rewrites by temporary name and rename (see whole_file.h).
#include "platform/whole_file.h"

#include <cstdio>

namespace qwk {

// Keeps the whole path and extends it, so AREA.DAT is written as AREA.DAT.$$$. The name is fixed
// per target, so two rewrites of one file at the same time would share it.
DosName TemporaryName(const DosName& dosPath) { return DosName(dosPath.str() + ".$$$"); }

Status WriteWholeFile(Dos& dos, const DosName& dosPath, const std::string& bytes, WholeWriteReport* report) {
  WholeWriteReport unused;
  if (!report) report = &unused;
  *report = WholeWriteReport{};
  DosName temp = TemporaryName(dosPath);
  FILE* f = nullptr;
  if (!dos.Open(temp, "wb", &f).ok()) return Status::IOError("cannot create " + temp.str());
  report->created = true;
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // fwrite may only have filled the stream's buffer, so a full disk can first show up at the
  // flush.
  bool ok = n == bytes.size() && std::fflush(f) == 0;
  // fclose stands first so that it runs even when ok is already false; the other way round, a
  // failed write would leave the stream open.
  ok = std::fclose(f) == 0 && ok;
  // Of 100 bytes, a write that stops at 60 reports 60; one that takes all 100 but fails in the
  // flush or close reports 0, since what arrived is unknown.
  report->written = n < bytes.size() || ok ? n : 0;
  if (!ok) {
    dos.Remove(temp).IgnoreError();
    return Status::IOError("cannot write " + temp.str());
  }
  if (!dos.Rename(temp, dosPath).ok()) {
    dos.Remove(temp).IgnoreError();
    return Status::IOError("cannot rename " + temp.str() + " to " + dosPath.str());
  }
  return Status::OK();
}

FILE* ReadingStream(const std::string& bytes) {
  // fmemopen takes no empty buffer.
  if (bytes.empty()) return std::tmpfile();
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

Status ReadWholeFile(Dos& dos, const DosName& dosPath, std::string* bytes) {
  bytes->clear();
  FILE* f = nullptr;
  Status opened = dos.Open(dosPath, "rb", &f);
  if (!opened.ok()) {
    if (opened.IsNotFound()) return Status::NotFound(dosPath.str() + " is not there");
    return Status::IOError("cannot open " + dosPath.str());
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes->append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before the stream is closed.
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) return Status::IOError("cannot read " + dosPath.str());
  return Status::OK();
}

}  // namespace qwk

// Whole-file rewrites by temporary name and rename (see whole_file.h).
#include "platform/whole_file.h"

#include <cstdio>

namespace qwk {

std::string TemporaryName(const char* dosPath) { return std::string(dosPath) + ".$$$"; }

Status WriteWholeFile(Dos& dos, const char* dosPath, const std::string& bytes, WholeWriteReport* report) {
  WholeWriteReport unused;
  if (!report) report = &unused;
  *report = WholeWriteReport{};
  std::string temp = TemporaryName(dosPath);
  FILE* f = dos.Open(temp.c_str(), "wb");
  if (!f) return Status::IOError("cannot create " + temp);
  report->created = true;
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = n == bytes.size() && std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  report->written = n < bytes.size() || ok ? n : 0;
  if (!ok) {
    dos.Remove(temp.c_str());
    return Status::IOError("cannot write " + temp);
  }
  if (dos.Rename(temp.c_str(), dosPath) != 0) {
    dos.Remove(temp.c_str());
    return Status::IOError("cannot rename " + temp + " to " + dosPath);
  }
  return Status::OK();
}

FILE* ReadingStream(const std::string& bytes) {
  // fmemopen takes no empty buffer.
  if (bytes.empty()) return std::tmpfile();
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

Status ReadWholeFile(Dos& dos, const char* dosPath, std::string* bytes) {
  bytes->clear();
  int error = kDosOk;
  FILE* f = dos.Open(dosPath, "rb", DosShare::Compatible, &error);
  if (!f) {
    if (error == kDosNotFound) return Status::NotFound(std::string(dosPath) + " is not there");
    return Status::IOError(std::string("cannot open ") + dosPath);
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes->append(buffer, got);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) return Status::IOError(std::string("cannot read ") + dosPath);
  return Status::OK();
}

}  // namespace qwk

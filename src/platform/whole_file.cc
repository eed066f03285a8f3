// Whole-file rewrites by temporary name and rename (see whole_file.h).
#include "platform/whole_file.h"

#include <cstdio>

namespace qwk {

DosName TemporaryName(const DosName& dosPath) { return DosName(dosPath.str() + ".$$$"); }

WholeWrite WriteWholeFile(Dos& dos, const DosName& dosPath, const std::string& bytes, size_t* written) {
  if (written) *written = 0;
  DosName temp = TemporaryName(dosPath);
  FILE* f = dos.Open(temp, "wb");
  if (!f) return WholeWrite::OpenFailed;
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = n == bytes.size() && std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (written) *written = n < bytes.size() || ok ? n : 0;
  if (!ok || dos.Rename(temp, dosPath) != 0) {
    dos.Remove(temp);
    return WholeWrite::WriteFailed;
  }
  return WholeWrite::Written;
}

FILE* ReadingStream(const std::string& bytes) {
  // fmemopen takes no empty buffer.
  if (bytes.empty()) return std::tmpfile();
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

bool ReadWholeFile(Dos& dos, const DosName& dosPath, std::string* bytes) {
  bytes->clear();
  FILE* f = dos.Open(dosPath, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes->append(buffer, got);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace qwk

// Whole-file rewrites by temporary name and rename (see whole_file.h).
#include "platform/whole_file.h"

#include <cstdio>

namespace qwk {

std::string TemporaryName(const char* dosPath) { return std::string(dosPath) + ".$$$"; }

WholeWrite WriteWholeFile(Dos& dos, const char* dosPath, const std::string& bytes, size_t* written) {
  if (written) *written = 0;
  std::string temp = TemporaryName(dosPath);
  FILE* f = dos.Open(temp.c_str(), "wb");
  if (!f) return WholeWrite::OpenFailed;
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = n == bytes.size() && std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (written) *written = n < bytes.size() || ok ? n : 0;
  if (!ok || dos.Rename(temp.c_str(), dosPath) != 0) {
    dos.Remove(temp.c_str());
    return WholeWrite::WriteFailed;
  }
  return WholeWrite::Written;
}

FILE* ReadingStream(const std::string& bytes) {
  // fmemopen takes no empty buffer.
  if (bytes.empty()) return std::tmpfile();
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

bool ReadWholeFile(Dos& dos, const char* dosPath, std::string* bytes) {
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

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

}  // namespace qwk

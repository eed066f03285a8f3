// The DOS name of a Linux path (see dos_name.h).
#include "platform/dos_name.h"

#include <filesystem>

namespace qwk {

DosName DosNameRelativeTo(const LinuxPath& directory, const LinuxPath& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path from = fs::absolute(directory.str(), ec).lexically_normal();
  // absolute() fails when the current directory cannot be read; the path is then compared as
  // written.
  if (ec) from = fs::path(directory.str()).lexically_normal();
  fs::path to = fs::absolute(path.str(), ec).lexically_normal();
  if (ec) to = fs::path(path.str()).lexically_normal();
  // Equal paths give ".", never an empty result; empty means only one of the two is absolute, so
  // `to` is used whole.
  fs::path relative = to.lexically_relative(from);
  std::string name = relative.empty() ? to.string() : relative.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return DosName(name);
}

}  // namespace qwk

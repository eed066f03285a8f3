// The two kinds of file name the door and its tools handle, kept apart by
// type so that one is never taken for the other:
//
//   DosName    a name as the door writes it: backslashes, any letter case,
//              perhaps a drive letter, relative to the working directory of
//              the DOS file layer that takes it (platform/dos.h). Only that
//              layer turns one into a Linux path (Dos::HostPath,
//              ResolveDosPath), since only it knows where "relative" starts.
//   LinuxPath  a path of the Linux file system, absolute or relative to the
//              process's current directory: what the board tool, the
//              programs' command lines and the system calls hold.
//
// Both are made only by naming the type (no conversion from a string or from
// each other happens by itself). A Linux path becomes a DOS name only through
// DosNameRelativeTo, which says from which directory the name is taken.
#pragma once

#include <string>
#include <utility>

namespace qwk {

class DosName {
 public:
  DosName() = default;
  explicit DosName(std::string name) : name_(std::move(name)) {}

  const std::string& str() const { return name_; }
  const char* c_str() const { return name_.c_str(); }
  bool empty() const { return name_.empty(); }

  friend bool operator==(const DosName&, const DosName&) = default;

 private:
  std::string name_;
};

class LinuxPath {
 public:
  LinuxPath() = default;
  explicit LinuxPath(std::string path) : path_(std::move(path)) {}

  const std::string& str() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  bool empty() const { return path_.empty(); }

  friend bool operator==(const LinuxPath&, const LinuxPath&) = default;

 private:
  std::string path_;
};

// The DOS name by which a DOS file layer whose working directory is
// `directory` reaches `path` ("..\net\FidoNet" for BOARD/net/FidoNet from
// BOARD/door). Both are taken as absolute (a relative one from the process's
// current directory) and compared without looking at the disk; where no
// relative name leads from one to the other, the absolute path with
// backslashes.
DosName DosNameRelativeTo(const LinuxPath& directory, const LinuxPath& path);

}  // namespace qwk

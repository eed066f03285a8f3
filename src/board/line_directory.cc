// A line's working directory (see line_directory.h).
#include "board/line_directory.h"

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/bulletin_times.h"
#include "packet/packet_names.h"

namespace qwk::board {

namespace {

// The board's folders, shared by every line.
constexpr const char* kBoardFolders[] = {"qhigh", "bull", "kept"};
// The line's own folders.
constexpr const char* kLineFolders[] = {"qwk", "mail"};

// The installation files the door reads from its working directory.
bool IsInstallationFile(const std::string& name) {
  static const char* const kNames[] = {kControlName, kDoorIdName, kWelcomeName, kHelloName, kGoodbyeName,
                                       "qwk.cfg"};
  for (const char* n : kNames) {
    if (strcasecmp(name.c_str(), n) == 0) return true;
  }
  for (int k = 1; k <= kBulletinCount; ++k) {
    if (strcasecmp(name.c_str(), BulletinFileName(k).c_str()) == 0) return true;
  }
  return false;
}

bool IsBoardFolder(const std::string& name) {
  for (const char* n : kBoardFolders) {
    if (strcasecmp(name.c_str(), n) == 0) return true;
  }
  return false;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

bool MakeDirectory(const std::string& path, std::string* error) {
  struct stat st;
  if (mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    return true;
  }
  *error = "cannot make the directory " + path + ": " + std::strerror(errno);
  return false;
}

// Points `path` at `target` in one step (a link made beside it, renamed
// over it), whatever link or file was there.
bool Link(const std::string& target, const std::string& path, std::string* error) {
  std::string temp = path + ".link-new";
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot link " + path + " to " + target + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

LinuxPath LineDirectory(const LinuxPath& boardDir, int line) {
  return LinuxPath(boardDir.str() + "/door." + std::to_string(line));
}

bool PrepareLineDirectory(const LinuxPath& boardDir, int line, std::string* error) {
  const std::string shared = boardDir.str() + "/door";
  const std::string own = LineDirectory(boardDir, line).str();
  if (!MakeDirectory(own, error)) return false;
  for (const char* folder : kLineFolders) {
    if (!MakeDirectory(own + "/" + folder, error)) return false;
  }
  // What the board has now, under the names it has them.
  std::vector<std::string> linked;
  for (const std::string& name : Names(shared)) {
    struct stat st;
    if (stat((shared + "/" + name).c_str(), &st) != 0) continue;
    if ((IsInstallationFile(name) && S_ISREG(st.st_mode)) || (IsBoardFolder(name) && S_ISDIR(st.st_mode))) {
      linked.push_back(name);
    }
  }
  for (const char* folder : kBoardFolders) {
    bool there = false;
    for (const std::string& name : linked) there = there || strcasecmp(name.c_str(), folder) == 0;
    if (there) continue;
    if (!MakeDirectory(shared + "/" + folder, error)) return false;
    linked.push_back(folder);
  }
  // Whatever of the board's the line has (in any letter case, a link from an
  // earlier log-on, or the packet's control.dat) goes first: the door
  // matches names without regard to case and must find one of each.
  for (const std::string& name : Names(own)) {
    if (!IsInstallationFile(name) && !IsBoardFolder(name)) continue;
    std::string path = own + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A folder of the line's own would hide the callers' files of the
      // board; its files are no one's to throw away.
      *error = path + " is a folder of its own; move what it holds into " + shared + "/" + name +
               " and remove it, so that the line reaches the board's";
      return false;
    }
    if (unlink(path.c_str()) != 0) {
      *error = "cannot remove " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  for (const std::string& name : linked) {
    if (!Link("../door/" + name, own + "/" + name, error)) return false;
  }
  return true;
}

}  // namespace qwk::board

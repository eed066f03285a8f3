/*
 * Builds the text that maps door program names to Linux commands and writes it as a board's
 * programs.cfg. WriteProgramTable takes the text from ProgramTableText, which picks a program for
 * each name in kDoorPrograms and has InstalledProgram find its path. Paths are looked up when the
 * table is written, so programs moved later need a new or edited table.
 */
#include "board/programs.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qwk::board {

// ProgramTableText pads names to 10 columns with 10 - size, so a name here must stay under 10
// characters to keep a blank after it.
const char* const kDoorPrograms[8] = {"pkzip",  "pkunzip", "xmsend", "ymsend",
                                      "zmsend", "xmrecv",  "ymrecv", "zmrecv"};

namespace {

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Quoted(const std::string& word) {
  return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

}  // namespace

std::string InstalledProgram(const std::string& name) {
  char self[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.find_last_of('/'));
    if (Executable(dir + "/" + name)) return dir + "/" + name;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t pos = 0;
    // The last entry has no colon and ends at p.size(); pos then becomes p.size() + 1, which ends
    // the loop.
    while (pos <= p.size()) {
      size_t colon = p.find(':', pos);
      if (colon == std::string::npos) colon = p.size();
      std::string dir = p.substr(pos, colon - pos);
      if (!dir.empty() && dir[0] == '/' && Executable(dir + "/" + name)) return dir + "/" + name;
      pos = colon + 1;
    }
  }
  return name;
}

std::string ProgramTableText(bool demo) {
  std::string text =
      "# The board's program table: door program name -> Linux command line.\n"
      "# Words are split at blanks (\"double quotes\" keep blanks), never by a shell;\n"
      "# the door's own arguments follow the command, DOS names resolved.\n";
  text += demo ? "# A demo board: transfers are local (BOARD/downloads/, BOARD/uploads/).\n"
               : "# Transfers run lrzsz on the caller's line.\n";
  for (const char* name : kDoorPrograms) {
    std::string n = name;
    std::string program = n;
    if (demo && n.size() == 6 && n.compare(1, 5, "msend") == 0) program = "localsend";
    if (demo && n.size() == 6 && n.compare(1, 5, "mrecv") == 0) program = "localrecv";
    text += n + std::string(10 - n.size(), ' ') + Quoted(InstalledProgram(program)) + "\n";
  }
  return text;
}

bool WriteProgramTable(const LinuxPath& boardDir, bool demo, std::string* error) {
  std::string path = boardDir.str() + "/programs.cfg";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ProgramTableText(demo);
  // Closed before the test, so that a failure in flushing the last bytes is reported too.
  out.close();
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

}  // namespace qwk::board

// Networks and areas of a board as files (see network_files.h).
#include "board/network_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "areas/message_dates.h"
#include "areas/network_table.h"
#include "areas/stored_message.h"
#include "board/board.h"
#include "board/tool_kernel.h"
#include "packet/packet_names.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/whole_file.h"
#include "support/text.h"

namespace qwk::board {

namespace {

namespace fs = std::filesystem;

// The door keeps a network's directory in 60 bytes with its backslash, and
// an area's directory in 80. The names written are relative to the door's
// directory, so these bound the names, never the board's own path.
constexpr size_t kAreaDirMax = 79;
constexpr size_t kNetworkNameMax = 40;
constexpr size_t kTagMax = 39;  // what a subscription slot holds

// False only when the file cannot be opened; an empty file is a success with empty text. Binary
// mode leaves CR LF pairs as they are on disk.
bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes a whole file under a temporary name and renames it into place, so
// a door or a tosser reading it never sees half of it.
bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  // The temporary file lies beside the target, so the rename stays within one directory and need
  // not cross file systems.
  std::string temp = path + ".new";
  {
    // The inner block closes the stream before the rename, so the file that takes the final name
    // is complete.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered bytes may fail only when they are written out, for instance on a full disk.
    // Flushing first lets the check below see that while the old file is still in place.
    out.flush();
    if (!out) {
      *error = "cannot write " + temp;
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    *error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

// True when each character is an ASCII letter, a digit or one of `extra`. An empty string passes,
// so callers test for emptiness themselves.
bool NameCharacters(const std::string& s, const char* extra) {
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::strchr(extra, c) != nullptr;
    // strchr also finds the terminating null of `extra`, so a null byte inside the name would pass
    // as an allowed character without the second test.
    if (!ok || c == '\0') return false;
  }
  return true;
}

// These are the characters at which the >> reads of AREAS.BBS lines split words, so a directory
// holding one would be read back as two words.
bool HasBlank(const std::string& s) { return s.find_first_of(" \t\r\n\v\f") != std::string::npos; }

std::string QwkCfg(Board& board) { return board.DoorDir().str() + "/qwk.cfg"; }

// A network's directory as the door names it from its working directory
// (written to qwk.cfg with its trailing backslash).
DosName NetworkDoorName(const std::string& name) { return DosName("..\\net\\" + name); }

// The host path of a directory the door names (relative to its working
// directory, or absolute as older boards wrote them).
LinuxPath HostDirectory(Board& board, const DosName& doorName) {
  // The trailing slashes go, since callers append "/" and a file name; a lone "/" is kept as the
  // root.
  std::string path = ResolveDosPath(board.DoorDir(), doorName).str();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The . and .. parts are folded by text alone, without looking at the disk, so a directory that
  // does not exist still gets a path.
  return LinuxPath(fs::path(path).lexically_normal().string());
}

// The board's name and sysop from control.dat, for the origin line.
std::string OriginLine(Board& board) {
  // The defaults stand when control.dat cannot be read or is too short. The board's name is its
  // first line; the sysop is the fourth line up to the first comma, so FIRST,LAST gives FIRST, and
  // a line without a comma is taken whole.
  std::string text;
  std::string bbs = "Mirlow BBS", sysop = "Sysop";
  if (ReadText(board.DoorDir().str() + "/" + kControlName, &text)) {
    std::vector<std::string> lines = SplitLines(text);
    if (!lines.empty() && !lines[0].empty()) bbs = lines[0];
    if (lines.size() > 3) sysop = lines[3].substr(0, lines[3].find(','));
  }
  return bbs + " ! " + sysop;
}

}  // namespace

// Everything but the date and the mark is fixed: the mark travels in the message's replyTo field.
// An earlier mirlow.msg is replaced through WriteWhole, so a reader finds either the old mark or
// the new one.
bool WriteDoorMark(const LinuxPath& areaDir, uint16_t mark, int64_t when, std::string* error) {
  StoredMessage s;
  CopyBounded(s.from, "MirlowFido", kStoredNameWidth - 1);
  CopyBounded(s.to, "MirlowFido", kStoredNameWidth - 1);
  CopyBounded(s.subject, "ConfMail High Water Mark Stored Here", kStoredSubjectWidth - 1);
  struct tm t = Clock::Local(when);
  FormatMarkDate(t, s.date);
  s.destNode = s.origNode = s.origNet = s.destNet = 0xFFFF;
  s.replyTo = mark;
  s.attribute = kAttrPrivate | kAttrSent;
  s.text = "NOECHO\r\n\r\nIgnore this message!\r\rIt is only used by the Conference Mail System.\r\r";
  return WriteWhole(areaDir.str() + "/mirlow.msg", EncodeStoredMessage(s), error);
}

// *out is written only on success, so a caller's default address survives a refused text.
bool ParseFidoAddress(const std::string& text, FidoAddress* out) {
  int zone = 0, net = 0, node = 0;
  char tail = 0;
  // The trailing %c catches anything after the node: "2:250/12" fills three fields and passes,
  // while "2:250/12.1" fills four and is refused.
  if (std::sscanf(text.c_str(), "%d:%d/%d%c", &zone, &net, &node, &tail) != 3) return false;
  // %d by itself would skip leading blanks and take a sign, so "2: 250/12" and "+2:250/12" get
  // past sscanf and are stopped here.
  if (text.find_first_not_of("0123456789:/") != std::string::npos) return false;
  if (zone < 1 || zone > 32767 || net < 0 || net > 32767 || node < 0 || node > 32767) return false;
  *out = FidoAddress{zone, net, node};
  return true;
}

// The other functions that look up or change networks start from this list. A qwk.cfg that cannot
// be opened gives an empty list and true, which lets AddNetwork create the file for the first
// network.
bool ReadNetworkList(Board& board, std::vector<NetworkLine>* out, std::string* error) {
  out->clear();
  std::string text;
  if (!ReadText(QwkCfg(board), &text)) return true;
  std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return true;
  int count = std::atoi(lines[0].c_str());
  if (count < 0 || count > kMaxNetworks) {
    *error = QwkCfg(board) + " lists " + std::to_string(count) + " networks; the door takes at most 20";
    return false;
  }
  for (int i = 0; i < count && 2 + 2 * static_cast<size_t>(i) < lines.size(); ++i) {
    // The trailing separators are dropped here and the functions that write qwk.cfg put one
    // backslash back, so rewriting the file does not pile them up.
    std::string doorName = lines[2 + 2 * i];
    while (doorName.size() > 1 && (doorName.back() == '/' || doorName.back() == '\\')) doorName.pop_back();
    NetworkLine n{lines[1 + 2 * i], LinuxPath(), DosName(doorName)};
    n.directory = HostDirectory(board, n.doorName);
    out->push_back(n);
  }
  return true;
}

// The checks come first, then the directory with its two files, and qwk.cfg last, so the door's
// list does not name a network whose files are not there yet.
bool AddNetwork(Board& board, const std::string& name, const FidoAddress& address, NetworkLine* made,
                std::string* error) {
  if (name.empty() || name.size() > kNetworkNameMax || !NameCharacters(name, "-_")) {
    *error = "a network name has 1 to 40 letters, digits, '-' or '_'";
    return false;
  }
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, error)) return false;
  for (const NetworkLine& n : networks) {
    // Letter case is ignored because FindNetwork and AddArea look names up that way; two names
    // differing only in case could not be told apart.
    if (EqualNoCase(n.name.c_str(), name.c_str())) {
      *error = "the board already has a network named '" + n.name + "'";
      return false;
    }
  }
  if (networks.size() >= static_cast<size_t>(kMaxNetworks)) {
    *error = "the board already has 20 networks, the most the door takes";
    return false;
  }
  std::error_code ec;
  const DosName doorName = NetworkDoorName(name);
  if (doorName.str().size() > static_cast<size_t>(kNetworkDirMax)) {
    *error = "the network's directory " + doorName.str() + " is longer than the " + std::to_string(kNetworkDirMax) +
             " characters the door takes";
    return false;
  }
  // The path is made absolute so that the directory returned in *made does not depend on the
  // working directory.
  std::string dir = fs::absolute(board.Path("net/" + name).str(), ec).lexically_normal().string();
  // An existing directory is refused, which keeps its CONFIG.DOG and AREAS.BBS from being
  // overwritten. A network taken out with RemoveNetworkLine leaves its directory, so its name
  // cannot be added again while that remains.
  if (fs::exists(dir, ec)) {
    *error = dir + " already exists";
    return false;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  char node[64];
  // Even three ints of 11 characters make only 42 characters with the keyword, separators and line
  // end, so 64 bytes hold any address.
  std::snprintf(node, sizeof(node), "NODE %d:%d/%d\r\n", address.zone, address.net, address.node);
  if (!WriteWhole(dir + "/CONFIG.DOG", "; Node configuration of " + name + "\r\n" + node, error) ||
      !WriteWhole(dir + "/AREAS.BBS", OriginLine(board) + "\r\n", error)) {
    return false;
  }
  // The new network goes last and the others keep their order and door names. The count line is
  // taken from the list after this addition.
  networks.push_back({name, LinuxPath(dir), doorName});
  std::string cfg = std::to_string(networks.size()) + "\r\n";
  for (const NetworkLine& n : networks) cfg += n.name + "\r\n" + n.doorName.str() + "\\\r\n";
  if (!WriteWhole(QwkCfg(board), cfg, error)) return false;
  *made = networks.back();
  return true;
}

// The area's line is added to AREAS.BBS only after its directory and mark exist, so whoever reads
// the list finds both in place.
bool AddArea(Board& board, const std::string& network, const std::string& tag, LinuxPath* areaDir,
             std::string* error) {
  if (tag.empty() || tag.size() > kTagMax || !NameCharacters(tag, "-_.!")) {
    *error = "an area tag has 1 to 39 letters, digits, '-', '_', '.' or '!'";
    return false;
  }
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, error)) return false;
  const NetworkLine* net = nullptr;
  for (const NetworkLine& n : networks) {
    // The pointer stays valid because `networks` is not changed after this loop.
    if (EqualNoCase(n.name.c_str(), network.c_str())) net = &n;
  }
  if (!net) {
    *error = "the board has no network named '" + network + "' (add it with 'mirlow network add')";
    return false;
  }
  std::string upper = AsciiUpperCopy(tag);
  std::string list = net->directory.str() + "/AREAS.BBS";
  std::string text;
  if (!ReadText(list, &text)) {
    *error = "cannot read " + list;
    return false;
  }
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string directory, existing;
    // A blank or one-word line leaves `existing` empty, which cannot match because an empty tag
    // was refused above.
    words >> directory >> existing;
    if (EqualNoCase(existing.c_str(), upper.c_str())) {
      *error = "the network '" + net->name + "' already has the area " + upper;
      return false;
    }
  }
  // The directory takes the tag in lower case and the list takes it in upper case: Chat in the
  // network FidoNet gives the line "..\net\FidoNet\chat CHAT".
  std::string lower = AsciiLowerCopy(upper);
  std::string dir = net->directory.str() + "/" + lower;
  std::string doorName = net->doorName.str() + "\\" + lower;
  // The limits on name and tag do not ensure this by themselves: a network name of 40 and a tag of
  // 39 make 47 + 1 + 39 = 87 characters, over the 79 allowed.
  if (doorName.size() > kAreaDirMax) {
    *error = "the area's directory " + doorName + " is longer than the " + std::to_string(kAreaDirMax) +
             " characters the door takes";
    return false;
  }
  // AddNetwork lets no blank into a name, but the door name comes from qwk.cfg, which may hold a
  // directory written by other means.
  if (HasBlank(doorName)) {
    *error = "the area's directory " + doorName + " holds a blank, which AREAS.BBS cannot carry";
    return false;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  // The door's mark from the start: a new area is never without one. An
  // area made over an existing directory starts at its highest message.
  uint16_t highest = 0;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // A message file needs at least one character before ".msg", hence the minimum of five.
    if (name.size() < 5 || !EqualNoCase(name.c_str() + name.size() - 4, ".msg")) continue;
    // strtoul stops at the first character that is no digit, so "12.msg" counts as 12 and the
    // mark's own "mirlow.msg" as 0. Numbers above 65535 are passed over because the mark has 16
    // bits.
    unsigned long n = std::strtoul(name.c_str(), nullptr, 10);
    if (n > highest && n <= 0xFFFF) highest = static_cast<uint16_t>(n);
  }
  if (!WriteDoorMark(LinuxPath(dir), highest, static_cast<int64_t>(std::time(nullptr)), error)) return false;
  // If the last line has no line end, the new area would otherwise be joined to it.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += doorName + " " + upper + "\r\n";
  if (!WriteWhole(list, text, error)) return false;
  *areaDir = LinuxPath(dir);
  return true;
}

bool ReadAreaLines(Board& board, const NetworkLine& network, std::vector<AreaLine>* out, std::string* error) {
  out->clear();
  std::string list = network.directory.str() + "/AREAS.BBS";
  std::string text;
  if (!ReadText(list, &text)) {
    *error = "cannot read " + list;
    return false;
  }
  std::vector<std::string> lines = SplitLines(text);
  // The first line is the origin line; comments start with ';'.
  for (size_t i = 1; i < lines.size(); ++i) {
    // A line with fewer than two words is skipped. The reads are tested first, so directory[0] is
    // looked at only when there is a directory word; words after the tag are ignored.
    std::istringstream words(lines[i]);
    std::string directory, tag;
    if (!(words >> directory >> tag) || directory[0] == ';') continue;
    out->push_back({tag, HostDirectory(board, DosName(directory))});
  }
  return true;
}

bool ReadDoorAreaList(Board& board, const NetworkLine& network, AreaTable* table, std::string* error) {
  table->count = 0;
  // By the name qwk.cfg gives it, as the door does: relative to the door's
  // directory, it fits the door's field however deep the board lies.
  std::string dir = network.doorName.str() + "\\";
  // The length must stay below the width, which leaves a byte of the field for the terminating
  // null.
  if (dir.size() >= kNetworkDirWidth) {
    *error = "the network's directory is too long";
    return false;
  }
  const std::string listName = dir + "areas.bbs";
  // Rooted at the door's directory, this file layer resolves the relative names of the list and
  // its areas from where the door does.
  PosixDos dos(board.DoorDir());
  std::string bytes;
  std::vector<AreaListProblem> problems;
  // The list is parsed only if it was read whole; the callback lets the parser ask whether a named
  // directory exists.
  bool usable = ReadWholeFile(dos, DosName(listName), &bytes).ok() &&
                ParseAreaList(
                    bytes,
                    [&dos](const char* name, bool* directory) { return dos.IsDirectory(DosName(name), directory); },
                    table, &problems);
  // Problems are printed for a usable list too, since a list can be accepted and still have lines
  // to complain of.
  for (const AreaListProblem& problem : problems) {
    WriteTerminalText(DescribeAreaListProblem(problem, listName.c_str()).shown, stderr);
  }
  if (!usable) {
    // The parser may have filled part of the table before it gave up; the count of 0 keeps those
    // entries from being used.
    table->count = 0;
    *error = "cannot read the area list " + listName + " of " + network.name;
    return false;
  }
  return true;
}

// The first NODE line with a valid address wins. NODE lines whose address does not parse are
// passed over, and *out is left alone when none fits.
bool ReadNodeAddress(const NetworkLine& network, FidoAddress* out) {
  std::string text;
  if (!ReadText(network.directory.str() + "/CONFIG.DOG", &text)) return false;
  for (const std::string& line : SplitLines(text)) {
    std::istringstream words(line);
    std::string keyword, address;
    if (words >> keyword >> address && EqualNoCase(keyword.c_str(), "NODE") && ParseFidoAddress(address, out)) {
      return true;
    }
  }
  return false;
}

// The count is made anew from the networks kept. A name that is not in the list is no error: the
// same networks are written back and the result is true.
bool RemoveNetworkLine(Board& board, const NetworkLine& network, std::string* error) {
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, error)) return false;
  std::string cfg;
  int count = 0;
  for (const NetworkLine& n : networks) {
    if (EqualNoCase(n.name.c_str(), network.name.c_str())) continue;
    cfg += n.name + "\r\n" + n.doorName.str() + "\\\r\n";
    ++count;
  }
  return WriteWhole(QwkCfg(board), std::to_string(count) + "\r\n" + cfg, error);
}

bool FindNetwork(Board& board, const std::string& name, NetworkLine* out, std::string* error) {
  std::vector<NetworkLine> networks;
  if (!ReadNetworkList(board, &networks, error)) return false;
  for (const NetworkLine& n : networks) {
    if (EqualNoCase(n.name.c_str(), name.c_str())) {
      *out = n;
      return true;
    }
  }
  *error = "the board has no network named '" + name + "'";
  return false;
}

// *areaDir is set only when the area is found, and then also when `write` is false, so a caller
// can learn the directory before changing anything.
bool RemoveAreaLine(Board& board, const NetworkLine& network, const std::string& tag, bool write,
                    LinuxPath* areaDir, std::string* error) {
  std::string list = network.directory.str() + "/AREAS.BBS";
  std::string text;
  if (!ReadText(list, &text)) {
    *error = "cannot read " + list;
    return false;
  }
  std::vector<std::string> lines = SplitLines(text);
  std::string kept;
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string directory, existing;
    words >> directory >> existing;
    // Only the first matching line is taken out, and the origin line at index 0 is never a
    // candidate.
    if (i > 0 && !found && EqualNoCase(existing.c_str(), tag.c_str())) {
      found = true;
      *areaDir = HostDirectory(board, DosName(directory));
      continue;
    }
    // Blank lines and comments are kept too, each ended with CR LF.
    kept += lines[i] + "\r\n";
  }
  if (!found) {
    *error = "the network " + network.name + " has no area " + AsciiUpperCopy(tag);
    return false;
  }
  // With `write` false the || stops here and the file stays untouched.
  return !write || WriteWhole(list, kept, error);
}

}  // namespace qwk::board

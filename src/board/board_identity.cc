// The board's identity in the control.dat template (see board_identity.h).
#include "board/board_identity.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/verbs.h"
#include "packet/packet_names.h"
#include "platform/kernel_layouts.h"
#include "platform/shared_memory.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Keeps the board's identity in the first five lines of the door's control template and the menu
// time-out in the board's settings, with a copy in shared memory. A change of identity runs in
// three steps: read the template into a BoardIdentity, apply the given options to it, write it
// back. The read must come first, because the write puts out every field, given or not. One option
// table, with a pointer to the field each option sets, drives both the checks and the assignments.
constexpr const char* kMenuTimeoutSetting = "menu-timeout";

std::string TemplatePath(const Board& board) { return board.DoorDir().str() + "/" + kControlName; }

// Splits at the first comma only, so "Ann,Lee,X" gives "Ann" and "Lee,X". Without a comma both
// outputs are left alone, which is how the defaults of BoardIdentity survive.
void SplitPair(const std::string& line, std::string* first, std::string* second) {
  size_t comma = line.find(',');
  if (comma == std::string::npos) return;
  *first = line.substr(0, comma);
  *second = line.substr(comma + 1);
}

bool ValidBbsId(const std::string& id) {
  if (id.empty() || id.size() > 8) return false;
  for (char c : id) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

const std::vector<IdentityOption>& IdentityOptions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The board number has no entry: options cannot change it, and it passes from read to
  // write as it was.
  static const std::vector<IdentityOption> options = {
      {"--name", &BoardIdentity::name, 77, "the board's name"},
      {"--place", &BoardIdentity::place, 77, "the board's place"},
      {"--phone", &BoardIdentity::phone, 17, "the board's telephone number"},
      {"--sysop", &BoardIdentity::sysop, 31, "the sysop's name"},
      {"--sysop-alias", &BoardIdentity::sysopAlias, 19, "the sysop's second name"},
      {"--bbs-id", &BoardIdentity::bbsId, 8, "the BBS ID"},
  };
  return options;
}

std::vector<std::string> IdentityOptionNames() {
  std::vector<std::string> names;
  for (const IdentityOption& option : IdentityOptions()) names.push_back(option.option);
  // Added by hand because it is a board setting, not a field of BoardIdentity, and so has no row
  // in the table.
  names.push_back(kMenuTimeoutOption);
  return names;
}

bool ValidIdentityField(const IdentityOption& option, const std::string& value, std::string* error) {
  // The BBS ID has a stricter form of its own; the limit of 8 is enforced in ValidBbsId, not
  // through maxChars.
  if (option.field == &BoardIdentity::bbsId) {
    if (ValidBbsId(value)) return true;
    *error = std::string(option.option) + " takes 1 to 8 letters or digits (it names the packets, ID.qwk), not '" +
             value + "'";
    return false;
  }
  bool printable = true;
  // The bytes are taken as unsigned so that code page 437 characters from 0x80 up pass. Control
  // characters are refused; a CR or LF would add a line to the template and shift the fields after
  // it.
  for (unsigned char c : value) printable = printable && c >= 0x20 && c != 0x7F;
  // These two fields share one line that is split at its first comma, so a comma in the sysop's
  // name would push the rest of it into the alias.
  const bool pair = option.field == &BoardIdentity::sysop || option.field == &BoardIdentity::sysopAlias;
  if (value.empty() || value.size() > option.maxChars || !printable ||
      (pair && value.find(',') != std::string::npos)) {
    *error = std::string(option.option) + " takes " + option.what + ": 1 to " + std::to_string(option.maxChars) +
             " printable characters" + (pair ? ", without a comma" : "");
    return false;
  }
  return true;
}

bool ApplyIdentityOptions(const Options& o, BoardIdentity* identity, bool* changed, std::string* error) {
  *changed = false;
  for (const IdentityOption& option : IdentityOptions()) {
    if (!o.Has(option.option)) continue;
    std::string value = o.Get(option.option);
    // A failure here leaves the fields of earlier options already changed in *identity, so the
    // caller must drop it and not write it.
    if (!ValidIdentityField(option, value, error)) return false;
    // Done after the check, so "mirlow" is accepted and kept as "MIRLOW".
    if (option.field == &BoardIdentity::bbsId) value = AsciiUpperCopy(value);
    identity->*option.field = value;
    *changed = true;
  }
  return true;
}

bool ReadBoardIdentity(const Board& board, BoardIdentity* out, std::string* error) {
  std::ifstream in(TemplatePath(board), std::ios::binary);
  if (!in) {
    *error = "cannot read " + TemplatePath(board);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines = SplitLines(text.str());
  BoardIdentity id;
  if (lines.size() > 0) id.name = lines[0];
  if (lines.size() > 1) id.place = lines[1];
  if (lines.size() > 2) id.phone = lines[2];
  if (lines.size() > 3) SplitPair(lines[3], &id.sysop, &id.sysopAlias);
  if (lines.size() > 4) SplitPair(lines[4], &id.number, &id.bbsId);
  *out = id;
  return true;
}

bool WriteBoardIdentity(const Board& board, const BoardIdentity& identity, std::string* error) {
  std::string rest;
  {
    std::ifstream in(TemplatePath(board), std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    std::vector<std::string> lines = SplitLines(text.str());
    // Index 5 is the sixth line, the first that is not part of the identity. A template that
    // cannot be opened leaves nothing to carry over and is not an error here.
    for (size_t i = 5; i < lines.size(); ++i) rest += lines[i] + "\r\n";
  }
  std::string bytes = identity.name + "\r\n" + identity.place + "\r\n" + identity.phone + "\r\n" + identity.sysop +
                      "," + identity.sysopAlias + "\r\n" + identity.number + "," + identity.bbsId + "\r\n" + rest;
  // The doors on the lines read the template through links: it is replaced
  // whole, never seen half-written.
  const std::string path = TemplatePath(board), temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      unlink(temporary.c_str());
      *error = "cannot write " + temporary;
      return false;
    }
  }
  // The temporary file lies in the same directory, so the rename stays within one file system. If
  // it fails, the old template is still in place.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

int MenuTimeoutSeconds(Board& board) {
  long long seconds = kDefaultMenuTimeoutSeconds;
  // An unset setting arrives as empty text, and the default put in above then stands.
  ParseWholeNumber(board.Setting(kMenuTimeoutSetting, ""), kMinMenuTimeoutSeconds, kMaxMenuTimeoutSeconds, &seconds);
  return static_cast<int>(seconds);
}

bool SetMenuTimeout(Board& board, int seconds, std::string* error) {
  // The setting is stored first because PublishMenuTimeout reads it back from the board. When only
  // the publishing fails, the result is false although the new value is already stored.
  return board.SetSetting(kMenuTimeoutSetting, std::to_string(seconds), error) && PublishMenuTimeout(board, error);
}

bool PublishMenuTimeout(Board& board, std::string* error) {
  SharedMemory shared;
  if (!shared.Open(board.Path("shared.mem").str(), error)) return false;
  // The record holds 16 bits; the upper limit of 65535 just fits, so the cast loses nothing.
  EncodeFixed16(shared.SystemRecord() + kMenuTimeoutOffset, static_cast<uint16_t>(MenuTimeoutSeconds(board)));
  return true;
}

}  // namespace qwk::board

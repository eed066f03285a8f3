// mirlow init: makes a new, empty and working board (with --demo: callers,
// conferences and whatever the demo fillers add).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/caller_names.h"
#include "board/board_identity.h"
#include "board/programs.h"
#include "board/verbs.h"
#include "packet/packet_names.h"
#include "platform/shared_memory.h"

namespace qwk::board {

namespace {

// A failed open makes the write fail too, so the one test afterwards catches both. Empty text
// still creates the file, which is how kernel.lock and qwk.cfg are made.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

// Lines end in CR LF, as the door's DOS text files do.
std::string Dos(const std::string& text) {
  // Expects bare LF line ends; a CR already in the text would be doubled.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool MakeDoorDirectory(const std::string& door, const std::string& bbsName, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The empty name stands for the door directory itself. create_directories reports no error for a
  // directory that already exists.
  for (const char* sub : {"", "/qwk", "/mail", "/qhigh", "/bull"}) {
    fs::create_directories(door + sub, ec);
    if (ec) {
      *error = "cannot create " + door + sub + ": " + ec.message();
      return false;
    }
  }
  // The files are written in turn and && stops at the first failure, so *error names the file that
  // could not be written.
  return WriteText(door + "/" + kDoorIdName,
                   Dos("DOOR = Mirlow QWK\nVERSION = 2.10\nSYSTEM = Mirlow BBS\nCONTROLNAME = QMAIL\n"
                       "CONTROLTYPE = ADD\nCONTROLTYPE = DROP\nCONTROLTYPE = RESET\n"),
                   error) &&
         WriteText(door + "/" + kHelloName, Dos("Welcome to the " + bbsName + " QWK mail door.\n"), error) &&
         WriteText(door + "/" + kWelcomeName, Dos("Your mail packet from " + bbsName + ".\n"), error) &&
         WriteText(door + "/" + kGoodbyeName, Dos("Thanks for calling " + bbsName + ".\n"), error) &&
         WriteText(door + "/qwk.cfg", "", error);
}

// Adds five callers and three conferences. It stops at the first failure and leaves the clearing
// up to RunInit, which throws away the whole board.
bool FillDemoCallers(Board& board, std::string* error) {
  Caller demo;
  demo.name = "Demo Caller";
  demo.secondName = "Demo";
  demo.stem = "DEMOCALL";
  demo.readMask = 0x7;
  demo.bulletinFile = true;
  Caller sysop;
  sysop.name = "Sysop";
  sysop.secondName = "SYSOP";
  sysop.stem = "SYSOP";
  sysop.readMask = 0x7;
  sysop.flags = 0x20;
  // The board's other callers, whose letters and messages the demo mail
  // holds: email to them reaches them.
  for (const char* other : {"Ann Reader", "Bob Coder", "Carl Seller"}) {
    Caller c;
    c.name = other;
    // The stem is chosen against the callers already on the board, so each caller has to be added
    // before the next one's stem is picked.
    c.stem = FreeStemFromName(board, other);
    c.readMask = 0x7;
    if (!board.AddCaller(c, error)) return false;
  }
  return board.AddCaller(demo, error) && board.AddCaller(sysop, error) &&
         board.AddConference(0, "General", error) && board.AddConference(1, "Programming", error) &&
         board.AddConference(2, "Swap Shop", error);
}

// Fillers run from low rank to high. This one comes before the transfer folders at rank 90, which
// are made from the list of callers and would be missing for callers added later.
MIRLOW_DEMO(10, FillDemoCallers);

// A demo board's local transfers (programs.cfg) put each caller's packet in
// BOARD/downloads/STEM/ and take the reply packet from BOARD/uploads/STEM/:
// made from the start, so that a caller knows where to put a reply packet
// before the first upload.
bool MakeDemoTransferFolders(Board& board, std::string* error) {
  namespace fs = std::filesystem;
  for (const Caller& caller : board.Callers()) {
    for (const char* kind : {"downloads", "uploads"}) {
      std::error_code ec;
      const std::string folder = board.Path(std::string(kind) + "/" + caller.stem).str();
      fs::create_directories(folder, ec);
      if (ec) {
        *error = "cannot create " + folder + ": " + ec.message();
        return false;
      }
    }
  }
  return true;
}

MIRLOW_DEMO(90, MakeDemoTransferFolders);

// Goes through three stages: check the options, claim the directory, then fill it. Mistakes in the
// options return before anything on disk is touched; once filling has begun, failures go through
// abandon.
int RunInit(const Args& args) {
  std::vector<std::string> values = IdentityOptionNames();
  values.push_back("--lines");
  Options o(args, {"--demo"}, values);
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("init needs exactly one BOARD directory");
  const std::string dir = o.positional()[0];
  // These values hold when the options are absent. The default timeout is not written to the
  // board: SetMenuTimeout is called only when the option was given.
  long long lines = 4, menuTimeout = kDefaultMenuTimeoutSeconds;
  if (!o.Number("--lines", 1, kMaxLines, &lines) ||
      !o.Number(kMenuTimeoutOption, kMinMenuTimeoutSeconds, kMaxMenuTimeoutSeconds, &menuTimeout)) {
    return Usage(o.error());
  }
  BoardIdentity identity;
  bool named = false;
  std::string error;
  if (!ApplyIdentityOptions(o, &identity, &named, &error)) return Usage(error);
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty directory is accepted, while a plain file or a directory with something in it is
  // refused. This also protects existing contents from the removal that abandon does.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    return Fail(dir + " already exists and is not an empty directory");
  }
  // Must be noted before create_directories, after which the directory exists either way and
  // abandon could no longer tell whether it may remove it.
  const bool madeDirectory = !fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return Fail("cannot create " + dir + ": " + ec.message());
  // A board is made whole or not at all: whatever stops the making removes
  // what was made (the directory, or what was put into the empty one given).
  auto abandon = [&](const std::string& why) {
    // Errors while clearing up go into their own variable and are not reported, so the user sees
    // the failure that stopped the making.
    std::error_code ignored;
    if (madeDirectory) {
      fs::remove_all(dir, ignored);
    } else {
      // A directory the user had already made is emptied but kept.
      for (const auto& entry : fs::directory_iterator(dir, ignored)) fs::remove_all(entry.path(), ignored);
    }
    return Fail(why + "; no board was made");
  };
  {
    Board board;
    // The steps run in this order and the first failure skips the rest, leaving its reason in
    // error. Create comes first because the later steps write into the board it sets up.
    if (!board.Create(LinuxPath(dir), &error) ||
        !SharedMemory::Create(board.Path("shared.mem").str(), static_cast<int>(lines), &error) ||
        !WriteText(board.Path("kernel.lock").str(), "", &error) ||
        !WriteProgramTable(board.dir(), o.Has("--demo"), &error) ||
        !MakeDoorDirectory(board.DoorDir().str(), identity.name, &error) ||
        !WriteBoardIdentity(board, identity, &error) ||
        (o.Has(kMenuTimeoutOption) && !SetMenuTimeout(board, static_cast<int>(menuTimeout), &error))) {
      // The board is closed before abandon deletes its directory, so that no store is still open
      // on files being removed. The later failure paths keep the same order.
      board.Close();
      return abandon(error);
    }
    fs::create_directories(board.Path("net").str(), ec);
    if (ec) {
      board.Close();
      return abandon("cannot create " + board.Path("net").str() + ": " + ec.message());
    }
    if (o.Has("--demo")) {
      auto fillers = DemoFillers();
      // Sorting by rank makes the order of filling independent of the order in which fillers were
      // registered; fillers of equal rank keep the order DemoFillers gave them.
      std::stable_sort(fillers.begin(), fillers.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [rank, fill] : fillers) {
        if (!fill(board, &error)) {
          board.Close();
          return abandon("demo: " + error);
        }
      }
    }
    // Closing can fail as well, and that counts as a failed making: success is printed only after
    // the board has closed without an error.
    if (!board.Close(&error)) return abandon(error);
  }
  std::printf("Board made at %s with %lld lines%s: %s, BBS ID %s.\n", dir.c_str(), lines,
              o.Has("--demo") ? " and demo contents" : "", identity.name.c_str(), identity.bbsId.c_str());
  // Keeping the default identity is no error. The hint is printed and the verb still returns 0.
  if (!named) {
    std::printf("It has the default name and BBS ID; give it its own with 'mirlow board set %s --name ... --bbs-id ...'.\n",
                dir.c_str());
  }
  return 0;
}

}  // namespace

MIRLOW_VERB("init",
            "BOARD [--lines N] [--demo] [--name NAME] [--place PLACE] [--phone PHONE] [--sysop NAME] "
            "[--sysop-alias NAME] [--bbs-id ID] [--menu-timeout SECONDS]",
            "Makes a new board in the directory BOARD (which must not exist or be empty):\n"
            "the record store, the shared kernel records for N lines (default 4), the program\n"
            "table and the door's working directory with its control.dat template, door.id,\n"
            "greeting files, an empty qwk.cfg and the subdirectories qwk, mail, qhigh, bull.\n"
            "The board's identity in control.dat comes from the options (see 'board set' for\n"
            "each one's limits); unset, it is \"Mirlow BBS\" with the BBS ID MIRLOW.\n"
            "With --demo the board also gets callers (\"Demo Caller\", \"Sysop\" and three more), conferences\n"
            "and demo mail, so that every menu choice has something to do.",
            RunInit);

}  // namespace qwk::board

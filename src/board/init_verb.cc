// mirlow init: makes a new, empty and working board (with --demo: callers,
// conferences and whatever the demo fillers add).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/programs.h"
#include "board/verbs.h"
#include "platform/shared_memory.h"

namespace qwk::board {

namespace {

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

// Lines end in CR LF, as the door's DOS text files do.
std::string Dos(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool MakeDoorDirectory(const std::string& door, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* sub : {"", "/qwk", "/mail", "/qhigh", "/bull"}) {
    fs::create_directories(door + sub, ec);
    if (ec) {
      *error = "cannot create " + door + sub + ": " + ec.message();
      return false;
    }
  }
  return WriteText(door + "/control.dat",
                   Dos("Mirlow BBS\nSomewhere, Earth\n000-000-0000\nSysop,SYSOP\n00000,MIRLOW\n"), error) &&
         WriteText(door + "/door.id",
                   Dos("DOOR = Mirlow QWK\nVERSION = 2.10\nSYSTEM = Mirlow BBS\nCONTROLNAME = QMAIL\n"
                       "CONTROLTYPE = ADD\nCONTROLTYPE = DROP\nCONTROLTYPE = RESET\n"),
                   error) &&
         WriteText(door + "/hello.txt", Dos("Welcome to the Mirlow BBS QWK mail door.\n"), error) &&
         WriteText(door + "/welcome.txt", Dos("Your mail packet from Mirlow BBS.\n"), error) &&
         WriteText(door + "/goodbye.txt", Dos("Thanks for calling Mirlow BBS.\n"), error) &&
         WriteText(door + "/qwk.cfg", "", error);
}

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
  return board.AddCaller(demo, error) && board.AddCaller(sysop, error) &&
         board.AddConference(0, "General", error) && board.AddConference(1, "Programming", error) &&
         board.AddConference(2, "Swap Shop", error);
}

MIRLOW_DEMO(10, FillDemoCallers);

int RunInit(const Args& args) {
  Options o(args, {"--demo"}, {"--lines"});
  if (!o.ok()) return Fail(o.error());
  if (o.positional().size() != 1) return Fail("init needs exactly one BOARD directory");
  const std::string dir = o.positional()[0];
  int lines = 4;
  if (o.Has("--lines")) {
    std::string v = o.Get("--lines");
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 3 ||
        std::stoi(v) < 1 || std::stoi(v) > kMaxLines) {
      return Fail("--lines must be a number from 1 to " + std::to_string(kMaxLines));
    }
    lines = std::stoi(v);
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    return Fail(dir + " already exists and is not an empty directory");
  }
  const bool madeDirectory = !fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return Fail("cannot create " + dir + ": " + ec.message());
  // A board is made whole or not at all: whatever stops the making removes
  // what was made (the directory, or what was put into the empty one given).
  auto abandon = [&](const std::string& why) {
    std::error_code ignored;
    if (madeDirectory) {
      fs::remove_all(dir, ignored);
    } else {
      for (const auto& entry : fs::directory_iterator(dir, ignored)) fs::remove_all(entry.path(), ignored);
    }
    return Fail(why + "; no board was made");
  };
  std::string error;
  {
    Board board;
    if (!board.Create(dir, &error) || !SharedMemory::Create(board.Path("shared.mem"), lines, &error) ||
        !WriteText(board.Path("kernel.lock"), "", &error) ||
        !WriteProgramTable(board.dir(), o.Has("--demo"), &error) ||
        !MakeDoorDirectory(board.DoorDir(), &error)) {
      board.Close();
      return abandon(error);
    }
    fs::create_directories(board.Path("net"), ec);
    if (ec) {
      board.Close();
      return abandon("cannot create " + board.Path("net") + ": " + ec.message());
    }
    if (o.Has("--demo")) {
      auto fillers = DemoFillers();
      std::stable_sort(fillers.begin(), fillers.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [rank, fill] : fillers) {
        if (!fill(board, &error)) {
          board.Close();
          return abandon("demo: " + error);
        }
      }
    }
    if (!board.Close(&error)) return abandon(error);
  }
  std::printf("Board made at %s with %d lines%s.\n", dir.c_str(), lines,
              o.Has("--demo") ? " and demo contents" : "");
  return 0;
}

}  // namespace

MIRLOW_VERB("init", "BOARD [--lines N] [--demo]",
            "Makes a new board in the directory BOARD (which must not exist or be empty):\n"
            "the record store, the shared kernel records for N lines (default 4), the program\n"
            "table and the door's working directory with its control.dat template, door.id,\n"
            "greeting files, an empty qwk.cfg and the subdirectories qwk, mail, qhigh, bull.\n"
            "With --demo the board also gets callers (\"Demo Caller\", \"Sysop\"), conferences\n"
            "and demo mail, so that every menu choice has something to do.",
            RunInit);

}  // namespace qwk::board
